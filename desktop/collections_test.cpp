// Opening, closing and editing collections through the bound methods.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/mock/mock.h"
#include "desktop/testutil.h"

namespace corvane::desktop {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Opens eleven collections against a limit of ten, so the first one, c0, has to drop out.
TEST(Collections, RecentKeepsTheTenNewest) {
  AppTest t;
  std::vector<std::string> dirs;
  for (int i = 0; i < 11; ++i) {
    dirs.push_back(t.Collection("c" + std::to_string(i)));
    t.Ok("OpenCollection", {dirs.back(), false});
  }
  json want = json::array();
  // Newest first, from c10 down to c1.
  for (int i = 10; i > 0; --i) want.push_back(dirs[i]);
  EXPECT_EQ(t.Ok("GetConfig")["recent"], want);

  // Reopening the third newest moves it to the front without a second entry.
  t.Ok("OpenCollection", {dirs[8], false});
  json recent = t.Ok("GetConfig")["recent"];
  // Still ten entries: c8 left its old place when it went to the front, so nothing was pushed out.
  ASSERT_EQ(recent.size(), 10u);
  EXPECT_EQ(recent[0], dirs[8]);
  EXPECT_EQ(recent[1], dirs[10]);
  EXPECT_EQ(recent[2], dirs[9]);
  EXPECT_EQ(recent[3], dirs[7]);
  EXPECT_EQ(t.shell->Titles().back(), "c8 — Corvane");
}

// Goes through the ways OpenCollection can fail and checks after each that the earlier collection
// is still the open one.
TEST(Collections, RefusalsKeepTheOpenCollection) {
  AppTest t;
  std::string shop = t.Collection("shop");
  t.Ok("OpenCollection", {shop, false});
  // Three obstacles: a folder without a root file, a file where a folder is expected, and a root
  // file that the reader refuses.
  t.Work().Write("plain/readme.txt", "not a collection");
  t.Work().Write("file.txt", "x");
  t.Work().Write("broken/corvane.yaml", "version: 2\nname: Future\n");
  std::string w = t.Work().str();
  struct Case {
    std::string folder;
    bool create;
    std::string want;  // the start of the error
  } cases[] = {
      {w + "/missing", false, "DIR_NOT_FOUND"},
      {w + "/file.txt", false, "DIR_NOT_FOUND"},
      {w + "/file.txt", true, "DIR_NOT_FOUND"},
      {w + "/file.txt/sub", true, ""},  // cannot be created: the file system's error
      {w + "/plain", false, "NOT_A_COLLECTION"},
      {w + "/broken", false, ""},  // the reader's error
      {"", true, "DIR_NOT_FOUND"},
  };
  for (const Case& c : cases) {
    std::string err = t.Err("OpenCollection", {c.folder, c.create});
    // An empty expectation means that the text comes from elsewhere and is not pinned; it must
    // merely not be empty.
    if (!c.want.empty()) {
      EXPECT_EQ(err, c.want) << c.folder;
    }
    EXPECT_FALSE(err.empty()) << c.folder;
    EXPECT_EQ(t.Ok("Info")["path"], shop) << c.folder;
  }
  // Neither refusal left a trace: create did not replace the file, and without create no root file
  // was written into the plain folder.
  EXPECT_TRUE(fs::is_regular_file(w + "/file.txt"));
  EXPECT_FALSE(fs::exists(w + "/plain/corvane.yaml"));
  // A folder joins the recent list only after it has opened, so the refused ones are absent.
  EXPECT_EQ(t.Ok("GetConfig")["recent"], json({shop}));
}

// Covers both ways to make a collection: OpenCollection with create at a given path, and
// NewCollection by name under the base folder.
TEST(Collections, CreateAndNewCollection) {
  AppTest t;
  // Two levels are missing here, "deep" and "new-api", so the parent has to be created as well.
  std::string fresh = t.Work().str() + "/deep/new-api";
  json info = t.Ok("OpenCollection", {fresh, true});
  EXPECT_EQ(info["name"], "new-api");
  EXPECT_TRUE(fs::exists(fresh + "/corvane.yaml"));
  EXPECT_TRUE(fs::exists(fresh + "/.gitignore"));

  // A folder without the root file becomes a collection named after the folder.
  t.Work().Write("plain/readme.txt", "x");
  EXPECT_EQ(t.Ok("OpenCollection", {t.Work().str() + "/plain", true})["name"], "plain");

  std::string base = t.Work().str() + "/base";
  // Edits the full configuration, since fields left out of SaveConfig become zero.
  json cfg = t.Ok("GetConfig");
  cfg["baseDir"] = base;
  t.Ok("SaveConfig", {cfg});
  // The outer spaces go, while the double space inside stays in the name but becomes a single dash
  // in the folder.
  info = t.Ok("NewCollection", {"  Мой  API v2  "});
  EXPECT_EQ(info["path"], base + "/мой-api-v2");
  EXPECT_EQ(info["name"], "Мой  API v2");
  struct stat st{};
  ASSERT_EQ(::stat((base + "/мой-api-v2").c_str(), &st), 0);
  // st_mode also holds the file type; the mask leaves only the permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // A different name in lower case, but the same slug, and that folder now holds the root file.
  EXPECT_EQ(t.Err("NewCollection", {"мой api v2"}), "folder " + base + "/мой-api-v2 already exists and is not empty");
  EXPECT_EQ(t.Err("NewCollection", {" \t "}), "name cannot be empty");
  EXPECT_EQ(t.Ok("Info")["path"], base + "/мой-api-v2");
}

// The arguments need the right count and types, because the bridge checks them before the method
// can notice that nothing is open. An empty object will do for a record, as missing fields are
// zero.
TEST(Collections, WithoutAnOpenCollection) {
  AppTest t;
  struct Case {
    const char* method;
    json args;
  } cases[] = {
      {"Info", json::array()},          {"Reload", json::array()},
      {"Tree", json::array()},          {"GetRequest", {"a.yaml"}},
      {"SaveRequest", {json::object()}}, {"CreateRequest", {"", "", ""}},
      {"CreateFolder", {"", "x"}},      {"Rename", {"a", "b"}},
      {"MoveItemBefore", {"a", "", ""}}, {"Delete", {"a"}},
      {"SaveSettings", {json::object()}}, {"SaveEnvironment", {json::object()}},
      {"DeleteEnvironment", {"dev.yaml"}}, {"Send", {"tab", json::object(), ""}},
      {"History", json::array()},       {"HistoryRequest", {"x"}},
      {"ClearHistory", json::array()},  {"FormatCollection", json::array()},
      {"CheckStyle", json::array()},
  };
  for (const Case& c : cases) EXPECT_EQ(t.Err(c.method, c.args), "no collection is open") << c.method;
  // These work without one.
  t.Ok("SetActiveEnv", {"dev.yaml"});
  // The call was accepted but stored nothing, there being no collection folder to use as the key.
  EXPECT_EQ(t.Ok("GetConfig")["lastEnv"], json::object());
  // The bare {{n}} is not JSON, yet the formatter keeps it as a value. The indent is the two-space
  // default.
  EXPECT_EQ(t.Ok("FormatJSON", {R"({"a":[1,{"b":{{n}}}]})"}), "{\n  \"a\": [\n    1,\n    {\n      \"b\": {{n}}\n    }\n  ]\n}");
  EXPECT_EQ(t.Err("FormatJSON", {"{oops"}), "The body is not valid JSON");
  t.Ok("CloseCollection");
  // Exactly one title was ever set, the one from CloseCollection, so none of the refused calls
  // touched the window.
  EXPECT_EQ(t.shell->Titles(), std::vector<std::string>{"Corvane"});
}

TEST(Collections, PickDirectoryStartsInTheBaseFolder) {
  AppTest t;
  json cfg = t.Ok("GetConfig");
  cfg["baseDir"] = t.Work().str() + "/missing";
  t.Ok("SaveConfig", {cfg});
  // Queues a single answer: the first dialog uses it up, and the second one finds none and counts
  // as cancelled.
  t.shell->Answer({"/chosen"});
  EXPECT_EQ(t.Ok("PickDirectory", {"Where?"}), "/chosen");
  cfg["baseDir"] = t.Work().str();
  t.Ok("SaveConfig", {cfg});
  EXPECT_EQ(t.Ok("PickDirectory", {"Again"}), "");  // cancelled
  t.shell->Fail(base::Error("no display"));
  EXPECT_EQ(t.Err("PickDirectory", {"Failing"}), "no display");
  auto d = t.shell->Dialogs();
  // The failing dialog is recorded too, which makes three.
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].Kind, "PickFolder");
  EXPECT_EQ(d[0].Options.Title, "Where?");
  EXPECT_EQ(d[0].Options.Folder, "");  // the base folder does not exist
  EXPECT_EQ(d[1].Options.Folder, t.Work().str());
}

// Follows one request from creation to deletion, then settings and environments. Moving and
// renaming change the path, so each step uses the path returned by the one before.
TEST(Collections, EditingSettingsAndEnvironments) {
  AppTest t;
  std::string dir = t.Collection("shop", {{"environments/dev.yaml", "name: dev\nvariables:\n  - name: host\n    value: a\n"}});
  t.Ok("OpenCollection", {dir, false});
  json req = t.Ok("CreateRequest", {"", "Ping", "get"});
  EXPECT_EQ(req["method"], "GET");
  req["url"] = "http://127.0.0.1:9/{{host}}";
  // A key the record does not have must not make the save fail.
  req["unknownKey"] = true;
  json saved = t.Ok("SaveRequest", {req});
  EXPECT_EQ(saved["url"], "http://127.0.0.1:9/{{host}}");
  EXPECT_EQ(t.Ok("GetRequest", {saved["relPath"]})["url"], saved["url"]);
  std::string folder = t.Ok("CreateFolder", {"", "Users"});
  std::string moved = t.Ok("MoveItemBefore", {saved["relPath"], folder, ""});
  // rfind with position 0 can match only at the start, so this tests for the prefix "folder/".
  EXPECT_EQ(moved.rfind(folder + "/", 0), 0u) << moved;
  EXPECT_EQ(t.Ok("Tree")["children"][0]["children"][0]["name"], "Ping");
  std::string renamed = t.Ok("Rename", {moved, "Pong"});
  t.Ok("Delete", {renamed});
  EXPECT_NE(t.Err("GetRequest", {renamed}), "");

  json info = t.Ok("Info");
  json settings = info["settings"];
  settings["name"] = "Shop 2";
  EXPECT_EQ(t.Ok("SaveSettings", {settings})["name"], "Shop 2");
  EXPECT_EQ(t.shell->Titles().back(), "Shop 2 — Corvane");

  t.Ok("SetActiveEnv", {"dev.yaml"});
  EXPECT_EQ(t.Ok("Info")["activeEnv"], "dev.yaml");
  // The extra pair of braces makes "variables" an array with one object; without it the value
  // would be the object itself.
  json env = {{"name", "prod"}, {"variables", {{{"name", "host"}, {"value", "b"}}}}};
  info = t.Ok("SaveEnvironment", {env});
  ASSERT_EQ(info["environments"].size(), 2u);
  info = t.Ok("DeleteEnvironment", {"dev.yaml"});
  // Deleting the active environment also clears the remembered choice.
  EXPECT_EQ(info["activeEnv"], "");
  EXPECT_EQ(info["environments"].size(), 1u);
  // Starts again to show that the cleared choice reached the stored configuration, not just
  // memory.
  t.Restart();
  EXPECT_EQ(t.Ok("GetConfig")["lastEnv"], json::object());
}

// Puts a real server into the application and asks it over HTTP before and after a save.
TEST(Collections, SavingARequestRefreshesTheMockServer) {
  AppTest t;
  std::string dir = t.Collection(
      "m", {{"users.yaml", "type: http\nname: Users\nmethod: GET\nurl: http://x/users\n"
                           "examples:\n  - name: ok\n    status: 200\n    body: first\n"}});
  t.Ok("OpenCollection", {dir, false});
  {
    auto ws = t.app->workspace();
    ASSERT_TRUE(ws);
    // Port 0 lets the system pick a free port, so the address has to be asked of the server
    // afterwards.
    auto srv = mock::Server::Start("127.0.0.1:0", (*ws)->MockRoutes(""));
    ASSERT_TRUE(srv) << srv.error().message();
    std::lock_guard l(t.app->mock.mu);
    t.app->mock.server = std::move(*srv);
  }
  std::string url;
  {
    std::lock_guard l(t.app->mock.mu);
    url = t.app->mock.server->URL() + "/users";
  }
  // Gives the error's text in place of a body, so a failed connection shows up in the comparison.
  auto get = [&] {
    netcfg::HTTPClient c = netcfg::Client(base::Context::Background(), url);
    auto r = c.Get(base::Context::Background(), url);
    return r ? r->Body : r.error().message();
  };
  EXPECT_EQ(get(), "first");
  json req = t.Ok("GetRequest", {"users.yaml"});
  req["examples"][0]["body"] = "second";
  t.Ok("SaveRequest", {req});
  // The address was read once, before the save, so the same running server must have taken over
  // the new example.
  EXPECT_EQ(get(), "second");
  // Opening another collection stops the mock server.
  t.Ok("OpenCollection", {t.Collection("other"), false});
  // The server pointer is read under its mutex. The lock is declared after t and so is released
  // before the application is torn down.
  std::lock_guard l(t.app->mock.mu);
  EXPECT_FALSE(t.app->mock.server);
}

}  // namespace
}  // namespace corvane::desktop
