// Conflicted files and their resolutions, discarding everything, and changes in words, with
// the real git program and two clones of one remote.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/fsutil.h"
#include "desktop/testutil.h"
#include "testing/gitkit.h"

namespace corvane::desktop {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using testing::MustSh;

// Drives the file views and resolutions through the bound methods and checks the outcome on disk
// and in git itself. The conflict test takes its clones from Conflicts, resolves the five files in
// three ways and then finishes the merge; the other tests build their repositories with GitKit.
// Where the collection is the api folder, paths given to the Git methods start with "api/", while
// collection paths do not. The YAML built here has one field per line, so two versions of a
// request differ just in what the caller varies.
std::string request(const std::string& name, const std::string& url) {
  return "type: http\nname: " + name + "\nmethod: GET\nurl: " + url + "\n";
}

// A file that cannot be read gives "", the same as an empty one, so a deletion has to be checked
// with fs::exists.
std::string readFile(const std::string& path) { return base::ReadFile(path).value_or(""); }

// Our clone in a merge that stopped on five conflicts: a request both sides edited, one we
// deleted and they edited, one more request, a text file, and a YAML file outside the
// collection.
class Conflicts {
 public:
  // The order of the steps makes the merge stop. Both clones start from one pushed base; theirs
  // then changes all five files and pushes, while ours commits its own changes without pulling.
  // The histories have split by then, and the next pull meets a conflict in each file.
  Conflicts() {
    std::string o = kit.Ours(), th = kit.Theirs();
    kit.Write(o, "api/corvane.yaml", "version: 1\nname: api\n");
    kit.Write(o, "api/users.yaml", request("Users", "http://base/users"));
    kit.Write(o, "api/gone.yaml", request("Gone", "http://base/gone"));
    kit.Write(o, "api/side.yaml", request("Side", "http://base/side"));
    kit.Write(o, "api/notes.txt", "base\n");
    kit.Write(o, "outside.yaml", "a: base\n");
    MustSh(o, "git add -A && git commit -qm base && git push -q");
    MustSh(th, "git pull -q");
    kit.Write(th, "api/users.yaml", request("Users", "http://theirs/users"));
    kit.Write(th, "api/gone.yaml", request("Gone", "http://theirs/gone"));
    kit.Write(th, "api/side.yaml", request("Side", "http://theirs/side"));
    kit.Write(th, "api/notes.txt", "theirs\n");
    kit.Write(th, "outside.yaml", "a: theirs\n");
    MustSh(th, "git commit -qam theirs && git push -q");
    kit.Write(o, "api/users.yaml", request("Users", "http://ours/users"));
    kit.Write(o, "api/side.yaml", request("Side", "http://ours/side"));
    kit.Write(o, "api/notes.txt", "ours\n");
    kit.Write(o, "outside.yaml", "a: ours\n");
    MustSh(o, "git rm -q api/gone.yaml && git commit -qam ours");
  }
  // The collection is the api folder and not the repository root, which leaves outside.yaml in the
  // repository but beyond the collection.
  std::string Dir() const { return kit.Ours() + "/api"; }
  // The filter U lists paths still unmerged in the index, so an empty answer means git holds no
  // open conflict.
  std::string Unmerged() const { return MustSh(kit.Ours(), "git diff --name-only --diff-filter=U"); }

  testing::GitKit kit;
};

TEST(GitFiles, ConflictViewsAndTheThreeResolutions) {
  Conflicts c;
  AppTest t;
  t.Ok("OpenCollection", {c.Dir(), false});
  // The pull succeeds although the merge stops: conflicts are a state to read from GitState, not
  // an error.
  t.Ok("GitPull");
  EXPECT_EQ(t.Ok("GitState")["status"]["conflicts"].size(), 5u);

  json users = t.Ok("GitConflict", {"api/users.yaml"});
  EXPECT_EQ(users["autoErr"], "");
  EXPECT_EQ(users["file"]["relPath"], "users.yaml");
  // Name and method are equal on both sides, so url is the one field left to decide.
  ASSERT_EQ(users["auto"]["conflicts"].size(), 1u);
  EXPECT_EQ(users["auto"]["conflicts"][0]["path"], "url");
  struct View {
    std::string path, autoErr;
  } views[] = {
      {"api/notes.txt", "not a YAML file"},
      {"outside.yaml", "file is outside the collection"},
      {"api/gone.yaml", "file was deleted in one of the branches"},
  };
  // These calls succeed too: the reason travels in autoErr, and auto stays null because no merge
  // by fields was made.
  for (const View& v : views) {
    json view = t.Ok("GitConflict", {v.path});
    EXPECT_EQ(view["autoErr"], v.autoErr) << v.path;
    EXPECT_EQ(view["auto"], nullptr) << v.path;
  }

  // Field by field: their address.
  t.Ok("GitResolveFields", {"api/users.yaml", {{"url", "theirs"}}});
  EXPECT_NE(readFile(c.Dir() + "/users.yaml").find("url: http://theirs/users"), std::string::npos);
  EXPECT_EQ(t.Ok("GetRequest", {"users.yaml"})["url"], "http://theirs/users") << "reloaded";
  // We deleted it and ours is the default: the resolution deletes it, it writes no empty file.
  t.Ok("GitResolveFields", {"api/gone.yaml", json::object()});
  EXPECT_FALSE(fs::exists(c.Dir() + "/gone.yaml"));
  // A whole side.
  t.Ok("GitResolveSide", {"api/side.yaml", "theirs"});
  EXPECT_EQ(readFile(c.Dir() + "/side.yaml"), request("Side", "http://theirs/side"));
  // Outside the collection a whole side can still be taken, though a merge by fields cannot.
  t.Ok("GitResolveSide", {"outside.yaml", "ours"});
  // Edited by hand: seven "=" are a marker, eight are text.
  std::string before = readFile(c.Dir() + "/notes.txt");
  EXPECT_EQ(t.Err("GitResolveContent", {"api/notes.txt", "ours\n=======\ntheirs\n"}),
            "the file still contains conflict markers <<<<<<< / ======= / >>>>>>>");
  EXPECT_EQ(readFile(c.Dir() + "/notes.txt"), before);
  t.Ok("GitResolveContent", {"api/notes.txt", "ours\n========\ntheirs\n"});
  EXPECT_EQ(readFile(c.Dir() + "/notes.txt"), "ours\n========\ntheirs\n");

  // Each of the five files has been resolved by one call above; the merge can be continued now
  // that nothing is unmerged.
  EXPECT_EQ(c.Unmerged(), "");
  t.Ok("GitContinueMerge");
  EXPECT_EQ(t.Ok("GitState")["status"]["merging"], false);
  // The deletion has to reach git as well as the disk: ls-files prints nothing for a path that is
  // not tracked.
  EXPECT_EQ(MustSh(c.kit.Ours(), "git ls-files api/gone.yaml"), "");
}

TEST(GitFiles, DiscardAllRefusesWhenNothingIsCommitted) {
  testing::GitKit kit;
  AppTest t;
  // A fresh repository, and a collection folder never committed in a repository with commits.
  std::string fresh = t.Collection("fresh", {{"r.yaml", request("R", "http://x/r")}});
  MustSh(fresh, "git init -q");
  kit.Write(kit.Ours(), "new/corvane.yaml", "version: 1\nname: new\n");
  // The first folder has no commit behind it at all. The second lies in a repository with commits,
  // none of which holds it, so asking whether the repository has commits would not be enough.
  for (const std::string& dir : {fresh, kit.Ours() + "/new"}) {
    t.Ok("OpenCollection", {dir, false});
    EXPECT_EQ(t.Err("GitDiscardAll"),
              "nothing in the collection is committed yet, so there is nothing to discard back to; "
              "the files were left as they are");
    EXPECT_TRUE(fs::exists(dir + "/corvane.yaml")) << dir;
    // Reload shows that the folder still reads as a collection after the refusal.
    t.Ok("Reload");
  }

  // Committed: edits are undone and new files go.
  t.Ok("GitCommit", {"new", false});
  // One edit to a committed file and one new file: the first must return to its committed text,
  // the second must vanish.
  kit.Write(kit.Ours(), "new/corvane.yaml", "version: 1\nname: renamed\n");
  kit.Write(kit.Ours(), "new/extra.yaml", request("Extra", "http://x/e"));
  t.Ok("GitDiscardAll");
  EXPECT_EQ(t.Ok("Info")["name"], "new");
  EXPECT_FALSE(fs::exists(kit.Ours() + "/new/extra.yaml"));
}

TEST(GitFiles, DescriptionsAndTheSuggestedMessage) {
  testing::GitKit kit;
  kit.Write(kit.Ours(), "api/corvane.yaml", "version: 1\nname: api\n");
  MustSh(kit.Ours(), "git add -A && git commit -qm api");
  // Sixty changes exceed the limit of 50. Padding the numbers to two digits makes name order equal
  // number order; without it r10 would sort before r2, and the described files would not be R00 to
  // R49.
  for (int i = 0; i < 60; ++i) {
    std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    kit.Write(kit.Ours(), "api/r" + n + ".yaml", request("R" + n, "http://x/" + n));
  }
  kit.Write(kit.Ours(), "README.md", "changed\n");
  AppTest t;
  t.Ok("OpenCollection", {kit.Ours() + "/api", false});

  // The file is not tracked yet, so its uncommitted change is an addition.
  json added = t.Ok("GitDescribe", {"api/r07.yaml", ""});
  EXPECT_EQ(added["kind"], "request");
  EXPECT_EQ(added["title"], "R07");
  EXPECT_EQ(added["status"], "added");
  // README.md lies outside api, so its content is not examined: the title is the bare path and the
  // list of changes is empty.
  EXPECT_EQ(t.Ok("GitDescribe", {"README.md", ""}),
            json::parse(R"({"kind": "other", "title": "README.md", "status": "changed", "changes": []})"));
  std::string hash = MustSh(kit.Ours(), "git rev-parse HEAD");
  // The command's output ends in a newline, which is not part of the hash.
  hash.pop_back();
  EXPECT_EQ(t.Ok("GitDescribe", {"api/corvane.yaml", hash})["status"], "added");

  std::string msg = t.Ok("GitSuggestMessage");
  // Three names plus 47 make the 50 described files; the ten beyond the limit are not counted.
  EXPECT_TRUE(msg.starts_with("Update «R00», «R01», «R02» and 47 more\n")) << msg;
  size_t items = 0;
  for (size_t at = msg.find("\n- "); at != std::string::npos; at = msg.find("\n- ", at + 1)) ++items;
  EXPECT_EQ(items, 50u);
  EXPECT_NE(msg.find("R49"), std::string::npos);
  EXPECT_EQ(msg.find("R50"), std::string::npos);
}

}  // namespace
}  // namespace corvane::desktop
