/*
 * Checks the snippets as text through Generate and Langs; no snippet is run. The early tests look
 * for the fragments that matter to one rule, such as quoting, JSON layout, file uploads or notes,
 * and loop over the language table where a rule spans languages. The last test compares whole
 * snippets with stored files, or rewrites those files on request. The interface language is shared
 * between tests, so those that expect English text set "en" first and go back to "ru" at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/base/atomicfile.h"
#include "core/codegen/codegen.h"
#include "core/i18n/i18n.h"

namespace corvane::codegen {
namespace {

// Taken from the table itself, so the loops below also cover a language added later.
std::vector<std::string> ids() {
  std::vector<std::string> out;
  for (const auto& l : Langs()) out.push_back(l.ID);
  return out;
}

// A failed Generate is recorded as a test failure and yields an empty string, so the caller's own
// checks still run. ASSERT_TRUE cannot be used here because it needs a function returning void.
std::string gen(std::string_view lang, std::string_view method, std::string_view url, HeaderRows headers = {},
                std::string_view body = {}, const std::vector<Field>& fields = {}, std::string_view bodyFile = {},
                std::string_view note = {}) {
  auto r = Generate(lang, method, url, std::move(headers), body, fields, bodyFile, note);
  EXPECT_TRUE(r.has_value()) << lang;
  return r.value_or("");
}

bool has(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

TEST(Generate, LanguageTable) {
  // Pins the order as well as the ids; the indexes used below, 3 for fetch and 7 for csharp,
  // depend on it.
  EXPECT_EQ(ids(), (std::vector<std::string>{"curl", "httpie", "powershell", "fetch", "axios", "python", "go",
                                             "csharp", "java", "php"}));
  EXPECT_EQ(Langs()[3].Label, "JavaScript — fetch");
  EXPECT_EQ(Langs()[7].Syntax, "csharp");
  // The error text is translated, so the language must be set before Generate builds the message.
  i18n::SetLanguage("en");
  auto r = Generate("ruby", "GET", "http://x", {}, {}, {}, {}, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "unknown language \"ruby\"");
  i18n::SetLanguage("ru");
}

TEST(Generate, MethodAndQuoting) {
  // An empty method becomes GET. curl sends GET by default and its snippet leaves out -X, while
  // HTTPie's names the method.
  EXPECT_EQ(gen("curl", "", "http://h/"), "curl 'http://h/'");
  EXPECT_EQ(gen("httpie", "", "http://h/"), "http GET 'http://h/'");
  // A single quote cannot be escaped inside a shell's single quotes, so the string is closed, \'
  // is written and a new one opened. PowerShell doubles the quote instead, and PHP puts a
  // backslash before it.
  EXPECT_EQ(gen("curl", "DELETE", "http://h/it's"), R"(curl -X DELETE 'http://h/it'\''s')");
  EXPECT_TRUE(has(gen("powershell", "GET", "http://h/it's"), "-Uri 'http://h/it''s' -Headers $headers"));
  EXPECT_TRUE(has(gen("php", "GET", "http://h/it's"), R"(CURLOPT_URL => 'http://h/it\'s',)"));
}

TEST(Generate, JSONBodies) {
  const HeaderRows json = {{"Content-Type", "application/json"}};
  // The keys stand out of alphabetical order and mixed line ends follow the value, so that both
  // sorting and trimming show in the result.
  const std::string body = "{\"b\": true, \"a\": null}\r\n\n";
  for (const auto& id : ids()) {
    SCOPED_TRACE(id);
    std::string s = gen(id, "POST", "http://h/", json, body);
    // Looks for leftover line ends both raw and as the escape \n inside a string literal.
    EXPECT_FALSE(has(s, "null}\r") || has(s, "null}\n\n") || has(s, "null}\\n")) << s;
    EXPECT_FALSE(s.ends_with("\n"));
    // These three lay the JSON out anew with one member to a line, so ": true, " with its comma
    // and space cannot survive. The others must still contain it.
    bool reindented = id == "fetch" || id == "axios" || id == "python";
    EXPECT_EQ(has(s, ": true, "), !reindented) << s;  // as given, in whatever quoting
  }
  EXPECT_TRUE(has(gen("fetch", "POST", "u", json, body),
                  "  body: JSON.stringify({\n    \"a\": null,\n    \"b\": true\n  }),"));
  // JSON literals turn into Python's True, False and None, while the string "true" stays a quoted
  // string.
  EXPECT_TRUE(has(gen("python", "POST", "u", json, R"({"b": true, "f": false, "n": null, "s": "true"})"),
                  "payload = {\n  \"b\": True,\n  \"f\": False,\n  \"n\": None,\n  \"s\": \"true\"\n}"));
  // Under a text content type the final line feed is part of the body.
  EXPECT_TRUE(has(gen("curl", "POST", "u", {{"Content-Type", "text/plain"}}, "{\"a\":1}\n"),
                  "--data-raw '{\"a\":1}\n'"));
}

TEST(Generate, FilesAndNotes) {
  i18n::SetLanguage("en");
  // One text field and one file, with a space in the path to show that it stays within the quotes.
  const std::vector<Field> fields = {{"title", "Report", false}, {"doc", "/tmp/a b.pdf", true}};
  std::string c = gen("curl", "POST", "http://h/", {}, {}, fields);
  EXPECT_TRUE(has(c, "-F 'title=Report' \\\n  -F 'doc=@/tmp/a b.pdf'"));
  EXPECT_EQ(gen("httpie", "POST", "http://h/", {}, {}, fields),
            "http --multipart POST 'http://h/' \\\n  'title=Report' \\\n  'doc@/tmp/a b.pdf'");
  std::string py = gen("python", "POST", "http://h/", {}, {}, fields);
  EXPECT_TRUE(has(py, "data = {\n    \"title\": \"Report\",\n}\nfiles = {\n    \"doc\": open(\"/tmp/a b.pdf\", \"rb\"),\n}"));
  EXPECT_TRUE(has(py, "requests.request(\"POST\", url, data=data, files=files)"));
  // The English form of the note, which stands as the body in the languages that do not write
  // files. The loop skips the three that do.
  const std::string note = "TODO: file upload (title=Report, doc=@/tmp/a b.pdf) — see the cURL or Python snippet";
  for (const auto& id : ids()) {
    if (id == "curl" || id == "httpie" || id == "python") continue;
    SCOPED_TRACE(id);
    EXPECT_TRUE(has(gen(id, "POST", "http://h/", {}, {}, fields), note));
  }
  // The note replaces the given body "ignored". It holds no backquote, so Go gets it as a raw
  // string.
  EXPECT_TRUE(has(gen("go", "POST", "http://h/", {}, "ignored", {}, "/tmp/body.bin"),
                  "strings.NewReader(`TODO: file upload (@/tmp/body.bin) — see the cURL or Python snippet`)"));

  EXPECT_TRUE(has(gen("curl", "PUT", "u", {}, {}, {}, "/tmp/b.bin"), "--data-binary '@/tmp/b.bin'"));
  // HTTPie reads the body from standard input, so the file is redirected into it and the text body
  // is dropped.
  EXPECT_EQ(gen("httpie", "PUT", "u", {}, "ignored", {}, "/tmp/b.bin"), "http PUT 'u' < '/tmp/b.bin'");
  std::string pyFile = gen("python", "PUT", "u", {}, {}, {}, "/tmp/b.bin");
  EXPECT_TRUE(has(pyFile, "payload = open(\"/tmp/b.bin\", \"rb\")") && has(pyFile, "url, data=payload)"));
  // One call cannot send both: the body file wins, as for HTTPie.
  EXPECT_EQ(gen("python", "PUT", "u", {}, "text", {}, "/tmp/b.bin"), pyFile);

  // Each line of the note gets its own mark. In PHP the block must follow the opening tag, as the
  // next check shows.
  EXPECT_TRUE(gen("curl", "GET", "u", {}, {}, {}, {}, "line one\nline two").starts_with("# line one\n# line two\ncurl 'u'"));
  EXPECT_TRUE(gen("php", "GET", "u", {}, {}, {}, {}, "line one\nline two")
                  .starts_with("<?php\n// line one\n// line two\n$ch = curl_init();"));
  EXPECT_TRUE(gen("go", "GET", "u", {}, {}, {}, {}, "n").starts_with("// n\npackage main"));
  i18n::SetLanguage("ru");
}

TEST(Generate, LanguageDetails) {
  // A Go raw string cannot contain a backquote, so this body falls back to a double-quoted
  // literal.
  EXPECT_TRUE(has(gen("go", "POST", "u", {}, "a`b"), "strings.NewReader(\"a`b\")"));
  // Both the space around the media type and the charset parameter must go; the next check covers
  // the default when no Content-Type is given.
  EXPECT_TRUE(has(gen("csharp", "POST", "u", {{"Content-Type", " application/json ; charset=utf-8"}}, "{}"),
                  "new StringContent(@\"{}\", System.Text.Encoding.UTF8, \"application/json\");"));
  EXPECT_TRUE(has(gen("csharp", "POST", "u", {}, "x"), "System.Text.Encoding.UTF8, \"text/plain\");"));
  // Java's HttpClient refuses to have Host and Content-Length set by hand, so the snippet omits
  // them. The lower-case name checks that the match ignores case.
  std::string j = gen("java", "POST", "u", {{"Host", "h"}, {"content-length", "1"}, {"X-A", "1"}}, "x");
  EXPECT_FALSE(has(j, "Host") || has(j, "content-length"));
  EXPECT_TRUE(has(j, ".header(\"X-A\", \"1\")"));
  // Headers sorted by name, values of one name in their order.
  EXPECT_EQ(gen("curl", "GET", "u", {{"b", "2"}, {"a", "1"}, {"b", "1"}}),
            "curl 'u' \\\n  -H 'a: 1' \\\n  -H 'b: 2' \\\n  -H 'b: 1'");
  // The body is piped in through printf with '%s', which adds no line feed and does not read
  // percent signs in the body as formats.
  EXPECT_EQ(gen("httpie", "POST", "u", {{"A", "x"}}, "it's"), "printf '%s' 'it'\\''s' | http POST 'u' \\\n  'A:x'");
  EXPECT_TRUE(has(gen("axios", "PATCH", "u"), "  method: \"patch\","));
  // requests would send a text body as Latin-1: beyond ASCII the snippet sends UTF-8 bytes.
  EXPECT_TRUE(has(gen("python", "POST", "u", {}, "Привет"), "url, data=payload.encode(\"utf-8\"))"));
  EXPECT_TRUE(has(gen("python", "POST", "u", {}, "hello"), "url, data=payload)"));
}

// Reads bytes unchanged. A file that cannot be opened gives an empty string, so a missing golden
// file fails the comparison.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Whole snippets of every language, read from testdata/golden. CODEGEN_UPDATE_GOLDEN=1 writes them.
TEST(Generate, Golden) {
  i18n::SetLanguage("en");
  struct Req {
    std::string name, method, url;
    HeaderRows headers;
    std::string body;
    std::vector<Field> fields;
  };
  // The JSON request has unsorted headers, non-ASCII text, the number 1.50 and a final line feed;
  // the multipart one covers both uploads and the file note.
  const Req reqs[] = {
      {"json", "POST", "https://api.example.com/v1/users?page=2&q=a%20b",
       {{"X-Trace", "t-1"}, {"Content-Type", "application/json"}, {"Accept", "application/json"}},
       "{\n  \"name\": \"Алия\",\n  \"admin\": false,\n  \"tags\": [\"a\", \"b\"],\n  \"score\": 1.50\n}\n",
       {}},
      {"multipart", "POST", "https://api.example.com/v1/upload",
       {{"Authorization", "Bearer abc"}},
       "",
       {{"title", "Quarterly report", false}, {"file", "/home/me/report.pdf", true}}},
  };
  // The variable's presence counts, whatever its value, even an empty one.
  bool update = std::getenv("CODEGEN_UPDATE_GOLDEN") != nullptr;
  for (const auto& r : reqs) {
    for (const auto& id : ids()) {
      SCOPED_TRACE(r.name + "." + id);
      std::string got = gen(id, r.method, r.url, r.headers, r.body, r.fields);
      // Request name and language id make the file name, as in json.curl.txt.
      std::string path = std::string(CODEGEN_TESTDATA) + "/golden/" + r.name + "." + id + ".txt";
      if (update) {
        // In this mode nothing is compared: the current output becomes the expected one, so the
        // changed files need reading before they are kept.
        ASSERT_TRUE(base::WriteFileAtomic(path, got, 0644).has_value());
        continue;
      }
      EXPECT_EQ(got, slurp(path));
    }
  }
  i18n::SetLanguage("ru");
}

}  // namespace
}  // namespace corvane::codegen
