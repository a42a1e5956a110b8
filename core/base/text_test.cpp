#include "core/base/text.h"

#include <gtest/gtest.h>

namespace corvane::base {
namespace {

TEST(Text, TrimSpace) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"  a b \t\n", "a b"},
      {"\xC2\x85x\xC2\xA0", "x"},                                     // U+0085, U+00A0
      {"\xE2\x80\x80\xE2\x80\x8Ax\xE3\x80\x80", "x"},                 // U+2000, U+200A, U+3000
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},                             // U+200B is not white space
      {"\v\f\r", ""},
      {"", ""},
      {" \xFF ", "\xFF"},                                             // invalid byte stays
      {"\xD0\x81\xC2\xA0", "\xD0\x81"},                               // Ё then NBSP
      {std::string(" \xC2", 2), "\xC2"},                              // truncated sequence
  };
  for (const auto& c : cases) EXPECT_EQ(TrimSpace(c.in), c.want) << c.in;
  EXPECT_EQ(TrimLeftSpace("  a "), "a ");
  EXPECT_EQ(TrimRightSpace("  a "), "  a");
}

TEST(Text, TrimCutsetPrefixSuffix) {
  EXPECT_EQ(Trim("--a-b--", "-"), "a-b");
  EXPECT_EQ(Trim("«ёж»", "«»"), "ёж");
  EXPECT_EQ(TrimLeft("/./a/", "/."), "a/");
  EXPECT_EQ(TrimRight("/a/./", "/."), "/a");
  EXPECT_EQ(Trim("abc", ""), "abc");
  EXPECT_EQ(TrimPrefix("Bearer x", "Bearer "), "x");
  EXPECT_EQ(TrimPrefix("Bearer", "Bearer "), "Bearer");
  EXPECT_EQ(TrimSuffix("file.yaml", ".yaml"), "file");
  // A temporary's result is a copy, not a view into the destroyed string.
  auto make = [] { return std::string(40, ' ') + "value" + std::string(40, ' '); };
  auto kept = TrimSpace(make());
  static_assert(std::same_as<decltype(kept), std::string>);
  EXPECT_EQ(kept, "value");
  std::string lvalue = " x ";
  static_assert(std::same_as<decltype(TrimSpace(lvalue)), std::string_view>);
}

TEST(Text, Fields) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(Fields("  a  b\tc\n"), (V{"a", "b", "c"}));
  EXPECT_EQ(Fields("x\xE3\x80\x80y\xC2\xA0z"), (V{"x", "y", "z"}));
  EXPECT_EQ(Fields(" \t "), V{});
  EXPECT_EQ(Fields("\xFF \xFE"), (V{"\xFF", "\xFE"}));
}

TEST(Text, CasePerCodePoint) {
  EXPECT_EQ(ToLower("Hello ПРИВЕТ Ёж"), "hello привет ёж");
  EXPECT_EQ(ToUpper("hello привет ёж"), "HELLO ПРИВЕТ ЁЖ");
  EXPECT_EQ(ToUpper("straße"), "STRAßE");  // per code point: no expansion to SS
  EXPECT_EQ(ToLower("I\xFFZ"), "i\xFFz");  // invalid bytes kept
  EXPECT_TRUE(EqualFold("Content-Type", "content-TYPE"));
  EXPECT_TRUE(EqualFold("Ёжик", "ёЖИК"));
  EXPECT_TRUE(EqualFold("\xE2\x84\xAA", "k"));  // Kelvin sign folds to k
  EXPECT_FALSE(EqualFold("straße", "STRASSE"));
  EXPECT_FALSE(EqualFold("ab", "abc"));
  // Bytes one case bit apart that are not letters.
  for (auto [a, b] : {std::pair{"@", "`"}, {"[", "{"}, {"\\", "|"}, {"^", "~"}, {"_", "\x7F"}, {"1", "\x11"}}) {
    EXPECT_FALSE(EqualFold(a, b)) << a;
  }
  EXPECT_FALSE(EqualFold("a\xFF", "a\xFE"));
  EXPECT_TRUE(EqualFold("a\xFF", "A\xFF"));
}

TEST(Text, Classes) {
  struct Case {
    char32_t c;
    bool space, letter, upper, cyrillic;
  } cases[] = {
      {U' ', true, false, false, false},       {U'\u0085', true, false, false, false},
      {U'\u00A0', true, false, false, false},  {U'\u2009', true, false, false, false},
      {U'\u3000', true, false, false, false},  {U'\u200B', false, false, false, false},
      {U'a', false, true, false, false},       {U'Z', false, true, true, false},
      {U'Ж', false, true, true, true},         {U'ё', false, true, false, true},
      {U'\u0483', false, false, false, true},  // combining titlo: Cyrillic, not a letter
      {U'7', false, false, false, false},      {U'漢', false, true, false, false},
      {U'Ω', false, true, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSpace(c.c), c.space) << uint32_t(c.c);
    EXPECT_EQ(IsLetter(c.c), c.letter) << uint32_t(c.c);
    EXPECT_EQ(IsUpper(c.c), c.upper) << uint32_t(c.c);
    EXPECT_EQ(IsCyrillic(c.c), c.cyrillic) << uint32_t(c.c);
  }
}

TEST(Text, ReplaceAll) {
  struct Case {
    std::string_view s, from, to, want;
  } cases[] = {
      {"a'b'c", "'", "'\\''", "a'\\''b'\\''c"},
      {"aaa", "aa", "b", "ba"},  // left to right, no overlap
      {"x", "", "y", "x"},       // nothing to look for
      {"~01", "~0", "~", "~1"},  // replacements are not read again
  };
  for (auto& c : cases) EXPECT_EQ(ReplaceAll(c.s, c.from, c.to), c.want) << c.s;
}

}  // namespace
}  // namespace corvane::base
