/*
 * Checks JSON output and input against literal expected text. The writer side goes from single
 * strings and numbers up to a streamed record and whole documents. The reader side parses text and
 * often writes it back with WriteJSON, so such a check depends on both directions. The option
 * cases cover reading just the first value, limiting nesting, and keeping numbers as the text they
 * were written in.
 */
#include "core/base/json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace corvane::base {
namespace {

TEST(JSON, StringEscapes) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"<a&b>", R"("\u003ca\u0026b\u003e")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"line\xE2\x80\xA8para\xE2\x80\xA9", R"("line\u2028para\u2029")"},
      {"bad\xFF\xC3", R"("bad\ufffd\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},  // an encoded surrogate is not UTF-8
      {"Ёж \xF0\x9F\x98\x80", "\"Ёж \xF0\x9F\x98\x80\""},
      {"", R"("")"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteJSON(c.in), c.want) << c.in;
}

// Pins where the notation switches: 1e20 and 1e-6 are written in full, 1e21 and 1e-7 with an
// exponent that isn't padded with zeros. 0.1 + 0.2 needs 17 digits to read back as the same
// double. NaN and infinity have no JSON form and become null.
TEST(JSON, Numbers) {
  struct Case {
    double v;
    std::string want;
  } cases[] = {
      {1e21, "1e+21"},
      {1e-7, "1e-7"},
      {1e20, "100000000000000000000"},
      {1e-6, "0.000001"},
      {1.0, "1"},
      {-0.5, "-0.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456789.125, "123456789.125"},
      {NAN, "null"},
      {INFINITY, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(JSONNumber(c.v), c.want) << c.v;
}

TEST(JSON, WriterCompactAndIndented) {
  // One build function feeds both writers, so the two expected texts differ in layout alone.
  auto build = [](JSONWriter& w) {
    // clang-format off
    w.BeginObject()
        .Key("name").String("a<b")
        .Key("n").Int(-3)
        .Key("u").Uint(18446744073709551615ull)
        .Key("f").Double(2.5)
        .Key("ok").Bool(true)
        .Key("none").Null()
        .Key("empty").BeginArray().EndArray()
        .Key("obj").BeginObject().EndObject()
        .Key("list").BeginArray().Int(1).Raw("{\"x\":1}").EndArray()
        .EndObject();
    // clang-format on
  };
  JSONWriter compact;
  build(compact);
  // Members appear in call order, the largest 64-bit unsigned value keeps all its digits, and the
  // Raw fragment is inserted as given.
  EXPECT_EQ(compact.str(),
            R"({"name":"a\u003cb","n":-3,"u":18446744073709551615,"f":2.5,"ok":true,)"
            R"("none":null,"empty":[],"obj":{},"list":[1,{"x":1}]})");
  // The prefix goes in front of each line after the first, followed by two spaces per level. Empty
  // containers stay on one line, and the Raw fragment isn't laid out again.
  JSONWriter indented(2, "> ");
  build(indented);
  EXPECT_EQ(indented.str(), R"({
>   "name": "a\u003cb",
>   "n": -3,
>   "u": 18446744073709551615,
>   "f": 2.5,
>   "ok": true,
>   "none": null,
>   "empty": [],
>   "obj": {},
>   "list": [
>     1,
>     {"x":1}
>   ]
> })");
  JSONWriter top;
  top.BeginArray().EndArray();
  EXPECT_EQ(top.Take(), "[]");
}

TEST(JSON, DocumentsKeepTheirOrder) {
  // A name-to-value table is written sorted by name in byte order, a record as declared.
  auto sorted = nlohmann::json::parse(R"({"b":1,"a":[true,null],"B":{},"é":"x","a2":1e21})");
  // Byte order puts "B" (0x42) before "a" (0x61), "a" before its extension "a2", and "é" last
  // because its first byte is 0xC3.
  EXPECT_EQ(WriteJSON(sorted), R"({"B":{},"a":[true,null],"a2":1e+21,"b":1,"é":"x"})");
  // ordered_json keeps insertion order, so "z" stays ahead of "y". The number is reformatted on
  // output: 0.0000001 is written as 1e-7.
  auto declared = nlohmann::ordered_json::parse(R"({"b":1,"a":{"z":0,"y":0.0000001}})");
  EXPECT_EQ(WriteJSON(declared), R"({"b":1,"a":{"z":0,"y":1e-7}})");
  EXPECT_EQ(WriteJSON(declared, 2),
            "{\n  \"b\": 1,\n  \"a\": {\n    \"z\": 0,\n    \"y\": 1e-7\n  }\n}");

  // Documents inside a streamed record take the record's indentation.
  JSONWriter w(2);
  w.BeginObject().Key("doc").Value(nlohmann::json::parse("[1]")).EndObject();
  EXPECT_EQ(w.str(), "{\n  \"doc\": [\n    1\n  ]\n}");
}

TEST(JSON, Parse) {
  auto ok = ParseJSON(" {\"a\": [1, 2.5, \"x\"]} \n");
  ASSERT_TRUE(ok.has_value()) << ok.error().message();
  EXPECT_EQ((*ok)["a"][1].get<double>(), 2.5);

  auto ordered = ParseOrderedJSON(R"({"z":1,"a":2})");
  ASSERT_TRUE(ordered.has_value());
  EXPECT_EQ(WriteJSON(*ordered), R"({"z":1,"a":2})");

  // 1e400 is well-formed JSON but too large for a double, so it is refused here; with keepNumbers
  // it is accepted as text.
  for (std::string bad : {"", "{", "[1,]", "{\"a\":1} x", "1e400", "nul", "\"\x01\""}) {
    auto r = ParseJSON(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_TRUE(r.error().Is(ErrorKind::InvalidInput));
    // The library's exceptions begin their text with "[json.exception", and that prefix must not
    // reach callers.
    EXPECT_EQ(r.error().message().find("[json.exception"), std::string::npos);
  }
  // Only the first value is read when asked; what follows is ignored.
  auto first = ParseJSON("{\"a\":1} trailing", {.firstValue = true});
  ASSERT_TRUE(first.has_value()) << first.error().message();
  EXPECT_EQ(WriteJSON(*first), R"({"a":1})");

  // Deep nesting is refused, not a stack overflow, by every reader and at any depth.
  auto nested = [](std::string_view open, std::string_view close, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += open;
    s += "1";
    for (size_t i = 0; i < n; ++i) s += close;
    return s;
  };
  for (const std::string& deep : {nested("[", "]", 20000), nested("[", "]", 300000),
                                  nested("{\"a\":", "}", 300000), std::string(300000, '[')}) {
    EXPECT_FALSE(ParseJSON(deep).has_value());
    EXPECT_FALSE(ParseJSON(deep, {.keepNumbers = true}).has_value());
    EXPECT_FALSE(ParseOrderedJSON(deep).has_value());
  }
  // The default limit must admit 10000 levels and, by the loop above, refuse 20000.
  EXPECT_TRUE(ParseJSON(nested("[", "]", 10000)).has_value());
  EXPECT_TRUE(ParseJSON(nested("[", "]", 100), {.maxDepth = 100}).has_value());
  // The limit is inclusive: with maxDepth 100, 100 levels pass and 101 fail. The next check shows
  // that objects count as arrays do, also when numbers are kept.
  EXPECT_FALSE(ParseJSON(nested("[", "]", 101), {.maxDepth = 100}).has_value());
  EXPECT_FALSE(ParseJSON(nested("{\"a\":", "}", 101), {.keepNumbers = true, .maxDepth = 100}).has_value());
}

TEST(JSON, KeptNumberLiterals) {
  const std::string in =
      R"({"big":9007199254740993,"u":12345678901234567890,"huge":123456789012345678901234567890,)"
      R"("one":1.0,"inf":1e400,"neg":-0,"exp":1E-2,"s":"12 -3 1e400 \" 5","list":[1.50,-2]})";
  // The inputs are ones that a conversion would alter or reject: 30 digits exceed 64 bits, 1e400
  // exceeds a double, and 1.0, 1E-2 and 1.50 would lose their spelling.
  auto doc = ParseJSON(in, {.keepNumbers = true});
  ASSERT_TRUE(doc.has_value()) << doc.error().message();
  EXPECT_TRUE(IsNumberLiteral((*doc)["big"]));
  EXPECT_EQ(NumberLiteral((*doc)["inf"]), "1e400");
  // A string holding number-like text is not a literal, so NumberLiteral returns an empty string
  // for it.
  EXPECT_EQ(NumberLiteral((*doc)["s"]), "");
  // Members come back sorted by name, but each number keeps its exact text, including -0 and the
  // trailing zero of 1.50.
  EXPECT_EQ(WriteJSON(*doc),
            R"({"big":9007199254740993,"exp":1E-2,"huge":123456789012345678901234567890,)"
            R"("inf":1e400,"list":[1.50,-2],"neg":-0,"one":1.0,"s":"12 -3 1e400 \" 5",)"
            R"("u":12345678901234567890})");

  // New members mix with kept ones.
  (*doc)["iat"] = 1700000000;
  (*doc)["lit"] = MakeNumberLiteral("2.000");
  auto out = WriteJSON(*doc);
  EXPECT_NE(out.find(R"("iat":1700000000)"), std::string::npos);
  EXPECT_NE(out.find(R"("lit":2.000)"), std::string::npos);

  auto ordered = ParseOrderedJSON(R"({"b":1.0,"a":[2e5]})", {.keepNumbers = true});
  ASSERT_TRUE(ordered.has_value());
  EXPECT_EQ(WriteJSON(*ordered), R"({"b":1.0,"a":[2e5]})");

  // Keeping numbers changes neither the verdict on bad text nor its message.
  for (std::string bad :
       {"[01]", "[1.]", "[-]", "[1e]", "{\"a\":1,}", "[1 2]", "[1-2]", "{\"a\":12x}"}) {
    auto kept = ParseJSON(bad, {.keepNumbers = true});
    auto plain = ParseJSON(bad);
    ASSERT_FALSE(kept.has_value()) << bad;
    ASSERT_FALSE(plain.has_value()) << bad;
    EXPECT_EQ(kept.error().message(), plain.error().message());
  }
  // With keepNumbers 1e400 itself is acceptable, so the trailing comma must be what causes the
  // refusal.
  EXPECT_FALSE(ParseJSON("[1e400,]", {.keepNumbers = true}).has_value());
  // A bare number has no closing delimiter; the literal has to end at the space, with the sign,
  // fraction and exponent included.
  auto first = ParseJSON("-12.5e3 and more", {.keepNumbers = true, .firstValue = true});
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(NumberLiteral(*first), "-12.5e3");
}

}  // namespace
}  // namespace corvane::base
