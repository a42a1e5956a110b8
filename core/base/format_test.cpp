/*
 * Pins down the exact text that quoting, the verbs, the mismatch markers and the float layouts
 * produce. Tables pair an input with its expected output, and most other checks are single calls.
 */
#include "core/base/format.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvane::base {
namespace {

TEST(Quote, Escapes) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string("\x01\x7f", 2), "\"\\x01\\x7f\""},
      {"nb\xC2\xA0sp", "\"nb\\u00a0sp\""},
      {"zw\xE2\x80\x8Bsp", "\"zw\\u200bsp\""},
      {"bad\xFFz", "\"bad\\xffz\""},
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\"Привет\""},
      {"tab\there \xC2\xA0 \xFE", "\"tab\\there \\u00a0 \\xfe\""},
      {"\xF3\xA0\x80\x81", "\"\\U000e0001\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

TEST(Format, Verbs) {
  Error e("boom");
  EXPECT_EQ(Format("a %s b", "x"), "a x b");
  EXPECT_EQ(Format("%d items", 42), "42 items");
  // The largest 64-bit value would come out as -1 if it passed through a signed integer.
  EXPECT_EQ(Format("%d", uint64_t(18446744073709551615ull)), "18446744073709551615");
  EXPECT_EQ(Format("%q", "x\ny"), "\"x\\ny\"");
  EXPECT_EQ(Format("%v|%v|%v|%v", 1.5, true, -3, e), "1.5|true|-3|boom");
  EXPECT_EQ(Format("err: %w", e), "err: boom");
  // 2.5 and 1.25 are exact in binary, so both are true ties and round to the even digit.
  EXPECT_EQ(Format("%.0f %.1f %%", 2.5, 1.25), "2 1.2 %");
  EXPECT_EQ(Format("%.1f", 3), "3.0");
  EXPECT_EQ(Format("%5d|%-4s|%03d", 7, "ab", 5), "    7|ab  |005");
  EXPECT_EQ(Format("%s", std::string("Ёж")), "Ёж");
}

TEST(Format, MarkersNeverCrash) {
  EXPECT_EQ(Format("%s and %d", "x"), "x and %!d(MISSING)");
  EXPECT_EQ(Format("no verbs", 1, "y"), "no verbs%!(EXTRA int=1, string=y)");
  EXPECT_EQ(Format("%d", "text"), "%!d(string=text)");
  EXPECT_EQ(Format("%s", 5), "%!s(int=5)");
  EXPECT_EQ(Format("%w", "x"), "%!w(string=x)");
  EXPECT_EQ(Format("trailing %"), "trailing %!(NOVERB)");
  EXPECT_EQ(Format("%z", 1), "%!z(int=1)");
}

TEST(Format, WrappedArgument) {
  Error inner("inner");
  const Error* w = nullptr;
  FormatArg args[] = {FormatArg("ctx"), FormatArg(inner)};
  EXPECT_EQ(FormatArgs("%s: %w", args, &w), "ctx: inner");
  // Compares addresses: the very object passed in must come back.
  EXPECT_EQ(w, &inner);
}

TEST(Float, ShortestForms) {
  // The two columns use different limits: 1e-6 is still plain with a lower bound of -6, but takes
  // an exponent, padded to two digits, with -4.
  struct Case {
    double v;
    std::string json, text;
  } cases[] = {
      {1e21, "1e+21", "1e+21"},   {1e20, "100000000000000000000", "100000000000000000000"},
      {1e-7, "1e-7", "1e-07"},    {1e-6, "0.000001", "1e-06"},
      {0.1, "0.1", "0.1"},        {123.456, "123.456", "123.456"},
      {-2.5, "-2.5", "-2.5"},     {0, "0", "0"},
      {1.0 / 3, "0.3333333333333333", "0.3333333333333333"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortestFloat(c.v, -6, 21, 1), c.json) << c.v;
    EXPECT_EQ(FloatText(c.v), c.text) << c.v;
  }
}

}  // namespace
}  // namespace corvane::base
