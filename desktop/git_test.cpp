// The Git family with the real git program: a bare remote with our clone and the other
// person's, and the git http-backend server asking for a login.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "desktop/testutil.h"
#include "testing/gitkit.h"

namespace corvane::desktop {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using testing::MustSh;

// A collection "api" committed and pushed in our clone; its folder.
std::string shareCollection(const testing::GitKit& kit) {
  kit.Write(kit.Ours(), "api/corvane.yaml", "version: 1\nname: api\n");
  // The GET here is the starting point of later checks: the history test changes it to POST and
  // PUT and expects it back as the old text of a diff.
  kit.Write(kit.Ours(), "api/ping.yaml", "type: http\nname: Ping\nmethod: GET\nurl: http://x/ping\n");
  MustSh(kit.Ours(), "git add -A && git commit -qm api && git push -q");
  return kit.Ours() + "/api";
}

// The output keeps git's line end, so expected values end in "\n". Asked of the bare remote, it
// shows what was really pushed, not what the clone believes.
std::string lastSubject(const std::string& repo, const std::string& ref = "master") {
  return MustSh(repo, "git log -1 --format=%s " + ref);
}

// The search path without git for the life of the object.
class NoGit {
 public:
  // Changes the environment of the whole process. It works in the middle of a test because each
  // call looks for git anew.
  NoGit() : saved_(std::getenv("PATH") ? std::getenv("PATH") : "") { ::setenv("PATH", "/nonexistent", 1); }
  ~NoGit() { ::setenv("PATH", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

TEST(Git, StateWithoutACollectionOrWithoutGit) {
  AppTest t;
  json st = t.Ok("GitState");
  EXPECT_EQ(st["available"], true);
  EXPECT_TRUE(st["version"].get<std::string>().starts_with("git version")) << st;
  EXPECT_EQ(st["isRepo"], false);
  // An unset status arrives as null and an empty branch list as [], while repoError is left out
  // altogether when empty. The page depends on these three different forms.
  EXPECT_EQ(st["status"], nullptr);
  EXPECT_EQ(st["branches"], json::array());
  EXPECT_EQ(st["hasToken"], false);
  EXPECT_FALSE(st.contains("repoError"));
  // Each of these must name the missing collection, though git is installed here.
  for (const char* m : {"GitPull", "GitPush", "GitStashPop", "GitInit", "GitDiscardAll", "GitSuggestMessage"}) {
    EXPECT_EQ(t.Err(m), "no collection is open") << m;
  }
  EXPECT_EQ(t.Err("GitCommit", {"m", false}), "no collection is open");
  EXPECT_EQ(t.Ok("GitPullRequestURL", {"feature"}), "");

  t.Ok("OpenCollection", {t.Collection("c"), false});
  // From here to the end of the test git cannot be found. The collection was opened before, so the
  // calls get past that check and reach the lookup of the program.
  NoGit none;
  st = t.Ok("GitState");
  EXPECT_EQ(st["available"], false);
  EXPECT_EQ(st["version"], "");
  EXPECT_EQ(t.Err("GitCommit", {"m", false}), "GIT_NOT_FOUND");
  // The target folder does not exist yet, so the clone passes its folder check and fails only on
  // the missing program.
  EXPECT_EQ(t.Err("GitClone", {"https://h/r.git", t.Work().str()}), "GIT_NOT_FOUND");
  EXPECT_EQ(t.Ok("GitPullRequestURL", {"feature"}), "");
}

TEST(Git, StateOfACollectionInAndOutsideARepository) {
  AppTest t;
  t.Ok("OpenCollection", {t.Collection("plain"), false});
  json st = t.Ok("GitState");
  EXPECT_EQ(st["available"], true);
  EXPECT_EQ(st["isRepo"], false);
  // A folder outside any repository is no error, so no reason is given.
  EXPECT_FALSE(st.contains("repoError")) << st;

  // Made a repository from the panel, then shared.
  t.Ok("GitInit");
  st = t.Ok("GitState");
  EXPECT_EQ(st["isRepo"], true);
  // The init makes no commit, so the repository has a branch but no history yet.
  EXPECT_EQ(st["status"]["initial"], true);

  testing::GitKit kit;
  t.Ok("OpenCollection", {shareCollection(kit), false});
  st = t.Ok("GitState");
  EXPECT_EQ(st["isRepo"], true);
  EXPECT_EQ(st["status"]["branch"], "master");
  // The collection sits one folder below the repository's root, and the prefix is that path. The
  // remote is a plain local path, which redaction leaves unchanged.
  EXPECT_EQ(st["status"]["prefix"], "api");
  EXPECT_EQ(st["status"]["remote"], kit.Remote());
  ASSERT_FALSE(st["branches"].empty());
  EXPECT_EQ(st["branches"][0]["name"], "master");
}

TEST(Git, AFolderOfAnotherUserIsUsedOnceTrusted) {
  // Only root may give a folder away, and Git refuses a repository whose owner is not the current
  // user. Without root that state cannot be made, so the test is skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "changing a folder's owner needs root";
  AppTest t;
  std::string dir = t.Collection("theirs");
  MustSh(dir, "git init -q && chown -R nobody .");
  t.Ok("OpenCollection", {dir, false});
  json st = t.Ok("GitState");
  EXPECT_EQ(st["isRepo"], false);
  ASSERT_TRUE(st.contains("untrustedDir")) << st;
  // Both fields are set for such a folder: the path to offer for trusting and the text that
  // explains the refusal.
  EXPECT_TRUE(st["repoError"].get<std::string>().starts_with("The folder belongs to another user")) << st;

  // The folder to trust is taken from the snapshot, as the page would do it, and not from the path
  // the test made itself.
  std::string folder = st["untrustedDir"];
  t.Ok("GitTrust", {folder});
  // The second call checks that a repeated folder is stored once: the list below must hold exactly
  // one entry.
  t.Ok("GitTrust", {folder});
  st = t.Ok("GitState");
  EXPECT_EQ(st["isRepo"], true) << st;
  EXPECT_FALSE(st.contains("untrustedDir"));
  EXPECT_EQ(AppTestPeer::cfg(*t.app).TrustedDirs, std::vector<std::string>{folder});
}

TEST(Git, CommitAndPush) {
  testing::GitKit kit;
  AppTest t;
  t.Ok("OpenCollection", {shareCollection(kit), false});

  kit.Write(kit.Ours(), "api/a.yaml", "name: A\nurl: http://x/a\n");
  t.Ok("GitCommit", {"add a", true});
  EXPECT_EQ(lastSubject(kit.Remote()), "add a\n");

  // Nothing to commit: pushes what waits, fails when nothing does.
  EXPECT_EQ(t.Err("GitCommit", {"again", true}), "nothing to commit");
  EXPECT_EQ(t.Err("GitCommit", {"again", false}), "nothing to commit");
  // An empty commit made outside the App puts the branch 1 ahead. The next call finds nothing to
  // commit but pushes this one; its own message is not used, as the remote's last subject shows.
  MustSh(kit.Ours(), "git commit -q --allow-empty -m waiting");
  t.Ok("GitCommit", {"ignored", true});
  EXPECT_EQ(lastSubject(kit.Remote()), "waiting\n");

  // A branch without an upstream is published.
  t.Ok("GitCreateBranch", {" feature ", ""});
  t.Ok("GitCommit", {"nothing new", true});
  EXPECT_EQ(lastSubject(kit.Remote(), "feature"), "waiting\n");
  EXPECT_EQ(t.Ok("GitState")["status"]["upstream"], "origin/feature");
}

TEST(Git, ARemoteAskingForALoginTakesAStoredCredential) {
  testing::GitKit kit;
  std::string dir = shareCollection(kit);
  // Serves the same bare repository that kit.Remote() names as a path, so what is pushed over HTTP
  // can be checked directly on disk.
  testing::GitHTTPServer srv(kit.Root(), {.user = "alice", .password = "pw"});
  AppTest t;
  t.Ok("OpenCollection", {dir, false});
  // Saving the address works, the fetch after it is refused. The error must keep its marker and
  // host at the front, not be wrapped in the text used for other fetch errors.
  std::string err = t.Err("GitSetRemote", {"origin", srv.URL("remote.git")});
  EXPECT_TRUE(err.starts_with("GIT_AUTH_REQUIRED|" + srv.HostPort() + "|")) << err;
  EXPECT_EQ(t.Ok("GitState")["status"]["remote"], srv.URL("remote.git")) << "the remote stays saved";

  // The server accepts only "alice" and "pw", so the push below also proves that the spaces were
  // trimmed and that the stored login was used without reopening the collection.
  t.Ok("GitSetCredential", {srv.URL("remote.git"), " alice ", " pw "});
  kit.Write(kit.Ours(), "api/b.yaml", "name: B\nurl: http://x/b\n");
  t.Ok("GitCommit", {"over http", true});
  EXPECT_EQ(lastSubject(kit.Remote()), "over http\n");
  EXPECT_EQ(t.Ok("GitFetch")["status"]["ahead"], 0);
}

TEST(Git, ATokenInARemoteAddressNeverReachesThePage) {
  testing::GitKit kit;
  std::string dir = shareCollection(kit);
  testing::GitHTTPServer srv(kit.Root(), {.user = "alice", .password = "right-tok-1234"});
  std::string plain = srv.URL("remote.git");
  std::string withToken = "http://alice:right-tok-1234@" + srv.HostPort() + "/remote.git";
  // The logins are written with git itself, as a user might have done before opening the folder.
  // Two remotes are needed, since the status carries one address on its own and a list of all.
  MustSh(kit.Ours(), "git remote set-url origin " + withToken + " && git remote add mirror " + withToken);
  AppTest t;
  t.Ok("OpenCollection", {dir, false});

  json st = t.Ok("GitState");
  EXPECT_EQ(st["status"]["remote"], plain);
  EXPECT_EQ(st["status"]["remotes"][0]["url"], plain);
  // Searches the whole answer, so a token in a field nobody thought of is caught as well.
  EXPECT_EQ(st.dump().find("right-tok"), std::string::npos) << st;
  // The dialog hands the redacted address back: the stored login stays.
  t.Ok("GitSetRemote", {"origin", plain});
  EXPECT_EQ(MustSh(kit.Ours(), "git remote get-url origin"), withToken + "\n");

  // A wrong token: every answer, result or error, leaves it out.
  std::string wrong = "http://alice:wrong-tok-5678@" + srv.HostPort() + "/remote.git";
  MustSh(kit.Ours(), "git remote set-url origin " + wrong + " && git remote set-url mirror " + wrong);
  // Gives the commit call below something to commit, so it gets as far as the refused push.
  kit.Write(kit.Ours(), "api/c.yaml", "name: C\nurl: http://x/c\n");
  struct Call {
    std::string method;
    json args;
  } calls[] = {
      {"GitState", json::array()},
      {"GitFetch", json::array()},
      {"GitPull", json::array()},
      {"GitPush", json::array()},
      {"GitPushTo", {"*"}},
      {"GitPushTo", {"mirror"}},
      {"GitCommit", {"with c", true}},
      {"GitSetRemote", {"mirror", wrong}},
      {"GitAddRemote", {wrong}},
      {"GitUpdateFrom", {"origin/master"}},
      {"GitPullRequestURL", {"master"}},
      {"GitClone", {wrong, t.Work().str()}},
      {"GitLog", {10, 0}},
      {"GitState", json::array()},
  };
  // Some of these calls succeed and some fail, which does not matter here: the raw reply is
  // searched in both cases. The state is asked again at the end, after the remotes have been set
  // anew.
  for (const Call& c : calls) {
    Bridge::Reply r = t.Call(c.method, c.args);
    EXPECT_EQ(r.Text.find("wrong-tok"), std::string::npos) << c.method << ": " << r.Text;
  }
  // Shows that the server really refused the login, so the loop did look at login errors.
  EXPECT_TRUE(t.Err("GitFetch").starts_with("GIT_AUTH_REQUIRED|" + srv.HostPort() + "|"));
}

TEST(Git, AFailedReloadAfterACheckoutIsReported) {
  testing::GitKit kit;
  std::string dir = shareCollection(kit);
  // Commits a collection file with version 2 on a second branch and returns to master, so the
  // collection opens normally and only the checkout meets the file that cannot be loaded.
  MustSh(kit.Ours(), "git switch -qc future && printf 'version: 2\\nname: api\\n' > api/corvane.yaml && "
                     "git commit -qam future && git switch -q master");
  AppTest t;
  t.Ok("OpenCollection", {dir, false});
  std::string err = t.Err("GitCheckout", {"future"});
  EXPECT_TRUE(err.starts_with("collection cannot be read after the Git operation: ")) << err;
  EXPECT_EQ(MustSh(kit.Ours(), "git branch --show-current"), "future\n") << "the checkout stands";
  EXPECT_EQ(t.Ok("Info")["name"], "api") << "the last snapshot stays open";
  // Going back must succeed: the failed reload has not left the App unable to load a good
  // collection.
  t.Ok("GitCheckout", {"master"});
}

TEST(Git, BranchesMergesStashesAndHistory) {
  testing::GitKit kit;
  std::string dir = shareCollection(kit);
  AppTest t;
  t.Ok("OpenCollection", {dir, false});
  t.Ok("GitCreateBranch", {"topic", "master"});
  kit.Write(kit.Ours(), "api/ping.yaml", "type: http\nname: Ping\nmethod: POST\nurl: http://x/ping\n");
  // Not pushed here, so the remote can get this commit only through the merge below.
  t.Ok("GitCommit", {"post ping", false});
  // False means no conflicts. The remote's master has the commit afterwards, so the merge is
  // pushed as part of the call.
  EXPECT_EQ(t.Ok("GitMergeInto", {"master"}), false);
  EXPECT_EQ(lastSubject(kit.Remote(), "master"), "post ping\n");
  EXPECT_EQ(t.Ok("Tree")["children"][0]["method"], "POST") << "reloaded after the merge";

  kit.Write(kit.Ours(), "api/ping.yaml", "type: http\nname: Ping\nmethod: PUT\nurl: http://x/ping\n");
  // Git calls take paths from the repository's root ("api/ping.yaml"), while GetRequest takes them
  // from the collection's folder ("ping.yaml").
  EXPECT_EQ(t.Ok("GitDiff", {"api/ping.yaml"})["new"], "type: http\nname: Ping\nmethod: PUT\nurl: http://x/ping\n");
  t.Ok("GitStash", {"wip"});
  // Each step is checked through GetRequest, which shows the file change and the reload together:
  // POST after the stash, PUT after the pop, POST again after the discard.
  EXPECT_EQ(t.Ok("GetRequest", {"ping.yaml"})["method"], "POST");
  t.Ok("GitStashPop");
  EXPECT_EQ(t.Ok("GetRequest", {"ping.yaml"})["method"], "PUT");
  t.Ok("GitDiscard", {"api/ping.yaml"});
  EXPECT_EQ(t.Ok("GetRequest", {"ping.yaml"})["method"], "POST");

  json log = t.Ok("GitLog", {1, 0});
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["subject"], "post ping");
  json files = t.Ok("GitCommitFiles", {log[0]["hash"]});
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]["relPath"], "ping.yaml");
  // The old side is the file before that commit, which is the GET written by shareCollection.
  EXPECT_EQ(t.Ok("GitCommitDiff", {log[0]["hash"], "api/ping.yaml"})["old"],
            "type: http\nname: Ping\nmethod: GET\nurl: http://x/ping\n");

  // Only the form of the address matters for the link; the remote is not fetched from after this.
  MustSh(kit.Ours(), "git remote set-url origin https://github.com/team/api.git");
  EXPECT_EQ(t.Ok("GitPullRequestURL", {"topic"}), "https://github.com/team/api/compare/master...topic?expand=1");
  // Git does not delete the branch that is checked out, so topic has to be left first. It is
  // already merged, so no force is needed.
  t.Ok("GitCheckout", {"master"});
  t.Ok("GitDeleteBranch", {"topic", false});
  t.Ok("GitRenameRemote", {"origin", "upstream"});
  t.Ok("GitRemoveRemote", {"upstream"});
  EXPECT_EQ(t.Ok("GitState")["status"]["remotes"], json::array());
  t.Ok("GitSetIdentity", {"New Name", "new@example.com"});
  EXPECT_EQ(t.Ok("GitState")["status"]["userName"], "New Name");
}

}  // namespace
}  // namespace corvane::desktop
