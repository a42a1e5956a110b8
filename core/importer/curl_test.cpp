/*
 * Feeds curl command lines to the importer and compares the request, warnings or error that comes
 * back. The checks climb from the parts to the whole: shellSplit and normalizeCurl run alone on
 * raw text, then Curl on complete commands, then CurlCollection, which wraps such a request in an
 * import result. Lists are compared as whole vectors, so order and duplicates count, not just
 * presence. Messages are compared as English text, which makes the fixture's language switch a
 * condition for these tests.
 */
#include <gtest/gtest.h>

#include "core/importer/internal.h"

namespace corvane::importer {
namespace {

using collection::KV;
using Words = std::vector<std::string>;

// Expected as a header only where the body is kept as plain text. A body of type form carries no
// such header in the table below, even when the command spelled it out with -H.
constexpr char kForm[] = "application/x-www-form-urlencoded";

// A disabled entry stands for something the import keeps by name but does not send, such as a file
// part of a form.
KV kv(std::string n, std::string v, bool disabled = false) {
  KV k;
  k.Name = std::move(n);
  k.Value = std::move(v);
  k.Disabled = disabled;
  return k;
}

// The language is process-wide state: the messages compared below exist in English only while it
// is set to "en", and TearDown puts "ru" back for whatever test runs next in the same process.
class CurlTest : public ::testing::Test {
 protected:
  void SetUp() override { i18n::SetLanguage("en"); }
  void TearDown() override { i18n::SetLanguage("ru"); }

  // Uses EXPECT rather than ASSERT because a fatal assertion cannot leave a function that returns
  // a value. On failure the caller goes on with an empty CurlRequest, so the checks after it may
  // fail too; the first message, with the command in it, is the one to read.
  static CurlRequest must(std::string_view cmd) {
    auto r = Curl(cmd);
    EXPECT_TRUE(r) << cmd << ": " << (r ? "" : r.error().message());
    return r ? *r : CurlRequest{};
  }
};

TEST_F(CurlTest, ShellSplit) {
  struct Case {
    std::string in;
    Words want;
  };
  std::vector<Case> cases = {
      {"a  b\tc\nd", {"a", "b", "c", "d"}},
      {"$'line1\\nline2'", {"line1\nline2"}},
      {"'it''s'", {"its"}},
      {R"("a\"b")", {"a\"b"}},
      {R"("a\nb\\c\$d")", {"a\\nb\\c$d"}},
      {"'' \"\" x", {"", "", "x"}},
      {R"(a\ b \' c\)", {"a b", "'", "c\\"}},
      {"$'\\u0041\\u00e9\\t\\'\\\\'", {"A\xc3\xa9\t'\\"}},
      // As the shell reads them: one to four digits after u, one to eight after U, one or two
      // after x, one to three octal ones; a letter without digits stays as written.
      {"$'X: \\u41' -d 'data'", {"X: A", "-d", "data"}},
      {"$'\\u12'", {"\x12"}},
      {"$'\\u4zzzq'", {"\x04zzzq"}},
      {"$'\\U41\\U0001F600'", {"A\xf0\x9f\x98\x80"}},
      {"$'\\x41\\x4g\\xg'", {"A\x04g\\xg"}},
      {"$'\\101\\1011\\777'", {"AA1\xff"}},
      {"$'\\u' $'\\U'", {"\\u", "\\U"}},
      // A NUL ends the quoted text; the word goes on after the closing quote.
      {"$'ab\\x00cd'ef $'ab\\0c\\'d'y $'\\400z'w $'a\\u0000b'", {"abef", "aby", "w", "a"}},
      {"$HOME `x` *.txt a|b", {"$HOME", "`x`", "*.txt", "a|b"}},
      {"a\rb", {"a\rb"}},
      {"a\u00a0b\u00a0\u00a0'c\u00a0d'", {"a", "b", "c\u00a0d"}},  // a non-breaking space is a blank outside quotes
  };
  for (const auto& c : cases) {
    // An empty quoted word must survive as an empty string, so the comparison is on the whole list
    // and not on the joined text.
    auto got = shellSplit(c.in);
    ASSERT_TRUE(got) << c.in;
    EXPECT_EQ(*got, c.want) << c.in;
  }
  struct Bad {
    std::string in, message;
  };
  for (const auto& b : std::vector<Bad>{{"curl 'x", "unclosed single quote"},
                                        {"curl \"x", "unclosed double quote"},
                                        {"curl $'x", "unclosed quote $'"},
                                        {"curl $'x\\'", "unclosed quote $'"},
                                        {"curl -H $'X: \\u'abcd'", "unclosed single quote"}}) {
    auto got = shellSplit(b.in);
    ASSERT_FALSE(got) << b.in;
    EXPECT_EQ(got.error().message(), b.message);
  }
}

TEST_F(CurlTest, NormalizeCopiedForms) {
  // A line continuation becomes one blank and the blanks around it stay: one before the backslash,
  // one for the break and two of indentation make the four before -X. The same replacement happens
  // inside double quotes.
  EXPECT_EQ(normalizeCurl("curl \\\r\n  -X POST \"a\\\nb\""), "curl    -X POST \"a b\"");
  // The ^" marks switch caret handling on. A caret then vanishes before the character it protects,
  // a caret before a line break turns into a blank, and a doubled caret leaves one.
  EXPECT_EQ(normalizeCurl("curl ^\"https://h/^&x^\" ^\n  -H ^\"A: b^\" ^^"), "curl \"https://h/&x\"    -H \"A: b\" ^");
  EXPECT_EQ(normalizeCurl("curl -d 'a^b' x^"), "curl -d 'a^b' x^");  // carets stay without the prompt's marks

  const std::string bash =
      "curl 'https://api.example.com/v1/items?page=2' \\\n"
      "  -H 'accept: application/json' \\\n"
      "  -H 'content-type: application/json' \\\n"
      "  --data-raw '{\"name\":\"a&b\"}' \\\n"
      "  --compressed";
  // The body is escaped twice here. Removing the carets turns ^\^" into \", and the shell split
  // then turns \" into a plain quote, which gives the same JSON as the single-quoted form above.
  const std::string windows =
      "curl ^\"https://api.example.com/v1/items?page=2^\" ^\r\n"
      "  -H ^\"accept: application/json^\" ^\r\n"
      "  -H ^\"content-type: application/json^\" ^\r\n"
      "  --data-raw ^\"^{^\\^\"name^\\^\":^\\^\"a^&b^\\^\"^}^\" ^\r\n"
      "  --compressed";
  auto a = must(bash), b = must(windows);
  // Equality of the two requests lets the detailed checks below look at one of them and hold for
  // both.
  EXPECT_EQ(a.Request, b.Request);
  EXPECT_EQ(a.Request.Method, "POST");
  EXPECT_EQ(a.Request.URL, "https://api.example.com/v1/items");
  EXPECT_EQ(a.Request.Params, (std::vector<KV>{kv("page", "2")}));
  ASSERT_TRUE(a.Request.Body);
  EXPECT_EQ(a.Request.Body->Type, "json");
  EXPECT_EQ(a.Request.Body->JSON, "{\"name\":\"a&b\"}");
  EXPECT_EQ(a.Request.Headers, (std::vector<KV>{kv("accept", "application/json"), kv("content-type", "application/json")}));
  EXPECT_EQ(a.Request.Name, "v1/items");
}

// One row per command: what the request holds afterwards.
TEST_F(CurlTest, Commands) {
  // The defaults at the end let a row stop early: no authorization and no warnings unless it says
  // otherwise. An empty bodyType means that the request must have no body at all.
  struct Case {
    std::string cmd;
    std::string method, url;
    std::vector<KV> params, headers;
    std::string bodyType, bodyText;  // bodyText: JSON, XML or text; for forms see form
    std::vector<KV> form;
    std::string auth = "none";
    size_t warnings = 0;
  };
  // The rows pin down which option wins. -I beats -X, an empty -X '' takes back an earlier method,
  // and data turns GET into POST unless -G moves it to the parameters. Data read from a file adds
  // neither body nor POST, just a warning. Repeated data is joined with &, even for --json, so
  // '[1,' and '2]' become [1,&2]. Of several addresses the first is kept, and options that do not
  // describe the request leave no trace and no warning.
  std::vector<Case> cases = {
      {"curl 'https://h/a?x=1#top'", "GET", "https://h/a", {kv("x", "1")}, {}, "", "", {}},
      {"curl -X post https://h/a", "POST", "https://h/a", {}, {}, "", "", {}},
      {"curl -I -X POST https://h/a", "HEAD", "https://h/a", {}, {}, "", "", {}},
      {"curl -X POST -X '' https://h/a", "GET", "https://h/a", {}, {}, "", "", {}},
      {"curl https://h/a -d a=1 -d b=2", "POST", "https://h/a", {}, {}, "form", "", {kv("a", "1"), kv("b", "2")}},
      {"curl https://h/a -d a=1 -d b=2 -G", "GET", "https://h/a", {kv("a", "1"), kv("b", "2")}, {}, "", "", {}},
      {"curl 'https://h/a?z=0' -G --data-urlencode 'q=a b'", "GET", "https://h/a", {kv("z", "0"), kv("q", "a b")}, {}, "", "", {}},
      {"curl https://h/a --data-raw '{\"a\":1}'", "POST", "https://h/a", {}, {}, "json", "{\"a\":1}", {}},
      {"curl https://h/a --data-raw '{\"a\":1}' -H 'Content-Type: application/json'", "POST", "https://h/a", {},
       {kv("Content-Type", "application/json")}, "json", "{\"a\":1}", {}},
      {"curl https://h/a -d @body.json", "GET", "https://h/a", {}, {}, "", "", {}, "none", 1},
      {"curl https://h/a --data-raw @body.json", "POST", "https://h/a", {}, {kv("Content-Type", kForm)}, "text",
       "@body.json", {}},
      {"curl https://h/a --json '{\"a\":1}'", "POST", "https://h/a", {},
       {kv("Content-Type", "application/json"), kv("Accept", "application/json")}, "json", "{\"a\":1}", {}},
      {"curl https://h/a --json @x.json", "GET", "https://h/a", {}, {}, "", "", {}, "none", 1},
      {"curl https://h/a --json '[1,' --json '2]'", "POST", "https://h/a", {},
       {kv("Content-Type", "application/json"), kv("Accept", "application/json")}, "json", "[1,&2]", {}},
      {"curl https://h/a -H 'Content-Type: text/xml' -d '<a/>'", "POST", "https://h/a", {},
       {kv("Content-Type", "text/xml")}, "xml", "<a/>", {}},
      {"curl https://h/a -d 'hello world'", "POST", "https://h/a", {}, {kv("Content-Type", kForm)}, "text",
       "hello world", {}},
      // Data that is not name=value shaped still goes out as curl labels it.
      {"curl https://h/t -d 'grant_type=refresh_token&refresh_token=<token>'", "POST", "https://h/t", {},
       {kv("Content-Type", kForm)}, "text", "grant_type=refresh_token&refresh_token=<token>", {}},
      // Blanks copied from documentation as non-breaking spaces.
      {"curl\u00a0-X\u00a0PUT\u00a0https://h/a\u00a0\\\n\u00a0\u00a0-H\u00a0'X-A:\u00a0v\u00a0w'", "PUT",
       "https://h/a", {}, {kv("X-A", "v\u00a0w")}, "", "", {}},
      {"curl https://h/a -H 'Content-Type: application/x-www-form-urlencoded' -d 'a b=c'", "POST", "https://h/a", {}, {},
       "form", "", {kv("a b", "c")}},
      {"curl https://h/a -H 'Content-Type: text/plain' -d 'a=1'", "POST", "https://h/a", {},
       {kv("Content-Type", "text/plain")}, "text", "a=1", {}},
      {"curl --data-urlencode 'q=a b&c' https://h/s", "POST", "https://h/s", {}, {}, "form", "", {kv("q", "a b&c")}},
      {"curl --data-urlencode 'a b' https://h/s", "POST", "https://h/s", {}, {}, "form", "", {kv("a b", "")}},
      {"curl --data=x=1 https://h/a", "POST", "https://h/a", {}, {}, "form", "", {kv("x", "1")}},
      {"curl -H 'Authorization: Bearer abc' https://h/a", "GET", "https://h/a", {}, {}, "", "", {}, "bearer"},
      {"curl -H 'Authorization: Basic x' -H 'authorization: Bearer t' https://h/a", "GET", "https://h/a", {},
       {kv("Authorization", "Basic x")}, "", "", {}, "bearer"},
      {"curl -H 'Authorization: bearer abc' https://h/a", "GET", "https://h/a", {}, {kv("Authorization", "bearer abc")},
       "", "", {}},
      {"curl -u bob:pw -H 'Authorization: Bearer abc' https://h/a", "GET", "https://h/a", {},
       {kv("Authorization", "Bearer abc")}, "", "", {}, "basic"},
      {"curl -u '' https://h/a", "GET", "https://h/a", {}, {}, "", "", {}},
      {"curl -A ua/1 -e https://r -b 'a=1; b=2' -H 'X-A:  v ' -H 'bad' https://h/a", "GET", "https://h/a", {},
       {kv("User-Agent", "ua/1"), kv("Referer", "https://r"), kv("Cookie", "a=1; b=2"), kv("X-A", "v")}, "", "", {}},
      {"curl --max-time 10 https://h/a", "GET", "https://h/a", {}, {}, "", "", {}},
      {"curl --max-time=10 https://h/a", "GET", "https://h/a", {}, {}, "", "", {}},
      {"curl -s -L https://h/a", "GET", "https://h/a", {}, {}, "", "", {}},
      {"curl -o out.txt https://h/a", "GET", "https://h/a", {}, {}, "", "", {}},
      {"curl -T up.bin https://h/a", "GET", "https://h/a", {}, {}, "", "", {}},
      {"curl --url https://h/b https://h/a", "GET", "https://h/b", {}, {}, "", "", {}},
      {"curl https://h/a https://h/b", "GET", "https://h/a", {}, {}, "", "", {}},
      {"curl -XPOST https://h/a", "GET", "https://h/a", {}, {}, "", "", {}},  // joined short options stay whole
      {"CURL.EXE https://h/a", "GET", "https://h/a", {}, {}, "", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    auto got = must(c.cmd);
    const auto& r = got.Request;
    EXPECT_EQ(r.Type, "http");
    EXPECT_EQ(r.Method, c.method);
    EXPECT_EQ(r.URL, c.url);
    EXPECT_EQ(r.Params, c.params);
    EXPECT_EQ(r.Headers, c.headers);
    // Authorization is present even when its type is "none", so it is checked before the type is
    // read through it.
    ASSERT_TRUE(r.Auth);
    EXPECT_EQ(r.Auth->Type, c.auth);
    EXPECT_EQ(got.Warnings.size(), c.warnings);
    // Without an expected body there is nothing more to compare, and reading Body below would not
    // be valid.
    if (c.bodyType.empty()) {
      EXPECT_FALSE(r.Body.has_value());
      continue;
    }
    ASSERT_TRUE(r.Body);
    EXPECT_EQ(r.Body->Type, c.bodyType);
    // Each body type fills its own field. For a form this falls through to Text, which is not
    // compared; the form's pairs are checked instead.
    const std::string& text = c.bodyType == "json" ? r.Body->JSON : c.bodyType == "xml" ? r.Body->XML : r.Body->Text;
    if (c.bodyType == "form") {
      EXPECT_EQ(r.Body->Form, c.form);
    } else {
      EXPECT_EQ(text, c.bodyText);
    }
  }
}

TEST_F(CurlTest, AuthAndFormDetails) {
  // Without a colon the whole value is the user name and the password is empty, not an error.
  auto b = must("curl -u alice https://h");
  ASSERT_TRUE(b.Request.Auth && b.Request.Auth->Basic);
  EXPECT_EQ(b.Request.Auth->Basic->Username, "alice");
  EXPECT_EQ(b.Request.Auth->Basic->Password, "");
  // The later -u replaces the earlier one, and the split is at the first colon: bob:p:w gives user
  // bob and password p:w.
  auto p = must("curl -u a:b:c -u 'bob:p:w' https://h");
  EXPECT_EQ(p.Request.Auth->Basic->Username, "bob");
  EXPECT_EQ(p.Request.Auth->Basic->Password, "p:w");
  auto t = must("curl -H 'Authorization: Bearer abc.def' https://h");
  ASSERT_TRUE(t.Request.Auth->Bearer);
  EXPECT_EQ(t.Request.Auth->Bearer->Token, "abc.def");

  // Form parts win over -d, whose data is dropped. The multipart Content-Type header goes too,
  // since the body type already says it. A part that names a file stays as a disabled entry with
  // an empty value, --form-string keeps a leading @ as text, and a part without = gets an empty
  // value.
  auto m = must("curl https://h/a -H 'Content-Type: multipart/form-data' -F name=x -F file=@a.png -F 'file=@b.png' "
                "--form-string 'raw=@kept' -F flag -d ignored=1");
  EXPECT_EQ(m.Request.Method, "POST");
  EXPECT_TRUE(m.Request.Headers.empty());
  ASSERT_TRUE(m.Request.Body);
  EXPECT_EQ(m.Request.Body->Type, "multipart");
  EXPECT_EQ(m.Request.Body->Multipart, (std::vector<KV>{kv("name", "x"), kv("file", "", true), kv("file", "", true),
                                                        kv("raw", "@kept"), kv("flag", "")}));
  // Curl itself reports once per file part, so two parts of the same name give two equal lines.
  EXPECT_EQ(m.Warnings, (Words{"files in form-data are not imported (file)", "files in form-data are not imported (file)"}));

  auto d = must("curl https://h/a -d @body.json");
  EXPECT_EQ(d.Warnings, (Words{"data from a file (@body.json) is not imported"}));

  // Two equal warnings collapse in the import result.
  auto r = CurlCollection("curl https://h/v1/users/42 -F a=@x -F a=@y");
  ASSERT_TRUE(r);
  // The collection, its root folder and its one request share the name taken from the address.
  EXPECT_EQ(r->Format, "curl");
  EXPECT_EQ(r->Name, "users/42");
  EXPECT_EQ(r->Root.Name, "users/42");
  ASSERT_EQ(r->Root.Requests.size(), 1u);
  EXPECT_EQ(r->Root.Requests[0]->Name, "users/42");
  EXPECT_EQ(r->Warnings, (Words{"files in form-data are not imported (a)"}));
  EXPECT_TRUE(r->Variables.empty());
  EXPECT_FALSE(r->Auth || r->Scripts);
}

TEST_F(CurlTest, ErrorsAndNames) {
  struct Bad {
    std::string cmd, message;
  };
  // A blank command counts as one that does not start with curl, and --url with nothing after it
  // counts as no address.
  for (const auto& b : std::vector<Bad>{{"wget https://h", "the command must start with curl"},
                                        {"   ", "the command must start with curl"},
                                        {"curl -X GET", "no URL found in the curl command"},
                                        {"curl --url", "no URL found in the curl command"},
                                        {"curl 'https://h", "unclosed single quote"}}) {
    auto r = Curl(b.cmd);
    ASSERT_FALSE(r) << b.cmd;
    EXPECT_EQ(r.error().message(), b.message);
    // The collection reader must pass the error on unchanged, not wrap it in a message of its own.
    auto c = CurlCollection(b.cmd);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().message(), b.message);
  }
  // The name is the last two path segments, or the one there is, with a closing slash ignored.
  // Without a path it is the host with its port. An address with no scheme, or one that does not
  // parse, gets the fixed name.
  for (const auto& [addr, name] : std::vector<std::pair<std::string, std::string>>{
           {"https://h/v1/users/42", "users/42"},
           {"https://h/users", "users"},
           {"https://h/a/b/", "a/b"},
           {"https://h:8080/", "h:8080"},
           {"https://h", "h"},
           {"localhost/x", "cURL request"},
           {"$SERVER/api/v1", "cURL request"},
           {"http://[::1", "cURL request"}}) {
    EXPECT_EQ(curlName(addr), name) << addr;
  }
  // Every part between & signs needs an =, though the value after it may be empty. Braces rule a
  // text out, which keeps JSON-like data from being split into pairs.
  EXPECT_TRUE(looksForm("a=1&b="));
  EXPECT_FALSE(looksForm(""));
  EXPECT_FALSE(looksForm("a=1&b"));
  EXPECT_FALSE(looksForm("a={}"));
  // Names match without regard to case, each match goes, not just the first, and the rest keep
  // their order.
  EXPECT_EQ(dropHeader({kv("A", "1"), kv("b", "2"), kv("a", "3")}, "a"), (std::vector<KV>{kv("b", "2")}));
}

}  // namespace
}  // namespace corvane::importer
