// Git logins per host and the GitHub token checked against a loopback stand-in of the API.

#include <gtest/gtest.h>

#include "core/base/fsutil.h"
#include "desktop/testutil.h"
#include "testing/server.h"

namespace corvane::desktop {
namespace {

using nlohmann::json;

// Checks credentials from three sides: host spellings as a plain table, the login list through the
// bound methods with config.json read from disk, and the GitHub token against a local server that
// answers by the Authorization header. AppTest calls methods by their bound names, and the tests
// look past them at the secret store and gitCreds. Changed Options are followed by Restart before
// the calls that rely on them. The last two tests are sequences, in which a step builds on what
// earlier ones stored.
TEST(GitCreds, HostsAreNormalised) {
  struct Case {
    const char* typed;
    const char* host;
  } cases[] = {
      {"  HTTPS://Me:pw@Git.Example:8443/team/x.git?a#b ", "git.example:8443"},
      {"git.example", "git.example"},
      {"git.example/path", "git.example"},
      {"user@git.example", "git.example"},
      {"ssh://git@git.example:22", "git.example:22"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normGitHost(c.typed), c.host) << c.typed;
}

TEST(GitCreds, LoginsAreKeptPerHostWithTheirSecretsApart) {
  AppTest t;
  EXPECT_EQ(t.Ok("GitCredentials"), json::array());
  // The first and third calls name one host in two spellings, so the third replaces its user and
  // secret and moves the entry to the front: three calls leave two entries.
  t.Ok("GitSetCredential", {"https://Git.Example:8443/team/x.git", " me ", " tok-1 "});
  t.Ok("GitSetCredential", {"other.example", "", "tok-2"});
  t.Ok("GitSetCredential", {"git.example:8443", "you", "tok-3"});
  EXPECT_EQ(t.Ok("GitCredentials"), json::parse(R"([{"host": "git.example:8443", "user": "you"},
    {"host": "other.example", "user": ""}])"));
  // A blank host and a blank secret are refused alike, before the store or the list changes.
  for (const auto& [host, secret] : std::vector<std::pair<std::string, std::string>>{{" ", "x"}, {"h", "  "}}) {
    EXPECT_EQ(t.Err("GitSetCredential", {host, "u", secret}), "enter the server and token (password)");
  }
  // The secrets share the prefix tok-, so one search covers them all.
  std::string cfg = base::ReadFile(t.StateDir() + "/config.json").value_or("");
  EXPECT_EQ(cfg.find("tok-"), std::string::npos) << cfg;

  // The callback of every git handle: the GitHub token first, then each login with a secret.
  t.Options.GitHubHost = "hub.example";
  t.Restart();
  (void)t.app->secretStore()->Set("github", "token", "gh-tok");
  auto creds = t.app->gitCreds();
  ASSERT_EQ(creds.size(), 3u);
  EXPECT_EQ(creds[0].Host + " " + creds[0].User + " " + creds[0].Secret, "hub.example x-access-token gh-tok");
  EXPECT_EQ(creds[1].Host + " " + creds[1].User + " " + creds[1].Secret, "git.example:8443 you tok-3");
  EXPECT_EQ(creds[2].Host + " " + creds[2].User + " " + creds[2].Secret, "other.example  tok-2");

  // Deleting by another spelling has to remove both the list entry and the stored secret. The
  // GitHub token and one login remain, hence two credentials.
  t.Ok("GitDeleteCredential", {"HTTPS://GIT.EXAMPLE:8443/"});
  EXPECT_EQ(t.Ok("GitCredentials"), json::parse(R"([{"host": "other.example", "user": ""}])"));
  EXPECT_EQ(t.app->gitCreds().size(), 2u);
  EXPECT_EQ(t.app->secretStore()->Get("git-cred", "git.example:8443").value_or(""), "");
}

TEST(GitCreds, TheGitHubTokenIsCheckedBeforeItIsStored) {
  testing::TestServer api([](const testing::Request& r) {
    if (r.Header("Accept") != "application/vnd.github+json") return testing::Response{.status = 400};
    if (r.Header("Authorization") == "Bearer good") return testing::Response{.body = R"({"login": "octocat"})"};
    // A 200 with an unreadable body: the token is accepted, but there is no login to return.
    if (r.Header("Authorization") == "Bearer odd") return testing::Response{.body = "not json"};
    return testing::Response{.status = 401, .body = R"({"message": "Bad credentials"})"};
  });
  AppTest t;
  t.Options.GitHubUserURL = api.URL("/user");
  t.Restart();
  auto stored = [&] { return t.app->secretStore()->Get("github", "token").value_or(""); };

  EXPECT_EQ(t.Ok("SetGitHubToken", {"  good "}), "octocat");
  EXPECT_EQ(stored(), "good");
  EXPECT_EQ(t.Ok("GitState")["hasToken"], true);
  EXPECT_EQ(t.Err("SetGitHubToken", {"bad"}), "GitHub rejected the token (HTTP 401)");
  EXPECT_EQ(stored(), "good") << "a refused token changes nothing";
  EXPECT_EQ(t.Ok("SetGitHubToken", {"odd"}), "");
  EXPECT_EQ(stored(), "odd");

  // Here the request gets no HTTP status at all, and the stored token must survive that too.
  t.Options.GitHubUserURL = "http://127.0.0.1:9/user";
  t.Restart();
  EXPECT_TRUE(t.Err("SetGitHubToken", {"good"}).starts_with("verifying the token failed: "));
  EXPECT_EQ(stored(), "odd");
  // A blank token succeeds although the address still does not answer, since removal makes no
  // request.
  EXPECT_EQ(t.Ok("SetGitHubToken", {" "}), "");
  EXPECT_EQ(stored(), "");
  EXPECT_EQ(t.Ok("GitState")["hasToken"], false);
}

}  // namespace
}  // namespace corvane::desktop
