/*
 * Drives commit, fetch, pull, push, merge-into, abort and stash of Repo against real repositories
 * on disk, then asks the git command itself whether the result is right. A GitKit supplies two
 * clones, Ours and Theirs, and their shared remote; the Repo under test is usually opened on Ours,
 * while Theirs plays another person whose pushes arrive from outside. Steps within a test build on
 * each other: a commit, branch or conflict made early is what a later call works on.
 */
#include <filesystem>
#include <fstream>

#include "core/gitx/gitx.h"
#include "core/gitx/testutil.h"
#include "testing/tempdir.h"

namespace corvane::gitx {
namespace {

using testing::MustSh;
using testutil::bg;
namespace fs = std::filesystem;

// The remote's id for a ref, in the same form that git rev-parse prints in a clone, so the two
// outputs compare directly. With -q a missing ref gives empty output and the comparison fails.
std::string remoteRef(const testing::GitKit& kit, const std::string& ref) {
  return testing::Sh(kit.Remote(), "git rev-parse -q --verify " + ref).out;
}

TEST(Sync, Commit) {
  testing::GitKit kit;
  Git g = testutil::MustFind();
  auto ctx = bg();
  std::string o = kit.Ours();
  // A collection folder whose name is a glob beside one it would match.
  kit.Write(o, "a*/req.yaml", "x");
  kit.Write(o, "ab/req.yaml", "y");
  Repo r = testutil::MustOpen(g, o + "/a*");

  auto blank = r.Commit(ctx, "  \n ");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().message(), "введите сообщение коммита");
  ASSERT_TRUE(r.Commit(ctx, "  leading blanks\n\nbody"));
  // Leading blanks and the empty line survive; starts_with allows for the extra line feed git log
  // prints after the message.
  EXPECT_TRUE(MustSh(o, "git log -1 --format=%B").starts_with("  leading blanks\n\nbody\n"));
  // Taken as a glob, a* would also match ab, whose file would then be committed, leaving this
  // status empty.
  EXPECT_EQ(MustSh(o, "git status --porcelain"), "?? ab/\n") << "nothing of ab was staged";

  // ab/ is still untracked, yet it lies outside the opened folder, so there is nothing to commit.
  auto none = r.Commit(ctx, "again");
  ASSERT_FALSE(none);
  EXPECT_TRUE(Is(none.error(), errNothingToCommit));

  MustSh(o, "git config user.email ''");
  // A fresh edit gives the commit something to record, so the missing identity is what makes it
  // fail.
  kit.Write(o, "a*/req.yaml", "z");
  auto noId = r.Commit(ctx, "x");
  ASSERT_FALSE(noId);
  EXPECT_TRUE(Is(noId.error(), ErrIdentityMissing));
}

TEST(Sync, FetchPullAndPushes) {
  testing::GitKit kit;
  Git g = testutil::MustFind();
  auto ctx = bg();
  testing::TempDir lonely;
  MustSh(lonely.str(), "git init -q");
  EXPECT_TRUE(testutil::MustOpen(g, lonely.str()).Fetch(ctx)) << "no remote, no fetch";

  std::string o = kit.Ours();
  Repo r = testutil::MustOpen(g, o);
  // A new branch without upstream: push -u to the main remote.
  MustSh(o, "git switch -qc topic");
  kit.Write(o, "t.txt", "t");
  ASSERT_TRUE(r.Commit(ctx, "topic work"));
  ASSERT_TRUE(r.PushTo(ctx, ""));
  EXPECT_EQ(remoteRef(kit, "refs/heads/topic"), MustSh(o, "git rev-parse HEAD"));
  EXPECT_EQ(MustSh(o, "git rev-parse --abbrev-ref @{u}"), "origin/topic\n");

  // The other person's branch without upstream here: Pull links it first.
  MustSh(kit.Theirs(), "git fetch -q && git switch -q topic");
  kit.Write(kit.Theirs(), "t2.txt", "t2");
  MustSh(kit.Theirs(), "git add . && git commit -qm more && git push -q");
  // Drop the link made by the push above, so Pull has to set it up again by itself.
  MustSh(o, "git branch --unset-upstream");
  ASSERT_TRUE(r.Pull(ctx));
  EXPECT_TRUE(fs::exists(o + "/t2.txt"));
  EXPECT_EQ(MustSh(o, "git rev-parse --abbrev-ref @{u}"), "origin/topic\n");

  // A second remote that wants a login: PushAll returns its AuthError alone.
  testing::TempDir srvRoot;
  MustSh(srvRoot.str(), "git init -q --bare second.git");
  testing::GitHTTPServer srv(srvRoot.str(), {.user = "u", .password = "p"});
  ASSERT_TRUE(r.SetRemote(ctx, "second", srv.URL("second.git")));
  // g has no Creds yet, so the login at second fails, while origin needs none.
  auto all = r.PushAll(ctx);
  ASSERT_FALSE(all);
  ASSERT_NE(all.error().As<AuthError>(), nullptr) << all.error().message();
  EXPECT_TRUE(all.error().message().starts_with("GIT_AUTH_REQUIRED|" + srv.HostPort() + "|"));

  // The callback holds srv by reference, so srv must outlive the pushes that use it; a Repo is
  // opened anew once Creds is set.
  g.Creds = [&] { return std::vector<HostCred>{{srv.HostPort(), "u", "p"}}; };
  Repo withCreds = testutil::MustOpen(g, o);
  ASSERT_TRUE(withCreds.PushTo(ctx, "second")) << "another remote than the upstream's: no -u";
  EXPECT_EQ(MustSh(o, "git rev-parse --abbrev-ref @{u}"), "origin/topic\n");
  EXPECT_NE(testing::Sh(srvRoot.str() + "/second.git", "git rev-parse -q --verify refs/heads/topic").code, 1);

  auto missing = r.PushTo(ctx, "nowhere");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "удалённый репозиторий \"nowhere\" не найден");
}

TEST(Sync, PullOfUnrelatedHistoriesAndUpdateFrom) {
  testing::GitKit kit;
  Git g = testutil::MustFind();
  auto ctx = bg();
  testing::TempDir dir;
  // A repository with a root commit of its own shares no ancestor with Ours; -b master fixes the
  // branch name that other/master below relies on.
  MustSh(dir.str(), "git init -q -b master other && cd other && echo o > o.txt && git add . && "
                    "git commit -qm other");
  std::string o = kit.Ours();
  MustSh(o, "git remote add other " + dir.str() + "/other && git fetch -q other && "
            "git branch --set-upstream-to=other/master");
  Repo r = testutil::MustOpen(g, o);
  ASSERT_TRUE(r.Pull(ctx));
  EXPECT_TRUE(fs::exists(o + "/o.txt")) << "retried as a merge allowing unrelated histories";

  // UpdateFrom: changes inside the collection folder refuse, outside ones do not.
  fs::create_directories(o + "/api");
  kit.Write(o, "api/x.yaml", "x");
  // side points at the commit just made, so the refusal below comes from the edited file and not
  // from a merge conflict.
  MustSh(o, "git add -A && git commit -qm api && git branch side");
  Repo api = testutil::MustOpen(g, o + "/api");
  kit.Write(o, "api/x.yaml", "dirty");
  auto dirty = api.UpdateFrom(ctx, "side");
  ASSERT_FALSE(dirty);
  EXPECT_TRUE(Is(dirty.error(), errDirty));
  MustSh(o, "git checkout -- api/x.yaml");
  kit.Write(o, "outside.txt", "changed outside");
  EXPECT_TRUE(api.UpdateFrom(ctx, "side"));
}

TEST(Sync, MergeIntoThroughItsStates) {
  testing::GitKit kit;
  Git g = testutil::MustFind();
  auto ctx = bg();
  std::string o = kit.Ours();
  kit.Write(o, "f.txt", "base\n");
  MustSh(o, "git add . && git commit -qm base && git push -q && git switch -qc feature");
  Repo r = testutil::MustOpen(g, o);

  // The target already holds everything: nothing changes locally.
  auto same = r.MergeInto(ctx, "master");
  ASSERT_TRUE(same) << same.error().message();
  // False means the merge did not stop on a conflict; true, further down, means it waits for the
  // user.
  EXPECT_FALSE(*same);

  kit.Write(o, "f.txt", "ours\n");
  ASSERT_TRUE(r.Commit(ctx, "ours"));
  // The other person changes master on the remote in the same place.
  MustSh(kit.Theirs(), "git pull -q");
  kit.Write(kit.Theirs(), "f.txt", "theirs\n");
  MustSh(kit.Theirs(), "git commit -qam theirs && git push -q");

  // Local master still says base, and merging ours into that alone would go through. The conflict
  // arises because MergeInto also takes in theirs from the remote.
  auto stopped = r.MergeInto(ctx, "master");
  ASSERT_TRUE(stopped) << stopped.error().message();
  EXPECT_TRUE(*stopped);
  EXPECT_EQ(r.currentBranch(ctx), "master");
  // A newly opened Repo has to learn about the pending merge from disk, so the state does not
  // depend on the object that began it. back names the branch to return to.
  Repo fresh = testutil::MustOpen(g, o);
  auto st = fresh.Status(ctx);
  ASSERT_TRUE(st);
  ASSERT_TRUE(st->mergeInto.has_value());
  EXPECT_EQ(st->mergeInto->back, "feature");
  EXPECT_TRUE(st->merging);

  // f.txt still has its conflict stages in the index, hence the count of 1.
  auto early = fresh.ContinueMerge(ctx);
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().message(), "осталось неразрешённых конфликтов: 1");

  // Resolve and continue: the target is committed, and the second step merges feature.
  kit.Write(o, "f.txt", "resolved\n");
  MustSh(o, "git add f.txt");
  auto cont = fresh.ContinueMerge(ctx);
  ASSERT_TRUE(cont) << cont.error().message();
  auto st2 = fresh.Status(ctx);
  if (st2->merging) {
    // feature conflicts with the resolved text too; settle it the same way.
    kit.Write(o, "f.txt", "resolved\n");
    MustSh(o, "git add f.txt");
    ASSERT_TRUE(fresh.ContinueMerge(ctx));
  }
  EXPECT_EQ(fresh.currentBranch(ctx), "feature");
  EXPECT_FALSE(fresh.loadMergeInto().has_value());
  EXPECT_EQ(remoteRef(kit, "refs/heads/master"), MustSh(o, "git rev-parse master"))
      << "the target was pushed";
  auto again = fresh.MergeInto(ctx, "feature");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "вы уже на ветке feature");
}

TEST(Sync, AbortMergeIntoReturnsAndStash) {
  testing::GitKit kit;
  Git g = testutil::MustFind();
  auto ctx = bg();
  std::string o = kit.Ours();
  kit.Write(o, "f.txt", "base\n");
  MustSh(o, "git add . && git commit -qm base && git switch -qc feature");
  // From base, f.txt becomes feature on one branch and master on the other, so merging the two
  // must conflict.
  kit.Write(o, "f.txt", "feature\n");
  MustSh(o, "git commit -qam feature && git switch -q master");
  kit.Write(o, "f.txt", "master\n");
  MustSh(o, "git commit -qam master && git switch -q feature");
  Repo r = testutil::MustOpen(g, o);
  MustSh(o, "git remote remove origin");  // offline
  auto stopped = r.MergeInto(ctx, "master");
  ASSERT_TRUE(stopped) << stopped.error().message();
  EXPECT_TRUE(*stopped);
  ASSERT_TRUE(r.AbortMerge(ctx));
  EXPECT_EQ(r.currentBranch(ctx), "feature");
  EXPECT_FALSE(r.loadMergeInto().has_value());
  EXPECT_TRUE(Is(r.AbortMerge(ctx).error(), errNoMerge));

  auto nothing = r.Stash(ctx, "x");
  ASSERT_FALSE(nothing);
  EXPECT_TRUE(Is(nothing.error(), errNothingToStash));
  EXPECT_TRUE(Is(r.StashPop(ctx).error(), errNoStash));
  // An untracked file is enough for a stash, and stashing takes it out of the work tree.
  kit.Write(o, "new.txt", "n");
  ASSERT_TRUE(r.Stash(ctx, "  wip  "));
  EXPECT_FALSE(fs::exists(o + "/new.txt"));
  // Blanks around the message are cut, so "  wip  " is stored as wip; git adds the "On feature:"
  // prefix.
  EXPECT_EQ(MustSh(o, "git stash list --format=%s"), "On feature: wip\n");
  ASSERT_TRUE(r.StashPop(ctx));
  EXPECT_TRUE(fs::exists(o + "/new.txt"));

  // The state file: compact, two keys in order, no final line feed, 0644.
  ASSERT_TRUE(r.saveMergeInto("t", "b"));
  std::ifstream f(r.GitDir + "/corvane-merge-into.json");
  // Reading through the stream buffer keeps white space, so a final line feed would show up in the
  // comparison.
  std::string text((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(text, R"({"target":"t","back":"b"})");
  EXPECT_EQ(fs::status(r.GitDir + "/corvane-merge-into.json").permissions() & fs::perms::all,
            fs::perms(0644));
}

}  // namespace
}  // namespace corvane::gitx
