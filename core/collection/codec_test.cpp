/*
 * Checks that records survive a trip through Marshal and Unmarshal, and that the written bytes
 * match one canonical form. The round-trip tests put a text into a record, marshal it, decode the
 * result into a fresh record, compare the fields and marshal again to see the same bytes. The
 * decoding tests start from hand-written YAML and look at the filled fields and the exact error
 * text. Those messages carry line numbers, so adding or moving a line in such a YAML text changes
 * what must be expected. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "core/collection/collection.h"
#include "core/collection/emit.h"
#include "core/base/yaml.h"

namespace corvane::collection {
namespace {

// Reports a failed decode through EXPECT, because the ASSERT macros need a function that returns
// void. After a failure the caller still gets the record, filled as far as decoding went.
template <class R>
R MustRead(std::string_view text) {
  R r;
  auto st = Unmarshal(text, r);
  EXPECT_TRUE(st.has_value()) << (st ? "" : st.error().message()) << "\n" << text;
  return r;
}

// A failed marshal yields an empty text, so the caller's own comparison fails instead of an empty
// result being dereferenced.
template <class R>
std::string MustMarshal(const R& r) {
  auto out = Marshal(r);
  EXPECT_TRUE(out.has_value());
  return out ? *out : std::string();
}

// The text is decoded and written again, so it must be a fixed point of the writer. The url is
// quoted because a plain scalar cannot begin with `{`, and "true" and "42" because they would
// otherwise read as a flag and a number. The docs end without a line break, hence `|-`, and their
// blank line carries no indentation.
TEST(Marshal, CanonicalRequest) {
  const std::string canonical =
      "type: http\n"
      "name: Get user\n"
      "seq: 2\n"
      "method: GET\n"
      "url: '{{baseUrl}}/users/:id'\n"
      "params:\n"
      "  - name: verbose\n"
      "    value: \"true\"\n"
      "    disabled: true\n"
      "pathVars:\n"
      "  - name: id\n"
      "    value: \"42\"\n"
      "headers:\n"
      "  - name: Accept\n"
      "    value: application/json\n"
      "auth:\n"
      "  type: inherit\n"
      "docs: |-\n"
      "  Returns one user.\n"
      "\n"
      "  Needs a token.\n";
  Request r = MustRead<Request>(canonical);
  EXPECT_EQ(r.Docs, "Returns one user.\n\nNeeds a token.");
  EXPECT_EQ(MustMarshal(r), canonical);
}

// Every text must come back exactly, in the form the canonical rules ask for.
TEST(Marshal, TextsReadBackExactly) {
  // In a literal block the header follows from the ends of the text. "  lead\nx" begins with a
  // blank, so it needs the indentation digit, and has no final line break, so it gets `-`: `|2-`.
  // Its first line then shows four blanks, two of indentation and two of its own. "a\nb\n\n" ends
  // in two line breaks, which takes `+` to keep them.
  struct Case {
    std::string text;
    std::string form;  // expected line after "docs:", empty to check only the round trip
  } cases[] = {
      {"yes", " \"yes\"\n"},
      {"No", " \"No\"\n"},
      {"OFF", " \"OFF\"\n"},
      {"y", " \"y\"\n"},
      {"True", " \"True\"\n"},
      {"null", " \"null\"\n"},
      {"~", " \"~\"\n"},
      {"", ""},
      {"0x1F", " \"0x1F\"\n"},
      {"123", " \"123\"\n"},
      {"-1.5e3", " \"-1.5e3\"\n"},
      {"1_000", " \"1_000\"\n"},
      {".inf", " \".inf\"\n"},
      {"0o17", " \"0o17\"\n"},
      {"1:20", " \"1:20\"\n"},
      {"2024-01-31", " \"2024-01-31\"\n"},
      {"2024-01-31T10:00:00Z", " \"2024-01-31T10:00:00Z\"\n"},
      {"{{baseUrl}}/x", " '{{baseUrl}}/x'\n"},
      {": x", " ': x'\n"},
      {" # x", " ' # x'\n"},
      {"a: b", " 'a: b'\n"},
      {"#tag", " '#tag'\n"},
      {"*star", " '*star'\n"},
      {"-", " '-'\n"},
      {"it's", " it's\n"},
      {"'quoted'", " '''quoted'''\n"},
      {"\"dq\"", " '\"dq\"'\n"},
      {"Привет, мир", " Привет, мир\n"},
      {"tab\there", " 'tab\there'\n"},
      {"bell\x07", " \"bell\\a\"\n"},
      {"\x01" "ctl", " \"\\x01ctl\"\n"},
      {"bom\xEF\xBB\xBF", " \"bom\\uFEFF\"\n"},
      {"a\nb", " |-\n  a\n  b\n"},
      {"a\nb\n", " |\n  a\n  b\n"},
      {"a\nb\n\n", " |+\n  a\n  b\n\n"},
      {"  lead\nx", " |2-\n    lead\n  x\n"},
      {"\nafter break", " |2-\n\n  after break\n"},
      {"trailing blank \nx", " \"trailing blank \\nx\"\n"},
      {"x\n ", " \"x\\n \"\n"},
      {"\n", " \"\\n\"\n"},
      {"\n\n", ""},
      {"crlf\r\nline", " \"crlf\\r\\nline\"\n"},
      {"line\u2028sep", " \"line\\Lsep\"\n"},
      {"# heading\n\n- item\n---\n", ""},
      {"    deep\n  less\n", ""},
      {"tab\tinside\nblock", " \"tab\\tinside\\nblock\"\n"},
      {"\tlead tab\nx", " \"\\tlead tab\\nx\"\n"},
      {"tab at end\t\nx", " \"tab at end\\t\\nx\"\n"},
      {"a\n  \nb", ""},
      {"\xC2\x85nel", " \"\\Nnel\"\n"},
  };
  // Each text goes to three places with different indentation: a top-level value, a value inside a
  // list of mappings, and a bare list item after a dash. A block scalar indented wrongly in just
  // one of them would fail here.
  for (const auto& c : cases) {
    Request r;
    r.Name = "x";
    r.Docs = c.text;
    r.Headers.push_back({"h", c.text, false, ""});
    r.GRPC.emplace();
    r.GRPC->ProtoFiles.push_back(c.text);
    std::string once = MustMarshal(r);
    if (!c.form.empty()) {
      EXPECT_NE(once.find("docs:" + c.form), std::string::npos) << once;
    }
    Request back = MustRead<Request>(once);
    EXPECT_EQ(back.Docs, c.text) << once;
    // The sizes are asserted before indexing, since reading element 0 of an empty list is
    // undefined.
    ASSERT_EQ(back.Headers.size(), 1u);
    EXPECT_EQ(back.Headers[0].Value, c.text) << once;
    ASSERT_TRUE(back.GRPC && back.GRPC->ProtoFiles.size() == 1);
    EXPECT_EQ(back.GRPC->ProtoFiles[0], c.text) << once;
    // Equal fields alone would not show a writer that alternates between two valid forms, so the
    // bytes are compared too.
    EXPECT_EQ(MustMarshal(back), once);
  }
}

// A text is quoted exactly when a YAML 1.1 or 1.2 reader would type its plain form as
// something other than a string; every other text that plain form can carry stays plain.
TEST(Marshal, QuotesExactlyWhatReadsAsOther) {
  // The sets pin the edges of the pattern in emit.cpp. For example, "0x1F" is a number, while
  // "0x1G" in the plain set below has an invalid digit, and "1:20" is a base 60 number, while
  // "1:60" is not, as its last part exceeds 59.
  const std::string quoted[] = {
      "", "~", "null", "NULL", "true", "False", "y", "N", "yes", "Off", "<<", "=",
      "0", "-0", "+12", "09", "0o17", "0x1F", "0xff", "+0x1F", "0x_1", "0b101", "-0b1_0", "0_1", "017", "1_000", "1_000_",
      "1.5", "-1.5e3", "1e3", "1E+3", ".5", "5.", "1_0.5", "1.5e+3", ".inf", "-.Inf", "+.INF", ".nan", ".NaN",
      "1:20", "-1:20", "12:30:45", "1:2", "190:20:30.15", "0:20.5",
      "2024-01-31", "2024-01-31T10:00:00", "2024-01-31 10:00:00", "2024-1-3T1:00:00",
      "2024-01-31T10:00:00Z", "2024-01-31t10:00:00.123+02:00", "2024-01-31 10:00:00 -5",
  };
  const std::string plain[] = {
      // no version reads these as numbers: only the dotted forms are infinity and not-a-number
      "infinity", "inf", "nan", "NaN", "Infinity", "-inf", "+.nan", ".INf", ".Nan",
      // only valid digits after the prefix make a number
      "0x1G", "0x1-2", "0b123", "0o99", "0x", "0b", "0o", "-0o7", "0X1F", "0B1",
      // a date must be whole, a time must have seconds
      "2024-01-31 extra", "2024-01-31T10:00", "2024-1-31", "2024-01-31T10:00:00Zjunk", "24-01-31",
      // not numbers either
      "1:60", "0:20", "01:20", "_1", "1.2.3", ".", "1e", "e3", "1e3x", "+", "-x", "12ab", "1,000", "1__a",
      "Yes!", "nulls", "TRUE1", "yES", "<", "==",
  };
  // Returns the url's scalar as written, quotes included. The url suits this because it is written
  // even when empty, so the "" case has a line to look at. The cut skips the blank after the colon
  // and stops before the line break: for " 1:60\n" the break is at 5, and four characters from
  // position 1 give "1:60".
  auto form = [](const std::string& text) {
    Request r;
    r.Name = "x";
    r.URL = text;
    std::string out = MustMarshal(r);
    std::string line = out.substr(out.find("url:") + 4);
    return line.substr(1, line.find('\n') - 1);
  };
  // The expected form adds nothing but the quotes, so a text placed in this list must not hold a
  // character that double quotes escape.
  for (const std::string& t : quoted) EXPECT_EQ(form(t), "\"" + t + "\"") << t;
  for (const std::string& t : plain) {
    EXPECT_EQ(form(t), t);
    // What stays plain must read back as a string under the reader's own resolution too.
    auto root = base::yaml::Parse("v: " + t + "\n");
    ASSERT_TRUE(root.has_value() && *root) << t;
    EXPECT_EQ(base::yaml::Resolve(*(*root)->Get("v")), base::yaml::ScalarType::String) << t;
  }
}

// Texts built from the characters that steer scalar styles, with a fixed seed: each must read
// back exactly and write the same bytes twice.
TEST(Marshal, GeneratedTextsRoundTrip) {
  // Some pieces matter only in combination: " \n" puts a blank at the end of a line, which rules
  // out a literal block, and "\n " puts one at the start of the next line.
  const std::vector<std::string> parts = {" ", "  ", "\n", "\t", ":", "# ", "-", "'", "\"", "a", "Я", "{", "[",
                                          "0", "1.5", ".", "~", "yes", "|", ">", "&", "*", "!", "%", "@", "`",
                                          ",", "?", "\\", "\r", "null", "---", "\n\n", " #", ": ",
                                          "\xC2\xA0", "\xC2\x85", "\xEF\xBB\xBF", "\x01", "...", "\n ", " \n"};
  // A linear congruential generator: unsigned arithmetic wraps modulo 2^32, and the result is
  // taken from bits 16 to 30 because the low bits of such a generator repeat quickly. The first
  // draw is 21468, and 21468 % 6 + 1 makes the first text a single piece. Changing the seed, the
  // pieces or the order of draws changes which texts are tested.
  uint32_t state = 12345;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7fff;
  };
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    for (int n = next() % 6 + 1; n > 0; --n) text += parts[next() % parts.size()];
    Request r;
    r.Name = "x";
    r.Docs = text;
    r.Headers.push_back({"h", text, false, ""});
    std::string once = MustMarshal(r);
    Request back;
    // Decoded directly rather than through MustRead, so that the test stops at the first failing
    // text and prints its document.
    auto st = Unmarshal(once, back);
    ASSERT_TRUE(st.has_value()) << once << "\n" << st.error().message();
    ASSERT_EQ(back.Docs, text) << once;
    ASSERT_EQ(back.Headers.at(0).Value, text) << once;
    ASSERT_EQ(MustMarshal(back), once);
  }
}

// Fixes which empty fields are written. An empty url, algorithm or example name and a zero status
// keep their lines, while an empty method or docs is left out. An optional record that is present
// but empty becomes `{}`.
TEST(Marshal, EmptyAndOptionalFields) {
  Request r;
  r.Type = "http";
  r.Name = "x";
  r.Scripts.emplace();
  r.Auth.emplace();
  r.Auth->Type = "jwt";
  r.Auth->JWT.emplace();
  r.Auth->JWT->HeaderPrefix = "";
  r.Examples.push_back({});
  r.Examples[0].Request.emplace();
  std::string out = MustMarshal(r);
  EXPECT_EQ(out,
            "type: http\n"
            "name: x\n"
            "url: \"\"\n"
            "auth:\n"
            "  type: jwt\n"
            "  jwt:\n"
            "    algorithm: \"\"\n"
            "    headerPrefix: \"\"\n"
            "scripts: {}\n"
            "examples:\n"
            "  - name: \"\"\n"
            "    status: 0\n"
            "    request: {}\n");
  Request back = MustRead<Request>(out);
  // Compares the whole record, so `scripts: {}` must come back as a present record with nothing in
  // it, not as an absent one.
  EXPECT_EQ(back, r);
  // Absent and present-but-empty differ.
  ASSERT_TRUE(back.Auth->JWT->HeaderPrefix.has_value());
  back.Auth->JWT->HeaderPrefix.reset();
  EXPECT_EQ(MustMarshal(back).find("headerPrefix"), std::string::npos);

  Scenario s;
  s.Name = "flow";
  // A list of steps is written even when it is empty, as `[]`, unlike the headers of a request,
  // which vanish.
  s.Steps.push_back({});
  s.Steps[0].Request = "a.yaml";
  EXPECT_EQ(MustMarshal(s), "name: flow\nsteps:\n  - request: a.yaml\n");
  s.Steps.clear();
  EXPECT_EQ(MustMarshal(s), "name: flow\nsteps: []\n");

  Environment e;
  // The file name is set but must not show up in the output.
  e.FileName = "dev.yaml";
  // An empty value and a false flag are dropped from the entry, so the first variable shrinks to
  // its name.
  e.Variables = {{"empty", "", false}, {"k", "v", true}};
  EXPECT_EQ(MustMarshal(e), "name: \"\"\nvariables:\n  - name: empty\n  - name: k\n    value: v\n    secret: true\n");

  Collection c;
  // The version is not set here, yet it must be written as 1.
  c.Name = "c";
  EXPECT_EQ(MustMarshal(c), "version: 1\nname: c\n");
}

// The type of the field, not the look of the scalar, decides the result: 0x10 becomes 16 in a
// number but 0x1F stays as typed in a text, and 1e3 is not rewritten. A null url becomes the empty
// text.
TEST(Unmarshal, TypedDecoding) {
  Request r = MustRead<Request>(
      "seq: 0x10\n"
      "name: 0x1F\n"
      "url: ~\n"
      "method: 12\n"
      "unknown: {deep: [1, 2]}\n"
      "headers:\n"
      "  - {name: a, disabled: yes}\n"
      "  - {name: b, disabled: Off}\n"
      "  - {name: c, disabled: ON}\n"
      "  - {name: d, disabled: n}\n"
      "  - {name: e, value: 1e3}\n");
  EXPECT_EQ(r.Seq, 16);
  EXPECT_EQ(r.Name, "0x1F");
  EXPECT_EQ(r.URL, "");
  EXPECT_EQ(r.Method, "12");
  ASSERT_EQ(r.Headers.size(), 5u);
  EXPECT_TRUE(r.Headers[0].Disabled);
  EXPECT_FALSE(r.Headers[1].Disabled);
  EXPECT_TRUE(r.Headers[2].Disabled);
  EXPECT_FALSE(r.Headers[3].Disabled);
  EXPECT_EQ(r.Headers[4].Value, "1e3");

  // Missing keys leave fields as they were; an empty document is nothing.
  Request keep;
  keep.Name = "kept";
  // The record already holds a name, which decoding a document without that key must not clear.
  ASSERT_TRUE(Unmarshal("url: /x\n", keep).has_value());
  EXPECT_EQ(keep.Name, "kept");
  ASSERT_TRUE(Unmarshal("", keep).has_value());
  EXPECT_EQ(keep.URL, "/x");
}

// Decoding goes on after each mismatch, so one call reports three errors and still stores the
// value that follows the bad flag.
TEST(Unmarshal, TypeErrorsFillTheRest) {
  Folder f;
  auto st = Unmarshal(
      "name: Folder\n"
      "seq: many\n"
      "auth: [1]\n"
      "variables:\n"
      "  - name: a\n"
      "    secret: maybe\n"
      "    value: kept\n",
      f);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(),
            "yaml: unmarshal errors:\n"
            "  line 2: cannot unmarshal !!str `many` into int64\n"
            "  line 3: cannot unmarshal !!seq into record\n"
            "  line 6: cannot unmarshal !!str `maybe` into bool");
  EXPECT_EQ(f.Name, "Folder");
  ASSERT_EQ(f.Variables.size(), 1u);
  EXPECT_EQ(f.Variables[0].Value, "kept");

  Request r;
  // Quotes make the scalar a text, so it is refused for a number even though its characters are
  // digits.
  auto quoted = Unmarshal("seq: \"3\"\n", r);
  ASSERT_FALSE(quoted.has_value());
  Request top;
  EXPECT_FALSE(Unmarshal("- a\n- b\n", top).has_value());
}

TEST(Unmarshal, StrictRefusesUnknownKeysAtEveryLevel) {
  // The default decoder ignores what it does not know; the strict one names line and key.
  const std::string text =
      "name: Get\n"
      "hedaers:\n"
      "  - name: A\n"
      "body:\n"
      "  type: json\n"
      "  jsn: '{}'\n"
      "params:\n"
      "  - {name: q, valeu: 1}\n"
      "examples:\n"
      "  - name: ok\n"
      "    request: {method: GET, urll: /x}\n";
  Request lenient;
  EXPECT_TRUE(Unmarshal(text, lenient).has_value());
  Request r;
  auto st = Unmarshal(text, r, {.Strict = true});
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(),
            "yaml: unmarshal errors:\n"
            "  line 2: field hedaers not found in type Request\n"
            "  line 8: field valeu not found in type KV\n"
            "  line 6: field jsn not found in type Body\n"
            "  line 11: field urll not found in type ExampleRequest");

  // Known keys at every level, and a memory-only field is not a key of the file.
  Request ok;
  EXPECT_TRUE(Unmarshal("name: a\nbody: {type: json, json: '{}'}\nauth: {type: bearer, bearer: {token: t}}\n",
                        ok, {.Strict = true})
                  .has_value());
  Request rel;
  EXPECT_FALSE(Unmarshal("relPath: x.yaml\n", rel, {.Strict = true}).has_value());
  Environment e;
  EXPECT_FALSE(Unmarshal("name: e\nvariables: [{name: a, scret: true}]\n", e, {.Strict = true}).has_value());
  // Leniently only the first document is read; strictly a second one is refused.
  Folder f;
  ASSERT_TRUE(Unmarshal("name: one\n---\nbogus: 1\n", f).has_value());
  EXPECT_EQ(f.Name, "one");
  auto second = Unmarshal("name: one\n---\nname: two\n", f, {.Strict = true});
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().message(), "yaml: line 2: a second document is not allowed");
}

// The text is far longer than a usual line width and has a blank where a folding writer could
// break it. It must come back unquoted and on one line.
TEST(Emit, InlineScalarNeverFolds) {
  std::string longText(500, 'x');
  longText += " tail";
  EXPECT_EQ(emit::InlineScalar(longText), longText);
}

}  // namespace
}  // namespace corvane::collection
