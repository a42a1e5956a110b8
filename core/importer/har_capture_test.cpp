// HAR captures the reader must take: the hand-written ones under testdata/shared-api/har, and
// one recorded by a real browser (Debian's chromium driven by playwright-core) from a page of
// two loopback servers. Every capture first passes har-validator, so each is real HAR.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "core/base/fsutil.h"
#include "core/base/text.h"
#include "core/importer/internal.h"
#include "testing/process.h"
#include "testing/server.h"
#include "testing/tempdir.h"

namespace corvane::importer {
namespace {

namespace fs = std::filesystem;

const fs::path kSamples = fs::path(CORVANE_IMPORTER_TESTDATA) / "shared-api" / "har";
const fs::path kHarJS = CORVANE_IMPORTER_HARJS;
const fs::path kModules = CORVANE_IMPORTER_HARJS_MODULES;

// Both modules must be present, though the sample test uses only the validator; otherwise the
// tests that need them are skipped.
bool haveModules() { return fs::exists(kModules / "har-validator") && fs::exists(kModules / "playwright-core"); }

// har-validator's verdict on each file: empty when all are valid.
std::string invalidHAR(const std::vector<std::string>& files) {
  // The script gets the module directory first and then the files. Its exit status is the verdict,
  // and its output becomes the text shown when the check fails.
  std::vector<std::string> argv = {"node", (kHarJS / "validate.mjs").string(), kModules.string()};
  argv.insert(argv.end(), files.begin(), files.end());
  testing::Ran ran = testing::Run(argv, kHarJS.string());
  return ran.status == 0 ? std::string() : ran.out + ran.err;
}

// Searches PATH from left to right and returns the first executable match, or an empty string when
// PATH is unset or holds none, which the browser test takes as a reason to skip.
std::string findOnPath(std::string_view program) {
  const char* path = std::getenv("PATH");
  for (std::string_view rest = path ? path : ""; !rest.empty();) {
    // For "/usr/bin:/bin" the loop tries "/usr/bin", then "/bin". The last part has no colon, so
    // substr takes all of it and rest becomes empty, which ends the loop.
    size_t colon = rest.find(':');
    fs::path candidate = fs::path(rest.substr(0, colon)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return {};
}

// A file that cannot be read or imported is reported as a failure with its path, and the caller
// gets an empty Result instead of an abort.
Result importFile(const fs::path& p) {
  auto text = base::ReadFile(p.string());
  EXPECT_TRUE(text) << p;
  auto r = HAR(text ? *text : "");
  EXPECT_TRUE(r) << p << ": " << (r ? "" : r.error().message());
  return r ? *r : Result{};
}

// The pointers are borrowed from the folder, so the Result must outlive the map. emplace keeps the
// first request under a repeated name, which the browser test relies on for "GET /api/books".
std::map<std::string, const collection::Request*> byName(const collection::Folder& f) {
  std::map<std::string, const collection::Request*> out;
  for (const auto& q : f.Requests) out.emplace(q->Name, q.get());
  return out;
}

// Unlike byName, this keeps the order and the repeated names, so comparing it checks the sequence
// of requests as well.
std::vector<std::string> names(const collection::Folder& f) {
  std::vector<std::string> out;
  for (const auto& q : f.Requests) out.push_back(q->Name);
  return out;
}

// The expected warnings are written in English while the importer's own texts are Russian, so each
// test switches the language and then sets Russian again for whatever runs next in the process.
class HARCapture : public ::testing::Test {
 protected:
  void SetUp() override { i18n::SetLanguage("en"); }
  void TearDown() override { i18n::SetLanguage("ru"); }
};

TEST_F(HARCapture, HandWrittenSamplesAreValidHAR) {
  if (!haveModules()) GTEST_SKIP() << "har-validator is not installed (run scripts/setup)";
  std::vector<std::string> files;
  // Directory order is unspecified, so only the number of files and the joint verdict are
  // compared.
  for (const auto& e : fs::directory_iterator(kSamples)) files.push_back(e.path().string());
  EXPECT_EQ(files.size(), 3u);
  EXPECT_EQ(invalidHAR(files), "");
}

// The developer-tools form: every entry classified by _resourceType, a WebSocket with frames.
TEST_F(HARCapture, DevToolsForm) {
  Result r = importFile(kSamples / "devtools.har");
  EXPECT_EQ(r.Name, "localhost:8080");
  EXPECT_EQ(r.Variables, (std::vector<collection::Variable>{{"baseUrl", "http://localhost:8080", false}}));
  // Requests stand in the order of their first entry in the capture. "GET /books" appears once
  // although it was answered twice, since the second entry only added an example.
  EXPECT_EQ(names(r.Root), (std::vector<std::string>{"GET /", "GET /books", "POST /books", "PUT /books/42",
                                                     "POST /books/42/cover", "GET /books/42/summary",
                                                     "POST /auth/login"}));
  // ws:// is an origin of its own; the other host only served a font.
  ASSERT_EQ(r.Root.Folders.size(), 1u);
  EXPECT_EQ(r.Root.Folders[0]->Name, "localhost:8080");
  // The skip count comes first because HAR adds it before building any request; the others follow
  // as the entries raise them. Comparing the whole list also shows that no warning is repeated.
  EXPECT_EQ(r.Warnings, (std::vector<std::string>{
                            "Static files and preflight requests skipped: 5",
                            "Cookies from the HAR were not imported: they belong to the browser session",
                            "The HAR contains authorization headers (Authorization etc.) — they were imported as is; "
                            "make sure the tokens don't end up in Git",
                            "File field \"cover\" has no path — choose the file after import",
                        }));
  auto req = byName(r.Root);
  const auto& list = *req["GET /books"];
  // The main origin is replaced by the variable and the query moves into Params, so the URL ends
  // at the path.
  EXPECT_EQ(list.URL, "{{baseUrl}}/books");
  EXPECT_EQ(list.Params, (std::vector<collection::KV>{{"limit", "10", false, ""}, {"sort", "title", false, ""}}));
  EXPECT_EQ(list.Headers, (std::vector<collection::KV>{{"User-Agent", "Mozilla/5.0 (X11; Linux x86_64)", false, ""},
                                                       {"Accept", "application/json", false, ""}}));
  // Both responses are kept because their statuses differ; a second 200 would have been ignored.
  ASSERT_EQ(list.Examples.size(), 2u);
  EXPECT_EQ(list.Examples[0].Name, "200 OK");
  EXPECT_EQ(list.Examples[0].Headers, (std::vector<collection::KV>{{"Content-Type", "application/json", false, ""}}));
  EXPECT_EQ(list.Examples[1].Name, "304 Not Modified");
  // The example's copy of the request has the parameters joined back into its address, unlike the
  // request itself.
  EXPECT_EQ(list.Examples[1].Request->URL, "{{baseUrl}}/books?limit=10&sort=title");

  EXPECT_EQ(req["POST /books"]->Body->Type, "json");
  EXPECT_EQ(req["PUT /books/42"]->Body->Form,
            (std::vector<collection::KV>{{"title", "Dune Messiah", false, ""}, {"year", "1969", false, ""}}));
  // A file field keeps only the file name as its value and is marked "file"; an ordinary field has
  // an empty mark.
  EXPECT_EQ(req["POST /books/42/cover"]->Body->Multipart,
            (std::vector<collection::KV>{{"cover", "dune.png", false, "file"}, {"caption", "First edition", false, ""}}));
  EXPECT_EQ(req["POST /books/42/cover"]->Examples.at(0).Name, "204 No Content");
  EXPECT_EQ(req["GET /books/42/summary"]->Examples.at(0).Body, R"({"summary": "Sand."})");
  ASSERT_EQ(r.Root.Folders[0]->Requests.size(), 1u);
  const auto& ws = *r.Root.Folders[0]->Requests[0];
  EXPECT_EQ(ws.Name, "WS /live");
  EXPECT_EQ(ws.Type, "websocket");
  EXPECT_EQ(ws.URL, "ws://localhost:8080/live");
  EXPECT_EQ(ws.Headers, (std::vector<collection::KV>{}));
  ASSERT_TRUE(ws.WebSocket);
  // Just the text frames sent by the page become messages, named by their position among those
  // kept.
  EXPECT_EQ(ws.WebSocket->Messages, (std::vector<collection::WSMessage>{{"message 1", R"({"subscribe": "books"})"},
                                                                         {"message 2", "ping"}}));
  // The WebSocket branch adds no example, so the handshake's response is not stored.
  EXPECT_TRUE(ws.Examples.empty());
}

// Without _resourceType the content type and the address path tell static files apart.
TEST_F(HARCapture, FormWithoutResourceTypes) {
  Result r = importFile(kSamples / "plain.har");
  EXPECT_EQ(names(r.Root), (std::vector<std::string>{"GET /", "GET /health", "DELETE /books/42", "GET /books/42",
                                                     "POST /graphql", "POST /notes"}));
  EXPECT_EQ(r.Warnings.at(0), "Static files and preflight requests skipped: 4");
  auto req = byName(r.Root);
  EXPECT_EQ(req["GET /health"]->Headers, (std::vector<collection::KV>{{"Accept", "text/plain", false, ""}}));
  // The credential stays an ordinary header; the reader does not turn it into the request's Auth,
  // as the next check shows.
  EXPECT_EQ(req["DELETE /books/42"]->Headers.at(0).Name, "Authorization");
  EXPECT_FALSE(req["DELETE /books/42"]->Auth);
  const auto& book = *req["GET /books/42"];
  ASSERT_EQ(book.Examples.size(), 2u);
  // Examples keep the order of the capture, so the 404 that was recorded first stays first.
  EXPECT_EQ(book.Examples[0].Status, 404);
  EXPECT_EQ(book.Examples[1].Body, R"({"id": 42})");
  EXPECT_EQ(req["POST /graphql"]->Type, "http");  // a capture cannot tell GraphQL from other JSON
  EXPECT_EQ(req["POST /graphql"]->Body->Type, "json");
  // The body reads as JSON and still lands in Text, because a declared content type outweighs what
  // the content looks like.
  EXPECT_EQ(req["POST /notes"]->Body->Text, "{}");
}

TEST_F(HARCapture, OriginsAndPorts) {
  Result r = importFile(kSamples / "origins.har");
  EXPECT_EQ(r.Name, "127.0.0.1:8080");
  EXPECT_EQ(r.Variables.at(0).Value, "http://127.0.0.1:8080");
  EXPECT_EQ(names(r.Root), (std::vector<std::string>{"GET /books", "GET /books/42", "GET /health"}));
  ASSERT_EQ(r.Root.Folders.size(), 2u);
  EXPECT_EQ(r.Root.Folders[0]->Name, "api.bookshelf.example");
  // The same paths exist under the main origin, but the key holds the full address, so they stay
  // separate requests.
  EXPECT_EQ(names(*r.Root.Folders[0]), (std::vector<std::string>{"GET /books", "GET /books/42"}));
  EXPECT_EQ(r.Root.Folders[0]->Requests[0]->URL, "https://api.bookshelf.example/books");
  EXPECT_EQ(r.Root.Folders[1]->Name, "127.0.0.1:9090");
  EXPECT_EQ(r.Root.Folders[1]->Requests.at(0)->URL, "http://127.0.0.1:9090/metrics");
  EXPECT_TRUE(r.Warnings.empty());
}

// {OTHER} is filled in when the page is served, since the second server's address is known only at
// run time. The style sheet, image and script are there to be recorded and then skipped as static
// files.
const char kPage[] = R"(<!doctype html>
<html><head><title>Bookshelf</title><link rel="stylesheet" href="/style.css"></head>
<body data-other="{OTHER}"><img src="/logo.png" alt=""><script src="/app.js"></script></body></html>
)";

// The calls run one after another, so their order in the recording is fixed. The title becomes
// "done" at the end, or carries the error if any call fails.
const char kScript[] = R"((async () => {
  const other = document.body.dataset.other;
  // Each body is read to its end, so the recording holds it whole.
  const load = async (url, init) => (await fetch(url, init)).arrayBuffer();
  await load("/api/books", { headers: { Accept: "application/json" } });
  await load("/api/login", {
    method: "POST",
    headers: { "Content-Type": "application/json", Authorization: "Bearer t0ken" },
    body: JSON.stringify({ username: "reader" }),
  });
  await load("/api/old");
  await load("/api/cover");
  await load("/api/form", { method: "POST", body: new URLSearchParams({ a: "1", b: "x y" }) });
  await load(other + "/api/items", {
    method: "PUT",
    headers: { "Content-Type": "application/json", "X-Token": "abc" },
    body: JSON.stringify({ n: 1 }),
  });
  document.title = "done";
})().catch((e) => { document.title = "failed: " + e; });
)";

// The start of a PNG file: enough for the browser to ask for an image and get one.
constexpr char kPNGBytes[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";
// The length is given because the bytes contain zeros, and a string built from the bare pointer
// would stop at the first one. The minus 1 leaves out the literal's terminator.
const std::string kPNG(kPNGBytes, sizeof kPNGBytes - 1);

TEST_F(HARCapture, RecordedByChromium) {
  const std::string chromium = findOnPath("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (run scripts/setup)";
  if (!haveModules()) GTEST_SKIP() << "playwright-core is not installed (run scripts/setup)";

  using testing::Response;
  // Another port means another origin, so the browser applies CORS to this server. The PUT with a
  // JSON type and X-Token makes it send a preflight first, which gives the importer one to drop.
  testing::TestServer other([](const testing::Request& q) {
    const std::string origin = q.Header("Origin");
    testing::Headers cors = {{"Access-Control-Allow-Origin", origin}, {"Vary", "Origin"}};
    if (q.method == "OPTIONS") {
      // The answer must allow both the method and the two headers the script sends; otherwise the
      // browser would never issue the PUT and the recording would lack it.
      cors.push_back({"Access-Control-Allow-Methods", "PUT"});
      cors.push_back({"Access-Control-Allow-Headers", "content-type, x-token"});
      return Response{.status = 204, .headers = cors};
    }
    cors.push_back({"Content-Type", "application/json"});
    return Response{.headers = cors, .body = R"({"saved": true})"};
  });
  // The handler refers to the other server, so that one is declared first and therefore destroyed
  // last.
  testing::TestServer page([&](const testing::Request& q) {
    auto typed = [](std::string type, std::string body, testing::Headers more = {}) {
      more.insert(more.begin(), {"Content-Type", std::move(type)});
      return Response{.headers = std::move(more), .body = std::move(body)};
    };
    if (q.path == "/") {
      std::string html = kPage;
      // 7 is the length of "{OTHER}".
      html.replace(html.find("{OTHER}"), 7, other.URL(""));
      return typed("text/html; charset=utf-8", html);
    }
    if (q.path == "/app.js") return typed("text/javascript", kScript);
    if (q.path == "/style.css") return typed("text/css", "body { margin: 0 }");
    if (q.path == "/logo.png") return typed("image/png", kPNG);
    if (q.path == "/api/books") {
      // The cookie makes the browser send a Cookie header on later calls to this server, so the
      // capture has cookies on both sides for the importer to leave out.
      return typed("application/json", R"([{"id": 42, "title": "Dune"}])", {{"Set-Cookie", "session=s1; Path=/"}});
    }
    if (q.path == "/api/login") return typed("application/json", R"({"token": "t1"})");
    // The target differs from the first /api/books call by its query, so it gets a key of its own
    // while sharing the name.
    if (q.path == "/api/old") return Response{.status = 302, .headers = {{"Location", "/api/books?moved=1"}}};
    // The explicit length keeps the zero byte, and 0xff can never occur in valid UTF-8, so this
    // body cannot pass as text.
    if (q.path == "/api/cover") return typed("application/octet-stream", std::string("\xff\xd8\x00\x01", 4));
    if (q.path == "/api/form") return typed("text/plain", "stored");
    return Response{.status = 404, .headers = {{"Content-Type", "text/plain"}}, .body = "no"};
  });

  testing::TempDir tmp;
  fs::create_directories(tmp.path() / "profile");
  const std::string har = (tmp.path() / "capture.har").string();
  testing::Ran ran = testing::Run({"node", (kHarJS / "record.mjs").string(), kModules.string(), chromium,
                                   (tmp.path() / "profile").string(), page.URL("/"), har},
                                  tmp.str(), tmp.str(), std::chrono::seconds(90));
  // These two checks stop the test at once, because everything after them reads the recorded file.
  ASSERT_EQ(ran.status, 0) << "chromium did not record the page: " << ran.out << ran.err;
  ASSERT_EQ(invalidHAR({har}), "");

  Result r = importFile(har);
  const std::string main = page.URL("");
  EXPECT_EQ(r.Name, main.substr(7));
  EXPECT_EQ(r.Variables, (std::vector<collection::Variable>{{"baseUrl", main, false}}));
  auto req = byName(r.Root);
  // Each name is looked up instead of comparing the whole list, since a browser may add requests
  // of its own, such as one for an icon.
  for (const char* n : {"GET /", "GET /api/books", "POST /api/login", "GET /api/old", "GET /api/cover",
                        "POST /api/form"}) {
    EXPECT_TRUE(req.contains(n)) << n;
  }
  for (const auto& [name, q] : req) {
    EXPECT_FALSE(name.ends_with(".css") || name.ends_with(".png") || name.ends_with(".js")) << name;
    EXPECT_FALSE(name.starts_with("OPTIONS")) << name;
    for (const auto& h : q->Headers) EXPECT_FALSE(base::EqualFold(h.Name, "Cookie")) << name;
  }
  // The redirect's target is an exchange of its own, under the same name as the first one.
  int books = 0;
  // Each comparison adds 0 or 1. The count goes over the list itself because byName would fold the
  // two into one.
  for (const auto& q : r.Root.Requests) books += q->Name == "GET /api/books";
  EXPECT_EQ(books, 2);
  // The redirect keeps its own response as the example; the answer of its target belongs to the
  // other request.
  EXPECT_EQ(req["GET /api/old"]->Examples.at(0).Status, 302);
  EXPECT_EQ(req["GET /api/books"]->Examples.at(0).Body, R"([{"id": 42, "title": "Dune"}])");
  const auto& login = *req["POST /api/login"];
  ASSERT_TRUE(login.Body);
  EXPECT_EQ(login.Body->Type, "json");
  // The text is exactly what JSON.stringify sent, without spaces, so the importer must not
  // reformat it.
  EXPECT_EQ(login.Body->JSON, R"({"username":"reader"})");
  bool bearer = false;
  for (const auto& h : login.Headers) bearer |= base::EqualFold(h.Name, "Authorization") && h.Value == "Bearer t0ken";
  EXPECT_TRUE(bearer);
  // Binary bytes arrive base64-encoded and are not stored.
  EXPECT_EQ(req["GET /api/cover"]->Examples.at(0).Body, "");
  const auto& form = *req["POST /api/form"];
  ASSERT_TRUE(form.Body);
  EXPECT_EQ(form.Body->Type, "form");
  // URLSearchParams sends the space in "x y" as a plus, so this checks that form values arrive
  // decoded.
  EXPECT_EQ(form.Body->Form, (std::vector<collection::KV>{{"a", "1", false, ""}, {"b", "x y", false, ""}}));

  ASSERT_EQ(r.Root.Folders.size(), 1u);
  EXPECT_EQ(r.Root.Folders[0]->Name, other.Address());
  // An exact list, so it also proves that the preflight before the PUT was left out.
  EXPECT_EQ(names(*r.Root.Folders[0]), std::vector<std::string>{"PUT /api/items"});
  EXPECT_EQ(r.Root.Folders[0]->Requests[0]->URL, other.URL("/api/items"));

  // Looks for a warning anywhere in the list, so its position among the others does not matter
  // here.
  auto has = [&](const std::string& w) { return std::find(r.Warnings.begin(), r.Warnings.end(), w) != r.Warnings.end(); };
  EXPECT_TRUE(has("Cookies from the HAR were not imported: they belong to the browser session"));
  EXPECT_TRUE(has("The HAR contains authorization headers (Authorization etc.) — they were imported as is; make sure "
                  "the tokens don't end up in Git"));
  // Only the start is compared because the number can vary with what else the browser loads.
  EXPECT_TRUE(r.Warnings.at(0).starts_with("Static files and preflight requests skipped: ")) << r.Warnings.at(0);
}

}  // namespace
}  // namespace corvane::importer
