// The built-in demo collection: copied once, kept as edited, and its requests pass their
// tests against a loopback stand-in for the public service it names.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "desktop/embedded.h"
#include "desktop/testutil.h"
#include "testing/server.h"

namespace corvane::desktop {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A path that stat cannot read gives -1, which matches neither mode expected below.
int modeOf(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

TEST(Demo, CopiedOnceThenOpenedAsEdited) {
  AppTest t;
  // The count includes folders and the demo folder itself, so adding or removing a demo file
  // changes this number and the entry count below.
  EXPECT_EQ(DemoFiles().size(), 13u);
  json info = t.Ok("OpenDemo");
  std::string dir = t.StateDir() + "/demo";
  EXPECT_EQ(info["path"], dir);
  EXPECT_EQ(info["name"], "Demo API");
  ASSERT_EQ(info["environments"].size(), 2u);
  EXPECT_EQ(info["environments"][0]["name"], "dev");
  EXPECT_EQ(info["environments"][0]["color"], "green");
  EXPECT_EQ(info["environments"][1]["color"], "red");
  json tree = info["tree"]["children"];
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0]["name"], "Users");
  EXPECT_EQ(tree[0]["children"].size(), 3u);
  EXPECT_EQ(tree[1]["name"], "Posts");
  EXPECT_TRUE(info["problems"].empty()) << info["problems"];

  size_t entries = 1;  // demo itself
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    ++entries;
    // These are the modes OpenDemo passes when it creates folders and writes files.
    EXPECT_EQ(modeOf(e.path()), e.is_directory() ? 0755 : 0644) << e.path();
  }
  // The iterator does not yield its starting folder, hence the count from 1: twelve entries inside
  // plus demo itself. A stray file left by the copying would raise it.
  EXPECT_EQ(entries, 13u);

  // The second time the user's edits stay.
  std::ofstream(dir + "/corvane.yaml") << "version: 1\nname: My demo\n";
  // OpenDemo looks only for corvane.yaml before copying. That file still exists, so the deleted
  // request must not come back.
  fs::remove(dir + "/posts/posts-of-a-user.yaml");
  t.Restart();
  info = t.Ok("OpenDemo");
  EXPECT_EQ(info["name"], "My demo");
  EXPECT_FALSE(fs::exists(dir + "/posts/posts-of-a-user.yaml"));
}

TEST(Demo, RequestsPassTheirTestsAgainstAStandIn) {
  // Paths not listed here get a 404, so a demo request that builds a wrong address does not
  // receive the body its tests need.
  testing::TestServer api([](const testing::Request& r) {
    auto json200 = [](std::string body) {
      return testing::Response{.headers = {{"Content-Type", "application/json"}}, .body = std::move(body)};
    };
    if (r.method == "GET" && r.path == "/users") return json200(R"([{"id":1,"name":"Leanne Graham"},{"id":2,"name":"Ervin Howell"}])");
    if (r.method == "GET" && r.path == "/users/1") return json200(R"({"id":1,"name":"Leanne Graham"})");
    if (r.method == "GET" && r.path == "/users/2") return json200(R"({"id":2,"name":"Ervin Howell"})");
    if (r.method == "POST" && r.path == "/users") {
      auto resp = json200(R"({"id":11})");
      resp.status = 201;
      return resp;
    }
    // Drops the seven characters of "userId=", so the query userId=2 answers with a post of user
    // 2.
    if (r.method == "GET" && r.path == "/posts") return json200(R"([{"userId":)" + r.query.substr(7) + R"(,"id":1}])");
    return testing::Response{.status = 404};
  });

  AppTest t;
  t.Ok("OpenDemo");
  auto ws = t.app->workspace();
  ASSERT_TRUE(ws);
  // Points baseUrl at the loopback server before anything is sent, so the requests below arrive
  // there under both environments.
  ASSERT_TRUE((*ws)->Current->Set("collection", {{"baseUrl", api.URL("")}}));

  for (const char* env : {"dev.yaml", "prod.yaml"}) {
    for (const char* path : {"users/list-users.yaml", "users/get-user.yaml", "users/create-user.yaml",
                             "posts/posts-of-a-user.yaml"}) {
      json req = t.Ok("GetRequest", {path});
      json ex = t.Ok("Send", {std::string("demo-") + path, req, env});
      EXPECT_EQ(ex["error"], nullptr) << path << ": " << ex.dump();
      // Without this check an empty list would pass, since the loop below would have nothing to
      // examine.
      ASSERT_FALSE(ex["script"]["tests"].empty()) << path;
      for (const auto& test : ex["script"]["tests"]) EXPECT_TRUE(test["passed"]) << env << " " << path << ": " << test;
      EXPECT_TRUE(ex["script"]["errors"].empty()) << path << ": " << ex["script"]["errors"];
    }
  }
  // Get user stored the name of the environment's user.
  json current = t.Ok("Info")["current"];
  // Both environments ran the same request, yet each keeps its own userName: user 1 for dev and
  // user 2 for prod.
  EXPECT_EQ(current["env:dev.yaml"]["userName"], "Leanne Graham");
  EXPECT_EQ(current["env:prod.yaml"]["userName"], "Ervin Howell");

  // The stand-in saw both users' posts and a generated body for Create user.
  bool posts1 = false, posts2 = false;
  for (const auto& r : api.Requests()) {
    // The conditional picks which flag to set; a query other than userId=1 counts for the second
    // user.
    if (r.path == "/posts") (r.query == "userId=1" ? posts1 : posts2) = true;
    if (r.method == "POST") {
      json body = json::parse(r.body);
      // The values are generated, so only their shape is checked: a space in the name and an @ in
      // the email.
      EXPECT_NE(body["name"].get<std::string>().find(' '), std::string::npos) << r.body;
      EXPECT_NE(body["email"].get<std::string>().find('@'), std::string::npos) << r.body;
      EXPECT_EQ(r.Header("Content-Type"), "application/json");
    }
  }
  EXPECT_TRUE(posts1 && posts2);
  // Two environments times four requests, each send leaving one entry.
  EXPECT_EQ(t.Ok("History").size(), 8u);
}

}  // namespace
}  // namespace corvane::desktop
