// The Bruno reader: the .bru syntax, the request, auth, body and assertion rules, the folder
// walk, the hand-written Bookshelf collection and the published samples.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "core/base/fsutil.h"
#include "core/base/text.h"
#include "core/collection/collection.h"
#include "core/importer/internal.h"
#include "core/script/script.h"
#include "testing/process.h"
#include "testing/tempdir.h"

namespace corvane::importer {
namespace {

namespace fs = std::filesystem;
using collection::Request;

// Parses one .bru text into a fresh Result. When `out` is given it is overwritten as a whole, so
// warnings and variables from an earlier call do not add up; tests that need them to build up call
// parseBruRequest with their own Result.
Request req(std::string_view text, Result* out = nullptr) {
  Result r = newResult("bruno", "t");
  Request q = parseBruRequest(text, r);
  if (out) *out = r;
  return q;
}

// Returns the first variable with that name. The "<absent>" marker lets a test tell a variable
// that was never added from one added with an empty value.
std::string var(const Result& r, std::string_view name) {
  for (const auto& v : r.Variables) {
    if (v.Name == name) return v.Value;
  }
  return "<absent>";
}

TEST(BruSyntax, Blocks) {
  // The input packs the awkward cases together: text before the first block, a blank line and a
  // line without a colon inside a dictionary, a closing brace followed by spaces and a tab, a
  // block name with no space before its brace, and a last block that is never closed.
  bruFile f = parseBru(
      "stray text\n"
      "meta {\n  name: A: b\n  ~seq: 3\n  no colon here\n\n  seq: 1\n  seq: 2\n}\n"
      "docs {\n  line one\n    indented\n   } not a close\n}  \t\n"
      "list [\n  a, b ,, c\n  d\n]\n"
      "body:json{\n  {\"a\": 1}\n\n}\n"
      "headers {\n  X: \"quoted\"\n}\n"
      "headers {\n  Y: 2\n}\n"
      "x-y:z_1 {\n  k: v\n"  // no closing line: runs to the end
      "  }\n");
  auto meta = f.dict("meta");
  EXPECT_EQ(meta["name"], "A: b");
  EXPECT_EQ(meta["seq"], "2");  // the disabled entry does not count, the last one wins
  // `dicts` keeps the entries in file order, disabled and repeated ones included: name, ~seq, seq
  // 1, seq 2. The blank line and the line without a colon leave no entry. `dict` is the reduced
  // view, with enabled entries only.
  ASSERT_EQ(f.dicts["meta"].size(), 4u);
  EXPECT_TRUE(f.dicts["meta"][1].disabled);
  EXPECT_EQ(f.dicts["meta"][1].key, "seq");
  // Text blocks lose two spaces of indentation per line, so four spaces become two and three
  // become one. Only a brace at the very start of a line closes the block; the indented one (\x7d)
  // stays in the text.
  EXPECT_EQ(f.text("docs"), "line one\n  indented\n \x7d not a close");
  // Commas and line ends both separate list items, and the empty item between the two commas is
  // dropped.
  EXPECT_EQ(f.lists["list"], (std::vector<std::string>{"a", "b", "c", "d"}));
  // The blank line before the closing brace is not part of the text.
  EXPECT_EQ(f.text("body:json"), "{\"a\": 1}");
  EXPECT_EQ(f.dict("headers")["X"], "\"quoted\"");  // no quoting rules
  EXPECT_EQ(f.dicts["headers"].size(), 2u);         // a repeated block appends
  EXPECT_EQ(f.dict("x-y:z_1")["k"], "v");
  EXPECT_EQ(f.dicts["x-y:z_1"].size(), 1u);  // "  }" was cut to "}" but is inner: no colon
}

TEST(BruRequest, PartEdgeCases) {
  Result r;
  // Without a method block the request still comes out usable: GET, an empty URL and the default
  // name. A `seq` that is not a number counts as 0 and is no error.
  Request q = req("meta {\n  seq: x\n}\n", &r);
  EXPECT_EQ(q.Name, "Request");
  EXPECT_EQ(q.Method, "GET");
  EXPECT_EQ(q.URL, "");
  EXPECT_EQ(q.Seq, 0);
  EXPECT_EQ(q.Type, "http");

  // The URL's own query and fragment are cut off, and the parameters come from params:query: a and
  // b vanish, q and the disabled r stay. The path segment `:id` becomes `{{id}}`, and its value 7
  // is stored as a variable of the result, which costs the one warning.
  q = req("post {\n  url: http://x/a\n}\nget {\n  url: {{baseUrl}}/users/:id/x?a=1&b=2#frag\n}\n"
          "params:path {\n  id: 7\n}\nparams:query {\n  q: 1\n  ~r: 2\n}\nheaders {\n  ~X-Debug: 1\n}\n",
          &r);
  EXPECT_EQ(q.Method, "GET");  // the table's order, not the file's
  EXPECT_EQ(q.URL, "{{baseUrl}}/users/{{id}}/x");
  EXPECT_EQ(var(r, "id"), "7");
  ASSERT_EQ(q.Params.size(), 2u);
  EXPECT_EQ(q.Params[0].Name, "q");
  EXPECT_TRUE(q.Params[1].Disabled);
  ASSERT_EQ(q.Headers.size(), 1u);
  EXPECT_EQ(q.Headers[0].Name, "X-Debug");
  EXPECT_TRUE(q.Headers[0].Disabled);
  EXPECT_EQ(r.Warnings.size(), 1u);

  // Many path parameters give one warning; an existing variable keeps its value.
  r = newResult("bruno", "t");
  r.addVar("baseUrl", "http://keep");
  parseBruRequest("get {\n  url: /:baseUrl/:a/:b\n}\nparams:path {\n  baseUrl: other\n}\n", r);
  // Parsed into the same Result, so the warning count below spans both requests. A colon counts
  // only at the start of a segment, so `/x:no` adds no variable, while `:c-d` shows that a hyphen
  // may be part of the name.
  parseBruRequest("get {\n  url: /x:no/:9no/:c-d\n}\n", r);
  EXPECT_EQ(var(r, "baseUrl"), "http://keep");
  // A path parameter with no entry in params:path is still added, with an empty value.
  EXPECT_EQ(var(r, "a"), "");
  EXPECT_EQ(var(r, "c-d"), "");
  EXPECT_EQ(var(r, "no"), "<absent>");
  EXPECT_EQ(r.Warnings.size(), 1u);

  // The graphql type overrides what the method block says: GET turns into POST, and the json body
  // is ignored although its block is present, leaving Body unset.
  q = req("meta {\n  type: graphql\n}\nget {\n  url: u\n  body: json\n}\nbody:graphql {\n  { a }\n}\n"
          "body:graphql:vars {\n  {\"v\": 1}\n}\nbody:json {\n  {}\n}\n");
  EXPECT_EQ(q.Type, "graphql");
  EXPECT_EQ(q.Method, "POST");
  ASSERT_TRUE(q.GraphQL);
  EXPECT_EQ(q.GraphQL->Query, "{ a }");
  EXPECT_EQ(q.GraphQL->Variables, "{\"v\": 1}");
  EXPECT_FALSE(q.Body);

  // The mode is spelled multipartForm while its block is multipart-form, and the two must still be
  // matched. Of several files in one @file(...) the first is kept, and an empty @file() remains a
  // file part. A text part has an empty Type.
  q = req("post {\n  body: multipartForm\n}\nbody:multipart-form {\n  f: @file(a.png|b.png)\n  g: @file()\n"
          "  t: text\n}\n");
  ASSERT_TRUE(q.Body);
  EXPECT_EQ(q.Body->Type, "multipart");
  ASSERT_EQ(q.Body->Multipart.size(), 3u);
  EXPECT_EQ(q.Body->Multipart[0].Value, "a.png");
  EXPECT_EQ(q.Body->Multipart[0].Type, "file");
  EXPECT_EQ(q.Body->Multipart[1].Type, "file");
  EXPECT_EQ(q.Body->Multipart[2].Type, "");

  // A body mode that cannot be imported leaves the request without a body and names the mode in
  // the warning. `r` is replaced by this call, so the count covers this request alone.
  q = req("post {\n  body: file\n}\n", &r);
  EXPECT_FALSE(q.Body);
  ASSERT_EQ(r.Warnings.size(), 1u);
  EXPECT_NE(r.Warnings[0].find("\"file\""), std::string::npos);

  // sparql has no body type of its own and is carried over as plain text.
  q = req("post {\n  body: sparql\n}\nbody:sparql {\n  SELECT 1\n}\n");
  EXPECT_EQ(q.Body->Type, "text");
  EXPECT_EQ(q.Body->Text, "SELECT 1");
}

// Files of older Bruno versions keep their query in a block named query; a block that is
// neither read nor one Bruno writes without a counterpart is reported, not dropped unnoticed.
TEST(BruRequest, OlderQueryBlockAndUnknownBlocks) {
  Result r;
  // The `auth: bearer` line selects which auth block is used; the auth:basic block beside it is
  // ignored without a warning, as are settings and body:file.
  Request q = req("get {\n  url: http://x/a?stale=1\n  auth: bearer\n}\nquery {\n  page: 2\n  ~debug: 1\n}\n"
                  "params:query {\n  q: 1\n}\nsettings {\n  encodeUrl: true\n}\nauth:bearer {\n  token: t\n}\n"
                  "auth:basic {\n  username: u\n}\nbody:file {\n  file: @file(a.bin)\n}\n"
                  "grpc {\n  method: x\n}\nexamples [\n  a\n]\nws:message {\n  hello\n}\n",
                  &r);
  EXPECT_EQ(q.URL, "http://x/a");
  std::vector<std::string> params;
  for (const auto& p : q.Params) params.push_back(p.Name + "=" + p.Value + (p.Disabled ? " (off)" : ""));
  // Entries of params:query come first and those of the older query block are appended, whatever
  // their order in the file. The `stale` parameter from the URL is gone.
  EXPECT_EQ(params, (std::vector<std::string>{"q=1", "page=2", "debug=1 (off)"}));
  EXPECT_EQ(q.Auth->Bearer->Token, "t");
  // Builds the expected text through i18n::Tf, so that it is compared as the translated message
  // and not as a fixed string.
  auto skipped = [](std::string_view block) { return i18n::Tf("Блок Bruno %q не поддерживается — пропущен", block); };
  // The warnings are sorted by block name: the file has grpc before examples, the result has
  // examples first.
  EXPECT_EQ(r.Warnings, (std::vector<std::string>{skipped("examples"), skipped("grpc"), skipped("ws:message")}));
}

TEST(BruAuth, Modes) {
  struct Case {
    std::string block;
    std::string type;
    std::string detail;  // a field to check
    std::string want;
  };
  // Each row gives the auth block, the expected type, and one field to check with its value.
  // Missing or foreign values fall back quietly: an API key without a placement goes into the
  // header, and the implicit grant becomes client_credentials, in both cases without a warning.
  const Case cases[] = {
      {"auth:apikey {\n  key: k\n  value: v\n  placement: header\n}", "apikey", "in", "header"},
      {"auth:apikey {\n  key: k\n}", "apikey", "in", "header"},
      {"auth:apikey {\n  placement: queryparams\n}", "apikey", "in", "query"},
      {"auth:oauth2 {\n  grant_type: implicit\n}", "oauth2", "grant", "client_credentials"},
      {"auth:oauth2 {\n  grant_type: password\n  pkce: true\n  credentials_placement: body\n}", "oauth2", "grant",
       "password"},
      {"auth:awsv4 {\n  accessKeyId: A\n  secretAccessKey: S\n}", "awsv4", "secret", "S"},
      {"auth:basic {\n  username: u\n}", "basic", "password", ""},
      {"", "none", "", ""},
  };
  // Runs parallel to `cases`: entry i is the mode passed with row i. A new row needs a mode at the
  // same index, or the loop reads past the end of this array.
  const char* modes[] = {"apikey", "apikey", "apikey", "oauth2", "oauth2", "awsv4", "basic", "none"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    Result r = newResult("bruno", "t");
    auto a = bruAuth(parseBru(cases[i].block), modes[i], r);
    ASSERT_TRUE(a) << i;
    EXPECT_EQ(a->Type, cases[i].type) << i;
    if (cases[i].detail == "in") {
      EXPECT_EQ(a->APIKey->In, cases[i].want) << i;
    }
    if (cases[i].detail == "grant") {
      EXPECT_EQ(a->OAuth2->GrantType, cases[i].want) << i;
    }
    if (cases[i].detail == "secret") {
      EXPECT_EQ(a->AWSV4->SecretKey, cases[i].want) << i;
    }
    if (cases[i].detail == "password") {
      EXPECT_EQ(a->Basic->Password, cases[i].want) << i;
    }
    EXPECT_TRUE(r.Warnings.empty()) << i;
  }
  Result r = newResult("bruno", "t");
  auto o = bruAuth(parseBru("auth:oauth2 {\n  pkce: true\n  credentials_placement: body\n}"), "oauth2", r);
  EXPECT_TRUE(o->OAuth2->PKCE);
  EXPECT_EQ(o->OAuth2->ClientAuth, "body");
  // "inherit" and an empty mode both give no auth value at all, which differs from the explicit
  // type "none". Neither adds a warning; the single one counted below comes from wsse, an unknown
  // mode that turns into "none".
  EXPECT_FALSE(bruAuth({}, "inherit", r));
  EXPECT_FALSE(bruAuth({}, "", r));
  auto w = bruAuth({}, "wsse", r);
  EXPECT_EQ(w->Type, "none");
  EXPECT_EQ(r.Warnings.size(), 1u);
}

TEST(BruAsserts, OperatorsAndLiterals) {
  struct Case {
    std::string entry, line;
  };
  // The first word is taken as an operator only if it is a known one in lower case. Otherwise the
  // whole value is compared for equality: `200` becomes eql(200) and `EQ 1` becomes eql("EQ 1").
  // Operators without an operand, such as isEmpty, ignore the rest of the line, though the test
  // name still shows it.
  const Case cases[] = {
      {"res.status: eq 200", R"(test("res.status: eq 200", () => expect(res.status).to.eql(200));)"},
      {"res.status: in 200, 201", R"(test("res.status: in 200, 201", () => expect(res.status).to.be.oneOf([200, 201]));)"},
      {"res.body: isJson", R"(test("res.body: isJson", () => expect(res.body).to.be.an('object'));)"},
      {"res.status: 200", R"(test("res.status: 200", () => expect(res.status).to.eql(200));)"},
      {"a: neq abc", R"(test("a: neq abc", () => expect(a).to.not.eql("abc"));)"},
      {"a: eq 'abc'", R"(test("a: eq 'abc'", () => expect(a).to.eql('abc'));)"},
      {"a: eq", R"(test("a: eq", () => expect(a).to.eql(""));)"},
      {"a: contains ", R"(test("a: contains", () => expect(a).to.include(""));)"},
      {"a: isEmpty ignored", R"(test("a: isEmpty ignored", () => expect(a).to.be.empty);)"},
      {"a: matches ^a\\d", R"(test("a: matches ^a\\d", () => expect(a).to.match(new RegExp("^a\\d")));)"},
      {"a: EQ 1", R"(test("a: EQ 1", () => expect(a).to.eql("EQ 1"));)"},
  };
  for (const Case& c : cases) {
    Result r = newResult("bruno", "t");
    EXPECT_EQ(bruAsserts(parseBru("assert {\n  " + c.entry + "\n}\n"), r), c.line) << c.entry;
    // Every converted assertion block adds one warning; the block below, with nothing but a
    // disabled entry, adds none and yields no code.
    EXPECT_EQ(r.Warnings.size(), 1u);
  }
  Result r = newResult("bruno", "t");
  EXPECT_EQ(bruAsserts(parseBru("assert {\n  ~a: eq 1\n}\n"), r), "");
  EXPECT_TRUE(r.Warnings.empty());

  // Text that reads as a number stays as written where JavaScript can read it too; a hexadecimal
  // float is computed, so -0x1.8p1 is -(1.5 * 2) = -3. Overflow (1e999) falls back to a string,
  // underflow does not. Names for infinity and NaN take their JavaScript spelling. A comma outside
  // JSON makes an array, in which a trailing comma leaves an empty string as the last item.
  const std::pair<std::string, std::string> literals[] = {
      {"", "\"\""}, {"1.5e3", "1.5e3"}, {"-0x1.8p1", "-3"}, {"0x10", "\"0x10\""}, {"+.5", "+.5"},
      {"nan", "NaN"}, {"-infinity", "-Infinity"}, {"+Inf", "Infinity"}, {"1e999", "\"1e999\""},
      {"1e-999", "1e-999"}, {"0x1p-2000", "0"},
      {"1,5", "[1, 5]"}, {"1.", "1."}, {".", "\".\""}, {"null", "null"}, {"undefined", "undefined"},
      {"True", "\"True\""}, {"[1]", "[1]"}, {"{\"a\":1}", "{\"a\":1}"}, {"a, 'b', ", "[\"a\", 'b', \"\"]"},
      {"1_000", "\"1_000\""}, {"1e", "\"1e\""},
  };
  for (const auto& [in, want] : literals) EXPECT_EQ(bruLiteral(in), want) << in;
}

TEST(BruScripts, VariablesAndLevelHeaders) {
  Request q = req("get {\n  url: u\n}\nvars:pre-request {\n  a: {{b}}\n  ~c: 1\n}\nvars:post-response {\n"
                  "  token: res.body.token\n}\nscript:pre-request {\n  one();\n}\nscript:post-response {\n  two();\n}\n"
                  "assert {\n  res.status: eq 200\n}\ntests {\n  three();\n}\n");
  ASSERT_TRUE(q.Scripts);
  // Variables are set ahead of the script so that it can use them. The value goes through
  // replaceIn because it may refer to other variables; the disabled entry `c` produces no code.
  EXPECT_EQ(q.Scripts->Pre, "pm.variables.set(\"a\", pm.variables.replaceIn(\"{{b}}\"));\n\none();");
  // The order is fixed: response variables, script, assertions, tests, with a blank line between
  // parts. A response variable holds an expression, not text, and is wrapped in try/catch so that
  // a failing one yields undefined and the parts after it still run.
  EXPECT_EQ(q.Scripts->Post,
            "bru.setVar(\"token\", (() => { try { return res.body.token; } catch (e) { return undefined; } })());\n\n"
            "two();\n\n"
            "test(\"res.status: eq 200\", () => expect(res.status).to.eql(200));\n\nthree();");
  EXPECT_FALSE(req("get {\n  url: u\n}\n").Scripts);

  Result r = newResult("bruno", "t");
  // Headers of a collection or folder become upsert calls in the pre-request script, with a
  // warning. Disabled headers are left out, and if nothing else remains there are no scripts at
  // all.
  auto s = bruLevelScripts(parseBru("headers {\n  X-A: {{v}}\n  ~X-B: 2\n}\ntests {\n  t();\n}\n"), r);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Pre, "pm.request.headers.upsert({ key: \"X-A\", value: pm.variables.replaceIn(\"{{v}}\") });");
  EXPECT_EQ(s->Post, "t();");
  EXPECT_EQ(r.Warnings.size(), 1u);
  EXPECT_FALSE(bruLevelScripts(parseBru("headers {\n  ~X: 1\n}\n"), r));
}

// Texts the string literals must carry exactly: JavaScript reads them back as written.
const std::string kHardTexts[] = {
    "say \"hi\"", "back\\slash \\n", std::string("bell\x07 esc\x1b del\x7f"), "line\xE2\x80\xA8sep",
    "emoji \xF0\x9F\x98\x80", "<b>&amp;</b>", "tab\there", "кириллица",
};

TEST(BruScripts, LiteralsReadBackInJavaScript) {
  // Puts every hard text in three places: a variable, an assertion operand and a header value. The
  // variables get the keys k0, k1 and so on, while the assertions all share the key res.status, so
  // repeated keys must each survive as a test of their own.
  std::string vars = "vars:pre-request {\n", asserts = "assert {\n", headers = "headers {\n";
  for (size_t i = 0; i < std::size(kHardTexts); ++i) {
    std::string k = "k" + std::to_string(i);
    vars += "  " + k + ": " + kHardTexts[i] + "\n";
    asserts += "  res.status: eq " + kHardTexts[i] + "\n";
    headers += "  " + k + ": " + kHardTexts[i] + "\n";
  }
  std::string text = "get {\n  url: u\n}\n" + vars + "}\n" + asserts + "}\n";
  Request q = req(text);
  Result r = newResult("bruno", "t");
  auto level = bruLevelScripts(parseBru(headers + "}\n"), r);
  ASSERT_TRUE(q.Scripts && level);

  testing::TempDir tmp;
  for (const std::string& code : {q.Scripts->Pre, q.Scripts->Post, level->Pre}) {
    auto file = tmp.Write("check.js", code);
    // node --check only parses the code and does not run it, so the pm and bru objects need not
    // exist here. The test needs node to be installed.
    testing::Ran ran = testing::Run({"node", "--check", file.string()}, tmp.str());
    EXPECT_EQ(ran.status, 0) << ran.err << "\n" << code;
  }

  // Under our runner the variables and the test names come out as the original texts.
  script::Vars v = script::NewVars();
  script::Request sreq{.Method = "GET", .URL = "http://x/", .Headers = {}, .Body = {}};
  script::Result pre = script::Run(base::Context::Background(), "pre", q.Scripts->Pre, v, sreq, nullptr, {},
                                   std::chrono::seconds(10));
  EXPECT_TRUE(pre.Errors.empty()) << (pre.Errors.empty() ? "" : pre.Errors[0]);
  script::Response resp{.Code = 200, .Status = "200 OK", .Headers = {}, .Body = "{}", .ResponseTime = 1,
                        .ResponseSize = 2};
  // The generated assertions refer to `res`, so it is defined here from pm.response. The
  // comparisons themselves do not hold, since 200 equals none of the texts; only the number of
  // tests and their names matter.
  std::string tests = "const res = { status: pm.response.code };\n" + q.Scripts->Post;
  script::Result post = script::Run(base::Context::Background(), "post", tests, v, sreq, &resp, {},
                                    std::chrono::seconds(10));
  ASSERT_EQ(post.Tests.size(), std::size(kHardTexts)) << (post.Errors.empty() ? "" : post.Errors[0]);
  for (size_t i = 0; i < std::size(kHardTexts); ++i) {
    // The parser trims values, so the expected text is trimmed the same way.
    std::string want(base::TrimSpace(std::string_view(kHardTexts[i])));
    EXPECT_EQ(v.Local.Values["k" + std::to_string(i)], want) << i;
    EXPECT_EQ(post.Tests[i].Name, "res.status: eq " + want) << i;
  }
}

// Writes the files, given as pairs of relative path and content, and returns the root directory as
// a string. The directory lives only as long as `tmp`.
std::string writeTree(const testing::TempDir& tmp, const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [rel, content] : files) tmp.Write(rel, content);
  return tmp.str();
}

TEST(BrunoWalk, FoldersEnvironmentsAndOrder) {
  testing::TempDir tmp;
  std::string dir = writeTree(
      tmp, {
               {"bruno.json", "{\"name\": 5}"},
               {"collection.bru", "vars:pre-request {\n  baseUrl: http://c\n  ~off: 1\n}\nauth {\n  mode: bearer\n}\n"
                                  "auth:bearer {\n  token: t\n}\n"},
               {"b.bru", "meta {\n  name: B\n}\nget {\n  url: /:baseUrl\n}\nparams:path {\n  baseUrl: p\n}\n"},
               {"a.bru", "meta {\n  name: A\n  seq: 2\n}\n"},
               {"c.bru", "meta {\n  name: C\n  seq: 1\n}\n"},
               {"notes.txt", "x"},
               {"UPPER.BRU", "meta {\n  name: Upper\n}\n"},
               {"zz/folder.bru", "meta {\n  name: Numbered\n  seq: 1\n}\nauth {\n  mode: none\n}\n"},
               {"aa/r.bru", ""},
               {"empty/.keep", ""},
               {".git/x.bru", ""},
               {"node_modules/x.bru", ""},
               {"environments/Dev.bru", "vars {\n  ~debug: true\n  a: 1\n  a: 2\n}\nvars:secret [\n  s1, s2\n]\n"},
               {"environments/Up.BRU", "vars {\n  a: 1\n}\n"},
               {"environments/sub.bru/x", ""},
               {"zz/environments/r.bru", "meta {\n  name: Deep\n}\n"},
           });
  // Following this link would lead back into zz without end. The second link points to a request
  // file and must not be imported as another request either.
  fs::create_directory_symlink(tmp.path() / "zz", tmp.path() / "zz" / "loop");
  fs::create_symlink(tmp.path() / "a.bru", tmp.path() / "linked.bru");
  auto r = Bruno(dir);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->Format, "bruno");
  // The name in bruno.json is the number 5, and it is taken over as text.
  EXPECT_EQ(r->Name, "5");
  EXPECT_EQ(r->Root.Name, "5");
  // collection.bru is read before the requests count: its value stands against the path parameter
  // `p` of b.bru. Its disabled variable is not imported.
  EXPECT_EQ(var(*r, "baseUrl"), "http://c");
  EXPECT_EQ(var(*r, "off"), "<absent>");
  ASSERT_TRUE(r->Auth);
  EXPECT_EQ(r->Auth->Type, "bearer");

  std::vector<std::string> names;
  for (const auto& q : r->Root.Requests) names.push_back(q->Name);
  // Requests with a `seq` come first in its order, then those without: C has 1, A has 2, B has
  // none. UPPER.BRU is missing because the extension is matched in lower case only.
  EXPECT_EQ(names, (std::vector<std::string>{"C", "A", "B"}));
  names.clear();
  for (const auto& f : r->Root.Folders) names.push_back(f->Name);
  // The same order applies to folders, and the name in folder.bru replaces the directory name zz.
  // A folder without requests is kept, while .git and node_modules are skipped.
  EXPECT_EQ(names, (std::vector<std::string>{"Numbered", "aa", "empty"}));
  const auto& numbered = *r->Root.Folders[0];
  EXPECT_EQ(numbered.Seq, 1);
  EXPECT_EQ(numbered.Auth->Type, "none");
  ASSERT_EQ(numbered.Folders.size(), 1u);  // the link is not walked; environments below the root is a folder
  EXPECT_EQ(numbered.Folders[0]->Name, "environments");
  EXPECT_EQ(numbered.Folders[0]->Requests[0]->Name, "Deep");
  // Even an empty .bru file gives a request, with the default name.
  EXPECT_EQ(r->Root.Folders[1]->Requests[0]->Name, "Request");
  EXPECT_TRUE(r->Root.Folders[2]->Requests.empty());

  // Only Dev.bru counts: Up.BRU has the wrong case, and sub.bru is a directory.
  ASSERT_EQ(r->Environments.size(), 1u);
  const auto& env = r->Environments[0];
  EXPECT_EQ(env.Name, "Dev");
  // The five are debug, a, a, s1 and s2. Unlike collection variables, disabled ones are imported,
  // and repeated names stay separate. Secrets come with a name and an empty value.
  ASSERT_EQ(env.Variables.size(), 5u);
  EXPECT_EQ(env.Variables[0].Name, "debug");
  EXPECT_EQ(env.Variables[0].Value, "true");
  EXPECT_EQ(env.Variables[2].Value, "2");
  EXPECT_TRUE(env.Variables[4].Secret);
  EXPECT_EQ(env.Variables[4].Value, "");
  EXPECT_EQ(r->Warnings.back(), i18n::T("Значения секретных переменных Bruno не экспортируются — заполните их в окружениях"));

  EXPECT_FALSE(Bruno((tmp.path() / "missing").string()));
}

fs::path fixtureDir() { return fs::path(CORVANE_IMPORTER_TESTDATA) / "shared-api"; }

// The hand-written Bruno form of the Bookshelf API imports as the fixture collection.
TEST(BrunoFixture, Bookshelf) {
  auto r = Bruno((fixtureDir() / "bruno").string());
  ASSERT_TRUE(r) << r.error().message();
  auto want = collection::Load((fixtureDir() / "collection").string());
  ASSERT_TRUE(want) << want.error().message();
  EXPECT_EQ(r->Name, want->Name);
  EXPECT_EQ(var(*r, "baseUrl"), "http://localhost:8080");
  EXPECT_EQ(var(*r, "id"), "42");
  ASSERT_TRUE(r->Auth);
  EXPECT_EQ(r->Auth->APIKey, want->Auth->APIKey);
  ASSERT_TRUE(r->Scripts);
  EXPECT_NE(r->Scripts->Pre.find("\"X-Client\""), std::string::npos);
  EXPECT_EQ(r->Scripts->Pre.find("X-Trace"), std::string::npos);

  // Holds plain pointers into `want`, which must outlive the map. Requests are matched by name
  // alone, so two of the same name in the fixture would hide one another.
  std::map<std::string, const Request*> wanted;
  std::function<void(const collection::Folder&)> collect = [&](const collection::Folder& f) {
    for (const auto& q : f.Requests) wanted[q->Name] = q.get();
    for (const auto& sub : f.Folders) collect(*sub);
  };
  collect(*want->Root);

  ASSERT_EQ(r->Root.Folders.size(), 2u);
  EXPECT_EQ(r->Root.Folders[0]->Name, "Books");
  EXPECT_EQ(r->Root.Folders[1]->Name, "Archive");
  EXPECT_EQ(r->Root.Folders[1]->Auth->Basic->Username, "librarian");
  EXPECT_NE(r->Root.Folders[1]->Scripts->Pre.find("console.log(\"archive\");"), std::string::npos);

  int seen = 0;
  // A request whose name is not in the fixture is passed over without a failure; the count of
  // `seen` after the calls is what catches a missing or renamed one.
  auto check = [&](const Request& got) {
    auto it = wanted.find(got.Name);
    if (it == wanted.end()) return;
    ++seen;
    const Request& w = *it->second;
    SCOPED_TRACE(got.Name);
    EXPECT_EQ(got.Method, w.Method);
    EXPECT_EQ(got.Type, w.Type);
    // Path variables become collection variables named like them.
    std::string url = w.URL;
    // Replaces the four characters of "/:id", so that a path ending in /:id is expected to end in
    // /{{id}}.
    if (size_t at = url.find("/:id"); at != std::string::npos) url.replace(at, 4, "/{{id}}");
    EXPECT_EQ(got.URL, url);
    EXPECT_EQ(got.Params, w.Params);
    EXPECT_EQ(got.Headers, w.Headers);
    EXPECT_EQ(got.Body, w.Body);
    // Compared first because the values are looked at only when both sides have auth; this line
    // catches auth present on one side only.
    EXPECT_EQ(got.Auth.has_value(), w.Auth.has_value());
    if (got.Auth && w.Auth) {
      EXPECT_EQ(*got.Auth, *w.Auth);
    }
    if (w.GraphQL) {
      ASSERT_TRUE(got.GraphQL);
      EXPECT_EQ(got.GraphQL->Query, w.GraphQL->Query);
      EXPECT_EQ(got.GraphQL->Variables, w.GraphQL->Variables);
    }
  };
  for (const auto& q : r->Root.Requests) check(*q);
  for (const auto& q : r->Root.Folders[0]->Requests) check(*q);
  EXPECT_EQ(seen, 9);  // every HTTP request of the fixture; the WebSocket one has no Bruno form

  std::vector<std::string> order;
  for (const auto& q : r->Root.Folders[0]->Requests) order.push_back(q->Name);
  EXPECT_EQ(order, (std::vector<std::string>{"List books", "Get book", "Create book", "Update book", "Delete book",
                                             "Upload cover"}));
  // The index relies on the order checked just above, where "Get book" is second.
  const Request& get = *r->Root.Folders[0]->Requests[1];
  ASSERT_TRUE(get.Scripts);
  EXPECT_NE(get.Scripts->Post.find("to.be.oneOf([\"hardcover\", \"paperback\"])"), std::string::npos);
  const Request& login = *r->Root.Requests[1];
  EXPECT_NE(login.Scripts->Post.find("bru.setVar(\"token\""), std::string::npos);

  ASSERT_EQ(r->Environments.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const auto& e = r->Environments[i];
    const auto& w = want->Environments[i];
    EXPECT_EQ(e.Name, w.Name);
    // Must stop the test on a mismatch, since the loop below indexes both lists with the same k.
    ASSERT_EQ(e.Variables.size(), w.Variables.size());
    for (size_t k = 0; k < e.Variables.size(); ++k) {
      EXPECT_EQ(e.Variables[k].Name, w.Variables[k].Name);
      EXPECT_EQ(e.Variables[k].Value, w.Variables[k].Value);
      EXPECT_EQ(e.Variables[k].Secret, w.Variables[k].Secret);
    }
  }
}

}  // namespace
}  // namespace corvane::importer
