/*
 * Exercises the naming and documentation checks at two levels: the inner text helpers directly,
 * and Check on a request paired with a style. A test fills in just the style fields it is about,
 * so the other rules stay silent and the whole message list can be compared exactly. The helper
 * named() builds the request and messages() flattens the result of Check to its texts. Those texts
 * depend on the process-wide interface language, which the fixture switches around each test.
 */
#include <gtest/gtest.h>

#include "core/i18n/i18n.h"
#include "core/style/internal.h"
#include "core/style/style.h"

// The records are plain aggregates: designated initialisers leave the other fields empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvane::style {
namespace {

using collection::Request;
using collection::Style;

// Expected texts below are English, so the language is set before each test and put back to "ru"
// afterwards for whatever runs next in the process.
class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override { i18n::SetLanguage("en"); }
  void TearDown() override { i18n::SetLanguage("ru"); }
};

// Keeps the order in which Check reports, which the tests using front() and back() rely on. Each
// issue must also carry the request's own path.
std::vector<std::string> messages(const Request& r, const Style& s) {
  std::vector<std::string> out;
  for (const auto& i : Check(&r, &s)) {
    EXPECT_EQ(i.Path, r.RelPath);
    out.push_back(i.Message);
  }
  return out;
}

Request named(std::string name, std::string relPath = "r.yaml") {
  Request r;
  r.Type = "http";
  r.Name = std::move(name);
  r.RelPath = std::move(relPath);
  return r;
}

TEST_F(CheckTest, NameCase) {
  const char* lower = "the name is capitalized; use lowercase";
  const char* sentenceLower = "the name starts with a lowercase letter; use sentence case: “Get user”";
  const char* everyWord = "every word is capitalized; use sentence case: “Get user”";
  struct Case {
    std::string rule, name, want;
  };
  // An empty want means the name is accepted. Where several words break a rule, one message names
  // the first: "Get users by id" reports "users". Two capitalized words pass the sentence rule,
  // three do not, and an unknown rule such as "other" accepts everything.
  const Case cases[] = {
      {"lower", "API list", lower},
      {"lower", "GET /users", ""},
      {"lower", "list users", ""},
      {"title", "Get Users by Id", ""},
      {"title", "Get users by id", "the word \"users\" is lowercase; use Title Case"},
      {"title", "get Users", "the word \"get\" is lowercase; use Title Case"},
      {"title", "the Users", "the word \"the\" is lowercase; use Title Case"},
      {"title", "Create userId", ""},
      {"title", "Получить список для клиента", "the word \"список\" is lowercase; use Title Case"},
      {"sentence", "Get user", ""},
      {"sentence", "  get user", sentenceLower},
      {"sentence", "Get User Profile", everyWord},
      {"sentence", "Get User", ""},
      {"sentence", "2fa setup", ""},
      {"other", "get user", ""},
  };
  // Each row runs twice, through nameCase and through Check, so a break in the wiring between them
  // shows up as well as a break in the rule.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule + ": " + c.name);
    EXPECT_EQ(nameCase(c.name, c.rule), c.want);
    Style s{.RequestNames = c.rule};
    auto got = messages(named(c.name), s);
    EXPECT_EQ(got, c.want.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.want});
  }
}

// Just three words survive: acronyms, inner capitals, single letters, joined words, placeholders
// and words starting with a digit are all left out of the case rules.
TEST_F(CheckTest, PlainWords) {
  EXPECT_EQ(plainWords("Get API userId a x-y b.c {{v}} Ёлка 9lives ok"),
            (std::vector<std::string_view>{"Get", "Ёлка", "ok"}));
}

TEST_F(CheckTest, Language) {
  // 3 Cyrillic letters of 10 is 30 %: enough; 2 of 10 is not.
  EXPECT_TRUE(inLanguage("абв abcdefg", "ru"));
  EXPECT_FALSE(inLanguage("аб abcdefgh", "ru"));
  // The same 30 % threshold decides the other way round for "en": 3 of 10 is too much Cyrillic, 2
  // of 10 is tolerated. A text without letters passes.
  EXPECT_FALSE(inLanguage("абв abcdefg", "en"));
  EXPECT_TRUE(inLanguage("аб abcdefgh", "en"));
  EXPECT_TRUE(inLanguage("123 / {}", "ru"));
  EXPECT_TRUE(inLanguage("Сурам", "ky"));
  EXPECT_EQ(cyrillicShare("Ж1ж z"), (std::pair<int64_t, int64_t>{2, 3}));

  Style s{.Language = "ru"};
  Request r = named("Get user");
  // These docs hold nothing but code and a heading, so no prose is left to judge and the name
  // alone is reported.
  r.Docs = "```\ncode only\n```\n# Heading\n`inline`";
  EXPECT_EQ(messages(r, s),
            (std::vector<std::string>{"the name \"Get user\" is not in the collection language (Russian)"}));
  r.Docs = "Returns the user.";
  EXPECT_EQ(messages(r, s).back(), "the docs are not in the collection language (Russian)");
  // A language without a display name is shown by its bare code, here "de".
  s.Language = "de";
  r.Name = "Пользователь";
  EXPECT_EQ(messages(r, s).front(), "the name \"Пользователь\" is not in the collection language (de)");
}

TEST_F(CheckTest, Markdown) {
  EXPECT_EQ(headings("# Request\n  ## Responses ##\n#\n```\n# in code\n```\ntext #x"),
            (std::vector<std::string>{"Request", "Responses ##", "in code"}));
  // Removed code leaves the spaces on both sides of it, hence the double blanks; a heading goes
  // together with its line break.
  EXPECT_EQ(stripCode("a ```x\ny``` b `c` d\n# h\ne"), "a  b  d\ne");
}

TEST_F(CheckTest, FileNames) {
  Style s{.FileNames = "slug"};
  // The folder and the extension do not matter, and a numeric suffix such as "-3" is accepted. A
  // dash with no number after it, tested last, is not.
  for (const char* path : {"get-user.yaml", "dir/get-user.yml", "get-user-3.yaml", "a/get-user"}) {
    Request r = named("Get user", path);
    EXPECT_TRUE(Check(&r, &s).empty()) << path;
  }
  EXPECT_EQ(messages(named("Get user", "d/getuser.yaml"), s),
            (std::vector<std::string>{"the file is not named after the request: expected get-user.yaml"}));
  EXPECT_EQ(messages(named("Get user", "get-user-.yaml"), s).size(), 1u);
}

TEST_F(CheckTest, ExamplesAndTemplate) {
  Style s{.ExampleNames = "status", .Docs = "# Request\ntext\n## Responses\n"};
  Request r = named("x");
  // Only "OK" is reported: a leading blank before 200 is tolerated, and the example with events is
  // exempt. The template stays quiet because the request has no docs yet.
  r.Examples = {{.Name = "OK", .Status = 200},
                {.Name = "200 OK", .Status = 200},
                {.Name = " 200", .Status = 200},
                {.Name = "stream", .Status = 200, .Events = {{.Kind = "message"}}}};
  EXPECT_EQ(messages(r, s),
            (std::vector<std::string>{"example \"OK\" should start with the status code: “200 …”"}));
  r.Examples.clear();
  // Sections match regardless of letter case and heading level, so "## request" satisfies "#
  // Request". Blank docs lack no sections.
  r.Docs = "## request\nsomething";
  EXPECT_EQ(messages(r, s), (std::vector<std::string>{"the docs lack template sections: Responses"}));
  r.Docs = "  ";
  EXPECT_TRUE(messages(r, s).empty());
}

TEST_F(CheckTest, NothingToCheck) {
  Style s{.Language = "en", .RequestNames = "lower"};
  Request r = named("Привет");
  // One issue for the language and one for the capital letter. The same request then yields none
  // once its type is "invalid", and neither does a null request or style.
  EXPECT_EQ(Check(&r, &s).size(), 2u);
  r.Type = "invalid";
  EXPECT_TRUE(Check(&r, &s).empty());
  EXPECT_TRUE(Check(&r, nullptr).empty());
  EXPECT_TRUE(Check(nullptr, &s).empty());
  EXPECT_EQ(LanguageName("ky"), "Kyrgyz");
  EXPECT_EQ(LanguageName("xx"), "xx");
}

}  // namespace
}  // namespace corvane::style
