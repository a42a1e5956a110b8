/*
 * Checks how a workspace edits its collection on real folders: each test opens a Fixture, calls
 * the editing methods and compares both the returned result and the files left behind. The long
 * session builds on itself, since later steps use items and positions that earlier steps created,
 * so its blocks cannot be reordered or run alone. Files written straight to disk after opening
 * become visible to the workspace only after Reload or after an edit that re-reads the folder.
 * Except in the session, messages and default names are expected in Russian.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "core/i18n/i18n.h"
#include "core/workspace/testutil.h"
#include "core/workspace/workspace.h"
#include "testing/filemode.h"

namespace corvane::workspace {
namespace {

using test::Fixture;
namespace fs = std::filesystem;

// Switches messages and default names to English for one scope. The destructor sets "ru" instead
// of the earlier language, because the other tests compare Russian texts.
struct English {
  English() { i18n::SetLanguage("en"); }
  ~English() { i18n::SetLanguage("ru"); }
};

// Gives the file a fixed past time, so that a later write shows however coarse the file system's
// clock is. A failed assertion leaves only this helper, not the calling test.
void MakeOld(const fs::path& p) {
  utimbuf t{946684800, 946684800};  // 2000-01-01
  ASSERT_EQ(::utime(p.c_str(), &t), 0) << p;
}

// True once the modification time differs from the stamp of MakeOld, so it means something only
// after that call. A failed stat also gives false.
bool Rewritten(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && st.st_mtime != 946684800;
}

// One editing session on a real collection and state folder; after each step the tree is
// compared with a golden file and the folder must read back cleanly.
TEST(Edit, Session) {
  English en;
  Fixture f;
  ASSERT_TRUE(Init(f.coll.str(), "Shop"));
  auto ws = f.Open();
  ASSERT_TRUE(ws);
  test::ExpectTree(*ws, "edit-0-init");
  const fs::path& dir = f.coll.path();

  // Creating: free names, positions and the defaults.
  for (std::string want : {"users.yaml", "users-2.yaml", "users-3.yaml"}) {
    // The same name three times gives users, then users-2 and users-3: the first taken name gets
    // the suffix 2. The lower-case method must come back in upper case.
    auto r = ws->CreateRequest("", "Users", "get");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->RelPath, want);
    EXPECT_EQ(r->Method, "GET");
  }
  // The collection's own corvane.yaml holds this name at the root, so the request has to take the
  // next one.
  EXPECT_EQ(ws->CreateRequest("", "Corvane", "")->RelPath, "corvane-2.yaml");
  // The root does not give out the name environments, which belongs to the environment files. One
  // level down the same name is free and needs no suffix, as the nested folder shows.
  auto envs = ws->CreateFolder("", "Environments");
  ASSERT_TRUE(envs) << envs.Err.error().message();
  EXPECT_EQ(envs.Path, "environments-2");
  EXPECT_EQ(ws->CreateFolder("environments-2", "Environments").Path, "environments-2/environments");
  // Neither api nor api/v1 exists yet, so creating the request also creates its directories. The
  // blank name falls back to the default, and with no siblings the position is 1.
  auto deep = ws->CreateRequest("api/v1", " ", "");
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->RelPath, "api/v1/new-request.yaml");
  EXPECT_EQ(deep->Name, "New Request");
  EXPECT_EQ(deep->Seq, 1);
  // Folders that appear only as part of a path get no folder.yaml; CreateFolder is what writes
  // one.
  EXPECT_FALSE(fs::exists(dir / "api/v1/folder.yaml"));
  // Request files are readable by their owner alone, while folder.yaml and the directories get the
  // ordinary shared modes.
  EXPECT_EQ(testing::ModeOf(dir / "users.yaml"), 0600u);
  EXPECT_EQ(testing::ModeOf(dir / "environments-2/folder.yaml"), 0644u);
  EXPECT_EQ(testing::ModeOf(dir / "environments-2"), 0755u);
  test::ExpectClean(*ws);
  test::ExpectTree(*ws, "edit-1-create");

  // Renaming: the name only, a new file, folders with scenario steps below them.
  ASSERT_TRUE(ws->CreateFolder("", "Team"));
  ASSERT_TRUE(ws->CreateRequest("team", "Login", "POST"));
  // The third step shares only the letters "team" with the folder, so it catches a rename that
  // matches by text prefix and not by whole path component. The file is written past the
  // workspace, hence the Reload.
  f.coll.Write("flows/main.scenario.yaml",
               "name: Main\nsteps:\n  - request: users-2.yaml\n  - request: team/login.yaml\n  - request: teamwork.yaml\n");
  ASSERT_TRUE(ws->Reload());
  // "USERS" still gives the file name users, so only the name inside the file changes and the
  // request must not collide with itself.
  auto same = ws->Rename("users.yaml", "USERS");
  ASSERT_TRUE(same);
  EXPECT_EQ(same.Path, "users.yaml");
  EXPECT_EQ(ws->Request("users.yaml")->Name, "USERS");
  auto moved = ws->Rename("users-2.yaml", "All users");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved.Path, "all-users.yaml");
  EXPECT_FALSE(fs::exists(dir / "users-2.yaml"));
  auto team = ws->Rename("team", "Customers");
  ASSERT_TRUE(team);
  EXPECT_EQ(team.Path, "customers");
  // The position survives the rename. Team got 6 because the three users requests, corvane-2 and
  // environments-2 hold 1 to 5, and api has no folder.yaml to hold one.
  EXPECT_EQ(f.coll.Read("customers/folder.yaml"), "name: Customers\nseq: 6\n");
  // Steps follow both a renamed request and a renamed parent folder; teamwork.yaml stays as it
  // was.
  EXPECT_EQ(f.coll.Read("flows/main.scenario.yaml"),
            "name: Main\nsteps:\n  - request: all-users.yaml\n  - request: customers/login.yaml\n"
            "  - request: teamwork.yaml\n");
  auto upper = ws->Rename("customers", "CUSTOMERS");
  EXPECT_EQ(upper.Path, "customers");
  EXPECT_EQ(f.coll.Read("customers/folder.yaml"), "name: CUSTOMERS\nseq: 6\n");
  test::ExpectClean(*ws);
  test::ExpectTree(*ws, "edit-2-rename");

  // Duplicating next to the source.
  auto copy = ws->DuplicateRequest("customers/login.yaml");
  ASSERT_TRUE(copy) << copy.error().message();
  EXPECT_EQ(copy->RelPath, "customers/login-copy.yaml");
  EXPECT_EQ(copy->Name, "Login (copy)");
  // login.yaml is the only other item in the folder and has position 1, so the copy follows it
  // with 2.
  EXPECT_EQ(copy->Seq, 2);
  EXPECT_EQ(copy->Method, "POST");
  // login.yaml keeps its file, so the renamed copy has to settle on another free name. The next
  // duplicate relies on this, as it expects login-copy.yaml to be free again.
  ASSERT_TRUE(ws->Rename("customers/login-copy.yaml", "Login"));  // back to a taken name
  EXPECT_EQ(ws->DuplicateRequest("customers/login.yaml")->RelPath, "customers/login-copy.yaml");
  test::ExpectClean(*ws);
  test::ExpectTree(*ws, "edit-3-duplicate");

  // Moving into a folder that already holds the file name.
  ASSERT_TRUE(ws->CreateRequest("a", "X", ""));
  ASSERT_TRUE(ws->CreateRequest("b", "X", ""));
  f.coll.Write("flows/x.scenario.yaml", "name: X\nsteps:\n  - request: a/x.yaml\n");
  ASSERT_TRUE(ws->Reload());
  // b/x.yaml already exists, so the moved file becomes x-2.yaml, and the scenario step must name
  // that final path, not b/x.yaml.
  auto mx = ws->MoveItem("a/x.yaml", "b", -1);
  ASSERT_TRUE(mx) << mx.Err.error().message();
  EXPECT_EQ(mx.Path, "b/x-2.yaml");
  EXPECT_EQ(f.coll.Read("flows/x.scenario.yaml"), "name: X\nsteps:\n  - request: b/x-2.yaml\n");
  test::ExpectClean(*ws);
  test::ExpectTree(*ws, "edit-4-move");

  // Reordering rewrites only the items whose position changed.
  for (std::string n : {"A", "B", "C", "D"}) ASSERT_TRUE(ws->CreateRequest("r", n, ""));
  for (std::string n : {"a", "b", "c", "d"}) MakeOld(dir / "r" / (n + ".yaml"));
  // The four requests start at positions 1 to 4. Only a and b may be written: they trade places
  // while c and d keep 3 and 4.
  auto ra = ws->MoveItem("r/a.yaml", "r", 3);
  ASSERT_TRUE(ra);
  EXPECT_EQ(ra.Path, "r/a.yaml");
  EXPECT_TRUE(Rewritten(dir / "r/a.yaml"));
  EXPECT_TRUE(Rewritten(dir / "r/b.yaml"));
  EXPECT_FALSE(Rewritten(dir / "r/c.yaml"));
  EXPECT_FALSE(Rewritten(dir / "r/d.yaml"));
  // Stamped again, since the previous move gave a and b fresh times that would count as rewrites
  // here.
  for (std::string n : {"a", "b", "c", "d"}) MakeOld(dir / "r" / (n + ".yaml"));
  // Position -1 means the end. As d is already last, no position changes and no file may be
  // touched.
  ASSERT_TRUE(ws->MoveItem("r/d.yaml", "r", -1));
  for (std::string n : {"a", "b", "c", "d"}) EXPECT_FALSE(Rewritten(dir / "r" / (n + ".yaml"))) << n;
  test::ExpectClean(*ws);
  test::ExpectTree(*ws, "edit-5-reorder");

  // Deleting: reserved items are refused, a missing path is no failure.
  f.coll.Write(".git/HEAD", "ref: refs/heads/main\n");
  f.coll.Write("environments/dev.yaml", "name: dev\n");
  // Covers the root in two spellings, the collection file, the environments folder with and
  // without "./", and hidden names at any depth. r/.hidden does not exist, yet it is refused and
  // not treated as already gone, so the reserved check comes before the look at the disk.
  for (std::string_view p : {"", ".", "corvane.yaml", "environments", "./environments", ".git", ".git/HEAD",
                             "r/.hidden"}) {
    auto s = ws->Delete(p);
    ASSERT_FALSE(s) << p;
    EXPECT_EQ(s.error().message(), "this item cannot be deleted") << p;
  }
  EXPECT_EQ(ws->Delete("../x").error().message(), "path \"../x\" points outside the collection");
  EXPECT_TRUE(ws->Delete("nothing-here.yaml"));
  EXPECT_TRUE(ws->Delete("users-3.yaml"));
  EXPECT_TRUE(ws->Delete("environments/dev.yaml"));  // an environment file itself may go
  EXPECT_TRUE(ws->Delete("environments-2"));
  // The refused deletions above must not have removed anything on their way to the error.
  EXPECT_TRUE(fs::exists(dir / ".git/HEAD"));
  test::ExpectClean(*ws);
  test::ExpectTree(*ws, "edit-6-delete");
}

// Runs without the English guard, so the defaults are Russian and the file names keep their
// Cyrillic letters. A name made only of a tab counts as empty.
TEST(Edit, DefaultNamesFollowTheLanguage) {
  Fixture f;
  ASSERT_TRUE(Init(f.coll.str(), "c"));
  auto ws = f.Open();
  auto r = ws->CreateRequest("", "", "");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->RelPath, "новый-запрос.yaml");
  EXPECT_EQ(r->Name, "Новый запрос");
  EXPECT_EQ(ws->CreateFolder("", "\t").Path, "новая-папка");
}

TEST(Edit, SaveRequestReplacesInPlaceOrReloads) {
  Fixture f;
  ASSERT_TRUE(Init(f.coll.str(), "c"));
  f.coll.Write("a.yaml", "type: http\nname: A\nmethod: GET\n");
  auto ws = f.Open();
  // A copy, so the edits below reach the workspace only through SaveRequest.
  collection::Request r = *ws->Request("a.yaml");
  // Written behind the workspace's back: an in-place save must not re-read the folder.
  f.coll.Write("b.yaml", "type: http\nname: B\n");
  r.Method = "put";
  // A header row with neither name nor value is dropped on saving.
  r.Headers = {{"", "", false, ""}};
  ASSERT_TRUE(ws->SaveRequest(r));
  EXPECT_EQ(r.Method, "PUT");  // normalised in place
  EXPECT_TRUE(r.Headers.empty());
  EXPECT_EQ(ws->Request("a.yaml")->Method, "PUT");
  // Still unknown although its file exists, which proves that the save replaced a.yaml in memory
  // without reading the folder.
  EXPECT_FALSE(ws->Request("b.yaml"));

  collection::Request n;
  n.RelPath = "new/c.yml";
  n.Name = "C";
  ASSERT_TRUE(ws->SaveRequest(n));
  EXPECT_TRUE(ws->Request("b.yaml"));  // a new path re-reads
  // The type was left empty and is filled in as http; .yml is accepted as well as .yaml.
  EXPECT_EQ(ws->Request("new/c.yml")->Type, "http");

  // The extension is compared with case, so x.YAML is refused like a foreign or absent one.
  for (std::string p : {"x.json", "x.YAML", "x"}) {
    collection::Request bad;
    bad.RelPath = p;
    EXPECT_EQ(ws->SaveRequest(bad).error().message(), "некорректный путь запроса") << p;
  }
  collection::Request outside;
  outside.RelPath = "../x.yaml";
  EXPECT_EQ(ws->SaveRequest(outside).error().message(), "путь \"../x.yaml\" ведёт за пределы коллекции");
}

TEST(Edit, CreateRequestFromDefaultsByType) {
  Fixture f;
  ASSERT_TRUE(Init(f.coll.str(), "c"));
  // A request at 3 and a subfolder at 7 share one numbering, so the next item gets 7 + 1 = 8.
  f.coll.Write("g/x.yaml", "type: http\nname: X\nseq: 3\n");
  f.coll.Write("g/sub/folder.yaml", "name: Sub\nseq: 7\n");
  auto ws = f.Open();
  collection::Request gql;
  gql.Type = "graphql";
  gql.Method = "GET";
  gql.Name = "Query";
  // The caller's path and position must not be used: the path comes from the folder and the name,
  // the position from the siblings.
  gql.RelPath = "ignored.yaml";
  gql.Seq = 99;
  auto r = ws->CreateRequestFrom("g", gql);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->RelPath, "g/query.yaml");
  EXPECT_EQ(r->Seq, 8);
  // GraphQL requests are created as POST whatever method came in, with a query skeleton filled in.
  EXPECT_EQ(r->Method, "POST");
  EXPECT_EQ(r->GraphQL->Query, "query {\n  \n}\n");
  collection::Request grpc;
  grpc.Type = "grpc";
  auto g = ws->CreateRequestFrom("", grpc);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Name, "Новый запрос");
  EXPECT_EQ(g->GRPC->Message, "{}");
  EXPECT_EQ(g->Method, "");
  // Folder g has no folder.yaml and so no position; the first numbered root item gets 1.
  EXPECT_EQ(g->Seq, 1);
}

TEST(Edit, RenameRefusals) {
  Fixture f;
  ASSERT_TRUE(Init(f.coll.str(), "c"));
  f.coll.Write("broken.yaml", "name: [\n");
  auto ws = f.Open();
  EXPECT_EQ(ws->Rename("", "X").Err.error().message(), "папка \"\" не найдена");
  // The file is unreadable YAML, yet the blank name is what gets reported, so the name is checked
  // before the file is parsed.
  EXPECT_EQ(ws->Rename("broken.yaml", "  ").Err.error().message(), "имя не может быть пустым");
  EXPECT_TRUE(ws->Rename("broken.yaml", "Fixed").Err.error().message().starts_with("файл broken.yaml повреждён"));
  EXPECT_FALSE(ws->Rename("missing.yaml", "X"));
  EXPECT_TRUE(fs::exists(f.coll.path() / "broken.yaml"));
}

TEST(Edit, FolderRenameReportsTheNewPathWhenTheMetaWriteFails) {
  Fixture f;
  ASSERT_TRUE(Init(f.coll.str(), "c"));
  fs::create_directories(f.coll.path() / "team/folder.yaml");  // a directory: the write must fail
  // Keeps the directory non-empty, so it cannot be dropped as an empty one to make room for the
  // file.
  f.coll.Write("team/folder.yaml/keep", "");
  auto ws = f.Open();
  ASSERT_TRUE(ws);
  auto r = ws->Rename("team", "Squad");
  EXPECT_FALSE(r);
  // The directory is moved before its folder.yaml is written. When that write fails, the result is
  // an error but still carries the new path, so a caller can follow the folder.
  EXPECT_EQ(r.Path, "squad");
  EXPECT_TRUE(fs::exists(f.coll.path() / "squad"));
  EXPECT_FALSE(test::HasTemporaries(f.coll.path()));
}

TEST(Edit, SaveFolderAndSettings) {
  Fixture f;
  ASSERT_TRUE(Init(f.coll.str(), "Shop"));
  f.coll.Write("users/folder.yaml", "name: Users\nseq: 4\n");
  ::chmod((f.coll.path() / "users/folder.yaml").c_str(), 0600);
  auto ws = f.Open();
  FolderSettings fs_;
  // SaveFolder must ignore this name: the file keeps Users and position 4, as only Rename changes
  // a folder's name.
  fs_.Name = "Renamed";
  fs_.Variables = {{" page ", "1", true}, {" ", "x", false}};
  fs_.Auth = collection::Auth{};
  fs_.Auth->Type = "inherit";
  // An inherited auth is the same as none for a folder, so it is left out of the file together
  // with this leftover Basic part. Blank scripts go the same way.
  fs_.Auth->Basic.emplace();
  fs_.Scripts = collection::Scripts{" ", ""};
  ASSERT_TRUE(ws->SaveFolder("users", fs_));
  EXPECT_EQ(f.coll.Read("users/folder.yaml"), "name: Users\nseq: 4\nvariables:\n  - name: page\n    value: \"1\"\n");
  // The file was set to 0600 above; saving puts the usual folder mode back.
  EXPECT_EQ(testing::ModeOf(f.coll.path() / "users/folder.yaml"), 0644u);
  // The root is no folder here; its settings go through SaveSettings.
  EXPECT_EQ(ws->SaveFolder("", fs_).error().message(), "некорректная папка");
  EXPECT_EQ(ws->SaveFolder("../x", fs_).error().message(), "некорректная папка");
  EXPECT_EQ(ws->SaveFolder("nope", fs_).error().message(), "папка \"nope\" не найдена");

  Settings s = ws->Settings();
  s.Name = "  ";
  EXPECT_EQ(ws->SaveSettings(s).error().message(), "имя не может быть пустым");
  // A refused save leaves the file exactly as Init wrote it.
  EXPECT_EQ(f.coll.Read("corvane.yaml"), "version: 1\nname: Shop\nstyle:\n  indent: 2\n");
  s.Name = " Store ";
  s.Auth = collection::Auth{};
  s.Auth->Type = "none";
  // Indent 0 drops the style block, and auth "none" is not written either, so neither appears in
  // the expected file.
  s.Style->Indent = 0;
  s.OpenAPI = " api.yaml ";
  s.Variables = {{"token", "", true}};
  ASSERT_TRUE(ws->SaveSettings(s));
  EXPECT_EQ(f.coll.Read("corvane.yaml"),
            "version: 1\nname: Store\nvariables:\n  - name: token\n    secret: true\nopenapi: api.yaml\n");
  EXPECT_EQ(ws->Name(), "Store");
  // Unlike in a folder, "inherit" is kept in the collection's own settings.
  s.Auth->Type = "inherit";
  ASSERT_TRUE(ws->SaveSettings(s));
  EXPECT_EQ(ws->Settings().Auth->Type, "inherit");
}

}  // namespace
}  // namespace corvane::workspace
