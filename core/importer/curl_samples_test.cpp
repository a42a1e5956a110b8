// Real commands from published API documentation, against what curl itself does with each.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

#include "core/base/fsutil.h"
#include "core/base/text.h"
#include "core/importer/internal.h"
#include "testing/tempdir.h"

namespace corvane::importer {
namespace {

// The entries of commands.txt: "# NN ..." starts one, which runs to the next such line.
std::map<std::string, std::string> readCommands(const std::string& text) {
  std::map<std::string, std::string> out;
  std::string id, cmd;
  auto flush = [&] {
    if (!id.empty()) out[id] = std::string(base::TrimSpace(cmd));
  };
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos + 1);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    if (line.size() > 4 && line.starts_with("# ") && std::isdigit(static_cast<unsigned char>(line[2]))) {
      flush();
      id = line.substr(2, line.find(' ', 2) - 2);
      cmd.clear();
      continue;
    }
    cmd += line;
  }
  flush();
  return out;
}

// Where our reading departs from curl's on purpose.
const std::map<std::string, std::string> kDeliberate = {
    {"04", "-XPOST: joined short options are not split, so the method stays GET"},
    {"09", "-T: uploading a file is a transfer setting the request does not hold; no file is read"},
    {"16", "--data-binary @file: file data is not read, a warning names it"},
    {"19", "Authorization: Bearer becomes the request's bearer authentication instead of a header"},
};

TEST(CurlSamples, EveryCommandImportsAsCurlReadsIt) {
  auto root = testing::TestdataDir();
  if (root.empty() || !std::filesystem::exists(root / "import-samples/curl/commands.txt")) {
    GTEST_SKIP() << "the shared import samples are not there (CORVANE_TESTDATA)";
  }
  auto text = base::ReadFile((root / "import-samples/curl/commands.txt").string());
  auto factsText = base::ReadFile((root / "import-samples/curl/FACTS.json").string());
  ASSERT_TRUE(text && factsText);
  auto facts = ParseJSONValue(*factsText);
  ASSERT_TRUE(facts) << facts.error().message();
  const Value* list = facts->list("commands");
  ASSERT_NE(list, nullptr);
  auto commands = readCommands(*text);
  ASSERT_EQ(commands.size(), list->items.size());

  std::set<std::string> departed;
  for (const Value& f : list->items) {
    const std::string id = str(f.get("id"));
    SCOPED_TRACE("command " + id);
    ASSERT_TRUE(commands.contains(id));
    auto imported = Curl(commands[id]);
    ASSERT_TRUE(imported) << imported.error().message();
    const collection::Request& req = imported->Request;
    const bool deliberate = kDeliberate.contains(id);

    // Method.
    if (req.Method != str(f.get("method"))) {
      EXPECT_TRUE(deliberate) << req.Method << " vs " << str(f.get("method"));
      departed.insert(id);
    }

    // Address: the part before the query, then its pairs lead the parameters.
    const Value* urls = f.list("urls");
    ASSERT_TRUE(urls && urls->items.size() == 1);
    SplitURL want = splitURL(str(urls->items[0]));
    EXPECT_EQ(req.URL, want.base);
    ASSERT_GE(req.Params.size(), want.query.size());
    EXPECT_EQ(std::vector<collection::KV>(req.Params.begin(), req.Params.begin() + want.query.size()), want.query);

    // Header names, in order; an Authorization header with a bearer token is authentication.
    std::vector<std::string> names;
    for (const auto& h : req.Headers) names.push_back(h.Name);
    std::vector<std::string> wantNames;
    for (const auto& n : f.list("header_names")->items) {
      if (base::EqualFold(n.text, "Authorization") && req.Auth->Type == "bearer") {
        departed.insert(id);
        continue;
      }
      wantNames.push_back(n.text);
    }
    EXPECT_EQ(names, wantNames);

    // Data: every inline part reaches the body (or the query with -G); file data only warns.
    size_t inline_ = 0, files = 0;
    for (const auto& d : f.list("data_flags")->items) (d.flag("file") ? files : inline_)++;
    EXPECT_EQ(imported->Warnings.size(), files);
    if (files) departed.insert(id);
    const bool get = f.flag("get");
    if (inline_ && !get) {
      ASSERT_TRUE(req.Body.has_value());
    } else if (inline_) {
      EXPECT_FALSE(req.Body.has_value());
      EXPECT_EQ(req.Params.size(), want.query.size() + inline_);
    } else {
      EXPECT_EQ(req.Body.has_value(), !f.list("form_flags")->items.empty());
    }
    if (!f.list("form_flags")->items.empty()) {
      ASSERT_TRUE(req.Body);
      EXPECT_EQ(req.Body->Multipart.size(), f.list("form_flags")->items.size());
    }
    if (f.flag("head")) {
      EXPECT_EQ(req.Method, "HEAD");
    }
    EXPECT_EQ(req.Auth->Type == "basic", f.flag("user"));
    if (!str(f.get("upload_file")).empty()) departed.insert(id);
  }
  // Every departure is one we chose, and each chosen one still happens.
  std::set<std::string> chosen;
  for (const auto& [id, why] : kDeliberate) chosen.insert(id);
  EXPECT_EQ(departed, chosen);
}

}  // namespace
}  // namespace corvane::importer
