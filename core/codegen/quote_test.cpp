/*
 * Pins the exact text of the literal helpers and of indentJSON, and the answers of isJSON and
 * header, without running any target language. The first two tests walk tables whose rows hold an
 * input and the expected output, and a trace names the row that fails. The others check nesting
 * depth and header matching directly. A deliberate change to the quoting or number rules has to
 * change the expected strings here as well.
 */
#include <gtest/gtest.h>

#include "core/codegen/internal.h"

namespace corvane::codegen {
namespace {

TEST(Quote, Literals) {
  struct Case {
    std::string (*fn)(std::string_view);
    const char* fnName;
    std::string in, want;
  };
  const Case cases[] = {
      {sq, "sq", "it's", R"('it'\''s')"},
      {psStr, "psStr", "it's", "'it''s'"},
      {phpStr, "phpStr", R"(a\'b)", R"('a\\\'b')"},
      {csStr, "csStr", R"(say "hi")", R"(@"say ""hi""")"},
      {dq, "dq", "a\"\\\n\t\a\x01\x7f\xff Ж\u00a0", R"("a\"\\\n\t\a\x01\x7f\xff Ж\u00a0")"},
      {jsStr, "jsStr", "<a&b>\n\x01\xe2\x80\xa8\xff", R"("\u003ca\u0026b\u003e\n\u0001\u2028\ufffd")"},
      {pyStr, "pyStr", "one line \"q\"", R"("one line \"q\"")"},
      {pyStr, "pyStr", "a\\b\n\"\"\"\"x", "\"\"\"a\\\\b\n\\\"\\\"\\\"\"x\"\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fnName) + ": " + c.in);
    EXPECT_EQ(c.fn(c.in), c.want);
  }
}

TEST(Quote, IndentJSON) {
  struct Case {
    const char* name;
    std::string in, prefix;
    bool python;
    std::string want;
  };
  // 1e-400 becomes 0 as a double, which no longer equals the literal, so the text stays. 1e400
  // becomes infinite, so the whole body comes back untouched, spacing included.
  const Case cases[] = {
      {"keys sorted, prefix after the first line", R"({"b":[1,{}],"a":[],"c":"<x>"})", "  ", false,
       "{\n    \"a\": [],\n    \"b\": [\n      1,\n      {}\n    ],\n    \"c\": \"\\u003cx\\u003e\"\n  }"},
      {"shortest numbers", "[1.0, 1.50, 1e2, 1E21, 0.0000001, -0, 100000000000000000000]", "", false,
       "[\n  1,\n  1.5,\n  100,\n  1e+21,\n  1e-7,\n  -0,\n  100000000000000000000\n]"},
      {"a literal no double holds stays", "[12345678901234567890, 1e-400]", "", false,
       "[\n  12345678901234567890,\n  1e-400\n]"},
      {"beyond the double range", "{\"a\": 1e400}", "", false, "{\"a\": 1e400}"},
      {"python literals", R"({"t":true,"f":false,"n":null,"s":"true"})", "", true,
       "{\n  \"f\": False,\n  \"n\": None,\n  \"s\": \"true\",\n  \"t\": True\n}"},
      {"not JSON", "{nope", "", false, "{nope"},
      {"scalar", "\"x\"", "", false, "\"x\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(indentJSON(c.in, c.prefix, c.python), c.want);
  }
}

TEST(Quote, IndentJSONDeepNesting) {
  // As deep as the reader takes; deeper is not read as JSON and stays as written.
  std::string deep = std::string(9999, '[') + std::string(9999, ']');
  std::string out = indentJSON(deep, "");
  EXPECT_TRUE(out.starts_with("[\n  [\n    ["));
  std::string deeper = std::string(20000, '[') + std::string(20000, ']');
  EXPECT_EQ(indentJSON(deeper, ""), deeper);
}

TEST(Quote, IsJSON) {
  EXPECT_TRUE(isJSON({{"content-type", "Application/JSON; charset=utf-8"}}, "[1]"));
  // 1e400 still counts as JSON here, because isJSON only parses and does not convert numbers.
  EXPECT_TRUE(isJSON({{"Content-Type", "application/vnd.api+json"}}, "{\"a\":1e400}"));
  EXPECT_FALSE(isJSON({{"Content-Type", "text/plain"}}, "[1]"));
  EXPECT_FALSE(isJSON({{"Content-Type", "application/json"}}, "{x"));
  EXPECT_FALSE(isJSON({}, "[1]"));
  // Both names match without regard to case, and the first one wins.
  EXPECT_EQ(header({{"A", "1"}, {"a", "2"}}, "a"), "1");
}

}  // namespace
}  // namespace corvane::codegen
