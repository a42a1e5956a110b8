#pragma once
// Helpers shared by the package's tests.

#include <gtest/gtest.h>

#include <string>

#include "core/contract/contract.h"
#include "core/i18n/i18n.h"
#include "testing/tempdir.h"

namespace corvane::contract::testutil {

// Loads a description given as JSON text from a temporary file.
inline std::shared_ptr<const Spec> LoadText(const testing::TempDir& dir, const std::string& text,
                                            const std::string& name = "api.json") {
  auto path = dir.Write(name, text);
  auto spec = Load(base::Context::Background(), path.string(), dir.str());
  EXPECT_TRUE(spec.has_value()) << (spec ? "" : spec.error().message());
  return spec ? *spec : nullptr;
}

// "path: message" lines, or just the message, with "(warning)" marks.
inline std::vector<std::string> Lines(const std::vector<Problem>& probs) {
  std::vector<std::string> out;
  for (const auto& p : probs) out.push_back(p.String() + (p.Warning ? " (warning)" : ""));
  return out;
}

class English : public ::testing::Test {
 protected:
  void SetUp() override { i18n::SetLanguage("en"); }
  void TearDown() override { i18n::SetLanguage("ru"); }
};

}  // namespace corvane::contract::testutil
