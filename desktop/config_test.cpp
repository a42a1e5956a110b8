// Start-up, config.json and the settings methods.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "core/appstate/appstate.h"
#include "desktop/testutil.h"

namespace corvane::desktop {
namespace {

using nlohmann::json;

// Gives the permission bits alone, or -1 when stat fails, so a missing file cannot match an
// expected mode.
int modeOf(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// HOME for one test.
class HomeIs {
 public:
  // The old value is copied before the change because setenv and unsetenv may invalidate the
  // pointer getenv returned. A null value unsets HOME.
  explicit HomeIs(const char* value) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    value ? ::setenv("HOME", value, 1) : ::unsetenv("HOME");
  }
  ~HomeIs() { old_ ? ::setenv("HOME", old_->c_str(), 1) : ::unsetenv("HOME"); }

 private:
  // Empty when HOME was not set at all, which the destructor restores differently from a HOME set
  // to an empty text.
  std::optional<std::string> old_;
};

TEST(Config, FirstSaveWritesEveryKeyInOrder) {
  AppTest t;
  EXPECT_EQ(modeOf(t.StateDir()), 0700);
  json got = t.Ok("GetConfig");
  EXPECT_EQ(got["timeoutSec"], 30);
  EXPECT_EQ(got["followRedirects"], true);

  // GetConfig fills in the default base folder and SaveConfig stores what it is given, so this
  // round trip puts the default into the file as if it had been chosen.
  t.Ok("SaveConfig", {t.Ok("GetConfig")});
  std::string path = t.StateDir() + "/config.json";
  EXPECT_EQ(modeOf(path), 0600);
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Comparing the whole text pins the key order of Fields<Config>, the two-space indent and the
  // difference between null and {}. trustedDirs is absent because it is flagged kOmitEmpty. A key
  // added to the table must be added here too.
  EXPECT_EQ(text, R"({
  "recent": null,
  "lastEnv": {},
  "timeoutSec": 30,
  "followRedirects": true,
  "insecureTLS": false,
  "skipUpdateCheck": false,
  "net": {
    "proxyMode": "",
    "proxyUrl": "",
    "proxyBypass": "",
    "caCerts": null,
    "clientCerts": null,
    "disableCookies": false,
    "allowExternalFiles": false
  },
  "gitCreds": null,
  "language": "",
  "baseDir": ")" + (home.empty() ? std::string() : home + "/Videdezo") + R"(",
  "theme": "",
  "uiState": null
})");
}

TEST(Config, StartReadsTheFileOverTheDefaults) {
  AppTest t;
  std::string path = t.StateDir() + "/config.json";
  // Fields are read in table order, not in the order of the file, and reading stops at the first
  // error. In the wrong-type case timeoutSec is already 7 when followRedirects fails, so redirects
  // stay true and theme, later in the table, stays empty.
  struct Case {
    const char* name;
    const char* file;
    int64_t timeout;
    bool redirects;
    std::string theme;
  } cases[] = {
      {"missing", nullptr, 30, true, ""},
      {"not JSON", "{", 30, true, ""},
      {"null lists and maps", R"({"lastEnv": null, "recent": null, "uiState": null, "theme": "dark"})", 30, true, "dark"},
      {"unknown keys", R"({"timeoutSec": 5, "colour": "blue", "net": {"extra": 1}})", 5, true, ""},
      {"a wrong type keeps what came before it", R"({"timeoutSec": 7, "followRedirects": "yes", "theme": "x"})", 7,
       true, ""},
  };
  for (const Case& c : cases) {
    // Each case starts without the previous file; a null file pointer then leaves it missing.
    std::filesystem::remove(path);
    if (c.file) {
      std::ofstream(path) << c.file;
    }
    t.Restart();
    json got = t.Ok("GetConfig");
    EXPECT_EQ(got["timeoutSec"], c.timeout) << c.name;
    EXPECT_EQ(got["followRedirects"], c.redirects) << c.name;
    EXPECT_EQ(got["theme"], c.theme) << c.name;
    // Reading null resets the optional, so {} in the null case means the start puts an empty map
    // back.
    EXPECT_EQ(got["lastEnv"], json::object()) << c.name;
  }

  // lastEnv null at start still lets SetActiveEnv remember the environment.
  std::string dir = t.Collection("c");
  t.Ok("OpenCollection", {dir, false});
  t.Ok("SetActiveEnv", {"dev.yaml"});
  // The restart makes the next check depend on what was saved to disk, not on the running app's
  // memory.
  t.Restart();
  EXPECT_EQ(t.Ok("GetConfig")["lastEnv"], json({{dir, "dev.yaml"}}));
}

// The cases cover the limits of both values: a time-out of 0 or -5 becomes 30, while the largest
// int64 is kept without a cap. Blank and relative folders are stored as empty, and absolute ones
// are cleaned of doubled slashes and dot parts.
TEST(Config, SaveConfigTakesOnlyItsKeys) {
  AppTest t;
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  struct Case {
    json timeout;
    const char* baseDir;
    int64_t wantTimeout;
    std::string wantBase;  // stored
  } cases[] = {
      {0, "", 30, ""},
      {-5, "   ", 30, ""},
      {45, "relative/dir", 45, ""},
      {9223372036854775807LL, "//srv//collections/", 9223372036854775807LL, "/srv/collections"},
      {12, "  /a/./b/../c  ", 12, "/a/c"},
  };
  for (const auto& c : cases) {
    json cfg = {{"timeoutSec", c.timeout}, {"baseDir", c.baseDir}, {"followRedirects", false},
                {"insecureTLS", true}, {"skipUpdateCheck", true}, {"recent", {"/x"}}, {"theme", "dark"},
                {"language", "en"}};
    t.Ok("SaveConfig", {cfg});
    // The stored record is read through the peer because GetConfig would show the default folder
    // in place of an empty BaseDir.
    EXPECT_EQ(AppTestPeer::cfg(*t.app).TimeoutSec, c.wantTimeout) << c.timeout;
    EXPECT_EQ(AppTestPeer::cfg(*t.app).BaseDir, c.wantBase) << c.baseDir;
    json got = t.Ok("GetConfig");
    EXPECT_EQ(got["baseDir"], c.wantBase.empty() ? (home.empty() ? "" : home + "/Videdezo") : c.wantBase);
    EXPECT_EQ(got["followRedirects"], false);
    EXPECT_EQ(got["insecureTLS"], true);
    EXPECT_EQ(got["skipUpdateCheck"], true);
    EXPECT_EQ(got["recent"], nullptr);  // other keys are not taken
    EXPECT_EQ(got["theme"], "");
  }
  t.Restart();
  // 12 is the time-out of the last case, now read back from the file.
  EXPECT_EQ(t.Ok("GetConfig")["timeoutSec"], 12);
}

// Checks that two separate readers agree on one file: the desktop loads and rewrites config.json,
// then appstate::Load reads the result. Renaming a key in the field tables would break the second
// reader.
TEST(Config, TheAgentServerReadsWhatTheDesktopWrote) {
  AppTest t;
  std::ofstream(t.StateDir() + "/config.json") << R"({"gitCreds": [{"host": "git.example.test", "user": "ann"}],
    "net": {"proxyMode": "manual", "proxyUrl": "http://proxy.test:3128", "proxyBypass": "localhost"},
    "recent": ["/old"], "trustedDirs": ["/srv/repo"]})";
  // The running app loaded its settings before this file was written, so it has to start again to
  // see them.
  t.Restart();
  std::string dir = t.Collection("c");
  t.Ok("OpenCollection", {dir, false});

  appstate::Config read = appstate::Load(t.StateDir());
  // Opening the collection put its folder ahead of the entry that was already there.
  EXPECT_EQ(read.recent, (std::vector<std::string>{dir, "/old"}));
  ASSERT_EQ(read.gitCreds.size(), 1u);
  EXPECT_EQ(read.gitCreds[0].host, "git.example.test");
  EXPECT_EQ(read.gitCreds[0].user, "ann");
  EXPECT_EQ(read.net.proxyMode, "manual");
  EXPECT_EQ(read.net.proxyUrl, "http://proxy.test:3128");
  EXPECT_EQ(read.net.proxyBypass, "localhost");
  json again = t.Ok("GetConfig");
  // Trusted folders survive the open even though nothing in this test sets them through the app.
  EXPECT_EQ(again["trustedDirs"], json({"/srv/repo"}));
}

TEST(Config, InitialCollectionAndRemoveRecent) {
  testing::TempDir cwd;
  cwd.Write("coll/corvane.yaml", "version: 1\n");
  cwd.Write("file.txt", "x");
  std::filesystem::path old = std::filesystem::current_path();
  // Relative arguments are resolved against the working directory, so the test moves into the
  // temporary folder and moves back once the cases are done.
  std::filesystem::current_path(cwd.path());
  struct Case {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {{}, ""},
      {{"coll"}, cwd.str() + "/coll"},
      {{"./coll/", "ignored"}, cwd.str() + "/coll"},
      {{cwd.str() + "/coll/../coll"}, cwd.str() + "/coll"},
      {{"file.txt"}, ""},
      {{"missing"}, ""},
      {{""}, ""},
  };
  for (const Case& c : cases) {
    // The arguments are given at construction, so each case needs an app of its own.
    AppTest t(c.args);
    EXPECT_EQ(t.Ok("InitialCollection"), c.want) << (c.args.empty() ? "" : c.args[0]);
  }
  std::filesystem::current_path(old);

  AppTest t;
  std::string a = t.Collection("a"), b = t.Collection("b");
  t.Ok("OpenCollection", {a, false});
  t.Ok("OpenCollection", {b, false});
  t.Ok("OpenCollection", {a, false});
  // Folder a was opened twice, but RemoveRecent drops every equal entry, so only b can remain.
  EXPECT_EQ(t.Ok("RemoveRecent", {a}), json({b}));
  // A folder that is not in the list is no error; the list comes back unchanged.
  EXPECT_EQ(t.Ok("RemoveRecent", {"/never"}), json({b}));
  t.Restart();
  EXPECT_EQ(t.Ok("GetConfig")["recent"], json({b}));
}

TEST(Config, BaseFolderWithoutHome) {
  // Declared before the app so that HOME is already unset when the app starts, and restored only
  // after the app is gone.
  HomeIs none(nullptr);
  AppTest t;
  EXPECT_EQ(t.Ok("GetConfig")["baseDir"], "");
  EXPECT_EQ(t.Err("NewCollection", {"Shop"}), "cannot determine the folder for new collections: set it in the settings");
  // Both errors apply here, and the blank name is reported first.
  EXPECT_EQ(t.Err("NewCollection", {"  "}), "name cannot be empty");
}

}  // namespace
}  // namespace corvane::desktop
