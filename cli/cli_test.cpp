// The program entry, the language choice, the usage text and the shared pieces.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/cli.h"
#include "cli/flags.h"
#include "cli/testutil.h"
#include "core/i18n/i18n.h"

namespace corvane::cli {
namespace {

using test::Cli;

TEST(Entry, DispatchTable) {
  // The expected text is the English one, so the table holds only while Cli's default environment
  // leads the program to English.
  std::string usageEn = i18n::TIn("en", kUsageKey);
  struct Case {
    std::vector<std::string> args;
    int code;
    // Compared in full when there is at most one argument, and as a prefix otherwise.
    std::string out, errPrefix;
  };
  // Help that was asked for goes to stdout with status 0; a missing or unknown command puts the
  // usage on stderr with status 2. Names match exactly: "RUN" is unknown, and so is "-help",
  // although "-h" and "--help" work.
  const Case cases[] = {
      {{}, 2, "", usageEn},
      {{"-h"}, 0, usageEn, ""},
      {{"help"}, 0, usageEn, ""},
      {{"--help"}, 0, usageEn, ""},
      {{"-v"}, 0, "corvane-cli 0.12.0\n", ""},
      {{"version"}, 0, "corvane-cli 0.12.0\n", ""},
      {{"--version"}, 0, "corvane-cli 0.12.0\n", ""},
      {{"-help"}, 2, "", "unknown command \"-help\"\n\n" + usageEn},
      {{"RUN"}, 2, "", "unknown command \"RUN\"\n\n" + usageEn},
      {{"LOAD"}, 2, "", "unknown command \"LOAD\"\n\n" + usageEn},
      {{"guide"}, 0, guide(), ""},
      // The agent server's own usage follows its message.
      {{"mcp", "--bogus"}, 2, "", "unknown flag \"--bogus\"\n\n"},
  };
  for (const auto& c : cases) {
    // The argument list of the first case is empty, so reading its first element without this test
    // would be undefined.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    auto r = Cli(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
    if (c.args.size() > 1) EXPECT_TRUE(r.err.starts_with(c.errPrefix)) << r.err;
    else EXPECT_EQ(r.err, c.errPrefix);
  }
}

TEST(Entry, LanguageFromLocaleVariables) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string lang;
  };
  // LC_ALL comes before LC_MESSAGES, and that before LANG. A set LC_ALL of "C" gives English even
  // beside a Russian LANG, and a language without a translation, such as German, falls back to
  // English too.
  const Case cases[] = {
      {{{"LANG", "ru_RU.UTF-8"}}, "ru"},
      {{{"LC_ALL", "C"}, {"LANG", "ru_RU.UTF-8"}}, "en"},
      {{{"LC_MESSAGES", "ky_KG"}, {"LANG", "ru_RU.UTF-8"}}, "ky"},
      {{{"LC_ALL", ""}, {"LANG", "EN_us"}}, "en"},
      {{{"LANG", "de_DE.UTF-8"}}, "en"},
      {{}, "en"},
  };
  for (const auto& c : cases) {
    // "run" without a folder stops at its first message, which makes it a cheap probe: the
    // language of that message is the language chosen.
    auto r = Cli({"run"}, {.env = c.env});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.starts_with(i18n::TIn(c.lang, "укажите папку коллекции") + "\n\n")) << c.lang << ": " << r.err;
  }
}

TEST(Usage, EveryLanguageHasTheSameLines) {
  auto lines = [](std::string_view s) { return std::count(s.begin(), s.end(), '\n'); };
  // A lookup that returns its own key found no translation. Without this check the loop below
  // could compare the Russian text with itself and pass.
  ASSERT_NE(i18n::TIn("en", kUsageKey), kUsageKey);
  // The number pins the usage text, so adding or removing a line there means changing it here.
  // Russian is the key itself and therefore not in the loop.
  EXPECT_EQ(lines(kUsageKey), 58);
  for (const char* lang : {"en", "ky"}) {
    std::string t = i18n::TIn(lang, kUsageKey);
    EXPECT_EQ(lines(t), lines(kUsageKey)) << lang;
    EXPECT_TRUE(t.ends_with("\n"));
    // The space after a name keeps it from matching a longer word; version takes no arguments, so
    // a line break follows it instead.
    for (const char* cmd : {"run ", "import ", "mcp ", "guide ", "fmt ", "load ", "version\n"})
      EXPECT_NE(t.find(std::string("  corvane-cli ") + cmd), std::string::npos) << lang << ": " << cmd;
  }
}

TEST(Flags, Syntax) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
    size_t stop;  // first argument left
  };
  // The stop index shows what an error has consumed: a bad value given as its own argument counts,
  // so "-n x" stops at 2, while bad syntax stays at 0. "--" is consumed and ends the flags, a lone
  // "-" is an ordinary argument, and messages name the flag with one dash however it was typed.
  const Case cases[] = {
      {{"--bail", "dir"}, "", 1},
      {{"-bail", "dir"}, "", 1},
      {{"-bail=false", "dir"}, "", 1},
      {{"--n=0x10"}, "", 1},
      {{"-n", "010", "x"}, "", 2},
      {{"--", "-bail"}, "", 1},
      {{"-", "x"}, "", 0},
      {{"-h"}, "flag: help requested", 1},
      {{"--help"}, "flag: help requested", 1},
      {{"--nope"}, "flag provided but not defined: -nope", 1},
      {{"--env"}, "flag needs an argument: -env", 1},
      {{"-n", "x"}, "invalid value \"x\" for flag -n: parse error", 2},
      {{"-n=99999999999999999999"}, "invalid value \"99999999999999999999\" for flag -n: value out of range", 1},
      {{"-bail=maybe"}, "invalid boolean value \"maybe\" for -bail: parse error", 1},
      {{"---x"}, "bad flag syntax: ---x", 0},
      {{"-=x"}, "bad flag syntax: -=x", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    FlagSet fs;
    bool bail = true;
    int64_t n = 0;
    std::string env;
    fs.Bool(&bail, {"bail"});
    fs.Int(&n, {"n"});
    fs.String(&env, {"env"});
    size_t pos = 0;
    EXPECT_EQ(fs.Parse(c.args, pos), c.err);
    EXPECT_EQ(pos, c.stop);
  }
  FlagSet fs;
  int64_t n = 0;
  multi m;
  fs.Int(&n, {"n"});
  fs.Multi(&m, {"var"});
  // The last use of -n wins, so 0x10 is replaced by -0b11, which is -3. The value of -var=b=2 is
  // split off at the first "=", leaving "b=2".
  std::vector<std::string> args{"-n", "0x10", "--var", "a=1", "-var=b=2", "-n=-0b11"};
  size_t pos = 0;
  ASSERT_EQ(fs.Parse(args, pos), "");
  EXPECT_EQ(n, -3);
  EXPECT_EQ(m.String(), "a=1,b=2");
}

TEST(Flags, Durations) {
  constexpr auto kMax = std::chrono::nanoseconds::max(), kMin = std::chrono::nanoseconds::min();
  // Too long a duration is clamped, not refused, but only when the whole text is well-formed.
  // Parsing goes on after the overflow, so "99999999999999999999h1" still fails for its missing
  // last unit. The sign covers all parts, hence the minimum for "-.5h99999999999999999999ms".
  struct Case {
    std::string value;
    std::string err;
    std::chrono::nanoseconds want{0};
  } cases[] = {
      {"1h30m", "", std::chrono::minutes(90)},
      {"1.5s", "", std::chrono::milliseconds(1500)},
      {"250µs", "", std::chrono::microseconds(250)},
      // Well-formed but too long for a duration: the longest one in that direction.
      {"99999999999999999999h", "", kMax},
      {"+99999999999999999999h1.s", "", kMax},
      {"-.5h99999999999999999999ms", "", kMin},
      {"", "parse error"},
      {"-", "parse error"},
      {"5", "parse error"},
      {"1x", "parse error"},
      {".s", "parse error"},
      {"99999999999999999999h1", "parse error"},
      {"99999999999999999999h 1s", "parse error"},
  };
  for (const auto& c : cases) {
    std::chrono::nanoseconds d{0};
    EXPECT_EQ(parseDuration(c.value, d), c.err) << c.value;
    // The duration is compared only after a successful parse; what a failed one leaves in it is
    // not laid down.
    if (c.err.empty()) {
      EXPECT_EQ(d, c.want) << c.value;
    }
  }
}

TEST(Shared, Formats) {
  i18n::SetLanguage("en");
  // The unit is chosen before rounding: 999.6 is below 1000, stays in milliseconds and then rounds
  // up to "1000 ms".
  EXPECT_EQ(fmtMs(999.6), "1000 ms");
  EXPECT_EQ(fmtMs(1000), "1.00 s");
  EXPECT_EQ(fmtMs(12.4), "12 ms");
  EXPECT_EQ(fmtSize(1023), "1023 B");
  // Kilobytes are still used at 3 MB: 3,145,728 / 1024 is 3072.0.
  EXPECT_EQ(fmtSize(3 * 1024 * 1024), "3072.0 KB");
  EXPECT_EQ(secs(1234.5678), "1.235");
  EXPECT_EQ(envKey("token"), "CORVANE_VAR_TOKEN");
  EXPECT_EQ(envKey("api-key"), "CORVANE_VAR_API_KEY");
  EXPECT_EQ(envKey("my.secret-key"), "CORVANE_VAR_MY_SECRET_KEY");
  // The four Cyrillic letters are one run of foreign characters and become a single "_" after the
  // prefix's own. Any other name without Latin letters or digits gives this same key.
  EXPECT_EQ(envKey("ключ"), "CORVANE_VAR__");
  envSecrets s;
  EXPECT_FALSE(s.Set("x", "token", "v").has_value());
  EXPECT_EQ(s.Set("x", "token", "v").error().Message(), "read-only");
  // Only Set is refused; Delete reports success although the environment is never written.
  EXPECT_TRUE(s.Delete("x", "token").has_value());
  EXPECT_EQ(colors(false).red, "");
  EXPECT_EQ(colors(true).yellow, "\033[33m");
}

}  // namespace
}  // namespace corvane::cli
