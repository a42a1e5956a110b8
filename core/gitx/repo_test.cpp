/*
 * Checks opening repositories, the status report, conflicts, the merge-into state and branches
 * against real Git repositories. Most steps build a state with kit.Write and MustSh, open a Repo
 * on it and compare what its methods return. GitKit supplies two working copies, Ours and Theirs,
 * that share a remote, so a push from Theirs followed by a fetch in Ours produces incoming
 * commits. Several tests open the api folder instead of the top, to show how changes inside the
 * collection are told apart from those outside. Steps within a test build on each other, so their
 * order matters.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "core/gitx/gitx.h"
#include "core/gitx/testutil.h"
#include "testing/tempdir.h"

namespace corvane::gitx {
namespace {

using testing::MustSh;
namespace fs = std::filesystem;
using testutil::bg;

TEST(Repo, OpenThroughLinkOutsideAndUntrusted) {
  testing::GitKit kit;
  Git g = testutil::MustFind();
  fs::create_directories(kit.Ours() + "/api/users");
  // The link leads straight to api, so the expected Prefix "api/users" appears only if the path is
  // resolved before it is compared with the top.
  fs::create_symlink(kit.Ours() + "/api", kit.Root() + "/link");
  Repo r = testutil::MustOpen(g, kit.Root() + "/link/users");
  // The temporary folder may itself lie behind a link, so the expected path is made canonical to
  // match Root.
  EXPECT_EQ(r.Root, fs::canonical(kit.Ours()).string());
  EXPECT_EQ(r.Prefix, "api/users");
  EXPECT_EQ(r.GitDir, r.Root + "/.git");
  EXPECT_EQ(r.pathspec(), "api/users");
  EXPECT_EQ(testutil::MustOpen(g, kit.Ours()).Prefix, "");
  // The name starts with two dots yet lies inside the repository, so a bare test for a leading
  // ".." would wrongly refuse it.
  fs::create_directories(kit.Ours() + "/..x");
  EXPECT_EQ(testutil::MustOpen(g, kit.Ours() + "/..x").Prefix, "..x");

  testing::TempDir outside;
  auto none = g.Open(bg(), outside.str());
  ASSERT_FALSE(none);
  EXPECT_TRUE(Is(none.error(), ErrNotARepo));

  // Only root can give the files to another user, which is what makes Git distrust the folder.
  // Other users still get all the checks above before the skip.
  if (::geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  testing::TempDir other;
  MustSh(other.str(), "git init -q -b master r && chown -R nobody r");
  // The test process may already trust everything through its own settings; isolate it.
  std::string home = other.str() + "/home";
  fs::create_directories(home);
  // The value is copied into a string because the setenv call that follows may invalidate the
  // pointer from getenv.
  std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  auto u = g.Open(bg(), other.str() + "/r");
  ASSERT_FALSE(u);
  auto* ue = u.error().As<UntrustedError>();
  ASSERT_NE(ue, nullptr) << u.error().message();
  EXPECT_EQ(ue->Dir, other.str() + "/r");
  // Trust gets exactly the folder the error named, so a successful second Open shows that Dir can
  // be passed on as it is.
  Trust(ue->Dir);
  auto ok = g.Open(bg(), other.str() + "/r");
  ::setenv("HOME", savedHome.c_str(), 1);
  ::unsetenv("GIT_CONFIG_NOSYSTEM");
  // The result is checked after the environment is restored, so a failure here leaves the real
  // HOME in place.
  EXPECT_TRUE(ok) << (ok ? "" : ok.error().message());
}

TEST(Repo, StatusOfRealChanges) {
  testing::GitKit kit;
  Git g = testutil::MustFind();
  auto ctx = bg();
  std::string o = kit.Ours();
  kit.Write(o, "api/staged then edited.yaml", "a");
  kit.Write(o, "api/будет удалён.yaml", "b");
  kit.Write(o, "api/old name.yaml", "c");
  kit.Write(o, "outside.txt", "x");
  MustSh(o, "git add -A && git commit -qm base");
  // Version a2 is staged and a3 is only on disk, so the file has a change on both sides; it must
  // still appear once, as a staged "M".
  kit.Write(o, "api/staged then edited.yaml", "a2");
  MustSh(o, "git add 'api/staged then edited.yaml'");
  kit.Write(o, "api/staged then edited.yaml", "a3");
  kit.Write(o, "api/будет удалён.yaml", "b2");
  // A staged edit followed by a removal from disk. The deletion decides the status, while staged
  // stays true because of b2.
  MustSh(o, "git add 'api/будет удалён.yaml' && rm 'api/будет удалён.yaml'");
  MustSh(o, "git mv 'api/old name.yaml' 'api/new name.yaml'");
  kit.Write(o, "api/new file.yaml", "n");
  // This edit and the untracked file below lie outside api; they are the two that otherDirty
  // counts.
  kit.Write(o, "outside.txt", "y");
  kit.Write(o, "other/untracked.txt", "u");

  Repo r = testutil::MustOpen(g, o + "/api");
  auto st = r.Status(ctx);
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(st->branch, "master");
  EXPECT_EQ(st->upstream, "origin/master");
  EXPECT_EQ(st->otherDirty, 2);
  std::map<std::string, Change> by;
  for (auto& c : st->changes) by[c.relPath] = c;
  ASSERT_EQ(by.size(), 4u) << ToJSON(*st);
  EXPECT_EQ(by["staged then edited.yaml"].status, "M");
  EXPECT_TRUE(by["staged then edited.yaml"].staged);
  EXPECT_EQ(by["будет удалён.yaml"].status, "D");
  EXPECT_TRUE(by["будет удалён.yaml"].staged);
  EXPECT_EQ(by["new name.yaml"].status, "R");
  // path and origPath count from the top of the repository, relPath from the collection, so only
  // the first two carry "api/".
  EXPECT_EQ(by["new name.yaml"].origPath, "api/old name.yaml");
  EXPECT_EQ(by["new name.yaml"].path, "api/new name.yaml");
  EXPECT_EQ(by["new file.yaml"].status, "?");
  EXPECT_FALSE(by["new file.yaml"].staged);
  EXPECT_EQ(st->remoteName, "origin");
  EXPECT_EQ(st->remote, kit.Remote());
  ASSERT_EQ(st->remotes.size(), 1u);
  EXPECT_EQ(st->userName, "Test Person");
  EXPECT_FALSE(st->mergeInto.has_value());

  // The whole tree at the top: every change, nothing outside.
  Repo top = testutil::MustOpen(g, o);
  auto all = top.Status(ctx);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->otherDirty, 0);
  // Opened at the top, the same tree shows the four changes in api plus the two outside it.
  EXPECT_EQ(all->changes.size(), 6u);

  // Ahead and behind after the other person pushes.
  MustSh(o, "git stash -qu");
  kit.Write(kit.Theirs(), "t.txt", "t");
  MustSh(kit.Theirs(), "git add t.txt && git commit -qm t && git push -q origin master");
  kit.Write(o, "api/mine.yaml", "m");
  MustSh(o, "git add -A && git commit -qm mine && git fetch -q");
  st = r.Status(ctx);
  // Ahead by base and mine, neither of which was pushed; behind by the commit t from the other
  // copy.
  EXPECT_EQ(st->ahead, 2);
  EXPECT_EQ(st->behind, 1);
  EXPECT_EQ(st->stashes, 1);

  // A JSON form with every key in order and lists as arrays.
  testing::TempDir fresh;
  // The branch name differs from master so that the check shows it is read from the repository and
  // not assumed.
  MustSh(fresh.str(), "git init -q -b trunk");
  Repo empty = testutil::MustOpen(g, fresh.str());
  auto e = empty.Status(ctx);
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->initial);
  EXPECT_EQ(e->branch, "trunk");
  std::string json = ToJSON(*e, 0);
  EXPECT_NE(json.find("\"changes\":[],\"conflicts\":[],\"merging\":false"), std::string::npos) << json;
  EXPECT_NE(json.find("\"remotes\":[]"), std::string::npos);
  EXPECT_EQ(json.find("mergeInto"), std::string::npos);
}

TEST(Repo, ConflictsOutsideTheCollectionAndMergeIntoState) {
  testing::GitKit kit;
  Git g = testutil::MustFind();
  std::string o = kit.Ours();
  kit.Write(o, "top.txt", "base\n");
  MustSh(o, "git add -A && git commit -qm base && git push -q");
  MustSh(kit.Theirs(), "git pull -q");
  kit.Write(kit.Theirs(), "top.txt", "theirs\n");
  MustSh(kit.Theirs(), "git commit -qam t && git push -q");
  kit.Write(o, "top.txt", "ours\n");
  // Both sides changed the same line, so the merge stops with a conflict and a failing exit code;
  // "|| true" lets the setup go on.
  MustSh(o, "git commit -qam o && git fetch -q && (git merge -q origin/master || true)");
  fs::create_directories(o + "/api");
  Repo r = testutil::MustOpen(g, o + "/api");
  std::ofstream(r.GitDir + "/corvane-merge-into.json") << R"({"target":"master","back":"feature"})";
  auto st = r.Status(bg());
  ASSERT_TRUE(st);
  ASSERT_EQ(st->conflicts.size(), 1u);
  EXPECT_EQ(st->conflicts[0].path, "top.txt");
  // The conflict is reported although top.txt is outside api; it has no path within the
  // collection, so relPath is empty, and otherDirty doesn't count it.
  EXPECT_EQ(st->conflicts[0].relPath, "");
  EXPECT_EQ(st->otherDirty, 0);
  EXPECT_TRUE(st->merging);
  EXPECT_FALSE(st->mergeMsg.empty());
  ASSERT_TRUE(st->mergeInto.has_value());
  EXPECT_EQ(st->mergeInto->back, "feature");
  EXPECT_EQ(r.unmerged(bg()), std::vector<std::string>{"top.txt"});

  // Without "back" the state is incomplete, and loadMergeInto treats it as absent.
  std::ofstream(r.GitDir + "/corvane-merge-into.json") << R"({"target":"master"})";
  EXPECT_FALSE(r.loadMergeInto().has_value());
}

TEST(Repo, Branches) {
  testing::GitKit kit;
  Git g = testutil::MustFind();
  auto ctx = bg();
  MustSh(kit.Theirs(), "git switch -qc feature/x && git push -q origin feature/x");
  // The fetch must come first so that origin/feature/x is known here. set-head then creates
  // origin/HEAD, which must not show up in the list below.
  MustSh(kit.Ours(), "git fetch -q && git remote set-head origin --auto");
  Repo r = testutil::MustOpen(g, kit.Ours());

  auto list = r.Branches(ctx);
  ASSERT_TRUE(list);
  std::vector<std::string> names;
  for (auto& b : *list) names.push_back(b.name);
  EXPECT_EQ(names, (std::vector<std::string>{"master", "origin/feature/x", "origin/master"}));
  EXPECT_TRUE((*list)[0].current);
  EXPECT_EQ((*list)[0].upstream, "origin/master");
  EXPECT_TRUE((*list)[1].remote);
  EXPECT_GT((*list)[0].time, 1000000000);

  EXPECT_EQ(r.DefaultBranch(ctx), "master");
  // Checking out the remote branch has to end on a local feature/x, not on a detached HEAD, for
  // which currentBranch would be empty.
  ASSERT_TRUE(r.Checkout(ctx, "origin/feature/x"));
  EXPECT_EQ(r.currentBranch(ctx), "feature/x");
  ASSERT_TRUE(r.Checkout(ctx, "master"));
  ASSERT_TRUE(r.Checkout(ctx, "origin/feature/x")) << "the local branch exists now";
  EXPECT_EQ(r.currentBranch(ctx), "feature/x");

  // The rows depend on the state reached above: feature/x is current, so deleting it is refused
  // for that reason, and master is the default branch. Each op runs in the loop below, not when
  // the table is built.
  struct Refusal {
    std::function<base::Status()> op;
    std::string_view text;
  } refusals[] = {
      {[&] { return r.Checkout(ctx, "-bad"); }, "недопустимое имя ветки \"-bad\""},
      {[&] { return r.Checkout(ctx, "a..b"); }, "недопустимое имя ветки \"a..b\""},
      {[&] { return r.Checkout(ctx, "missing"); }, "ветка \"missing\" не найдена"},
      {[&] { return r.CreateBranch(ctx, "n", "-x"); }, "ветка \"-x\" не найдена"},
      {[&] { return r.DeleteBranch(ctx, "feature/x", false); },
       "нельзя удалить текущую ветку \"feature/x\" — сначала переключитесь на другую"},
      {[&] { return r.DeleteBranch(ctx, "master", true); }, "нельзя удалить основную ветку \"master\""},
      {[&] { return r.DeleteBranch(ctx, "nope", true); }, "ветка \"nope\" не найдена"},
      {[&] { return r.SetIdentity(ctx, "Name", "no-at-sign"); }, "укажите имя и e-mail"},
      {[&] { return r.SetIdentity(ctx, "  ", "a@b"); }, "укажите имя и e-mail"},
  };
  for (auto& c : refusals) {
    auto s = c.op();
    ASSERT_FALSE(s) << c.text;
    EXPECT_EQ(s.error().message(), c.text);
  }
  ASSERT_TRUE(r.CreateBranch(ctx, "main", "master"));
  ASSERT_TRUE(r.Checkout(ctx, "master"));
  auto delMain = r.DeleteBranch(ctx, "main", true);
  ASSERT_FALSE(delMain) << "main is refused even when the default is another branch";
  ASSERT_TRUE(r.CreateBranch(ctx, "tmp", ""));
  // Master is checked out before the deletion because the current branch can't be deleted.
  ASSERT_TRUE(r.Checkout(ctx, "master"));
  EXPECT_TRUE(r.DeleteBranch(ctx, "tmp", false));
  // The spaces around both values must be gone when they are read back from the Git settings.
  EXPECT_TRUE(r.SetIdentity(ctx, "  New Name ", " new@example.com "));
  EXPECT_EQ(r.config(ctx, "user.name"), "New Name");
  EXPECT_EQ(r.config(ctx, "user.email"), "new@example.com");

  // A new repository: Init names its first branch master.
  testing::TempDir fresh;
  ASSERT_TRUE(g.Init(ctx, fresh.str()));
  EXPECT_EQ(testutil::MustOpen(g, fresh.str()).currentBranch(ctx), "master");
}

}  // namespace
}  // namespace corvane::gitx
