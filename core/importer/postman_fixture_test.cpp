// The shared Bookshelf API as hand-written Postman exports (v2.1 and v2.0) with environments:
// both versions must write the same collection folder, byte for byte the golden tree.
// CORVANE_UPDATE_GOLDEN=1 rewrites the golden tree from the v2.1 export.

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "core/base/fsutil.h"
#include "core/importer/internal.h"
#include "core/importer/testsupport.h"
#include "testing/tempdir.h"

namespace corvane::importer {
namespace {

namespace fs = std::filesystem;

const fs::path kDir = fs::path(CORVANE_IMPORTER_TESTDATA) / "shared-api";

using testsupport::read;
using testsupport::tree;

struct Saved {
  std::string file, name, value;
  bool operator==(const Saved&) const = default;
};

class PostmanFixture : public ::testing::Test {
 protected:
  void SetUp() override { i18n::SetLanguage("en"); }
  void TearDown() override { i18n::SetLanguage("ru"); }

  // The collection with both environments, as the import dialog would bring them together.
  static Result import(std::string_view file) {
    auto r = Postman(read(kDir / "postman" / file));
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    if (!r) return {};
    for (const char* env : {"dev.postman_environment.json", "prod.postman_environment.json"}) {
      auto e = PostmanEnv(read(kDir / "postman" / env));
      EXPECT_TRUE(e);
      if (e) r->Environments.push_back(e->Environments.at(0));
    }
    return *r;
  }
};

TEST_F(PostmanFixture, BothVersionsWriteTheGoldenTree) {
  const fs::path golden = kDir / "postman" / "golden";
  const std::vector<std::string> wantWarnings = {
      "File field \"back\" has no path — choose the file after import",
      "Authorization \"hawk\" is not supported — replaced with “no auth”",
  };
  for (const char* file : {"bookshelf.v2.1.postman_collection.json", "bookshelf.v2.0.postman_collection.json"}) {
    SCOPED_TRACE(file);
    Result r = import(file);
    EXPECT_EQ(r.Warnings, wantWarnings);
    EXPECT_EQ(r.Stats().Requests, 12);
    EXPECT_EQ(r.Stats().Folders, 2);

    testing::TempDir tmp;
    const fs::path out = tmp.path() / "bookshelf";
    std::vector<Saved> saved;
    auto st = WriteNew(out.string(), r, [&](std::string_view f, std::string_view n, std::string_view v) {
      saved.push_back({std::string(f), std::string(n), std::string(v)});
      return base::Ok();
    });
    ASSERT_TRUE(st) << st.error().message();
    EXPECT_EQ(saved, (std::vector<Saved>{{"dev.yaml", "apiKey", "dev-key-123"}, {"prod.yaml", "apiKey", "prod-key-456"}}));
    auto got = tree(out);
    for (const auto& [rel, text] : got) {
      EXPECT_EQ(text.find("-key-"), std::string::npos) << rel << " holds a secret value";
    }
    if (std::getenv("CORVANE_UPDATE_GOLDEN") && std::string_view(file).find("v2.1") != std::string_view::npos) {
      fs::remove_all(golden);
      fs::copy(out, golden, fs::copy_options::recursive);
    }
    EXPECT_EQ(got, tree(golden));
  }
}

// What a Postman export can hold of the shared API arrives as the collection fixture has it.
TEST_F(PostmanFixture, MatchesTheSharedCollection) {
  auto want = collection::Load((kDir / "collection").string());
  ASSERT_TRUE(want) << want.error().message();
  Result r = import("bookshelf.v2.1.postman_collection.json");
  std::map<std::string, const collection::Request*> got;
  std::function<void(const collection::Folder&)> walk = [&](const collection::Folder& f) {
    for (const auto& q : f.Requests) got[q->Name] = q.get();
    for (const auto& sub : f.Folders) walk(*sub);
  };
  walk(r.Root);
  EXPECT_EQ(r.Name, want->Name);
  EXPECT_EQ(r.Auth, want->Auth);
  ASSERT_FALSE(r.Variables.empty());
  EXPECT_EQ(r.Variables.front(), want->Variables.front());
  for (const auto& w : want->AllRequests()) {
    SCOPED_TRACE(w->Name);
    if (w->Type == "websocket") continue;  // the collection format has no WebSocket requests
    ASSERT_TRUE(got.contains(w->Name));
    const auto& g = *got[w->Name];
    EXPECT_EQ(g.Type, w->Type);
    EXPECT_EQ(g.Method, w->Method);
    EXPECT_EQ(g.URL, w->URL);
    EXPECT_EQ(g.PathVars, w->PathVars);
    EXPECT_EQ(g.Auth, w->Auth);
    std::vector<collection::KV> params;
    for (const auto& p : g.Params) {
      if (!p.Disabled) params.push_back(p);
    }
    EXPECT_EQ(params, w->Params);
    EXPECT_EQ(g.Body.has_value(), w->Body.has_value());
    if (g.Body && w->Body) {
      EXPECT_EQ(g.Body->Type, w->Body->Type);
      EXPECT_EQ(g.Body->JSON, w->Body->JSON);
      // The export adds disabled rows after the fixture's own.
      auto startsWith = [](const std::vector<collection::KV>& all, const std::vector<collection::KV>& start) {
        return all.size() >= start.size() && std::equal(start.begin(), start.end(), all.begin());
      };
      EXPECT_TRUE(startsWith(g.Body->Form, w->Body->Form));
      EXPECT_TRUE(startsWith(g.Body->Multipart, w->Body->Multipart));
    }
    if (w->GraphQL) {
      // A Postman GraphQL body has no operation name.
      ASSERT_TRUE(g.GraphQL);
      EXPECT_EQ(g.GraphQL->Query, w->GraphQL->Query);
      EXPECT_EQ(g.GraphQL->Variables, w->GraphQL->Variables);
    }
  }
}

}  // namespace
}  // namespace corvane::importer
