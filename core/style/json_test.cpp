/*
 * Tests the JSON formatter with a table of exact results, and then against a separate parser on
 * real files and on bodies with placeholders. The helper expectSound carries the second half: it
 * compares parsed values, raw tokens and a second formatting run. Since a parser cannot read
 * placeholders, those bodies are resolved to plain numbers first, using the same hideVars and
 * placeholder functions as the formatter. The last test covers nesting depth and the limit on
 * output size.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/base/json.h"
#include "core/style/internal.h"
#include "core/style/style.h"
#include "testing/tempdir.h"

namespace corvane::style {
namespace {

TEST(JSON, Cases) {
  struct Case {
    const char* name;
    std::string in, unit, want;
    bool ok;
  };
  // Rows with ok false must return the input unchanged, surrounding blanks included. An already
  // formatted text is still ok, because the flag reports readable input and not a change.
  const Case cases[] = {
      {"nested", R"({"a":1,"b":[true,null,{"c":"x"}],"e":{},"f":[]})", "  ",
       "{\n  \"a\": 1,\n  \"b\": [\n    true,\n    null,\n    {\n      \"c\": \"x\"\n    }\n  ],\n"
       "  \"e\": {},\n  \"f\": []\n}",
       true},
      {"tab unit", "[1, 2]", "\t", "[\n\t1,\n\t2\n]", true},
      {"scalar root", "  \"x\"  ", "  ", "\"x\"", true},
      {"strings and numbers kept as written", R"([1.50, 1E+2, -0, "\u0041\/", "Ж"])", "  ",
       "[\n  1.50,\n  1E+2,\n  -0,\n  \"\\u0041\\/\",\n  \"Ж\"\n]", true},
      {"placeholders outside strings", R"({"id": {{userId}}, "name": "{{name}}"})", "  ",
       "{\n  \"id\": {{userId}},\n  \"name\": \"{{name}}\"\n}", true},
      {"placeholder as key and in array", "{ {{k}}: [{{a}}, {{ b }}]}", " ",
       "{\n {{k}}: [\n  {{a}},\n  {{ b }}\n ]\n}", true},
      {"trailing newlines become one", "{\"a\":1}\n\n\n", "  ", "{\n  \"a\": 1\n}\n", true},
      {"crlf at the end", "[]\r\n", "  ", "[]\n", true},
      {"already formatted", "{\n  \"a\": 1\n}", "  ", "{\n  \"a\": 1\n}", true},
      {"unclosed placeholder", R"({"id": {{userId})", "  ", R"({"id": {{userId})", false},
      {"placeholder inside a number", R"({"id": 1{{x}}})", "  ", R"({"id": 1{{x}}})", false},
      {"empty unit", "[1]", "", "[1]", false},
      {"blank", " \n ", "  ", " \n ", false},
      {"two values", "[1 2]", "  ", "[1 2]", false},
      {"split literal", "[tr ue]", "  ", "[tr ue]", false},
      {"trailing comma", "[1,]", "  ", "[1,]", false},
      {"leading zero", "[01]", "  ", "[01]", false},
      {"bad escape", R"(["\x"])", "  ", R"(["\x"])", false},
      {"raw control byte in string", "[\"a\tb\"]", "  ", "[\"a\tb\"]", false},
      {"second root", "{} {}", "  ", "{} {}", false},
      {"unquoted key", "{a:1}", "  ", "{a:1}", false},
      {"own placeholder text", R"({"a": "__corvane_var_0__", "b": {{x}}})", "  ",
       R"({"a": "__corvane_var_0__", "b": {{x}}})", false},
      {"not UTF-8 inside a string", "[\"\xff\"]", "  ", "[\n  \"\xff\"\n]", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [out, ok] = JSON(c.in, c.unit);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(out, c.want);
  }
}

TEST(JSON, HideVars) {
  // The placeholder inside a string stays, and the indexes count hidden spans only, so "{{a}}"
  // gets 0. The "x" directly after "{{b}}" is kept next to the placeholder string, which makes the
  // scanner refuse such a text.
  Hidden h = hideVars(R"({"s": "{{in}}", "v": {{a}}, "w": {{b}}x})");
  EXPECT_EQ(h.text, R"({"s": "{{in}}", "v": "__corvane_var_0__", "w": "__corvane_var_1__"x})");
  ASSERT_EQ(h.spans.size(), 2u);
  EXPECT_EQ(h.spans[0], "{{a}}");
  EXPECT_EQ(h.spans[1], "{{b}}");
  // An escaped quote does not end the string.
  EXPECT_EQ(hideVars(R"(["\"{{a}}"])").spans.size(), 0u);
}

// The raw string and number tokens of a JSON text, in order.
std::vector<std::string> rawTokens(std::string_view s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '"') {
      // A backslash skips two bytes, so an escaped quote does not end the token.
      size_t j = i + 1;
      while (j < s.size() && s[j] != '"') j += s[j] == '\\' ? 2 : 1;
      out.emplace_back(s.substr(i, j + 1 - i));
      i = j + 1;
    } else if (s[i] == '-' || (s[i] >= '0' && s[i] <= '9')) {
      // Takes a run of number characters without checking the grammar; that is enough for
      // comparing two texts that were both accepted.
      size_t j = i;
      while (j < s.size() && std::string_view("+-.eE0123456789").find(s[j]) != std::string_view::npos) ++j;
      out.emplace_back(s.substr(i, j - i));
      i = j;
    } else {
      ++i;
    }
  }
  return out;
}

// Formatting keeps the value (checked by an independent parser), the bytes of strings and
// numbers, and is stable.
void expectSound(const std::string& in, const std::string& resolvedIn, const std::string& resolvedOut,
                 const std::string& out) {
  base::JSONParseOptions keep{.keepNumbers = true};
  auto a = base::ParseOrderedJSON(resolvedIn, keep);
  auto b = base::ParseOrderedJSON(resolvedOut, keep);
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value()) << out.substr(0, 400);
  EXPECT_TRUE(*a == *b);
  // Equal values could still hide a rewritten number, such as 1.50 turned into 1.5; comparing raw
  // tokens catches that.
  EXPECT_EQ(rawTokens(in), rawTokens(out));
  // Formatting its own output must succeed and change nothing.
  auto [again, ok] = JSON(out, "  ");
  EXPECT_TRUE(ok);
  EXPECT_EQ(again, out);
}

TEST(JSON, AgreesWithIndependentParserOnPublicFiles) {
  std::filesystem::path dir = testing::TestdataDir();
  // Without the shared folder there is nothing to compare, so the test is skipped and not failed.
  if (dir.empty()) GTEST_SKIP() << "the shared test data folder is absent";
  int files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().extension() != ".json") continue;
    // Binary mode keeps line ends as stored, so the formatter sees the real bytes.
    std::ifstream f(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string in = ss.str();
    SCOPED_TRACE(e.path().string());
    bool parses = base::ParseJSON(in, {.keepNumbers = true}).has_value();
    auto [out, ok] = JSON(in, "  ");
    // Agreement is required in both directions: a file the parser refuses must be refused by the
    // formatter too.
    EXPECT_EQ(ok, parses);
    if (!ok) continue;
    expectSound(in, in, out, out);
    // Counts accepted files only, so the final check fails if the folder offered no readable JSON
    // at all.
    ++files;
  }
  EXPECT_GT(files, 0);
}

TEST(JSON, AgreesWithIndependentParserWithPlaceholders) {
  // Covers placeholders as members, as array items and as the whole body, next to some inside
  // strings that must stay text.
  const std::string bodies[] = {
      R"({"id":{{id}},"tags":[{{a}},"{{b}}",{{c}}],"n":{"deep":[{{d}}]}})",
      "[{{x}}]",
      "{{whole}}",
      R"({"price": {{price}}, "qty": 2.50e3, "note": "a \"{{quoted}}\" text"})",
  };
  auto resolve = [](std::string s) {
    // Every {{...}} outside strings stands for a number once resolved.
    Hidden h = hideVars(s);
    std::string out = h.text;
    for (size_t n = 0; n < h.spans.size(); ++n) {
      std::string p = placeholder(n);
      // The search text includes the quotes and the closing underscores, so index 1 cannot match
      // inside index 10. A number is valid wherever a value may stand, which holds for all bodies
      // above.
      out.replace(out.find(p), p.size(), "7");
    }
    return out;
  };
  for (const auto& in : bodies) {
    SCOPED_TRACE(in);
    auto [out, ok] = JSON(in, "  ");
    ASSERT_TRUE(ok);
    // Input and output are resolved separately, so a placeholder lost or moved by the formatter
    // would show up as a different value or a failed parse.
    expectSound(in, resolve(in), resolve(out), out);
  }
}

}  // namespace
}  // namespace corvane::style

namespace corvane::style {
namespace {

TEST(JSON, DeepNestingNeedsNoStack) {
  // Deeper than any call stack would take; the indentation grows with the square of the depth.
  const size_t depth = 3000;
  // With one space per level this makes about 9 million bytes of output, well below the limit of
  // 64 MiB plus 16 times the input size.
  std::string deep = std::string(depth, '[') + std::string(depth, ']');
  auto [out, ok] = JSON(deep, " ");
  ASSERT_TRUE(ok);
  EXPECT_EQ(JSON(out, " ").first, out);
  // The innermost pair is empty, so it stays on one line, at 2999 spaces for 3000 levels.
  EXPECT_NE(out.find("\n" + std::string(depth - 1, ' ') + "[]\n"), std::string::npos);
  // So deep that the indented text would not fit in memory: left as it was.
  std::string deeper = std::string(200000, '[') + std::string(200000, ']');
  // In full this would take some 40 billion bytes. The limit is about 73 million, so the scanner
  // gives up near level 12,000 and the input comes back whole.
  auto [same, formatted] = JSON(deeper, " ");
  EXPECT_FALSE(formatted);
  EXPECT_EQ(same, deeper);
  std::string xml;
  for (int i = 0; i < 100000; ++i) xml += "<a>";
  for (int i = 0; i < 100000; ++i) xml += "</a>";
  // The XML formatter must give up in the same way on 100,000 nested elements.
  EXPECT_FALSE(XML(xml, " ").second);
}

}  // namespace
}  // namespace corvane::style
