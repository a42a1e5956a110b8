// Two independent readings of the same command lines: the real curl, run against the echo
// server next to the request we import and send; and curlconverter's parse of the command.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "core/base/json.h"
#include "core/base/text.h"
#include "core/importer/internal.h"
#include "core/runner/runner.h"
#include "testing/process.h"
#include "testing/server.h"
#include "testing/tempdir.h"

namespace corvane::importer {
namespace {

namespace fs = std::filesystem;

using testing::Ran;

// Sends the same commands through this importer and through outside tools, and compares the
// outcome. The first test sends the imported request and then runs real curl against a recording
// server, so the two captured requests can be set side by side. The second hands the commands to a
// node script in one batch and compares its parse field by field with the imported record. Both
// draw on one table of cases and replace {URL} before use, and both are skipped when their tool is
// missing.
Ran run(std::vector<std::string> argv, const std::string& cwd, const std::string& home) {
  return testing::Run(argv, cwd, home);
}

// Curl gets command in both tests, while bash and curlconverter get twin when it is not empty. The
// two texts must therefore describe the same request.
struct Case {
  std::string name;
  std::string command;  // {URL} stands for the server's address
  std::string twin;     // the same command as bash reads it, when the command itself is not bash
};

// Commands as browsers copy them and as people write them.
const std::vector<Case>& cases() {
  // Built once and returned by reference, so an index into the list of prepared commands also
  // finds its case here. The "form file" case needs cover.png in the directory where curl runs.
  // "token form" has angle brackets in its value, which sends it down the importer's text path
  // with a form content type.
  static const std::vector<Case> c = {
      {"chrome bash",
       "curl '{URL}/api/items?page=2&sort=name' \\\n"
       "  -H 'accept: application/json' \\\n"
       "  -H 'accept-language: en-US,en;q=0.9' \\\n"
       "  -H 'content-type: application/json' \\\n"
       "  -H 'cookie: sid=abc; theme=dark' \\\n"
       "  -H 'origin: https://app.example.com' \\\n"
       "  --data-raw '{\"name\":\"Lamp\",\"tags\":[\"a\",\"b\"]}' \\\n"
       "  --compressed",
       ""},
      {"chrome cmd",
       "curl ^\"{URL}/api/items?page=2^&sort=name^\" ^\r\n"
       "  -H ^\"accept: application/json^\" ^\r\n"
       "  -H ^\"content-type: application/json^\" ^\r\n"
       "  --data-raw ^\"^{^\\^\"name^\\^\":^\\^\"Lamp ^& Co^\\^\"^}^\" ^\r\n"
       "  --compressed",
       "curl '{URL}/api/items?page=2&sort=name' -H 'accept: application/json' -H 'content-type: application/json' "
       "--data-raw '{\"name\":\"Lamp & Co\"}' --compressed"},
      {"firefox form",
       "curl '{URL}/search?q=lamp' -X POST -H 'User-Agent: Mozilla/5.0 (X11; Linux x86_64)' -H 'Accept: */*' "
       "-H 'Content-Type: application/x-www-form-urlencoded; charset=UTF-8' --data-raw 'q=lamp&page=2'",
       ""},
      {"data-urlencode", "curl '{URL}/s' --data-urlencode 'q=a b&c' --data-urlencode 'lang=ru'", ""},
      {"get", "curl -G '{URL}/s?x=1' --data-urlencode 'q=a b' -d limit=5", ""},
      {"form file", "curl '{URL}/upload' -F 'title=Cover' -F 'file=@cover.png' -F 'note=front side'", ""},
      {"user", "curl -u 'alice:s3:cret' '{URL}/private/7' -X DELETE", ""},
      {"json", "curl --json '{\"a\":[1,2]}' '{URL}/j'", ""},
      {"ansi-c", "curl $'{URL}/notes' -H $'X-Note: one\\ttwo' -H 'Content-Type: text/plain' --data-raw $'first\\nsecond'", ""},
      {"bearer", "curl '{URL}/me' -H 'Authorization: Bearer tok.en'", ""},
      {"head", "curl -I '{URL}/h?probe=1'", ""},
      {"options", "curl -b 'a=1; b=2' -A 'agent/1' -e 'https://ref.example/' --max-time 5 -s -L '{URL}/opts'", ""},
      {"token form", "curl '{URL}/oauth/token' -d 'grant_type=refresh_token&refresh_token=<token>'", ""},
      {"documentation blanks", "curl\u00a0'{URL}/docs'\u00a0-H\u00a0'X-Doc: 1'", "curl '{URL}/docs' -H 'X-Doc: 1'"},
      {"patch",
       "curl {URL}/todos -X PATCH \\\n     -H \"Content-Type: application/json\"  \\\n     -d '{\"done\": true}'", ""},
  };
  return c;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs decodePairs(std::string_view text) {
  Pairs out;
  // Borrows the importer's own query reader by putting a ? in front. Both sides pass through the
  // same decoder, so a+b and a%20b come out equal.
  for (const auto& kv : splitURL("?" + std::string(text)).query) out.emplace_back(kv.Name, kv.Value);
  return out;
}

// The sender writes form fields sorted by name; the pairs themselves must agree.
Pairs sortedPairs(std::string_view text) {
  Pairs p = decodePairs(text);
  // A stable sort keeps the order among fields with the same name, so a swap of repeated values is
  // still noticed.
  std::stable_sort(p.begin(), p.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return p;
}

// The parts of a multipart body that are not files: name and content, in order.
Pairs textParts(const testing::Request& r) {
  std::string ct = r.Header("Content-Type");
  size_t b = ct.find("boundary=");
  // The marker pair puts the received content type into the failure message.
  if (b == std::string::npos) return {{"no boundary", ct}};
  // The 9 is the length of "boundary=". The value may be quoted in the header but is bare in the
  // body, where two dashes precede it.
  std::string boundary = "--" + std::string(base::Trim(std::string_view(ct).substr(b + 9), "\""));
  Pairs out;
  const std::string& body = r.body;
  for (size_t pos = body.find(boundary); pos != std::string::npos;) {
    size_t start = pos + boundary.size();
    // Two dashes right after the boundary mark the end of the body.
    if (body.compare(start, 2, "--") == 0) break;
    size_t next = body.find(boundary, start);
    if (next == std::string::npos) break;
    // With start at 10 and the next boundary at 50, the part is bytes 12 to 47: two bytes are
    // skipped in front, and the length 36 leaves out two more at the end.
    std::string part = body.substr(start + 2, next - start - 4);  // without the CRLF on both sides
    size_t headEnd = part.find("\r\n\r\n");
    std::string head = part.substr(0, headEnd);
    // File parts are left out because the import does not carry the file, while curl really
    // uploads it.
    if (head.find("filename=") == std::string::npos) {
      size_t n = head.find("name=\"");
      // The 6 is the length of name=", and the name runs to the next quote.
      std::string name = n == std::string::npos ? "" : head.substr(n + 6, head.find('"', n + 6) - n - 6);
      // The content starts after the four bytes of the empty line that ends the part's headers.
      out.emplace_back(name, part.substr(headEnd + 4));
    }
    pos = next;
  }
  return out;
}

// Cuts the parameters off, so application/x-www-form-urlencoded; charset=UTF-8 equals the bare
// type. Without a semicolon find gives npos and the whole value is used.
std::string mediaType(std::string_view v) { return base::ToLower(base::TrimSpace(v.substr(0, v.find(';')))); }

TEST(CurlOracle, SameRequestAsTheRealCurl) {
  if (::system("curl --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "the curl command line is not installed";
  testing::TempDir tmp;
  // Goes into the directory that curl is started in, where -F file=@cover.png looks for it.
  tmp.Write("work/cover.png", std::string("\x89PNG\r\n\x1a\n", 8));
  // curl reads its defaults from HOME: our User-Agent (a command's own -A still wins), no
  // output, no URL globbing.
  tmp.Write(".curlrc", "user-agent = \"" + runner::UserAgent() + "\"\nsilent\noutput = /dev/null\ngloboff\n");
  testing::TestServer srv;
  const std::string url = srv.URL("");
  auto ctx = runner::WithFiles(base::Context{}, tmp.str(), false);
  vars::Scope scope;

  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    // Forgets the previous case, so that exactly two requests are expected below.
    srv.Clear();
    auto imported = Curl(base::ReplaceAll(c.command, "{URL}", url));
    ASSERT_TRUE(imported) << imported.error().message();
    const collection::Request& req = imported->Request;
    auto built = runner::Build(ctx, req, req.Auth ? &*req.Auth : nullptr, scope);
    ASSERT_TRUE(built) << built.error().message();
    // Ours must be sent before curl runs: the two are told apart by their order of arrival alone.
    auto res = runner::Send(ctx, *built, {});
    ASSERT_EQ(res.Error, "");
    std::string command = base::ReplaceAll(c.twin.empty() ? c.command : c.twin, "{URL}", url);
    // The temporary directory serves as HOME, which makes curl read the .curlrc written above and
    // not the user's own. A nonzero status stops the test before a missing request is compared.
    ASSERT_EQ(run({"bash", "-c", command}, tmp.str() + "/work", tmp.str()).status, 0) << command;

    auto reqs = srv.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    const auto& ours = reqs[0];
    const auto& theirs = reqs[1];
    EXPECT_EQ(ours.method, theirs.method);
    EXPECT_EQ(ours.path, theirs.path);
    // Query and form bodies compare decoded: we escape a space as "+", curl as "%20".
    EXPECT_EQ(decodePairs(ours.query), decodePairs(theirs.query));

    std::string theirType = theirs.Header("Content-Type");
    bool typed = false;  // the command named a content type of its own
    for (const auto& h : req.Headers) typed |= base::EqualFold(h.Name, "Content-Type");
    // Curl removes the Content-Type header for form and multipart bodies, so the header list alone
    // would miss them. The body type stands in for it.
    typed |= req.Body && (req.Body->Type == "form" || req.Body->Type == "multipart") && !theirType.empty();
    if (mediaType(theirType) == "multipart/form-data") {
      EXPECT_EQ(mediaType(ours.Header("Content-Type")), "multipart/form-data");
      // The two senders choose different boundaries, so the raw bodies cannot be compared, only
      // their parts.
      EXPECT_EQ(textParts(ours), textParts(theirs));
    } else if (mediaType(theirType) == "application/x-www-form-urlencoded" && typed) {
      EXPECT_EQ(mediaType(ours.Header("Content-Type")), "application/x-www-form-urlencoded");
      EXPECT_EQ(sortedPairs(ours.body), sortedPairs(theirs.body));
    } else {
      // Other bodies must agree byte for byte.
      EXPECT_EQ(ours.body, theirs.body);
      // Data without a content type of its own: curl labels it a form, our body types pick
      // their own label (JSON, text); with one given, both send it.
      if (typed) {
        EXPECT_EQ(ours.Header("Content-Type"), theirType);
      }
    }

    // Headers curl adds by itself (Accept */*, the compression list) and the framing ones.
    static const std::set<std::string> framing = {"content-type", "content-length", "accept-encoding", "host"};
    // Compares in the direction of curl first: what it sent, we must send with the same values.
    // Comparing the full value list of a name also catches a header that was repeated or lost.
    for (const auto& [name, value] : theirs.headers) {
      std::string lower = base::ToLower(name);
      if (framing.contains(lower) || (lower == "accept" && value == "*/*" && !ours.Has("Accept"))) continue;
      EXPECT_EQ(ours.HeaderValues(name), theirs.HeaderValues(name)) << name;
    }
    // The opposite direction looks for headers that only we send. Names are enough here, since the
    // values of shared ones were compared above.
    for (const auto& [name, value] : ours.headers) {
      std::string lower = base::ToLower(name);
      if (framing.contains(lower)) continue;
      EXPECT_TRUE(theirs.Has(name)) << "only we send " << name;
    }
  }
}

std::string modulesDir() { return CORVANE_IMPORTER_NODE_MODULES; }

TEST(CurlOracle, SameReadingAsCurlconverter) {
  if (!fs::exists(fs::path(modulesDir()) / "curlconverter")) {
    GTEST_SKIP() << "curlconverter is not installed (run scripts/setup)";
  }
  if (::system("node --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  const std::string url = "http://127.0.0.1:8080";
  std::vector<std::string> commands;
  // curlconverter reads bash only, so the prompt form goes in as its bash twin.
  for (const auto& c : cases()) commands.push_back(base::ReplaceAll(c.twin.empty() ? c.command : c.twin, "{URL}", url));

  testing::TempDir tmp;
  base::JSONWriter w;
  w.BeginArray();
  for (const auto& c : commands) w.String(c);
  w.EndArray();
  tmp.Write("commands.json", w.str());
  // One node process reads the whole batch, so its answers are matched to the cases by position.
  Ran out = run({"node", std::string(CORVANE_IMPORTER_TESTJS) + "/parse.mjs", tmp.str() + "/commands.json", modulesDir()},
                tmp.str(), "");
  ASSERT_EQ(out.status, 0) << out.out;
  auto parsed = ParseJSONValue(out.out);
  ASSERT_TRUE(parsed && parsed->isList()) << out.out;
  // Equal sizes are a precondition of the loop, which uses one index for both lists.
  ASSERT_EQ(parsed->items.size(), commands.size());

  for (size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(cases()[i].name);
    const Value& entry = parsed->items[i];
    ASSERT_TRUE(entry.flag("ok")) << str(entry.get("error"));
    const Value& cc = *entry.get("result");
    // Ours reads the original command, not the twin, so the caret form and the non-breaking blanks
    // are checked against the bash reading.
    auto imported = Curl(base::ReplaceAll(cases()[i].command, "{URL}", url));
    ASSERT_TRUE(imported);
    const collection::Request& req = imported->Request;

    EXPECT_EQ(base::ToUpper(str(cc.get("method"))), req.Method);
    EXPECT_EQ(str(cc.get("url")), req.URL);

    std::map<std::string, std::string> queries;
    // In a map a repeated name keeps its last value, so this compares names and final values but
    // not their order.
    for (const auto& p : req.Params) queries[p.Name] = p.Value;
    std::map<std::string, std::string> theirQueries;
    if (const Value* q = cc.map("queries")) {
      for (const auto& m : q->members) theirQueries[m.key] = str(m.value);
    }
    EXPECT_EQ(queries, theirQueries);

    // Headers, with authentication and the content type as each side keeps them.
    std::map<std::string, std::string> ours, theirs;
    for (const auto& h : req.Headers) ours[base::ToLower(h.Name)] = h.Value;
    // Curl moved the token out of the headers into Auth; it is put back, as the other side lists
    // it as a header.
    if (req.Auth && req.Auth->Type == "bearer") ours["authorization"] = "Bearer " + req.Auth->Bearer->Token;
    bool typed = ours.contains("content-type");
    if (const Value* hs = cc.map("headers")) {
      for (const auto& m : hs->members) theirs[base::ToLower(m.key)] = str(m.value);
    }
    // curlconverter states curl's default form type; form and multipart bodies carry it here.
    if (!typed) theirs.erase("content-type");
    EXPECT_EQ(ours, theirs);
    // Credentials from -u are compared with the separate auth entry; for other requests that entry
    // must be absent.
    if (req.Auth && req.Auth->Type == "basic") {
      const Value* a = cc.map("auth");
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(str(a->get("user")), req.Auth->Basic->Username);
      EXPECT_EQ(str(a->get("password")), req.Auth->Basic->Password);
    } else {
      EXPECT_EQ(cc.get("auth"), nullptr);
    }

    const Value* data = cc.get("data");
    if (!req.Body) {
      // Without a body there must be no data on the other side either. This also covers -G, whose
      // data has become query parameters.
      EXPECT_EQ(data, nullptr);
      continue;
    }
    ASSERT_NE(data, nullptr);
    const collection::Body& b = *req.Body;
    if (b.Type == "form" || b.Type == "multipart") {
      std::map<std::string, std::string> fields, files, theirFields, theirFiles;
      // Disabled fields are those that named a file. Their value was emptied on import, so they
      // match the empty values given to theirFiles below, and only the names are compared.
      for (const auto& kv : b.Type == "form" ? b.Form : b.Multipart) (kv.Disabled ? files : fields)[kv.Name] = kv.Value;
      // The form data may arrive as a map of fields or as one encoded text; the latter is decoded
      // into the same shape.
      if (data->isMap()) {
        for (const auto& m : data->members) theirFields[m.key] = str(m.value);
      } else {
        for (const auto& [k, v] : decodePairs(data->text)) theirFields[k] = v;
      }
      if (const Value* f = cc.map("files")) {
        for (const auto& m : f->members) theirFiles[m.key] = "";
      }
      EXPECT_EQ(fields, theirFields);
      EXPECT_EQ(files, theirFiles);
    } else {
      const std::string& text = b.Type == "json" ? b.JSON : b.Type == "xml" ? b.XML : b.Text;
      // Text is compared as it stands. When the other side gives parsed data, ours is parsed too
      // and both are written out by str, so spacing in the command does not count.
      if (data->isText()) {
        EXPECT_EQ(text, data->text);
      } else {
        auto mine = ParseJSONValue(text);
        ASSERT_TRUE(mine);
        EXPECT_EQ(str(*mine), str(*data));
      }
    }
  }
}

}  // namespace
}  // namespace corvane::importer
