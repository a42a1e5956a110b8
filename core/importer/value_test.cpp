/*
 * Checks how JSON and YAML text become Value trees, and that input beyond the limits gives an
 * error. The parsed trees are read back through get, map, list and flag, or printed with str so
 * that a whole subtree compares as one line of compact JSON. The first tests cover types, key
 * order, anchors and merge keys; the last feeds hostile input to both parsers under a time limit.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "core/importer/internal.h"

namespace corvane::importer {
namespace {

TEST(Value, JSONKeepsDocumentOrderAndTypes) {
  auto v = ParseJSONValue(R"({"b":1,"a":[true,null,"x",2.5],"c":{"d":-0},"b":7})");
  ASSERT_TRUE(v) << v.error().message();
  ASSERT_TRUE(v->isMap());
  ASSERT_EQ(v->members.size(), 3u);
  EXPECT_EQ(v->members[0].key, "b");
  EXPECT_EQ(v->members[0].value.number, 7);  // a repeated key keeps its place, takes the last value
  EXPECT_EQ(v->members[1].key, "a");
  const Value* a = v->list("a");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->items[0].isBool());
  EXPECT_TRUE(a->items[1].isNull());
  EXPECT_EQ(a->items[2].text, "x");
  EXPECT_EQ(a->items[3].number, 2.5);
  EXPECT_EQ(v->map("a"), nullptr);  // a list where a mapping is asked for counts as absent
  EXPECT_NE(v->map("c"), nullptr);
  EXPECT_FALSE(ParseJSONValue("{").has_value());
}

TEST(Value, YAMLTyping) {
  auto v = ParseYAMLValue(
      "i: 42\nh: 0x1F\nf: 1.5\nb: true\nn: ~\ns: '42'\nd: 2024-01-02\ny: yes\n"
      "200: ok\ntrue: t\nbig: 18446744073709551615\nnan: .nan\nlist: [1, a]\n");
  ASSERT_TRUE(v) << v.error().message();
  EXPECT_EQ(v->get("i")->kind, Value::Kind::Number);
  EXPECT_EQ(v->get("i")->number, 42);
  EXPECT_EQ(v->get("h")->number, 31);
  EXPECT_EQ(v->get("f")->number, 1.5);
  EXPECT_TRUE(v->flag("b"));
  EXPECT_TRUE(v->get("n")->isNull());
  EXPECT_EQ(v->get("s")->text, "42");
  EXPECT_EQ(v->get("d")->text, "2024-01-02");  // dates stay text
  EXPECT_EQ(v->get("y")->text, "yes");
  EXPECT_EQ(str(v->get("200")), "ok");  // keys that are not text become their printed text
  EXPECT_EQ(str(v->get("true")), "t");
  // The literal on the right rounds to the nearest double, 2^64, so the test expects that same
  // rounding and not all twenty digits.
  EXPECT_EQ(v->get("big")->number, 18446744073709551615.0);
  EXPECT_EQ(str(v->get("nan")), "NaN");
  EXPECT_EQ(str(v->get("list")), R"([1,"a"])");
  auto empty = ParseYAMLValue("# nothing\n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->isNull());
}

TEST(Value, YAMLAnchorsAndMergeKeys) {
  auto v = ParseYAMLValue("base: &b {x: 1, y: 2}\nother:\n  <<: *b\n  y: 3\nagain: *b\n");
  ASSERT_TRUE(v) << v.error().message();
  // The key written beside the merge wins: y is 3, not the 2 from the anchor, while x comes in
  // from it.
  EXPECT_EQ(str(v->get("other")), R"({"x":1,"y":3})");
  EXPECT_EQ(str(v->get("again")), R"({"x":1,"y":2})");
}

// Crafted exports must fail quickly with an error, not exhaust memory or the stack.
TEST(Value, BoundsGiveErrors) {
  auto start = std::chrono::steady_clock::now();
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  // Every level holds ten aliases of the one before: a has 10 scalars, b stands for 100, and k
  // would stand for 10^11, far above the default maxAliasNodes of one million.
  for (char c = 'b'; c <= 'k'; ++c) {
    std::string prev(1, char(c - 1));
    bomb += std::string(1, c) + ": &" + c + " [*" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev +
            ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + "]\n";
  }
  EXPECT_FALSE(ParseYAMLValue(bomb).has_value());

  const std::string deepFlow = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(ParseYAMLValue(deepFlow).has_value());
  EXPECT_FALSE(ParseJSONValue(deepFlow).has_value());
  std::string deepBlock;
  for (int i = 0; i < 100000; ++i) deepBlock += "- ";
  deepBlock += "x\n";
  EXPECT_FALSE(ParseYAMLValue(deepBlock).has_value());

  Limits small;
  // The list is 13 bytes long, so a cap of 10 must reject it in both parsers although the text is
  // valid.
  small.maxBytes = 10;
  auto big = ParseJSONValue("[1,2,3,4,5,6]", small);
  ASSERT_FALSE(big.has_value());
  EXPECT_FALSE(ParseYAMLValue("[1,2,3,4,5,6]", small).has_value());

  // Within the bounds, nesting is fine.
  EXPECT_TRUE(ParseJSONValue(std::string(200, '[') + std::string(200, ']')).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace corvane::importer
