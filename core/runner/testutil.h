#pragma once
// What the runner's tests share: a request record and a fixture that builds it.

#include <gtest/gtest.h>

#include <string>

#include "core/i18n/i18n.h"
#include "core/runner/runner.h"
#include "testing/tempdir.h"

namespace corvane::runner::testutil {

inline collection::Request request(std::string method, std::string url) {
  collection::Request r;
  r.Type = "http";
  r.Method = std::move(method);
  r.URL = std::move(url);
  return r;
}

// Builds records under a files permission for a temporary folder, with two variables.
class Building : public ::testing::Test {
 protected:
  void SetUp() override { i18n::SetLanguage("en"); }

  HTTPRequest build(const collection::Request& r, const collection::Auth* auth = nullptr) {
    auto b = Build(ctx, r, auth, scope);
    EXPECT_TRUE(b) << (b ? "" : b.error().message());
    return b ? *b : HTTPRequest{};
  }

  testing::TempDir dir;
  vars::Map values{{"host", "127.0.0.1"}, {"id", "9007199254740993"}};
  vars::Scope scope{&values};
  base::Context ctx = WithFiles(base::Context{}, dir.str(), false);
};

}  // namespace corvane::runner::testutil
