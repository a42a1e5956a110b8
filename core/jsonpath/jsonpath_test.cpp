#include "core/jsonpath/jsonpath.h"

#include <gtest/gtest.h>

#include "core/base/json.h"
#include "core/i18n/i18n.h"

namespace corvane::jsonpath {
namespace {

using nlohmann::json;

const json& doc() {
  static const json d = json::parse(R"({
    "user": {"id": 7, "name": "Айгуль"},
    "items": [{"name": "a"}, {"name": "b"}, {"name": "c"}],
    "obj": {"length": "member"},
    "a.b": "dotted",
    "n": null,
    "big": 12345678901234567890,
    "neg": -9223372036854775808,
    "f": 2.50,
    "flag": true
  })");
  return d;
}

// The text of what path finds, "<none>" when nothing, "<error>" on a bad path.
std::string at(std::string_view path) {
  auto r = Get(doc(), path);
  if (!r) return "<error>";
  if (!*r) return "<none>";
  return Text(**r);
}

TEST(JsonPath, Lookups) {
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"$.user.id", "7"},
      {"user.id", "7"},
      {".user.id", "7"},
      {"  $.user.id\t", "7"},
      {"\u00a0$.user.id\u3000", "7"},
      {"$.items[-1].name", "c"},
      {"$.items[ 0 ].name", "a"},
      {"$.items[5]", "<none>"},
      {"$.items[-4]", "<none>"},
      {"$.items.length", "3"},
      {"$.user.name.length", "6"},
      {"$.obj.length", "member"},
      {"$['a.b']", "dotted"},
      {"$[\"a.b\"]", "dotted"},
      {"$.n", "null"},
      {"$.n.x", "<none>"},
      {"$.user.ID", "<none>"},
      {"$.user[0]", "<none>"},
      {"$.items.name", "<none>"},
      {"$.user.id.x", "<none>"},
      {"$.flag.length", "<none>"},
      {"$.items.length.x", "<none>"},
      {"$.big", "12345678901234567890"},
      {"$.neg", "-9223372036854775808"},
      {"$.f", "2.5"},
      {"$.flag", "true"},
  };
  for (const auto& c : cases) EXPECT_EQ(at(c.path), c.want) << c.path;

  for (const char* whole : {"$", "", "  $ "}) {
    auto r = Get(doc(), whole);
    ASSERT_TRUE(r && *r) << whole;
    EXPECT_EQ(**r, doc());
  }
}

TEST(JsonPath, MalformedPaths) {
  i18n::SetLanguage("en");
  for (const char* bad : {"$.a..b", "$.a.", "$.items[x]", "$.items[0", "$x", "$.items[]",
                          "$.items['a]", "$.items[1.5]", "$ .a"}) {
    auto r = Get(doc(), bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message(), "unclear path \"" + std::string(bad) +
                                       "\": write it like $.user.id or $.items[0].name");
  }
  // The message quotes the path as given, untrimmed.
  EXPECT_EQ(Get(doc(), " $x").error().message(),
            "unclear path \" $x\": write it like $.user.id or $.items[0].name");
  i18n::SetLanguage("ru");
}

TEST(JsonPath, Text) {
  struct Case {
    const char* json;
    const char* want;
  } cases[] = {
      {"3", "3"},
      {"2.50", "2.5"},
      {"0.001", "0.001"},
      {"1e21", "1000000000000000000000"},
      {"1.5e-7", "0.00000015"},
      {"-0.0", "-0"},
      {"true", "true"},
      {"null", "null"},
      {R"("plain <text>")", "plain <text>"},
      {R"({"b": 1, "a": [1, 2.0, 1e21, 1e-7]})", R"({"a":[1,2,1e+21,1e-7],"b":1})"},
      {R"({"k": "<a & b>\u2028\u2029\n\"q\""})",
       R"({"k":"\u003ca \u0026 b\u003e\u2028\u2029\n\"q\""})"},
      {"[]", "[]"},
      {"{}", "{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(json::parse(c.json)), c.want) << c.json;
  // Kept number literals: integers of any size stay exact, other numbers read as doubles.
  auto kept = base::ParseJSON(R"({"id": 123456789012345678901234, "f": 2.50, "e": 1e21,
                                  "list": [1.0, 99999999999999999999]})",
                              {.keepNumbers = true});
  ASSERT_TRUE(kept);
  EXPECT_EQ(Text(*Get(*kept, "$.id").value()), "123456789012345678901234");
  EXPECT_EQ(Text(*Get(*kept, "$.f").value()), "2.5");
  EXPECT_EQ(Text(*Get(*kept, "$.e").value()), "1000000000000000000000");
  EXPECT_EQ(Text(*Get(*kept, "$.list[-1]").value()), "99999999999999999999");
  EXPECT_FALSE(Get(*kept, "$.id.length").value());
  // Invalid UTF-8 in a container becomes the replacement character.
  EXPECT_EQ(Text(json::array({std::string("a\xff")})), "[\"a\\ufffd\"]");
}

}  // namespace
}  // namespace corvane::jsonpath
