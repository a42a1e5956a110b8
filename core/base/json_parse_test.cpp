// ParseJSON against the library's own parser: for every text and option set both must build
// the same document, value type by value type, or fail with the same message.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "core/base/json.h"
#include "core/base/json_library.h"

namespace corvane::base {
namespace {

// Compares two parse results in stages: first whether both succeeded, then the errors, then the
// documents. The first argument is the parser under test and the second the reference, so a
// failure reads "accepted: ...; was refused: ...", with the reference's verdict after "was".
template <class J>
::testing::AssertionResult agree(const Result<J>& got, const Result<J>& want) {
  if (got.has_value() != want.has_value()) {
    return ::testing::AssertionFailure()
           << (got ? "accepted: " + got->dump() : "refused: " + got.error().message()) << "; was "
           << (want ? "accepted" : "refused: " + want.error().message());
  }
  if (!got) {
    // The error kind has to match as well as the message. The failure text prints just the
    // messages, so two identical ones in the log mean that the kinds differ.
    if (got.error().message() != want.error().message() || got.error().kind() != want.error().kind())
      return ::testing::AssertionFailure()
             << got.error().message() << " vs " << want.error().message();
    return ::testing::AssertionSuccess();
  }
  // An empty string from FirstDifference means the documents match. Both results hold a value
  // here, because the checks above have returned for a mixed or failed pair, so dereferencing them
  // is valid.
  if (std::string d = FirstDifference(*got, *want); !d.empty()) return ::testing::AssertionFailure() << d;
  return ::testing::AssertionSuccess();
}

// Each text runs through these six sets with both the plain and the ordered parser, which makes
// twelve comparisons per text. A new set therefore also multiplies the work of the
// generated-document test.
const JSONParseOptions kOptionSets[] = {
    {},
    {.keepNumbers = true},
    {.firstValue = true},
    {.keepNumbers = true, .firstValue = true},
    {.maxDepth = 2},
    {.keepNumbers = true, .maxDepth = 0},
};

std::string describe(std::string_view text, const JSONParseOptions& o) {
  // Dumping the text as a JSON string gives a one-line label with control characters escaped. The
  // texts may hold broken UTF-8, on which dump throws by default; the replace handler writes
  // U+FFFD instead, so different bad bytes can look alike in the log.
  std::string s = nlohmann::json(std::string(text)).dump(-1, ' ', false,
                                                           nlohmann::json::error_handler_t::replace);
  s += " keep=" + std::to_string(o.keepNumbers) + " first=" + std::to_string(o.firstValue) +
       " depth=" + std::to_string(o.maxDepth);
  return s;
}

// The checks are EXPECT, so one disagreement doesn't hide those under the remaining option sets.
void expectAgree(std::string_view text) {
  for (const auto& o : kOptionSets) {
    EXPECT_TRUE(agree(ParseJSON(text, o), ParseJSONByLibrary(text, o))) << describe(text, o);
    EXPECT_TRUE(agree(ParseOrderedJSON(text, o), ParseOrderedJSONByLibrary(text, o)))
        << describe(text, o);
  }
}

TEST(JSONParse, AgreesWithTheLibraryOnTrickyTexts) {
  using namespace std::string_literals;
  const std::vector<std::string> groups[] = {
      // Strings: escapes, surrogate pairs and lone halves, control characters.
      {R"(["a\"b\\c\/d\b\f\n\r\t"])", R"("\u0041\u00e9\u20AC\uFFFF")", R"("\ud83d\ude00")",
       R"("\uD83D\uDE00x")", R"("\ud83d")", R"("\ude00")", R"("\ud83dx")", R"("\ud83d\u0041")",
       R"("\ud83d\ud83d")", R"("\u00")", R"("\u00g0")", R"("\x")", R"("\)", R"("\u0000")",
       "\"a\tb\"", "\"a\x01\"", "\"a\x7f\"", "\"abc", R"("")", "\"a\0b\""s, R"(["\"", "\\"])"},
      // UTF-8 as it stands: well formed, overlong, surrogates, past U+10FFFF, cut short.
      {"\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"", "\"\xc0\xaf\"", "\"\xc1\xbf\"", "\"\xe0\x80\xaf\"",
       "\"\xe0\xa0\x80\"", "\"\xed\x9f\xbf\"", "\"\xed\xa0\x80\"", "\"\xef\xbf\xbf\"",
       "\"\xf0\x8f\xbf\xbf\"", "\"\xf0\x90\x80\x80\"", "\"\xf4\x8f\xbf\xbf\"", "\"\xf4\x90\x80\x80\"",
       "\"\xf5\x80\x80\x80\"", "\"\x80\"", "\"\xff\"", "\"\xc3\"", "\"\xe2\x82\"", "\"\xf0\x9f\x98\"",
       "{\"\xc3\xa9\":1,\"\xff\":2}"},
      // Numbers: every type the library picks, the limits, what cannot be held, bad forms.
      {"0", "-0", "-0.0", "0.0", "1", "-1", "9007199254740993", "18446744073709551615",
       "18446744073709551616", "99999999999999999999", "-9223372036854775808",
       "-9223372036854775809", "123456789012345678901234567890", "1.5", "1E2", "1e+2", "1e-2",
       "1.7976931348623157e308", "1.7976931348623159e308", "1e400", "-1e400", "1e-400",
       "4.9e-324", "2.4e-324", "2.2250738585072011e-308", "0.1", "1.00000000000000011102230246251565",
       "[1e400]", "[1,1e400]", "01", "-01", "1.", ".5", "-", "+1", "1e", "1e+", "1.e5", "--1",
       "-a", "1-2", "[1-2]", "12x", "1.5.6", "0x10", "Infinity", "NaN", "[-0, 0, -0.0]",
       "1e400-", "12-3", "0e5", "0.5E-0"},
      // Words and containers.
      {"true", "false", "null", "tru", "nul", "nulll", "True", "[true,false,null]", "[]", "{}",
       "[[]]", "[{}]", "{\"a\":[]}", "[1,]", "[,1]", "[1 2]", "{\"a\"}", "{\"a\":}", "{\"a\":1,}",
       "{,}", "{1:2}", "{\"a\" 1}", "{\"a\":1\"b\":2}", "[", "]", "{", "}", "[1", "{\"a\":1",
       "{\"a\":1]", "[1}"},
      // Members: sorted, unsorted, repeated (the last value wins), names needing escapes.
      {R"({"a":1,"b":2,"c":3})", R"({"c":1,"b":2,"a":3})", R"({"a":1,"a":2})",
       R"({"b":1,"a":2,"b":3})", R"({"a":{"x":1},"a":[2]})", R"({"":0,"\u0000":1,"a\nb":2})",
       R"({"a\u0062":1,"ab":2})", R"({"B":1,"a":2,"é":3,"Z":4})",
       R"({"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10,)"
       R"("k11":11,"k12":12,"k13":13,"k14":14,"k15":15,"k16":16,"k3":"again","k17":17})"},
      // Framing: white space of every kind, a BOM, trailing text, empty input.
      {"", " ", "\t\n\r 1 \t\n\r", "\f1", "\v1", "1\f", "\xef\xbb\xbf[1]", "\xef\xbb\xbf",
       " \xef\xbb\xbf" "1", "\xef\xbb[1]", "\xef[1]", "[1] x", "[1]x", "{}{}", "1 2", "\"a\"b",
       "true1", "null,", "[1]\0"s, "1\0"s, "\0"s},
      // Nesting at and past the limits of the option sets.
      {"[[1]]", "[[[1]]]", "[[[]]]", "{\"a\":{\"b\":{}}}", "{\"a\":{\"b\":{\"c\":1}}}",
       "[[],[[]],[[[]]]]", std::string(10000, '[') + std::string(10000, ']'),
       std::string(10001, '[') + std::string(10001, ']'), std::string(20000, '[')},
  };
  for (const auto& group : groups) {
    for (const auto& text : group) expectAgree(text);
  }
}

// Documents built from tricky pieces, then cut, spliced and stirred byte by byte.
class Generator {
 public:
  // Every choice draws from this one engine, so the documents depend on the seed and on the order
  // of the calls. Adding a pick anywhere changes all the documents generated after it.
  explicit Generator(uint32_t seed) : rng_(seed) {}

  std::string document() {
    std::string s;
    value(s, 0);
    return s;
  }

  // Takes its own copy, so the caller's document stays intact, and applies one to three edits:
  // insert a byte, erase one, overwrite one, or cut off the tail.
  std::string mutate(std::string s) {
    // Punctuation, digits and the letters that begin literals hit the grammar, while the bytes
    // from \x80 on break UTF-8 sequences. The picks use sizeof minus one to leave out the
    // literal's closing NUL.
    static const char kBytes[] = "{}[]\",:\\ \t\n0123456789.eE+-tfnu/\x80\xbf\xc3\xed\xef\xff";
    int edits = 1 + pick(3);
    for (int e = 0; e < edits; ++e) {
      // An earlier edit may have emptied the string, and pick(0) would divide by zero. Position 0
      // still works for an insertion at the start, and the erase and overwrite cases check for
      // emptiness themselves.
      size_t at = s.empty() ? 0 : size_t(pick(int(s.size())));
      switch (pick(4)) {
        case 0:
          s.insert(s.begin() + long(at), kBytes[pick(int(sizeof kBytes) - 1)]);
          break;
        case 1:
          if (!s.empty()) s.erase(at, 1);
          break;
        case 2:
          if (!s.empty()) s[at] = kBytes[pick(int(sizeof kBytes) - 1)];
          break;
        default:
          // The position lies below the size of a non-empty string, so this drops at least one
          // byte and often leaves a string or container unclosed.
          s.resize(at);
      }
    }
    return s;
  }

 private:
  // Returns a number from 0 to n - 1; n must be positive, since it is the divisor.
  int pick(int n) { return int(rng_() % uint32_t(n)); }

  // Three of the seven entries are empty, so about three gaps in seven get no white space. The
  // bound in pick must match the number of entries.
  void space(std::string& s) {
    static const char* kSpace[] = {"", "", "", " ", "\n  ", "\t", "\r\n"};
    s += kSpace[pick(7)];
  }

  // Appends one value to s and recurses for the elements of containers. The tables mix in numbers
  // such as 1e400, so even a document with well-formed syntax may be refused; what counts is that
  // both parsers treat it alike.
  void value(std::string& s, int depth) {
    static const char* kNumbers[] = {
        "0", "-0", "7", "-12", "1.5", "-0.0", "1e2", "2E-3", "0.1", "19.99", "1e400", "1e-400",
        "18446744073709551615", "18446744073709551616", "-9223372036854775808",
        "-9223372036854775809", "9007199254740993", "123456789012345678901234567890",
        "4.9e-324", "1.7976931348623157e308", "3.141592653589793238462643383279"};
    static const char* kPieces[] = {"a", "é", "\xf0\x9f\x98\x80", "\\n", "\\\"", "\\\\", "\\/",
                                    "\\u00e9", "\\uD83D\\uDE00", "\\u0000", " ", "0", "ab-cd"};
    static const char* kKeys[] = {"a", "b", "B", "aa", "", "é", "a\\u0000", "z", "id", "\\u0061"};
    // From depth 5 on, the choice is limited to kinds 0 to 3, which don't recurse, so generation
    // ends. Containers at depths 0 to 4 plus a final "[]" nest at most six levels, enough to pass
    // the maxDepth of 2 in the option sets.
    int kind = depth >= 5 ? pick(4) : pick(7);
    switch (kind) {
      case 0:
        if (pick(2)) {
          s += kNumbers[pick(int(std::size(kNumbers)))];
        } else {
          number(s);
        }
        break;
      case 1: {
        s += '"';
        for (int n = pick(4); n > 0; --n) s += kPieces[pick(int(std::size(kPieces)))];
        s += '"';
        break;
      }
      case 2:
        s += std::array{"true", "false", "null"}[size_t(pick(3))];
        break;
      case 3:
        s += "[]";
        break;
      case 4:
      case 5: {
        s += '[';
        for (int n = pick(5), i = 0; i < n; ++i) {
          if (i) s += ',';
          space(s);
          value(s, depth + 1);
          space(s);
        }
        s += ']';
        break;
      }
      default: {
        s += '{';
        for (int n = pick(6), i = 0; i < n; ++i) {
          if (i) s += ',';
          space(s);
          s += '"';
          s += kKeys[pick(int(std::size(kKeys)))];
          s += "\":";
          space(s);
          value(s, depth + 1);
        }
        s += '}';
      }
    }
  }

  // Any number of up to twenty digits before and after the point, with an exponent that
  // may reach past the double range: the rounding must come out as the library's.
  void number(std::string& s) {
    auto digits = [&](int n) {
      for (int i = 0; i < n; ++i) s += char('0' + pick(10));
    };
    if (pick(2)) s += '-';
    // The first digit is 1 to 9 because JSON forbids leading zeros; the zero forms come from the
    // number table instead.
    s += char('1' + pick(9));
    digits(pick(20));
    if (pick(2)) {
      s += '.';
      // At least one digit must follow the point, or the number would be malformed.
      digits(1 + pick(20));
    }
    // The exponent runs from 0 to 329 with either sign. For example, 1.5e329 is above the largest
    // double and 1.5E-329 is below the smallest positive one, so overflow and underflow both
    // occur.
    if (pick(2)) s += (pick(2) ? "e" : "E-") + std::to_string(pick(330));
  }

  std::mt19937 rng_;
};

TEST(JSONParse, AgreesWithTheLibraryOnGeneratedDocuments) {
  Generator gen(20240131);
  for (int i = 0; i < 1500; ++i) {
    std::string doc = gen.document();
    expectAgree(doc);
    // The damaged copy is tested right after its source, covering near-valid input. The mutation
    // draws from the same engine, so it also influences which document comes next.
    expectAgree(gen.mutate(doc));
    if (::testing::Test::HasFailure()) break;  // one broken reader floods the log otherwise
  }
}

}  // namespace
}  // namespace corvane::base
