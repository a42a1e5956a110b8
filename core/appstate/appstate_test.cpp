/*
 * Tests the choice of state folder, the lenient reading of config.json, and the Git handle's proxy
 * variables and credentials. The folder test swaps real environment variables through a guard that
 * restores them, while the other two write config.json into a temporary folder. The Git test needs
 * a git program on the machine and takes its secrets from an in-memory store.
 */
#include "core/appstate/appstate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "testing/tempdir.h"

namespace corvane::appstate {
namespace {

// Sets environment variables for one test and puts the old values back.
class envGuard {
 public:
  // Only the first call for a name records the old value, so setting it twice still restores what
  // was there before the test. An empty optional unsets the variable, which differs from setting
  // it to "".
  void set(const char* name, std::optional<std::string> value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }
  ~envGuard() {
    for (const auto& [k, v] : saved_) v ? ::setenv(k.c_str(), v->c_str(), 1) : ::unsetenv(k.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Each row gives XDG_CONFIG_HOME, HOME, TMPDIR and the expected folder. The last row sets TMPDIR
// to an empty string, which must count as unset and lead to /tmp.
TEST(Appstate, Dir) {
  testing::TempDir tmp;
  std::string shared = tmp.str() + "/corvane";
  struct Case {
    std::optional<std::string> xdg, home, tmpdir;
    std::string want;
  } cases[] = {
      {"/x/cfg", "/home/u", {}, "/x/cfg/corvane"},
      {{}, "/home/u", {}, "/home/u/.config/corvane"},
      {"rel/cfg", "/home/u", tmp.str(), shared},  // a relative XDG_CONFIG_HOME is unusable
      {{}, {}, tmp.str(), shared},
      {{}, {}, "", "/tmp/corvane"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so the variables are restored after each row, also when the row is
    // skipped.
    envGuard env;
    env.set("XDG_CONFIG_HOME", c.xdg);
    env.set("HOME", c.home);
    env.set("TMPDIR", c.tmpdir);
    if (c.want == "/tmp/corvane") {
      struct stat st{};
      if (::lstat("/tmp/corvane", &st) == 0) continue;  // someone else's machine state
    }
    EXPECT_EQ(Dir(), c.want) << c.xdg.value_or("-") << " " << c.home.value_or("-");
  }

  // The shared fallback is refused when others may write it.
  envGuard env;
  env.set("XDG_CONFIG_HOME", {});
  env.set("HOME", {});
  env.set("TMPDIR", tmp.str());
  // A 0700 folder of the current user passes the ownership and mode checks; the steps below then
  // change one condition at a time.
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  EXPECT_EQ(Dir(), shared);
  ::chmod(shared.c_str(), 0777);
  EXPECT_EQ(Dir(), "");
  ::rmdir(shared.c_str());
  // The link points to a folder this user owns, so it is the link itself that causes the refusal.
  ASSERT_EQ(::symlink(tmp.str().c_str(), shared.c_str()), 0);
  EXPECT_EQ(Dir(), "") << "a link in the shared folder is not followed";
}

TEST(Appstate, Load) {
  testing::TempDir dir;
  EXPECT_TRUE(Load(dir.str()).recent.empty());
  dir.Write("config.json", R"({"recent": ["/a", 7, "/b"], "theme": "dark",
    "gitCreds": [{"host": "git.example:8443", "user": "ann"}, {"host": "h2"}],
    "net": {"proxyMode": "manual", "proxyUrl": "http://p:3128", "proxyBypass": "localhost"}})");
  Config c = Load(dir.str());
  EXPECT_EQ(c.recent, (std::vector<std::string>{"/a", "/b"}));
  ASSERT_EQ(c.gitCreds.size(), 2u);
  EXPECT_EQ(c.gitCreds[0].host, "git.example:8443");
  EXPECT_EQ(c.gitCreds[0].user, "ann");
  EXPECT_EQ(c.gitCreds[1].user, "");
  EXPECT_EQ(c.net.proxyUrl, "http://p:3128");
  // The text stops in the middle of the object, so parsing fails as a whole and even the complete
  // "recent" list before the break is lost.
  dir.Write("config.json", R"({"recent": ["/a"], "gitCreds": )");
  EXPECT_TRUE(Load(dir.str()).recent.empty()) << "a malformed file reads as empty";
}

// A store backed by a map the test fills directly. Set and Delete report success without changing
// it, and Get tells a missing entry (nullopt) from one stored as an empty string.
class mapStore : public secrets::Store {
 public:
  std::map<std::pair<std::string, std::string>, std::string> values;
  base::Status Delete(std::string_view, std::string_view) const override { return base::Ok(); }
  std::optional<std::string> Get(std::string_view scope, std::string_view name) const override {
    auto it = values.find({std::string(scope), std::string(name)});
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  base::Status Set(std::string_view, std::string_view, std::string_view) const override {
    return base::Ok();
  }
};

TEST(Appstate, GitProxyAndCredentials) {
  testing::TempDir dir;
  dir.Write("config.json", R"({"gitCreds": [{"host": "a.example", "user": "ann"},
    {"host": "b.example", "user": "bob"}, {"host": "c.example", "user": "cy"}],
    "net": {"proxyMode": "manual", "proxyUrl": "http://p:3128", "proxyBypass": "localhost"}})");
  auto store = std::make_shared<mapStore>();
  store->values[{"github", "token"}] = "ghp_x";
  store->values[{"git-cred", "a.example"}] = "pa";
  // An empty secret must be treated like a missing one, so c.example yields no login; b.example
  // has no entry at all.
  store->values[{"git-cred", "c.example"}] = "";
  auto git = Git(dir.str(), store);
  ASSERT_TRUE(git) << git.error().message();
  EXPECT_EQ(git->Env, (std::vector<std::string>{"HTTPS_PROXY=http://p:3128", "HTTP_PROXY=http://p:3128",
                                                "NO_PROXY=localhost"}));
  ASSERT_TRUE(git->Creds);
  auto creds = git->Creds();
  // Three logins are configured but just a.example has a usable secret, which with the GitHub
  // token makes two, token first.
  ASSERT_EQ(creds.size(), 2u);
  EXPECT_EQ(creds[0].Host, "github.com");
  EXPECT_EQ(creds[0].User, "x-access-token");
  EXPECT_EQ(creds[0].Secret, "ghp_x");
  EXPECT_EQ(creds[1].Host, "a.example");
  EXPECT_EQ(creds[1].User, "ann");
  EXPECT_EQ(creds[1].Secret, "pa");

  // The address is still filled in, so it is the mode that must keep the proxy out of the
  // environment.
  dir.Write("config.json", R"({"net": {"proxyMode": "system", "proxyUrl": "http://p:3128"}})");
  auto plain = Git(dir.str(), nullptr);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->Env.empty());
  EXPECT_FALSE(plain->Creds);
}

}  // namespace
}  // namespace corvane::appstate
