/*
 * Creates a collection with Init, opens it as a workspace, and checks what its reads and writes
 * return and what ends up on disk. Workspace::Open turns the folder into an in-memory tree plus
 * the history, current-value and token stores, whose files are named from the folder's path. Files
 * changed directly on disk show up after Reload, which swaps in a new tree or, on failure, leaves
 * the old one. The last two tests call one workspace from several threads to check that file names
 * stay distinct and that readers see complete data.
 */
#include "core/workspace/workspace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <thread>

#include "core/collection/jsonform.h"
#include "core/i18n/i18n.h"
#include "core/workspace/testutil.h"
#include "testing/filemode.h"

namespace corvane::workspace {
namespace {

using test::Fixture;
namespace fs = std::filesystem;

TEST(Init, WritesRootAttributesAndIgnoreEntry) {
  testing::TempDir tmp;
  fs::path dir = tmp.path() / "My API";
  fs::create_directories(dir);
  // An empty name makes Init fall back to the folder's own name, so "My API" reaches the root file
  // with its space intact.
  ASSERT_TRUE(Init(dir.string(), ""));
  EXPECT_EQ(tmp.Read("My API/corvane.yaml"), "version: 1\nname: My API\nstyle:\n  indent: 2\n");
  // The root file is readable by its owner alone, while the two Git files get ordinary shared
  // permissions.
  EXPECT_EQ(testing::ModeOf(dir / "corvane.yaml"), 0600u);
  EXPECT_EQ(tmp.Read("My API/.gitattributes"), "*.yaml text eol=lf\n*.yml text eol=lf\n");
  EXPECT_EQ(testing::ModeOf(dir / ".gitattributes"), 0644u);
  EXPECT_EQ(tmp.Read("My API/.gitignore"), ".corvane/\n");
  EXPECT_EQ(testing::ModeOf(dir / ".gitignore"), 0644u);
  EXPECT_FALSE(test::HasTemporaries(dir));
}

TEST(Init, LeavesExistingFilesAlone) {
  {
    // A collection already: nothing is added even though both Git files are missing.
    testing::TempDir tmp;
    tmp.Write("corvane.yaml", "name: x\n");
    ASSERT_TRUE(Init(tmp.str(), "other"));
    EXPECT_EQ(tmp.Read("corvane.yaml"), "name: x\n");
    EXPECT_FALSE(fs::exists(tmp.path() / ".gitattributes"));
    EXPECT_FALSE(fs::exists(tmp.path() / ".gitignore"));
  }
  struct Case {
    const char* ignore;
    const char* want;
  };
  // Each case pairs .gitignore before and after. "node_modules" has no final newline, so one goes
  // in first; otherwise the entry would run on as "node_modules.corvane/". The third text already
  // contains .corvane/ inside a longer path, and nothing is appended.
  for (const Case& c : {Case{"node_modules", "node_modules\n.corvane/\n"}, Case{"a\n", "a\n.corvane/\n"},
                        Case{"x/.corvane/cache\n", "x/.corvane/cache\n"}}) {
    testing::TempDir tmp;
    tmp.Write(".gitignore", c.ignore);
    tmp.Write(".gitattributes", "* binary\n");
    ASSERT_TRUE(Init(tmp.str(), "Named"));
    EXPECT_EQ(tmp.Read(".gitignore"), c.want);
    EXPECT_EQ(tmp.Read(".gitattributes"), "* binary\n");
    EXPECT_EQ(tmp.Read("corvane.yaml"), "version: 1\nname: Named\nstyle:\n  indent: 2\n");
  }
}

TEST(Open, StateKeyFromTheCleanedAbsolutePath) {
  testing::TempDir tmp;
  fs::path dir = tmp.path() / "coll";
  ASSERT_TRUE(Init(dir.string(), "c"));
  fs::path cwd = fs::current_path();
  // A relative path depends on the process's current folder, so that folder is switched just for
  // this Open and restored before the first assertion that could leave the test.
  fs::current_path(tmp.path());
  auto rel = Workspace::Open("./coll", nullptr, "");
  fs::current_path(cwd);
  ASSERT_TRUE(rel);
  // A trailing slash and a "." component are cleaned away, so these spellings share one Dir and
  // therefore one set of state files.
  auto slash = Workspace::Open(dir.string() + "/", nullptr, "");
  auto dot = Workspace::Open((tmp.path() / "." / "coll").string(), nullptr, "");
  ASSERT_TRUE(slash && dot);
  EXPECT_EQ((*rel)->Dir, dir.string());
  EXPECT_EQ((*slash)->Dir, dir.string());
  EXPECT_EQ((*dot)->Dir, dir.string());
  // With an empty second argument, Scope is the state key plus one final character, which is cut
  // off before comparing.
  std::string scope = secrets::Scope(dir.string(), "");
  EXPECT_EQ(StateKey((*rel)->Dir), scope.substr(0, scope.size() - 1));

  // The state files are named by that key; links are not resolved.
  fs::create_directory_symlink(dir, tmp.path() / "link");
  std::string state = tmp.str() + "/state";
  // Dir keeps the link's own name, so one collection opened through a link and directly has two
  // keys and two separate sets of state files.
  auto linked = Workspace::Open((tmp.path() / "link").string(), nullptr, state);
  ASSERT_TRUE(linked);
  EXPECT_EQ((*linked)->Dir, (tmp.path() / "link").string());
  EXPECT_EQ((*linked)->History->Path(), state + "/history/" + StateKey((*linked)->Dir) + ".json");
  EXPECT_EQ((*linked)->Current->Path(), state + "/current/" + StateKey((*linked)->Dir) + ".json");
  EXPECT_EQ((*linked)->Tokens->path(), state + "/tokens/" + StateKey((*linked)->Dir) + ".json");
  EXPECT_NE(StateKey((*linked)->Dir), StateKey(dir.string()));
}

TEST(Open, WithoutStateFolderNothingIsWritten) {
  testing::TempDir tmp;
  ASSERT_TRUE(Init(tmp.str(), "c"));
  auto ws = Workspace::Open(tmp.str(), nullptr, "");
  ASSERT_TRUE(ws);
  EXPECT_EQ((*ws)->History->Path(), "");
  EXPECT_EQ((*ws)->Current->Path(), "");
  EXPECT_EQ((*ws)->Tokens->path(), "");
  // With an empty state folder the stores have no path, yet Set and Put still succeed and the
  // values can be read back from the same workspace.
  ASSERT_TRUE((*ws)->Current->Set("globals", {{"a", "1"}}));
  ASSERT_TRUE((*ws)->Tokens->Put("k", oauth2::Token{.AccessToken = "t"}));
  EXPECT_EQ((*ws)->Tokens->Get("k")->AccessToken, "t");
  EXPECT_EQ((*ws)->Current->Get("globals").at("a"), "1");

  EXPECT_FALSE(Workspace::Open((tmp.path() / "missing").string(), nullptr, ""));
}

TEST(Tree, EmptyCollectionBrokenFilesAndReload) {
  Fixture f;
  f.coll.Write("corvane.yaml", "version: 1\nname: Shop\n");
  auto ws = f.Open();
  ASSERT_TRUE(ws);
  // An empty root has no children member in the JSON at all, rather than an empty list.
  EXPECT_EQ(ToJSON(ws->Tree()), R"({"kind":"folder","seq":0,"relPath":"","name":"Shop"})");
  EXPECT_TRUE(ws->Problems().empty());

  // Changed behind the workspace's back.
  f.coll.Write("users/folder.yaml", "name: Users\nseq: 2\nvariables:\n  - name: page\n    value: \"1\"\n    secret: true\n");
  f.coll.Write("users/list.yaml",
               "type: http\nname: List\nseq: 1\nmethod: GET\nurl: /u\nexamples:\n  - name: OK\n    status: 200\n");
  // The unclosed bracket makes this file unparseable. Reload still succeeds: the file becomes one
  // entry in Problems and the rest of the collection loads.
  f.coll.Write("broken.yaml", "name: [unclosed\n");
  f.coll.Write("b-first.yaml", "type: http\nname: B\nseq: 1\nmethod: POST\n");
  ASSERT_TRUE(ws->Reload());
  test::ExpectTree(*ws, "tree-reload");

  auto problems = ws->Problems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].RelPath, "broken.yaml");
  auto broken = ws->Request("broken.yaml");
  ASSERT_FALSE(broken);
  i18n::SetLanguage("en");
  // Asked for again after the language switch, because the expected text is English. The message
  // carries the same parser error that Problems recorded.
  broken = ws->Request("broken.yaml");
  EXPECT_EQ(broken.error().message(), "file broken.yaml is corrupted: " + problems[0].Error);
  EXPECT_EQ(ws->Request("nope.yaml").error().message(), "request \"nope.yaml\" not found");
  // The root node has an empty relPath, but Folder does not accept it as an address and reports it
  // as not found.
  EXPECT_EQ(ws->Folder("").error().message(), "folder \"\" not found");
  EXPECT_EQ(ws->Folder("nope").error().message(), "folder \"nope\" not found");
  i18n::SetLanguage("ru");
  auto users = ws->Folder("users");
  ASSERT_TRUE(users);
  EXPECT_EQ(users->Name, "Users");
  EXPECT_EQ(users->Variables, (std::vector<collection::Variable>{{"page", "1", true}}));
  EXPECT_EQ(ws->Request("users/list.yaml")->URL, "/u");

  // Without the root file the reload fails and the old tree stays.
  fs::remove(f.coll.path() / "corvane.yaml");
  // A reload replaces everything or nothing: when the root file is gone, the tree and the name
  // from the last good load stay in use.
  EXPECT_FALSE(ws->Reload());
  test::ExpectTree(*ws, "tree-reload");
  EXPECT_EQ(ws->Name(), "Shop");
}

TEST(Settings, ReadsTheRootRecord) {
  Fixture f;
  f.coll.Write("corvane.yaml",
               "version: 1\nvariables:\n  - name: base\n    value: http://x\nauth:\n  type: bearer\n  bearer:\n"
               "    token: t\nstyle:\n  indent: 4\nopenapi: api.yaml\n");
  auto ws = f.Open();
  ASSERT_TRUE(ws);
  Settings s = ws->Settings();
  // The root record has no name, so the collection folder's last path component stands in for it.
  EXPECT_EQ(s.Name, f.coll.path().filename().string());
  EXPECT_EQ(ws->Name(), s.Name);
  EXPECT_EQ(s.Variables.size(), 1u);
  EXPECT_EQ(s.Auth->Bearer->Token, "t");
  EXPECT_EQ(s.Style->Indent, 4);
  EXPECT_EQ(s.OpenAPI, "api.yaml");
  EXPECT_EQ(ToJSON(s), R"({"name":")" + s.Name + R"(","variables":[{"name":"base","value":"http://x","secret":false}],)" +
                           R"("auth":)" + collection::ToJSON(*s.Auth) + R"(,"scripts":null,"style":)" +
                           collection::ToJSON(*s.Style) + R"(,"openapi":"api.yaml"})");
  // Unset auth and scripts are written as explicit nulls and an empty variable list as [], so a
  // reader finds the same members every time.
  EXPECT_EQ(ToJSON(FolderSettings{"F", std::nullopt, std::nullopt, {}}),
            R"({"name":"F","auth":null,"scripts":null,"variables":[]})");
}

TEST(Create, ConcurrentCreationsOfOneNameKeepEveryFile) {
  Fixture f;
  ASSERT_TRUE(Init(f.coll.str(), "c"));
  auto ws = f.Open();
  ASSERT_TRUE(ws);
  constexpr int kThreads = 8;
  std::vector<std::string> paths(kThreads);
  {
    // The inner block ends by joining the threads, so paths is complete before it is read. Each
    // thread writes only its own element, which is why the vector needs no lock.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        auto r = ws->CreateRequest("api", "Same", "GET");
        // A failed creation leaves its element empty, and the check for "" below catches it.
        if (r) paths[i] = r->RelPath;
      });
    }
  }
  std::set<std::string> unique(paths.begin(), paths.end());
  EXPECT_EQ(unique.size(), size_t(kThreads));
  EXPECT_FALSE(unique.contains(""));
  size_t files = 0;
  // Counts files on disk as well as returned paths: if two creations had picked one file name,
  // fewer than eight would remain.
  for (const auto& e : fs::directory_iterator(f.coll.path() / "api")) files += e.path().extension() == ".yaml";
  EXPECT_EQ(files, size_t(kThreads));
  ASSERT_TRUE(ws->Reload());
  EXPECT_EQ(ws->Tree().Children.at(0).Children.size(), size_t(kThreads));
}

TEST(Snapshot, ReadersSeeWholeSnapshotsWhileOthersWrite) {
  Fixture f;
  ASSERT_TRUE(Init(f.coll.str(), "c"));
  f.coll.Write("a.yaml", "type: http\nname: A\nseq: 1\n");
  auto ws = f.Open();
  ASSERT_TRUE(ws);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  {
    std::vector<std::jthread> readers;
    for (int i = 0; i < 3; ++i) {
      readers.emplace_back([&] {
        while (!stop) {
          Node t = ws->Tree();
          auto a = ws->Request("a.yaml");
          // These are three separate reads, so they may come from different snapshots. Each
          // condition must hold in every one: a.yaml exists throughout and its name is never
          // empty.
          if (t.Children.empty() || !a || a->Name.empty() || ws->Name() != "c") ++bad;
        }
      });
    }
    for (int i = 0; i < 30; ++i) {
      collection::Request a = *ws->Request("a.yaml");
      a.Name = "A" + std::to_string(i);
      ASSERT_TRUE(ws->SaveRequest(a));
      // The same name is created on every pass, so each pass needs a fresh file name, and the tree
      // grows while the readers walk it.
      ASSERT_TRUE(ws->CreateRequest("d", "N", ""));
      ASSERT_TRUE(ws->Reload());
    }
    // Must come before the block ends, since leaving it joins the readers and they loop until they
    // see this flag.
    stop = true;
  }
  EXPECT_EQ(bad, 0);
  // The last pass has i = 29, and the name has also survived the Reload that followed the save.
  EXPECT_EQ(ws->Request("a.yaml")->Name, "A29");
}

}  // namespace
}  // namespace corvane::workspace
