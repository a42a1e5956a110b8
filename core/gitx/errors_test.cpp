/*
 * Checks how the text of a failed git command becomes a host name, a hint or a fixed message. The
 * first tests feed literal messages to the parsing functions and compare the results, without
 * running git. The last one provokes real failures in a pair of working copies that share an
 * origin, and reads the hint through the command error attached to each result. Its steps build on
 * one another: the branches, commits and files left by one failure are the starting point of the
 * next. Hint texts depend on the selected language, so the tests that compare them switch to
 * English first.
 */
#include <filesystem>
#include <fstream>

#include "core/gitx/gitx.h"
#include "core/gitx/testutil.h"
#include "core/i18n/i18n.h"

namespace corvane::gitx {
namespace {

using testing::MustSh;

// Selects a language for one scope. The destructor sets "ru" and does not bring back the language
// found on entry, so code after a guard runs in Russian, and an inner guard would leave the rest
// of an outer one in Russian too.
struct LanguageGuard {
  explicit LanguageGuard(const char* lang) { i18n::SetLanguage(lang); }
  ~LanguageGuard() { i18n::SetLanguage("ru"); }
};

TEST(Errors, HostsAndAuthTexts) {
  struct Case {
    std::string_view msg, host;
  } hosts[] = {
      {"fatal: Authentication failed for 'https://User@Git.Example.COM:8443/g/r.git/'",
       "git.example.com:8443"},
      {"remote: denied\nfatal: unable to access 'http://a@b@host/x': 403", "host"},
      {"fatal: could not read Username for 'https://github.com': terminal prompts disabled",
       "github.com"},
      {"fatal: Authentication failed for 'ssh://host/x'", ""},
  };
  for (auto& c : hosts) EXPECT_EQ(authHost(c.msg), c.host) << c.msg;

  // Outer blanks go and the port stays, giving the same form as authHost, so the two results can
  // be compared as text.
  EXPECT_EQ(credHost("  https://Host.Example:444/r.git "), "host.example:444");
  // An address without an http scheme has no credential host, and the empty result says so.
  EXPECT_EQ(credHost("git@host:r.git"), "");
  EXPECT_EQ(credHost("ssh://host/r.git"), "");

  // The lines about disabled prompting and the help page are dropped, and the remaining line loses
  // its indent, trailing blanks and line feed.
  EXPECT_EQ(cleanAuthMsg("fatal: Cannot prompt because user interactivity has been disabled.\n"
                         "info: please see https://aka.ms/gcm/interactive for more information.\n"
                         "  fatal: Authentication failed for 'https://h/'  \n"),
            "fatal: Authentication failed for 'https://h/'");

  // The argument is already in lower case, as the parameter name lowerText asks. Status 401 counts
  // as an authentication failure, while 404 in the same sentence does not.
  EXPECT_TRUE(isAuthFailure("the requested url returned error: 401"));
  EXPECT_FALSE(isAuthFailure("the requested url returned error: 404"));
}

TEST(Errors, HintTableOrderAndFixedMessages) {
  // The expected beginnings below are English, so the language must be set before hint() is
  // called.
  LanguageGuard en("en");
  struct Case {
    std::string_view msg;
    std::string_view starts;  // the English hint's start; empty means no hint
  } cases[] = {
      {"git@host: Permission denied (publickey).", "the server rejected the SSH key"},
      {"Host key verification failed.", "the server's SSH host key is unknown"},
      {"fatal: Authentication failed for 'https://h/'", "Git authentication failed"},
      {"SSL certificate problem: unable to get local issuer", "Git does not trust"},
      {"schannel: next InitializeSecurityContext failed: certificate", "Git does not trust"},
      {"Could not resolve host: nowhere", "Git server not found"},
      {"'x' does not appear to be a git repository", "the remote repository origin"},
      {"remote: Repository not found.", "repository not found"},
      {"error: src refspec main does not match any", "nothing to push"},
      {"There is no tracking information for the current branch.", "the branch is not linked"},
      {"You are not currently on a branch.", "you are not on a branch"},
      {"error: you have unmerged files", "there are unresolved conflicts"},
      {"Unable to create '/r/.git/index.lock': File exists.", "the repository is in use"},
      {"merge: nope - not something we can merge", "the branch to merge was not found"},
      {"fatal: refusing to merge unrelated histories", "the branches have no common history"},
      {"remote: GitLab: You are not allowed to push code to protected branches", "the server rejected the push"},
      {" ! [rejected]        master -> master (fetch first)", "push rejected"},
      {"error: Your local changes to the following files would be overwritten", "local changes would be overwritten"},
      {"error: The branch 'x' is not fully merged.", "the branch has commits"},
      {"fatal: You do not have the initial commit yet", "the repository has no commits yet"},
      {"No stash entries found.", "no stashed changes"},
      {"fatal: unable to access 'https://h/': Failed to connect", "cannot reach the remote"},
      {"fatal: something else entirely", ""},
  };
  for (auto& c : cases) {
    std::string h = hint(c.msg);
    // An empty expectation needs an exact comparison, because starts_with("") is true for every
    // string and would accept an unwanted hint.
    if (c.starts.empty()) {
      EXPECT_EQ(h, "") << c.msg;
    } else {
      EXPECT_TRUE(h.starts_with(c.starts)) << c.msg << " -> " << h;
    }
  }
  // Built by hand with Msg alone, so Text() has to look for a hint, find none and return Msg
  // unchanged.
  Error plain;
  plain.Msg = "fatal: something else entirely";
  EXPECT_EQ(plain.Text(), plain.Msg) << "no leading blank lines without a hint";
}

TEST(Errors, FixedMessagesFollowTheLanguageWhenRead) {
  // The error is made once, before any guard, and its message is read under two languages. This
  // shows that it carries the code and not a text fixed at creation.
  base::Error e = Err(errNothingToCommit);
  EXPECT_EQ(e.message(), "нет изменений для коммита");
  {
    LanguageGuard en("en");
    EXPECT_EQ(e.message(), "nothing to commit");
  }
  // The comparison is by identity of the code, so it holds whatever language the message was last
  // read in, and it also reaches a cause inside another error.
  EXPECT_TRUE(Is(e, errNothingToCommit));
  EXPECT_FALSE(Is(e, errNoStash));
  base::Error wrapped = base::Error("outer").Wrapping(e);
  EXPECT_TRUE(Is(wrapped, errNothingToCommit));
  // Read here in Russian and below in English: plain codes keep the same text in both.
  EXPECT_EQ(Err(ErrNotARepo).message(), "NOT_A_REPO");
  LanguageGuard en("en");
  EXPECT_EQ(Err(ErrIdentityMissing).message(), "GIT_IDENTITY_MISSING");
}

// Hints for what real failures print.
TEST(Errors, HintsFromRealFailures) {
  testing::GitKit kit;
  Git g = testutil::MustFind();
  auto ctx = base::Context::Background();
  LanguageGuard en("en");
  Repo ours = testutil::MustOpen(g, kit.Ours());

  // Returns a readable placeholder when there is no error or the error has no command detail.
  // Neither matches an expected beginning, so the check fails and prints which of the two
  // happened.
  auto hintOf = [](const std::optional<base::Error>& e) {
    if (!e) return std::string("(no error)");
    auto* d = e->As<Error>();
    return d ? d->Hint() : std::string("(not a command error)");
  };

  // The other person pushes first: our push is rejected.
  kit.Write(kit.Theirs(), "a.txt", "theirs");
  // This push must come before our commit is pushed: origin/master then holds a commit that our
  // copy lacks, and git refuses the later push as not a fast-forward.
  MustSh(kit.Theirs(), "git add a.txt && git commit -qm theirs && git push -q origin master");
  kit.Write(kit.Ours(), "b.txt", "ours");
  MustSh(kit.Ours(), "git add b.txt && git commit -qm ours");
  auto push = ours.network(ctx, {"push", "origin", "master"});
  EXPECT_TRUE(hintOf(push.err).starts_with("push rejected")) << hintOf(push.err);

  // Unknown merge ref.
  auto merge = ours.local(ctx, {"merge", "no-such-branch"});
  EXPECT_TRUE(hintOf(merge.err).starts_with("the branch to merge was not found")) << hintOf(merge.err);

  // A stale index.lock.
  std::filesystem::path lock = std::filesystem::path(kit.Ours()) / ".git/index.lock";
  { std::ofstream(lock) << ""; }
  auto add = ours.local(ctx, {"add", "b.txt"});
  // Removed before the expectation, since the git commands that follow need to write the index of
  // the same repository.
  std::filesystem::remove(lock);
  EXPECT_TRUE(hintOf(add.err).starts_with("the repository is in use")) << hintOf(add.err);

  // No upstream.
  MustSh(kit.Ours(), "git switch -qc lonely");
  // The new branch was created without an upstream, so a bare pull has nothing to merge from.
  auto pull = ours.network(ctx, {"pull"});
  EXPECT_TRUE(hintOf(pull.err).starts_with("the branch is not linked")) << hintOf(pull.err);

  // Unrelated histories.
  MustSh(kit.Ours(), "git switch -q --orphan other && echo x > x && git add x && "
                     "git commit -qm other");
  // The orphan branch starts from a root commit of its own, so it shares no ancestor with master.
  auto unrelated = ours.local(ctx, {"merge", "master"});
  EXPECT_TRUE(hintOf(unrelated.err).starts_with("the branches have no common history"))
      << hintOf(unrelated.err);

  // Deleting an unmerged branch.
  MustSh(kit.Ours(), "git switch -q master");
  // Git will not delete the branch that is checked out, hence the switch to master first. With
  // force false it also refuses because the commit on "other" is not reachable from master.
  auto del = ours.DeleteBranch(ctx, "other", false);
  // An assertion and not an expectation: the lines below read del.error(), which exists only when
  // the deletion failed.
  ASSERT_FALSE(del);
  ASSERT_NE(del.error().As<Error>(), nullptr);
  EXPECT_TRUE(del.error().As<Error>()->Hint().starts_with("the branch has commits"));
  EXPECT_TRUE(del.error().message().starts_with("the branch has commits"));
  // The full message is the hint, a blank line and then git's own text, which begins with "error:"
  // here.
  EXPECT_NE(del.error().message().find("\n\nerror:"), std::string::npos) << del.error().message();
}

}  // namespace
}  // namespace corvane::gitx
