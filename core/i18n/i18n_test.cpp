/*
 * Tests tag normalization, translation with fallback to the key, error wrapping, switching
 * languages while another thread reads, and the completeness of the embedded catalogue. The
 * current language is shared by the whole process, so tests that change it hold a LangGuard, which
 * puts Russian back on exit.
 */
#include "core/i18n/i18n.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace corvane::i18n {
namespace {

struct LangGuard {
  ~LangGuard() { SetLanguage("ru"); }
};

TEST(I18n, Normalize) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {{"EN_us.UTF-8", "en"}, {"en-GB", "en"}, {"KY", "ky"}, {"ky.UTF-8", "ky"},
               {"", "ru"},           {"ru_RU", "ru"}, {"fr", "ru"}, {"english", "ru"},
               {"-en", "ru"},        {"en", "en"}};
  for (const auto& c : cases) EXPECT_EQ(Normalize(c.in), c.want) << c.in;
  EXPECT_EQ(Languages(), (std::vector<std::string>{"ru", "en", "ky"}));
}

TEST(I18n, TranslateAndFormat) {
  LangGuard g;
  SetLanguage("ru");
  EXPECT_EQ(T("русский"), "русский");
  EXPECT_EQ(Tf("Статус %d", 404), "Статус 404");
  SetLanguage("en");
  EXPECT_EQ(Language(), "en");
  EXPECT_EQ(T("русский"), "Russian");
  EXPECT_EQ(T("нет такого ключа"), "нет такого ключа");
  EXPECT_EQ(Tf("Статус %d", 404), "Status 404");
  EXPECT_EQ(Errorf("ошибок: %d (%.1f%%)", 3, 1.5).message(), "errors: 3 (1.5%)");
  EXPECT_EQ(TIn("ky", "русский"), "орусча");
  // Kyrgyz is set first so that the unknown tag is seen to reset the language to Russian and not
  // merely leave it alone.
  SetLanguage("ky");
  SetLanguage("xx");
  EXPECT_EQ(Language(), "ru");
}

TEST(I18n, ErrorfWrapsCause) {
  base::Error cause("disk full", base::ErrorKind::Permission);
  auto e = Errorf("не удалось: %w", cause);
  EXPECT_EQ(e.message(), "не удалось: disk full");
  ASSERT_NE(e.cause(), nullptr);
  EXPECT_EQ(e.cause()->message(), "disk full");
  // ErrorFromArgs makes the outer error Generic, so Permission can only be found through the
  // cause.
  EXPECT_TRUE(e.Is(base::ErrorKind::Permission));
  EXPECT_EQ(Errorf("просто").cause(), nullptr);
}

TEST(I18n, LanguageSwitchIsAtomic) {
  // Declared before the thread, the guard is destroyed after it: the writer has been joined by the
  // time Russian is restored.
  LangGuard g;
  std::atomic<bool> stop{false};
  std::jthread w([&] {
    for (int i = 0; !stop; ++i) SetLanguage(i % 2 ? "en" : "ky");
  });
  for (int i = 0; i < 20000; ++i) {
    auto t = T("русский");
    ASSERT_TRUE(t == "русский" || t == "Russian" || t == "орусча") << t;
  }
  stop = true;
}

// Placeholders of a format text, in order (%% excluded).
std::vector<std::string> placeholders(const std::string& s) {
  std::vector<std::string> out;
  // %% is an alternative of its own, so its second percent sign cannot begin a placeholder: "%d
  // (%.1f%%)" gives "%d" and "%.1f".
  static const std::regex re("%(%|[-+ 0#]*[0-9]*(\\.[0-9]+)?[a-zA-Z])");
  for (auto it = std::sregex_iterator(s.begin(), s.end(), re); it != std::sregex_iterator(); ++it) {
    if ((*it)[0] != "%%") out.push_back((*it)[0]);
  }
  return out;
}

TEST(I18n, EveryRowIsComplete) {
  // The embedded copy is what the program uses; it must match the data file.
  std::ifstream f(CORVANE_CATALOGUE_PATH);
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_EQ(ParseCatalogue(ss.str()).size(), Catalogue().size());
  std::set<std::string> keys;
  for (const auto& r : Catalogue()) {
    SCOPED_TRACE("catalogue line " + std::to_string(r.line) + ": " + r.key);
    EXPECT_FALSE(r.key.empty());
    EXPECT_FALSE(r.en.empty());
    EXPECT_FALSE(r.ky.empty());
    EXPECT_TRUE(keys.insert(r.key).second) << "duplicate key";
    // Order counts as well as content, since the same argument list is formatted with the text of
    // each language.
    EXPECT_EQ(placeholders(r.en), placeholders(r.key));
    EXPECT_EQ(placeholders(r.ky), placeholders(r.key));
  }
}

}  // namespace
}  // namespace corvane::i18n
