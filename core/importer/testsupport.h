#pragma once
// Helpers the importer's tests share: reading files and trees, and the published samples.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/fsutil.h"
#include "core/importer/internal.h"
#include "testing/tempdir.h"

namespace corvane::importer::testsupport {

namespace fs = std::filesystem;

// The file's text; a failure to read it fails the test.
inline std::string read(const fs::path& p) {
  auto text = base::ReadFile(p.string());
  EXPECT_TRUE(text) << p;
  return text ? *text : std::string();
}

// Every file below root by its relative path; empty when root is missing.
inline std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::is_directory(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = read(e.path());
  }
  return out;
}

struct Sample {
  fs::path file;
  Value facts;
};

// Every sample of one format folder with its facts; empty (and skipped) when absent.
inline std::vector<Sample> samples(std::string_view format) {
  std::vector<Sample> out;
  auto root = testing::TestdataDir();
  if (root.empty()) return out;
  fs::path dir = root / "import-samples" / format;
  if (!fs::is_directory(dir)) return out;
  std::vector<fs::path> dirs;
  for (const auto& d : fs::directory_iterator(dir)) dirs.push_back(d.path());
  std::sort(dirs.begin(), dirs.end());
  for (const auto& d : dirs) {
    auto facts = base::ReadFile((d / "FACTS.json").string());
    if (!facts) continue;
    auto v = ParseJSONValue(*facts);
    EXPECT_TRUE(v) << d;
    if (!v) continue;
    fs::path file = d / fs::path(str(v->get("sample"))).filename();
    out.push_back({file, std::move(*v)});
  }
  return out;
}

// The texts of a list's elements.
inline std::vector<std::string> texts(const Value* list) {
  std::vector<std::string> out;
  if (list) {
    for (const Value& v : list->items) out.push_back(str(v));
  }
  return out;
}

}  // namespace corvane::importer::testsupport
