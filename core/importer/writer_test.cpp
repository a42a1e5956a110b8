/*
 * Runs WriteNew and WriteInto against temporary folders, then checks the result both as raw files
 * and as a collection loaded back from disk. Small builders make requests, folders, variables and
 * environments, and recorder stands in for the secret store by noting each call. The WriteInto
 * tests share a fixture that first writes an existing collection to merge into. Tests that compare
 * error messages switch the language to English and back to Russian afterwards. The last test
 * calls freeRel directly for taken and reserved names.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/importer/internal.h"
#include "testing/filemode.h"
#include "testing/tempdir.h"

namespace corvane::importer {
namespace {

namespace fs = std::filesystem;
using collection::Environment;
using collection::Folder;
using collection::Request;
using collection::Variable;

std::shared_ptr<const Request> req(std::string name, std::string method = "GET", int64_t seq = 0) {
  auto r = std::make_shared<Request>();
  r->Name = std::move(name);
  r->Method = std::move(method);
  // Reads r->Name because the name parameter has already been moved from.
  r->URL = "https://h/" + r->Name;
  r->Seq = seq;
  return r;
}

std::shared_ptr<const Folder> folder(std::string name, int64_t seq = 0, std::vector<std::shared_ptr<const Request>> reqs = {}) {
  auto f = std::make_shared<Folder>();
  f->Name = std::move(name);
  f->Seq = seq;
  f->Requests = std::move(reqs);
  return f;
}

Variable var(std::string n, std::string v, bool secret = false) { return {std::move(n), std::move(v), secret}; }

Environment env(std::string name, std::vector<Variable> vars) {
  Environment e;
  e.Name = std::move(name);
  e.Variables = std::move(vars);
  return e;
}

Result result(std::string name) {
  Result r;
  r.Format = "postman";
  r.Name = name;
  r.Root.Name = name;
  return r;
}

// One call to the saver. The defaulted comparison lets a whole vector of calls be checked in a
// single EXPECT_EQ, order included.
struct Saved {
  std::string file, name, value;
  bool operator==(const Saved&) const = default;
};

// The returned saver holds a reference to out, so the vector must outlive it. It always succeeds.
SecretSaver recorder(std::vector<Saved>& out) {
  return [&out](std::string_view f, std::string_view n, std::string_view v) -> base::Status {
    out.push_back({std::string(f), std::string(n), std::string(v)});
    return base::Ok();
  };
}

// Gives null when no request has that path, so tests assert on the pointer before reading through
// it. The pointer owns nothing; the collection has to stay alive while it is used.
const Request* findReq(const collection::Collection& c, std::string_view rel) {
  return c.FindRequest(rel).Request.get();
}

TEST(WriteNew, RefusesAVisibleEntryButAllowsDotEntries) {
  i18n::SetLanguage("en");
  testing::TempDir tmp;
  // A folder with only a .git directory is a usual target for a new collection, and
  // hasVisibleEntry passes over names that begin with a dot.
  tmp.Write("a/.git/HEAD", "ref: refs/heads/main\n");
  Result r = result("API");
  r.Root.Requests.push_back(req("Ping"));
  ASSERT_TRUE(WriteNew(tmp.str() + "/a", r));
  EXPECT_TRUE(fs::exists(tmp.path() / "a/ping.yaml"));

  tmp.Write("b/notes.txt", "x");
  auto st = WriteNew(tmp.str() + "/b", r);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "folder " + tmp.str() + "/b is not empty");
  // The refusal comes before SaveRoot, so the folder gains no root file.
  EXPECT_FALSE(fs::exists(tmp.path() / "b/corvane.yaml"));
  i18n::SetLanguage("ru");
}

TEST(WriteNew, TreeSeqsNamesAndFiles) {
  testing::TempDir tmp;
  // Neither new nor new/api exists yet, so WriteNew has to create both levels.
  std::string dir = tmp.str() + "/new/api";
  Result r = result("Shop API");
  r.Variables = {var("baseUrl", "https://h")};
  // The second script is only whitespace. The block survives because the first has text, and Post
  // is loaded back empty.
  r.Scripts = collection::Scripts{"\n\n  console.log(1)\n\n", " \n\t"};
  auto users = std::make_shared<Folder>(*folder("Users"));
  // The slug of "Folder" with .yaml would be the folder's own record file, so it must move to
  // folder-2.yaml. The lower-case method checks the change to upper case.
  users->Requests = {req("Folder", "post"), req("Ping")};
  collection::Scripts blank{"  ", "\n"};
  users->Scripts = blank;
  // "Environments" would take the reserved root folder name and so becomes environments-2. Its own
  // Seq of 7 must survive although it is the second folder.
  r.Root.Folders = {users, folder("Environments", 7)};
  auto untyped = std::make_shared<Request>(*req("", "get"));
  auto scripted = std::make_shared<Request>(*req("Ping"));
  scripted->Type = "graphql";
  scripted->Scripts = collection::Scripts{"", "\n pm.test()  \n"};
  // With two folders the unnumbered requests get 3, 4, 5 and 6 in this order. The last one keeps
  // its own 9 instead of the 7 it would have been given.
  r.Root.Requests = {untyped, req("Ping"), scripted, req("corvane"), req("Folder", "GET", 9)};
  ASSERT_TRUE(WriteNew(dir, r));

  auto c = collection::Load(dir);
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_TRUE(c->Problems.empty());
  EXPECT_EQ(c->Name, "Shop API");
  EXPECT_EQ(c->Version, 1);
  EXPECT_EQ(c->Variables, r.Variables);
  ASSERT_TRUE(c->Scripts);
  EXPECT_EQ(c->Scripts->Pre, "console.log(1)\n");
  EXPECT_EQ(c->Scripts->Post, "");

  // Folders are numbered from 1, requests after them; an own seq stays.
  auto f1 = c->FindFolder("users");
  auto f2 = c->FindFolder("environments-2");
  ASSERT_TRUE(f1 && f2);
  EXPECT_EQ(f1->Seq, 1);
  EXPECT_EQ(f2->Seq, 7);
  EXPECT_FALSE(f1->Scripts.has_value());  // blank scripts are not written
  // The expected state of one request after loading, looked up by its path in the collection.
  struct Want {
    std::string rel, method, type;
    int64_t seq;
  };
  // The two requests in users start again at 1, since that folder has no subfolders. A request
  // named "corvane" moves to corvane-2.yaml to keep clear of the root file.
  for (const auto& w : std::vector<Want>{{"untitled.yaml", "GET", "http", 3},
                                         {"ping.yaml", "GET", "http", 4},
                                         {"ping-2.yaml", "GET", "graphql", 5},
                                         {"corvane-2.yaml", "GET", "http", 6},
                                         {"folder-2.yaml", "GET", "http", 9},
                                         {"users/folder-2.yaml", "POST", "http", 1},
                                         {"users/ping.yaml", "GET", "http", 2}}) {
    const Request* got = findReq(*c, w.rel);
    ASSERT_NE(got, nullptr) << w.rel;
    EXPECT_EQ(got->Method, w.method) << w.rel;
    EXPECT_EQ(got->Type, w.type) << w.rel;
    EXPECT_EQ(got->Seq, w.seq) << w.rel;
  }
  const Request* s = findReq(*c, "ping-2.yaml");
  ASSERT_TRUE(s->Scripts);
  EXPECT_EQ(s->Scripts->Post, "pm.test()\n");

  EXPECT_EQ(tmp.Read("new/api/.gitattributes"), "*.yaml text eol=lf\n*.yml text eol=lf\n");
  EXPECT_EQ(tmp.Read("new/api/.gitattributes").size(), 37u);
  EXPECT_EQ(tmp.Read("new/api/.gitignore"), ".corvane/\n");
  // Files that writer.cpp writes itself have mode 0644, while the request and root files saved
  // through the collection functions have 0600.
  EXPECT_EQ(testing::ModeOf(dir + "/.gitattributes"), 0644u);
  EXPECT_EQ(testing::ModeOf(dir + "/.gitignore"), 0644u);
  EXPECT_EQ(testing::ModeOf(dir + "/users/folder.yaml"), 0644u);
  EXPECT_EQ(testing::ModeOf(dir + "/users"), 0755u);
  EXPECT_EQ(testing::ModeOf(dir + "/ping.yaml"), 0600u);
  EXPECT_EQ(testing::ModeOf(dir + "/corvane.yaml"), 0600u);
  // Atomic writes must leave no temporary file behind; only the top level of the collection is
  // looked at here.
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

// A name longer than a file name may be still gives files, one per request.
TEST(WriteNew, LongNamesFitAFileName) {
  testing::TempDir tmp;
  // The name is 507 bytes long, beyond the 255 that common file systems allow for one entry.
  std::string name = "Upload " + std::string(500, 'x');
  Result r = result("API");
  // The folder, the request inside it and both root requests share one slug. Only the two root
  // requests collide, because the folder has no extension and the inner request has another
  // parent.
  r.Root.Folders = {folder(name, 0, {req(name)})};
  r.Root.Requests = {req(name), req(name)};
  ASSERT_TRUE(WriteNew(tmp.str(), r));
  auto c = collection::Load(tmp.str());
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_TRUE(c->Problems.empty());
  std::string stem = collection::Slug(name);
  EXPECT_LE(stem.size(), collection::kMaxSlugBytes);
  for (const std::string& rel : {stem + ".yaml", stem + "-2.yaml", stem + "/" + stem + ".yaml"}) {
    const Request* got = findReq(*c, rel);
    ASSERT_NE(got, nullptr) << rel;
    // Only the file name is shortened; the full name is kept inside the file.
    EXPECT_EQ(got->Name, name);
  }
}

TEST(WriteNew, GitFilesAlreadyThere) {
  struct Case {
    std::string before, after;
  };
  // The cases are a last line without a line break, one with it, and a file that already has the
  // entry and must not gain a second.
  for (const auto& c : std::vector<Case>{{"build/", "build/\n.corvane/\n"},
                                         {"build/\n", "build/\n.corvane/\n"},
                                         {"x\n.corvane/\n", "x\n.corvane/\n"}}) {
    testing::TempDir tmp;
    tmp.Write(".gitignore", c.before);
    tmp.Write(".gitattributes", "* binary\n");
    ASSERT_TRUE(WriteNew(tmp.str(), result("A")));
    EXPECT_EQ(tmp.Read(".gitignore"), c.after);
    // An existing .gitattributes is left as it is, even though it lacks the lines a new one would
    // get.
    EXPECT_EQ(tmp.Read(".gitattributes"), "* binary\n");
  }
}

TEST(WriteNew, SecretsGoToTheSaverOnly) {
  testing::TempDir tmp;
  Result r = result("A");
  // The empty secret must not reach the saver. "Dev" and "dev" share a slug, and WriteNew does not
  // merge environments, so the second goes to dev-2.yaml.
  r.Environments = {env("Dev", {var("host", "dev.h"), var("token", "s3cret", true), var("empty", "", true)}),
                    env("dev", {var("token", "t2", true)})};
  std::vector<Saved> saved;
  ASSERT_TRUE(WriteNew(tmp.str(), r, recorder(saved)));
  EXPECT_EQ(saved, (std::vector<Saved>{{"dev.yaml", "token", "s3cret"}, {"dev-2.yaml", "token", "t2"}}));
  EXPECT_EQ(tmp.Read("environments/dev.yaml").find("s3cret"), std::string::npos);
  auto c = collection::Load(tmp.str());
  ASSERT_TRUE(c);
  // Loaded in file-name order: dev-2.yaml sorts before dev.yaml.
  ASSERT_EQ(c->Environments.size(), 2u);
  // The hyphen comes before the dot in ASCII, which puts dev-2.yaml first.
  EXPECT_EQ(c->Environments[0].FileName, "dev-2.yaml");
  EXPECT_EQ(c->Environments[0].Name, "dev");
  EXPECT_EQ(c->Environments[1].Name, "Dev");
  // The secret variables stay in the file with their flag but with an empty value.
  EXPECT_EQ(c->Environments[1].Variables,
            (std::vector<Variable>{var("host", "dev.h"), var("token", "", true), var("empty", "", true)}));

  // Without a saver the value is dropped, the variable stays.
  testing::TempDir other;
  // With no saver passed, the secret is neither stored elsewhere nor written to the file.
  ASSERT_TRUE(WriteNew(other.str(), r));
  EXPECT_EQ(other.Read("environments/dev.yaml").find("s3cret"), std::string::npos);
}

TEST(WriteNew, AFailingSaverStopsAndKeepsWhatWasWritten) {
  testing::TempDir tmp;
  Result r = result("A");
  r.Environments = {env("One", {var("k", "1", true)}), env("Two", {var("k", "2", true)}), env("Three", {})};
  int calls = 0;
  auto st = WriteNew(tmp.str(), r, [&](std::string_view, std::string_view, std::string_view) -> base::Status {
    // Each of the first two environments has one secret, so the second call belongs to "Two". The
    // saver runs before the file is written, so two.yaml never appears and "Three" is not reached.
    if (++calls == 2) return base::Fail("keyring locked");
    return base::Ok();
  });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "keyring locked");
  EXPECT_TRUE(fs::exists(tmp.path() / "environments/one.yaml"));
  EXPECT_FALSE(fs::exists(tmp.path() / "environments/two.yaml"));
  EXPECT_FALSE(fs::exists(tmp.path() / "environments/three.yaml"));
}

// Starts each test with a collection on disk that has one variable, a petstore folder and the
// environments DEV and Prod.
class WriteIntoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::SetLanguage("en");
    Result base = result("Existing");
    base.Variables = {var("baseUrl", "https://old")};
    // Takes the petstore name, so an import called "Petstore" has to land in petstore-2.
    base.Root.Folders = {folder("Petstore", 0, {req("List")})};
    // The spaces and capitals are deliberate input: "Dev" and "dev" must still match this
    // environment, and its name must be reported exactly as stored.
    base.Environments = {env("  DEV ", {var("host", "old"), var("key", "", true)}), env("Prod", {var("host", "p")})};
    ASSERT_TRUE(WriteNew(tmp.str(), base));
  }
  // Runs even when an ASSERT ends the test early, so the language does not leak into other tests.
  void TearDown() override { i18n::SetLanguage("ru"); }
  std::string dir() const { return tmp.str(); }
  testing::TempDir tmp;
};

TEST_F(WriteIntoTest, TreeVariablesAndEnvironmentsMerge) {
  Result r = result("Petstore");
  r.Auth = collection::Auth{};
  r.Auth->Type = "bearer";
  r.Auth->Bearer = collection::BearerAuth{"{{token}}"};
  r.Root.Requests = {req("Get pet")};
  r.Root.Folders = {folder("Store", 0, {req("Order"), req("Order")})};
  // baseUrl is already in the collection. Of the two limit entries the first is added with 10 and
  // the second is reported as skipped.
  r.Variables = {var("baseUrl", "https://new"), var("limit", "10"), var("limit", "20")};
  // The first two both merge into "  DEV ", "Stage" is new, and "prod" brings only a name that
  // already exists.
  r.Environments = {env("Dev", {var("host", "new"), var("key", "k1", true), var("extra", "1")}),
                    env("dev", {var("extra", "2"), var("more", "m")}), env("Stage", {var("host", "s")}),
                    env("prod", {var("host", "ignored")})};
  std::string prodBefore = tmp.Read("environments/prod.yaml");
  std::vector<Saved> saved;
  auto rep = WriteInto(dir(), "", r, recorder(saved));
  ASSERT_TRUE(rep) << rep.error().message();
  EXPECT_EQ(rep->Folder, "petstore-2");
  // The three are "Get pet" and the two requests called "Order". Folders counts only "Store", not
  // the petstore-2 folder made to hold the import.
  EXPECT_EQ(rep->Requests, 3);
  EXPECT_EQ(rep->Folders, 1);
  EXPECT_EQ(rep->Variables, 1);
  EXPECT_EQ(rep->Environments, 1);
  // There is one entry per imported environment, so DEV appears twice, and Prod is listed although
  // nothing was added to it.
  EXPECT_EQ(rep->MergedEnvironments, (std::vector<std::string>{"  DEV ", "  DEV ", "Prod"}));
  // extra is skipped on the second pass because the first merge had already added it to the
  // working copy.
  EXPECT_EQ(rep->Skipped, (std::vector<std::string>{
                              "Collection variables already exist, current values kept: baseUrl, limit",
                              "Environment “  DEV ” already exists, current values kept: host, key",
                              "Environment “  DEV ” already exists, current values kept: extra",
                              "Environment “Prod” already exists, current values kept: host"}));
  EXPECT_EQ(saved, (std::vector<Saved>{}));  // the existing key was kept, so nothing new was secret
  // A merge that adds nothing must not rewrite the file, so its bytes are compared.
  EXPECT_EQ(tmp.Read("environments/prod.yaml"), prodBefore);

  auto c = collection::Load(dir());
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_TRUE(c->Problems.empty());
  EXPECT_EQ(c->Variables, (std::vector<Variable>{var("baseUrl", "https://old"), var("limit", "10")}));
  auto f = c->FindFolder("petstore-2");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Name, "Petstore");
  ASSERT_TRUE(f->Auth);
  EXPECT_EQ(f->Auth->Type, "bearer");
  EXPECT_NE(findReq(*c, "petstore-2/get-pet.yaml"), nullptr);
  EXPECT_NE(findReq(*c, "petstore-2/store/order-2.yaml"), nullptr);
  ASSERT_EQ(c->Environments.size(), 3u);
  // Both imported spellings merged into the one existing environment, neither lost.
  EXPECT_EQ(c->Environments[0].Variables,
            (std::vector<Variable>{var("host", "old"), var("key", "", true), var("extra", "1"), var("more", "m")}));
  EXPECT_EQ(c->Environments[2].FileName, "stage.yaml");
  // Empty lists and texts must be printed as such and never as null.
  EXPECT_EQ(ToJSON(*rep).find("null"), std::string::npos);
}

TEST_F(WriteIntoTest, EnvironmentOnlyWritesNoFolderAndSecretsReachTheSaver) {
  Result r = result("Petstore");
  r.Format = "postman-env";
  // The name matches the stored "  DEV ", so the secrets are saved under that environment's file,
  // dev.yaml.
  r.Environments = {env("dev", {var("fresh", "v", true), var("fresh", "w", true)})};
  std::vector<Saved> saved;
  auto rep = WriteInto(dir(), "", r, recorder(saved));
  ASSERT_TRUE(rep) << rep.error().message();
  // The import has no requests, folders, auth or scripts, so no folder is made for it.
  EXPECT_EQ(rep->Folder, "");
  EXPECT_EQ(rep->Requests, 0);
  EXPECT_EQ(rep->Folders, 0);
  EXPECT_FALSE(fs::exists(tmp.path() / "petstore-2"));
  // Two imported variables of one new name are both added, as the environment was loaded.
  EXPECT_EQ(saved, (std::vector<Saved>{{"dev.yaml", "fresh", "v"}, {"dev.yaml", "fresh", "w"}}));
  EXPECT_EQ(ToJSON(Report{}), R"({"folder":"","requests":0,"folders":0,"environments":0,"mergedEnvironments":[],"variables":0,"skipped":[]})");
}

TEST_F(WriteIntoTest, ParentFolders) {
  Result r = result("Imported");
  r.Root.Requests = {req("Ping")};
  // The folder deeper does not exist and is created on the way. The trailing slash is cleaned off,
  // as the reported path shows.
  auto rep = WriteInto(dir(), "petstore/deeper/", r);
  ASSERT_TRUE(rep) << rep.error().message();
  EXPECT_EQ(rep->Folder, "petstore/deeper/imported");
  EXPECT_TRUE(fs::exists(tmp.path() / "petstore/deeper/imported/ping.yaml"));

  testing::TempDir outside;
  // The link lies inside the collection but leads out of it, so a check of the path text alone
  // would let it through.
  fs::create_symlink(outside.path(), tmp.path() / "link");
  struct Case {
    std::string parent, message;
  };
  // The NUL case passes its length, because a plain literal would end at "a". The last two cases
  // meet the environments rule, the second of them only after cleaning, yet the message quotes the
  // parent as it was given.
  for (const auto& c : std::vector<Case>{{"../x", "path \"../x\" points outside the collection"},
                                         {"/etc", "invalid path \"/etc\""},
                                         {std::string("a\0b", 3), "invalid path \"a\\x00b\""},
                                         {"link", "path \"link\" points outside the collection"},
                                         {"link/sub", "path \"link/sub\" points outside the collection"},
                                         {"environments", "invalid path \"environments\""},
                                         {"./environments/x", "invalid path \"./environments/x\""}}) {
    auto bad = WriteInto(dir(), c.parent, r);
    ASSERT_FALSE(bad) << c.parent;
    EXPECT_EQ(bad.error().message(), c.message);
  }
  // None of the refused parents may leave anything behind, neither through the link nor among the
  // environments.
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_FALSE(fs::exists(tmp.path() / "environments/imported"));

  testing::TempDir empty;
  // An empty folder is not a collection, so loading fails and nothing is imported.
  EXPECT_FALSE(WriteInto(empty.str(), "", r));
}

TEST_F(WriteIntoTest, ADamagedRootFileIsNotRewritten) {
  // The unclosed list makes the root file unreadable as YAML. Loading still succeeds and reports
  // it as a problem, which is what WriteInto looks for.
  const std::string damaged = "name: Existing\nvariables: [unclosed\n";
  tmp.Write("corvane.yaml", damaged);
  Result r = result("Imported");
  r.Root.Requests = {req("Ping")};
  r.Variables = {var("fresh", "1")};
  auto rep = WriteInto(dir(), "", r);
  ASSERT_FALSE(rep);
  EXPECT_EQ(tmp.Read("corvane.yaml"), damaged);
  // The refusal comes before the import's folder is created, so a failed call leaves no
  // half-finished import.
  EXPECT_FALSE(fs::exists(tmp.path() / "imported"));
  // Without variables to add, the root file is not touched and the import goes ahead.
  r.Variables.clear();
  ASSERT_TRUE(WriteInto(dir(), "", r));
  EXPECT_EQ(tmp.Read("corvane.yaml"), damaged);
  EXPECT_TRUE(fs::exists(tmp.path() / "imported/ping.yaml"));
}

TEST(FreeRel, SkipsTakenAndReservedNames) {
  testing::TempDir tmp;
  tmp.Write("a.yaml", "");
  // Writing a file below it makes a-2.yaml a directory, which takes the name just as a file would.
  tmp.Write("a-2.yaml/x", "");
  fs::create_symlink("nowhere", tmp.path() / "a-3.yaml");
  // The file, the directory and the dangling link take the first three candidates, so the search
  // stops at the fourth.
  EXPECT_EQ(*freeRel(tmp.str(), "", "a", ".yaml"), "a-4.yaml");
  EXPECT_EQ(*freeRel(tmp.str(), "", "folder", ".yaml"), "folder-2.yaml");
  // folder.yaml is reserved at every level, so it is skipped here too. The folder sub does not
  // exist, which does not matter to the search.
  EXPECT_EQ(*freeRel(tmp.str(), "sub", "folder", ".yaml"), "sub/folder-2.yaml");
  EXPECT_EQ(*freeRel(tmp.str(), "", "environments", ""), "environments-2");
  // The environments name is reserved at the root only.
  EXPECT_EQ(*freeRel(tmp.str(), "sub", "environments", ""), "sub/environments");
  EXPECT_EQ(*freeRel(tmp.str(), "", "corvane", ".yaml"), "corvane-2.yaml");
  // Without the extension the name is not reserved, so a directory may be called folder.
  EXPECT_EQ(*freeRel(tmp.str(), "", "folder", ""), "folder");
}

}  // namespace
}  // namespace corvane::importer
