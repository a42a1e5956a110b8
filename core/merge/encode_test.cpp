#include "core/merge/encode.h"

#include <gtest/gtest.h>

#include "core/merge/tree.h"

namespace corvane::merge {
namespace {

std::string roundTrip(std::string_view text) {
  auto tree = parse(text);
  EXPECT_TRUE(tree) << tree.error().message();
  if (!tree) return {};
  auto out = encode(toNode(*tree));
  EXPECT_TRUE(out);
  auto back = parse(*out);
  EXPECT_TRUE(back) << *out;
  if (back) {
    EXPECT_TRUE(equal(*back, *tree)) << *out;
  }
  return *out;
}

TEST(Encode, KeepsStylesTagsAndComments) {
  // Already in the encoder's layout: it comes back byte for byte.
  constexpr std::string_view text =
      "# Заголовок запроса\n"
      "#   with an indented second line\n"
      "name: Получить пользователя 🚀 # right of a value\n"
      "single: 'it''s'\n"
      "double: \"tab\\there\\nnew line \\\"q\\\" \\\\ \\x01 \\e\"\n"
      "literal: |\n"
      "  line one\n"
      "    indented\n"
      "\n"
      "  after a blank\n"
      "strip: |-\n"
      "  no final line feed\n"
      "keep: |+\n"
      "  two final line feeds\n"
      "\n"
      "folded: >\n"
      "  folded words\n"
      "\n"
      "  new paragraph\n"
      "    more indented\n"
      "  back\n"
      "tags: !!str 12\n"
      "custom: !env HOME\n"
      "'quoted key': 1\n"
      "\"a: b\": 2\n"
      "map: # right of a key\n"
      "  inner: true\n"
      "list:\n"
      "  # above the first item\n"
      "  - name: A\n"
      "    value: \"1\"\n"
      "  - - nested\n"
      "    - list\n"
      "  - null\n"
      "  - {}\n"
      "  - []\n"
      "emptyMap: {}\n"
      "emptyList: []\n";
  EXPECT_EQ(roundTrip(text), text);
}

TEST(Encode, RewritesWhatCannotStandAsWritten) {
  struct Case {
    std::string in, out;
  } cases[] = {
      // Flow collections become block ones.
      {"x: {a: [1, 2], b: c}\n", "x:\n  a:\n    - 1\n    - 2\n  b: c\n"},
      // A single-quoted text with a line feed needs double quotes.
      {"x: 'a\n\n  b'\n", "x: \"a\\nb\"\n"},
      // A literal whose first line starts with a blank would need an indentation indicator.
      {"x: |2\n   lead\n", "x: \" lead\\n\"\n"},
      // A plain multi-line scalar that folded into a line feed.
      {"x: a\n\n  b\n", "x: \"a\\nb\"\n"},
      // Escapes are the short ones where YAML has them.
      {"x: \"\\uFEFF\\u0085\\u2028\\x7F\\x9F\\ta\\u00e9\"\n", "x: \"\\uFEFF\\N\\L\\x7F\\x9F\\taé\"\n"},
      // Extra spacing goes.
      {"x:    1\ny:   [  ]\n", "x: 1\ny: []\n"},
      // Tags are read with their escapes decoded; written back, they are escaped again.
      {"x: !%250 1\n", "x: !%250 1\n"},
      {"x: !a%21%2C%20b 1\n", "x: !a%21%2C%20b 1\n"},
      {"x: !!a%25 1\n", "x: !!a%25 1\n"},
      {"x: !<tag:x,y%25!> 1\n", "x: !<tag:x,y%25!> 1\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(roundTrip(c.in), c.out) << c.in;
}

TEST(Encode, QuotedTextKeepsItsType) {
  // Texts that plain would read as something else.
  for (std::string_view text : {"x: '123'\n", "x: 'true'\n", "x: '~'\n", "x: '- a'\n", "x: 'a #b'\n",
                                "x: '---'\n", "x: ' lead'\n", "x: \"\\u00A0\"\n", "x: \"\"\n",
                                "x: \"\\uFEFF\\u0085\\u2028\\x7F\\x9F\\ta\"\n", "x: 'a\tb'\n"}) {
    roundTrip(text);
  }
}

}  // namespace
}  // namespace corvane::merge
