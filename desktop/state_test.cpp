// The shell methods of the window: language, theme, close guard, interface state, paths.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/base/fsutil.h"
#include "core/base/text.h"
#include "core/collection/paths.h"
#include "desktop/testutil.h"
#include "testing/env.h"

namespace corvane::desktop {
namespace {

using nlohmann::json;

// Sets the three locale variables (nullopt unsets one).
void locale(testing::EnvGuard& env, std::optional<std::string> all, std::optional<std::string> messages,
            std::optional<std::string> lang) {
  // An empty string and nullopt are different environments, set to nothing and not set at all, yet
  // systemLanguage passes over both.
  env.Set("LC_ALL", all);
  env.Set("LC_MESSAGES", messages);
  env.Set("LANG", lang);
}

TEST(State, SystemLanguageFromTheLocaleVariables) {
  struct Case {
    std::optional<std::string> all, messages, lang;
    std::string want;
  } cases[] = {
      {{}, {}, {}, "ru"},
      {{}, {}, "C.UTF-8", "ru"},
      {{}, {}, "de_DE.UTF-8", "en"},
      {"ky_KG", {}, "en_US.UTF-8", "ky"},
      {"C", {}, "en_US", "en"},
      {"", "POSIX", "ru_RU.UTF-8", "ru"},
      {{}, "KY-kg", {}, "ky"},
      {{}, {}, "en@euro", "en"},
      {{}, {}, "ru", "ru"},
      {{}, {}, "_ru", "en"},  // a separator in the first place cuts nothing
  };
  for (const Case& c : cases) {
    testing::EnvGuard env;
    // Each case sets or unsets all three variables, so the locale of the machine running the test
    // cannot leak into a result.
    locale(env, c.all, c.messages, c.lang);
    EXPECT_EQ(systemLanguage(), c.want) << c.all.value_or("-") << " " << c.messages.value_or("-") << " "
                                        << c.lang.value_or("-");
  }
  // The same answer again, this time through the method name the page calls.
  AppTest t;
  testing::EnvGuard env;
  locale(env, {}, {}, "ky_KG.UTF-8");
  EXPECT_EQ(t.Ok("SystemLanguage"), "ky");
}

TEST(State, StartupLanguageReadsTheSettingsFile) {
  testing::EnvGuard env;
  // "ky" is neither the built-in default "ru" nor a value in the files below, so getting it proves
  // that the fallback ran.
  locale(env, "ky_KG", {}, {});  // the system language, for the fallbacks
  struct Case {
    std::optional<std::string> file;
    std::string want;
  } cases[] = {
      {{}, "ky"},
      {"{not json", "ky"},
      {R"(["en"])", "ky"},
      {R"({"language": ""})", "ky"},
      {R"({"language": 5})", "ky"},
      {R"({"language": "EN"})", "EN"},  // as written: the catalogue normalises it
      {R"({"timeoutSec": "wrong type", "language": "en"})", "en"},
  };
  for (const Case& c : cases) {
    testing::TempDir home;
    // Without a file the folder exists but holds no settings, which is a different path from the
    // empty folder name tested after the loop.
    if (c.file) home.Write("corvane/config.json", *c.file);
    EXPECT_EQ(startupLanguage(home.str()), c.want) << c.file.value_or("(no file)");
  }
  EXPECT_EQ(startupLanguage(""), "ky") << "no configuration folder";

  // The catalogue accepts "EN" and reports "en", which is why startupLanguage can return the
  // setting unchanged.
  i18n::SetLanguage("EN");
  EXPECT_EQ(i18n::Language(), "en");
  i18n::SetLanguage("ru");
}

// The settings file as written.
json savedConfig(const AppTest& t) {
  // A missing file gives a null value, so a lookup in it fails the comparison instead of throwing
  // a parse error.
  auto text = base::ReadFile(t.StateDir() + "/config.json");
  return text ? json::parse(*text) : json();
}

TEST(State, LanguageAndThemeAreCheckedSavedAndApplied) {
  AppTest t;
  testing::EnvGuard env;
  locale(env, {}, {}, "ky_KG.UTF-8");

  // Only the lower-case tags; a refused value changes nothing.
  t.Ok("SetLanguage", {"en"});
  // None of these is trimmed or cut into a supported tag: the check needs the exact form and fails
  // before the setting or the catalogue is touched.
  for (const char* bad : {"EN", "de", "ru_RU"}) {
    EXPECT_EQ(t.Err("SetLanguage", {bad}), "unsupported language \"" + std::string(bad) + "\"");
  }
  // Both the file and the running catalogue still hold the last accepted value.
  EXPECT_EQ(savedConfig(t)["language"], "en");
  EXPECT_EQ(i18n::Language(), "en");

  // Blanks follow the system; the setting stays empty.
  t.Ok("SetLanguage", {"  "});
  EXPECT_EQ(savedConfig(t)["language"], "");
  EXPECT_EQ(i18n::Language(), "ky");
  t.Ok("SetLanguage", {" en "});
  EXPECT_EQ(savedConfig(t)["language"], "en");

  // Unknown names, including one with the wrong case, are not errors but are stored as empty. The
  // file and GetConfig are both checked, so the saved and the live settings cannot drift apart.
  for (auto [given, stored] : {std::pair{"dark", "dark"}, {"system", ""}, {"light", "light"}, {"Dark", ""}}) {
    t.Ok("SetTheme", {given});
    EXPECT_EQ(savedConfig(t)["theme"], stored) << given;
    EXPECT_EQ(t.Ok("GetConfig")["theme"], stored) << given;
  }

  // At the next start the setting is applied, or the system language when it is empty.
  t.Restart();
  // Moves the catalogue away from the expected result, so "en" can only come from
  // applyLanguageSetting reading the saved value.
  i18n::SetLanguage("ru");
  t.app->applyLanguageSetting();
  EXPECT_EQ(i18n::Language(), "en");
  t.Ok("SetLanguage", {""});
  t.Restart();
  i18n::SetLanguage("ru");
  t.app->applyLanguageSetting();
  EXPECT_EQ(i18n::Language(), "ky");
  // The catalogue's language is shared by the whole process, and the tests that follow compare
  // English messages.
  i18n::SetLanguage("en");
}

TEST(State, CloseGuard) {
  AppTest t;
  // Counts afresh at each call, so it can show that a later close attempt added no event.
  auto closeEvents = [&] { return t.shell->Events("app:close-requested").size(); };

  EXPECT_TRUE(t.app->beforeClose()) << "nothing unsaved";
  // Clamped to 0, so the guard lets the window go and sends nothing.
  t.Ok("SetDirtyCount", {-3});
  EXPECT_TRUE(t.app->beforeClose()) << "a negative count is none";
  EXPECT_EQ(closeEvents(), 0u);

  t.Ok("SetDirtyCount", {3});
  // A refused close sends one event with the count as its payload and does not ask the shell to
  // quit; that waits for the page's own Quit call.
  EXPECT_FALSE(t.app->beforeClose());
  auto events = t.shell->Events("app:close-requested");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Payload, "3");
  EXPECT_EQ(t.shell->Quits(), 0);

  // Once the user chose to quit, the count no longer holds the window.
  t.Ok("Quit");
  EXPECT_EQ(t.shell->Quits(), 1);
  // The count is still 3 here; it is the flag set by Quit that opens the guard, and no second
  // event is sent.
  EXPECT_TRUE(t.app->beforeClose());
  EXPECT_EQ(closeEvents(), 1u);
}

TEST(State, InterfaceStatePerCollection) {
  AppTest t;
  // The full default record: lists are empty arrays rather than null, and the other fields are
  // present with empty or zero values.
  json empty = {{"openTabs", json::array()}, {"active", ""}, {"collapsed", json::array()}, {"sidebarWidth", 0},
                {"sidebarTab", ""}};
  // Reading with no collection open gives the defaults, whereas saving fails, as there is no
  // folder to file the record under.
  EXPECT_EQ(t.Ok("GetUIState"), empty);
  EXPECT_EQ(t.Err("SaveUIState", {empty}), "no collection is open");

  std::string a = t.Collection("a"), b = t.Collection("b");
  t.Ok("OpenCollection", {a, false});
  EXPECT_EQ(t.Ok("GetUIState"), empty) << "a collection never seen";
  json stateA = {{"openTabs", {"x.yaml", "f/y.yaml"}}, {"active", "f/y.yaml"}, {"collapsed", {"f"}},
                 {"sidebarWidth", 320}, {"sidebarTab", "git"}};
  t.Ok("SaveUIState", {stateA});
  EXPECT_EQ(t.Ok("GetUIState"), stateA);

  // Lists the page left out come back as empty lists; the record is replaced whole.
  t.Ok("OpenCollection", {b, false});
  // One list is null and the other is missing; both must come back as empty arrays.
  t.Ok("SaveUIState", {{{"active", "z.yaml"}, {"openTabs", nullptr}}});
  json stateB = empty;
  stateB["active"] = "z.yaml";
  EXPECT_EQ(t.Ok("GetUIState"), stateB);

  // Records are keyed by the collection's folder path, so the first collection's entry survives
  // the save made for the second.
  EXPECT_EQ(savedConfig(t)["uiState"][a], stateA);
  t.Restart();
  t.Ok("OpenCollection", {a, false});
  EXPECT_EQ(t.Ok("GetUIState"), stateA) << "other collections' records stay";
  t.Ok("CloseCollection");
  // The record is still saved, but with no collection open there is no key to find it by.
  EXPECT_EQ(t.Ok("GetUIState"), empty);
}

TEST(State, OpenPathShowsTheFolderInTheFileManager) {
  AppTest t;
  testing::TempDir bin;
  std::string shown = bin.str() + "/shown";
  bin.Write("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + shown + "'\n");
  // The file must be executable, or posix_spawnp would not start it.
  std::filesystem::permissions(bin.path() / "xdg-open", std::filesystem::perms::owner_all);
  testing::EnvGuard env;
  env.Set("PATH", bin.str() + ":/usr/bin:/bin");
  // The file manager is not waited for: each call's line shows up a moment later.
  auto next = [&, seen = size_t(0)]() mutable {
    // Gives up after about 5 seconds (500 tries of 10 ms). The seen counter lives in the lambda,
    // so each call returns the next unread line.
    for (int i = 0; i < 500; ++i) {
      std::string text = base::ReadFile(shown).value_or("");
      auto lines = base::Fields(text);  // the test's folders hold no blanks
      if (lines.size() > seen) return std::string(lines[seen++]);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::string("(nothing shown)");
  };

  EXPECT_EQ(t.Err("OpenPath", {"users/get.yaml"}), "no collection is open");
  std::string dir = t.Collection("shop", {{"users/get.yaml", "name: Get\n"}});
  t.Ok("OpenCollection", {dir, false});

  // A file shows its parent folder, a folder shows itself, and an absolute path skips the join
  // with the collection.
  t.Ok("OpenPath", {"users/get.yaml"});
  EXPECT_EQ(next(), dir + "/users");
  t.Ok("OpenPath", {"users"});
  EXPECT_EQ(next(), dir + "/users");
  t.Ok("OpenPath", {dir + "/corvane.yaml"});
  EXPECT_EQ(next(), dir);

  // Refused although it leads back into the same collection. The expected text is taken from
  // SafeJoin itself, so its wording can change without breaking this test.
  EXPECT_EQ(t.Err("OpenPath", {"../shop/users"}), collection::SafeJoin(dir, "../shop/users").error().message());
  // The message names the joined path, not the relative one the page sent.
  EXPECT_EQ(t.Err("OpenPath", {"users/none.yaml"}), "path not found: " + dir + "/users/none.yaml");
  EXPECT_EQ(t.Err("OpenPath", {"/no/such/place"}), "path not found: /no/such/place");

  // The folder exists, so the lookup passes and the failure comes from starting the program. Only
  // the prefix is compared, because the rest is the system's error text.
  env.Set("PATH", testing::TempDir().str());
  EXPECT_TRUE(t.Err("OpenPath", {"users"}).starts_with("could not open the file manager: "));
}

TEST(State, ProgramInformation) {
  AppTest t;
  // The version is spelled out here, so raising runner::kVersion means changing this line too.
  EXPECT_EQ(t.Ok("GetAppInfo"), json({{"version", "0.12.0"}, {"os", "linux"}, {"arch", "amd64"}}));
  EXPECT_EQ(t.Ok("SecretsBackend"), "file");
}

}  // namespace
}  // namespace corvane::desktop
