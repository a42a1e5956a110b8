/*
 * Checks how remote addresses become web and pull request pages, which names and addresses are
 * refused, and how remotes are listed, changed, fetched and linked. The Hosting tests feed tables
 * of inputs to the free functions. The Remotes tests run real Git in temporary folders: MustSh
 * prepares a state, Repo methods act on it, and the outcome is read back through Repo, the file
 * system or Git itself. For the linking tests remoteWithMain makes a remote that has only main,
 * while the local repository starts on master, so LinkRemote has to settle the difference. The
 * last test covers logins over HTTP.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/gitx/gitx.h"
#include "core/gitx/testutil.h"
#include "testing/tempdir.h"

namespace corvane::gitx {
namespace {

using testing::MustSh;
namespace fs = std::filesystem;
using testutil::bg;

TEST(Hosting, WebURL) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"git@GitHub.com:Group/Repo.git", "https://github.com/Group/Repo"},
      {"ssh://git@host.example:2222/g/r.git", "https://host.example/g/r"},
      {"https://user:pw@Host.Example:8443/scm/team/r.git/", "https://host.example:8443/team/r"},
      {"http://host/x/", "http://host/x"},
      {"git://host/a/b", "https://host/a/b"},
      {"  https://host/r.git  ", "https://host/r"},
      {"/home/me/repo", ""},
      {"c:/repo", ""},
      {"https://host/.git", ""},
      {"ftp://host/r", ""},
      {"", ""},
  };
  for (auto& c : cases) EXPECT_EQ(WebURL(c.in), c.out) << c.in;
}

// The first row has an empty base, which becomes master, and a branch whose space is escaped while
// its slash stays. The GitLab and Bitbucket rows put the branch in the query, where the slash
// turns into %2F. An unknown host, an empty web address and an empty branch each give an empty
// string.
TEST(Hosting, PullRequestURL) {
  struct Case {
    std::string_view web, branch, base, out;
  } cases[] = {
      {"https://github.com/o/r", "feat/a b", "", "https://github.com/o/r/compare/master...feat/a%20b?expand=1"},
      {"https://gitlab.corp.example/o/r", "feat/x", "main",
       "https://gitlab.corp.example/o/r/-/merge_requests/new?merge_request[source_branch]=feat%2Fx"
       "&merge_request[target_branch]=main"},
      {"https://bitbucket.org/o/r", "a/b", "dev", "https://bitbucket.org/o/r/pull-requests/new?source=a%2Fb&dest=dev"},
      {"https://codeberg.org/o/r", "a/b", "main", "https://codeberg.org/o/r/compare/main...a/b"},
      {"https://git.forgejo.example/o/r", "x", "main", "https://git.forgejo.example/o/r/compare/main...x"},
      {"https://unknown.example/o/r", "x", "main", ""},
      {"", "x", "main", ""},
      {"https://github.com/o/r", "", "main", ""},
  };
  for (auto& c : cases) EXPECT_EQ(PullRequestURL(c.web, c.branch, c.base), c.out) << c.web;
  EXPECT_EQ(escapeRef("a b/c@d"), "a%20b/c@d");
}

// A digit may come first, but a dash or a dot may not. "a/b" and "имя" fail on characters outside
// the allowed set, "x.lock" and "a..b" on the separate tests for what Git refuses in refs.
TEST(Hosting, RemoteNamesAndAddresses) {
  struct Case {
    std::string_view name;
    bool ok;
  } cases[] = {
      {"origin", true}, {"up-stream_2.x", true}, {"9lives", true}, {"-x", false}, {".x", false},
      {"x.lock", false}, {"a..b", false},       {"a/b", false},    {"имя", false}, {"", false},
  };
  for (auto& c : cases) EXPECT_EQ(bool(validRemoteName(c.name)), c.ok) << c.name;
  EXPECT_EQ(validRemoteName("-x").error().message(),
            "недопустимое имя удалённого репозитория \"-x\": латиница, цифры, «-», «_», «.»");
  EXPECT_EQ(*validRemoteURL("  https://h/r.git "), "https://h/r.git");
  // The explicit length 3 keeps the NUL and the "b" in the view. Without it the view would be just
  // "a", which validRemoteURL accepts.
  const std::string_view bads[] = {"", "   ", "-upload-pack=x", "https://h/\nx", std::string_view("a\0b", 3)};
  for (std::string_view bad : bads) {
    auto r = validRemoteURL(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "укажите URL удалённого репозитория");
  }
}

TEST(Remotes, ListSetRenameRemove) {
  testing::GitKit kit;
  Git g = testutil::MustFind();
  auto ctx = bg();
  Repo r = testutil::MustOpen(g, kit.Ours());
  // Git lists remotes by name, so "aaa" would come before origin; that makes the check on list[0]
  // prove the move to the front.
  ASSERT_TRUE(r.SetRemote(ctx, "aaa", "git@github.com:o/r.git"));
  auto list = r.Remotes(ctx);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "origin") << "origin comes first";
  EXPECT_EQ(list[1].webUrl, "https://github.com/o/r");
  EXPECT_EQ(r.mainRemote(ctx), "origin");
  EXPECT_TRUE(r.RenameRemote(ctx, "aaa", "aaa")) << "same name, no command";
  EXPECT_EQ(r.RenameRemote(ctx, "aaa", "origin").error().message(),
            "удалённый репозиторий \"origin\" уже есть");
  EXPECT_EQ(r.RenameRemote(ctx, "zzz", "y").error().message(),
            "удалённый репозиторий \"zzz\" не найден");
  ASSERT_TRUE(r.RenameRemote(ctx, "aaa", "bbb"));
  // The name bbb exists by now, so this call goes through set-url, where the first SetRemote went
  // through add.
  ASSERT_TRUE(r.SetRemote(ctx, "bbb", "https://gitlab.example/o/r.git"));
  EXPECT_EQ(r.Remotes(ctx)[1].url, "https://gitlab.example/o/r.git");
  ASSERT_TRUE(r.RemoveRemote(ctx, "bbb"));
  EXPECT_EQ(r.Remotes(ctx).size(), 1u);
  // The removed name fails the list check, before any fetch is run.
  EXPECT_FALSE(r.FetchRemote(ctx, "bbb"));
  EXPECT_TRUE(r.FetchRemote(ctx, "origin"));
  EXPECT_EQ(r.PullRequestURL(ctx, "x"), "") << "a local path has no web page";
}

// Makes a bare remote whose only branch is main, holding the given files.
std::string remoteWithMain(const std::string& root, int files) {
  // Naming the branch in both init commands keeps the setup independent of the machine's
  // init.defaultBranch setting.
  MustSh(root, "git init -q --bare -b main up.git && git init -q -b main seed");
  std::string seed = root + "/seed";
  for (int i = 0; i < files; ++i) {
    // The temporary stream closes at the end of the statement, so the text is on disk before git
    // add. At least one file is needed, or there would be nothing to commit.
    std::ofstream(seed + "/f" + std::to_string(i) + ".txt") << i;
  }
  MustSh(seed, "git add -A && git commit -qm init && git push -q ../up.git main");
  return root + "/up.git";
}

// The local repository has no commits and one file of its own, f1.txt. LinkRemote finds no
// origin/master, points HEAD at main, resets the index to origin/main and checks out only the
// missing f0.txt and f2.txt.
TEST(Remotes, LinkRemoteWithoutCommitsTakesTheRemoteBranch) {
  testing::TempDir dir;
  Git g = testutil::MustFind();
  auto ctx = bg();
  std::string up = remoteWithMain(dir.str(), 3);
  MustSh(dir.str(), "git init -q -b master local");
  std::string local = dir.str() + "/local";
  std::ofstream(local + "/f1.txt") << "my own";
  Repo r = testutil::MustOpen(g, local);
  ASSERT_TRUE(r.SetRemote(ctx, "origin", up));
  auto s = r.LinkRemote(ctx);
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(r.currentBranch(ctx), "main");
  EXPECT_TRUE(fs::exists(local + "/f0.txt"));
  EXPECT_TRUE(fs::exists(local + "/f2.txt"));
  EXPECT_EQ(testing::MustSh(local, "cat f1.txt"), "my own") << "local files are kept";
  EXPECT_EQ(testing::MustSh(local, "git rev-parse --abbrev-ref @{u}"), "origin/main\n");
}

// Master has a commit here, so it is renamed to main instead of being reset. The two histories
// share no commit, which doesn't matter because setting an upstream merges nothing.
TEST(Remotes, LinkRemoteRenamesMasterWithCommits) {
  testing::TempDir dir;
  Git g = testutil::MustFind();
  auto ctx = bg();
  std::string up = remoteWithMain(dir.str(), 1);
  MustSh(dir.str(), "git init -q -b master local && cd local && echo a > mine.txt && git add . && "
                    "git commit -qm mine");
  std::string local = dir.str() + "/local";
  Repo r = testutil::MustOpen(g, local);
  ASSERT_TRUE(r.AddRemote(ctx, up));
  ASSERT_TRUE(r.LinkRemote(ctx));
  EXPECT_EQ(r.currentBranch(ctx), "main");
  EXPECT_EQ(testing::MustSh(local, "git rev-parse --abbrev-ref @{u}"), "origin/main\n");
  EXPECT_FALSE(fs::exists(local + "/f0.txt")) << "nothing is merged";

  // Another branch with commits that the remote lacks: nothing changes.
  MustSh(local, "git switch -qc topic");
  ASSERT_TRUE(r.LinkRemote(ctx));
  EXPECT_EQ(r.currentBranch(ctx), "topic");
  // Sh is used here in place of MustSh because the command is expected to fail: topic has no
  // upstream.
  EXPECT_NE(testing::Sh(local, "git rev-parse --abbrev-ref @{u}").code, 0);
}

// The local folder is empty, so every file counts as missing. The names f0.txt to f59999.txt, with
// a NUL after each, come to 648,890 bytes that LinkRemote hands to git checkout on standard input.
TEST(Remotes, LinkRemoteOfALargeRemote) {
  // Any value turns the test on, even 0, since only the presence of the variable is checked.
  if (!std::getenv("CORVANE_SLOW")) GTEST_SKIP() << "set CORVANE_SLOW=1 for the 60,000-file remote";
  testing::TempDir dir;
  Git g = testutil::MustFind();
  std::string up = remoteWithMain(dir.str(), 60000);
  MustSh(dir.str(), "git init -q -b master local");
  Repo r = testutil::MustOpen(g, dir.str() + "/local");
  ASSERT_TRUE(r.AddRemote(bg(), up));
  auto s = r.LinkRemote(bg());
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_TRUE(fs::exists(dir.str() + "/local/f59999.txt"));
}

// The three clones use the same address and differ in what g.Creds supplies. Each has its own
// target folder, so leftovers of one can't disturb the next.
TEST(Remotes, HTTPBackendLogins) {
  testing::GitKit kit;
  Git g = testutil::MustFind();
  auto ctx = bg();
  testing::GitHTTPServer srv(kit.Root(), {.user = "alice", .password = "s3cret", .forbiddenUser = "bob"});
  std::string url = srv.URL("remote.git");
  std::string host = srv.HostPort();

  // No credential: an AuthError naming the host.
  auto c1 = g.Clone(ctx, url, kit.Root() + "/c1");
  ASSERT_FALSE(c1);
  auto* ae = c1.error().As<AuthError>();
  ASSERT_NE(ae, nullptr) << c1.error().message();
  // The host includes the port, as HostPort returns it; the credentials below are listed under
  // that same string.
  EXPECT_EQ(ae->Host, host);
  EXPECT_TRUE(c1.error().message().starts_with("GIT_AUTH_REQUIRED|" + host + "|"))
      << c1.error().message();

  // A stored credential that the server forbids: the no-write-access hint first.
  g.Creds = [&] { return std::vector<HostCred>{{host, "bob", "pw"}}; };
  auto c2 = g.Clone(ctx, url, kit.Root() + "/c2");
  ASSERT_FALSE(c2);
  auto* fe = c2.error().As<Error>();
  ASSERT_NE(fe, nullptr) << c2.error().message();
  EXPECT_TRUE(fe->Forbidden);
  EXPECT_TRUE(c2.error().message().starts_with("нет прав на запись")) << c2.error().message();

  // The right credential clones, and later network commands carry it too.
  g.Creds = [&] { return std::vector<HostCred>{{host, "alice", "s3cret"}}; };
  auto c3 = g.Clone(ctx, url, kit.Root() + "/c3");
  ASSERT_TRUE(c3) << c3.error().message();
  EXPECT_TRUE(fs::exists(kit.Root() + "/c3/README.md"));
  // Git::Open copies g into the Repo, so the credentials set above go along and the fetch needs
  // nothing more.
  Repo r = testutil::MustOpen(g, kit.Root() + "/c3");
  EXPECT_TRUE(r.FetchRemote(ctx, "origin"));
}

}  // namespace
}  // namespace corvane::gitx
