/*
 * Runs the HAR reader on small captures built as JSON text and compares the resulting tree,
 * variables and warnings. The helpers nest: quote escapes a string, entry builds one capture entry
 * from fragments, har wraps entries into a document, and the fixture's must and one read it. Table
 * tests cover refusal, selection and bodies; the others follow one capture through origins,
 * headers, examples or WebSocket messages. Expected warnings are English texts, so the fixture
 * switches the language before each test and sets Russian after it.
 */
#include <gtest/gtest.h>

#include "core/base/base64.h"
#include "core/importer/internal.h"

namespace corvane::importer {
namespace {

using collection::KV;

// Builds an expected pair; fields not named here keep their defaults, so a comparison also notices
// a field the reader set unexpectedly.
KV kv(std::string n, std::string v, std::string type = {}) {
  KV k;
  k.Name = std::move(n);
  k.Value = std::move(v);
  k.Type = std::move(type);
  return k;
}

// Escapes quotes and backslashes but no control characters, so a line break in s would give
// invalid JSON.
std::string quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// One entry; extra holds further members of the entry, response the response's members.
std::string entry(std::string_view method, std::string_view url, std::string_view response = R"("status":200)",
                  std::string_view extra = "", std::string_view request = "") {
  // Method and url are quoted here, but response, extra and request are pasted in as raw JSON
  // members without a leading comma. That lets a test write wrong types, nulls or several headers;
  // a fragment with a syntax error breaks the whole document.
  std::string e = R"({"request":{"method":)" + quote(method) + R"(,"url":)" + quote(url);
  if (!request.empty()) e += "," + std::string(request);
  e += R"(},"response":{)" + std::string(response) + "}";
  if (!extra.empty()) e += "," + std::string(extra);
  return e + "}";
}

std::string har(const std::vector<std::string>& entries) {
  std::string s = R"({"log":{"version":"1.2","entries":[)";
  // The comma goes before each element except the first, so an empty vector gives a valid empty
  // list.
  for (size_t i = 0; i < entries.size(); ++i) s += (i ? "," : "") + entries[i];
  return s + "]}}";
}

class HARTest : public ::testing::Test {
 protected:
  void SetUp() override { i18n::SetLanguage("en"); }
  void TearDown() override { i18n::SetLanguage("ru"); }

  // Reads a document that has to succeed. On failure it records the error and returns an empty
  // Result, so the test goes on; later checks must therefore guard their indexes with ASSERT or
  // at(). The document is cut to 300 characters because some tests pass more than 1 MB.
  static Result must(const std::string& doc) {
    auto r = HAR(doc);
    EXPECT_TRUE(r) << doc.substr(0, 300) << ": " << (r ? "" : r.error().message());
    return r ? *r : Result{};
  }
  // Imports a single entry and returns a copy of its request, which outlives the Result. It looks
  // at the root alone, so a request placed in a folder would count as missing. Warnings are handed
  // out before the count is checked.
  static collection::Request one(const std::string& e, std::vector<std::string>* w = nullptr) {
    Result r = must(har({e}));
    if (w) *w = r.Warnings;
    EXPECT_EQ(r.Root.Requests.size(), 1u);
    return r.Root.Requests.empty() ? collection::Request{} : *r.Root.Requests[0];
  }
};

// Expected warnings, compared letter for letter with the translated text.
const char* kCookies = "Cookies from the HAR were not imported: they belong to the browser session";
const char* kAuthHdr =
    "The HAR contains authorization headers (Authorization etc.) — they were imported as is; make sure the tokens "
    "don't end up in Git";

TEST_F(HARTest, DocumentErrors) {
  struct Case {
    std::string doc;
    bool ok;
  };
  // The refused rows are broken JSON, a top level that is not an object, and a wrong type at
  // different depths. The accepted ones show that null members, a null entry, other letter case
  // and a missing log are no errors.
  std::vector<Case> cases = {
      {"{", false},
      {"[]", false},
      {har({entry("GET", "http://h/a", R"("status":"200")")}), false},
      {har({entry("GET", "http://h/a", R"("status":200.5)")}), false},
      {har({entry("GET", "http://h/a", R"("status":200,"headers":{})")}), false},
      {har({entry("GET", "http://h/a", R"("status":200,"content":{"text":5})")}), false},
      {R"({"log":{"entries":{}}})", false},
      {R"({"log":[]})", false},
      {har({entry("GET", "http://h/a", R"("status":null,"headers":null,"content":null)", R"("_resourceType":null)")}),
       true},
      {R"({"LOG":{"Entries":[{"REQUEST":{"Method":"post","URL":"http://h/a"},"Response":{"STATUS":201}}]}})", true},
      {"{}", true},
      {har({"null"}), true},
  };
  for (const auto& c : cases) {
    auto r = HAR(c.doc);
    EXPECT_EQ(r.has_value(), c.ok) << c.doc;
    // Syntax and type errors alike have to arrive behind the same prefix.
    if (!r) {
      EXPECT_TRUE(r.error().message().starts_with("HAR: ")) << r.error().message();
    }
  }
  // Picks the row with mixed letter case by its position, so a row inserted above it shifts this
  // index.
  Result folded = must(cases[9].doc);
  ASSERT_EQ(folded.Root.Requests.size(), 1u);
  // The capture says "post": the method is put in capitals.
  EXPECT_EQ(folded.Root.Requests[0]->Method, "POST");
  EXPECT_EQ(folded.Root.Requests[0]->Examples.at(0).Status, 201);
  // The exact name wins over a case variant, whichever comes first.
  Result exact = must(R"({"log":{"entries":[{"request":{"URL":"http://x/b","url":"http://h/a","Url":"http://y/c"}}]}})");
  EXPECT_EQ(exact.Variables.at(0).Value, "http://h");
  Result folds = must(R"({"log":{"entries":[{"request":{"URL":"http://x/b","Url":"http://y/c"}}]}})");
  // Without an exact name the last variant wins, so Url beats the URL before it.
  EXPECT_EQ(folds.Variables.at(0).Value, "http://y");
}

// Decides which entries become requests. Static files and preflights are left out and counted in a
// warning; addresses that are relative or have another scheme, such as about: or ftp:, vanish
// without being counted. With nothing left, the result is named "HAR".
TEST_F(HARTest, Selection) {
  struct Case {
    std::string name;
    std::vector<std::string> entries;
    std::string want;  // result name
    size_t requests;
    int64_t skipped;
  };
  // The resource type outweighs the extension: app.js marked xhr stays, while an untyped APP.JS
  // goes. The extension is sought in the decoded path, so a%2Ecss counts as a.css. A preflight is
  // known by its request header or by its type; a plain OPTIONS of type fetch stays.
  std::vector<Case> cases = {
      {"empty", {}, "HAR", 0, 0},
      {"all static",
       {entry("GET", "http://h/a.png"), entry("GET", "http://h/s", R"("status":200,"content":{"mimeType":"font/woff2"})")},
       "HAR", 0, 2},
      {"dropped uncounted",
       {entry("GET", "about:blank"), entry("GET", "data:text/plain,x"), entry("GET", "/rel"), entry("GET", "ftp://h/x")},
       "HAR", 0, 0},
      {"xhr .js kept", {entry("GET", "http://h/app.js", R"("status":200)", R"("_resourceType":"xhr")")}, "h", 1, 0},
      {"typed static", {entry("GET", "http://h/api", R"("status":200)", R"("_resourceType":"Image")")}, "HAR", 0, 1},
      {"untyped .JS", {entry("GET", "http://h/APP.JS")}, "HAR", 0, 1},
      {"decoded path", {entry("GET", "http://h/a%2Ecss")}, "HAR", 0, 1},
      {"javascript mime",
       {entry("GET", "http://h/x", R"("status":200,"content":{"mimeType":"application/javascript; charset=utf-8"})")},
       "HAR", 0, 1},
      {"preflight",
       {entry("options", "http://h/x", R"("status":204)", "",
              R"("headers":[{"name":"access-control-request-method","value":"POST"}])"),
        entry("OPTIONS", "http://h/y", R"("status":204)", R"("_resourceType":"preflight")")},
       "HAR", 0, 2},
      {"options kept", {entry("OPTIONS", "http://h/x", R"("status":204)", R"("_resourceType":"fetch")")}, "h", 1, 0},
  };
  for (const auto& c : cases) {
    Result r = must(har(c.entries));
    EXPECT_EQ(r.Name, c.want) << c.name;
    EXPECT_EQ(r.Root.Name, c.want) << c.name;
    EXPECT_EQ(r.Root.Requests.size(), c.requests) << c.name;
    // The one variable is baseUrl, which exists when at least one request remains.
    EXPECT_EQ(r.Variables.size(), c.requests ? 1u : 0u) << c.name;
    // The whole list is compared, so a row with nothing skipped must give no warning at all.
    std::vector<std::string> warnings;
    if (c.skipped) warnings.push_back("Static files and preflight requests skipped: " + std::to_string(c.skipped));
    EXPECT_EQ(r.Warnings, warnings) << c.name;
  }
}

TEST_F(HARTest, OriginsAndNames) {
  Result r = must(har({entry("GET", "https://10.0.0.1/a"), entry("GET", "https://10.0.0.1/b"),
                       entry("GET", "https://10.0.0.1/c"), entry("GET", "http://10.0.0.1/a"),
                       entry("GET", "http://10.0.0.1/b?x=1&y=a%20b#f"), entry("get", "http://10.0.0.1/b?x=2"),
                       entry("  ", "http://10.0.0.1/"), entry("GET", "https://10.0.0.1:9000/x")}));
  EXPECT_EQ(r.Name, "10.0.0.1");
  EXPECT_EQ(r.Variables, (std::vector<collection::Variable>{{"baseUrl", "http://10.0.0.1", false}}));
  ASSERT_EQ(r.Root.Requests.size(), 4u);
  EXPECT_EQ(r.Root.Requests[0]->URL, "{{baseUrl}}/a");
  // The query moves from the address into Params with its values decoded, and the fragment #f is
  // dropped.
  EXPECT_EQ(r.Root.Requests[1]->URL, "{{baseUrl}}/b");
  EXPECT_EQ(r.Root.Requests[1]->Params, (std::vector<KV>{kv("x", "1"), kv("y", "a b")}));
  EXPECT_EQ(r.Root.Requests[1]->Name, "GET /b");
  EXPECT_EQ(r.Root.Requests[2]->Name, "GET /b");  // another query, another request, same name
  // The method was two spaces; a blank one becomes GET.
  EXPECT_EQ(r.Root.Requests[3]->Method, "GET");
  EXPECT_EQ(r.Root.Requests[3]->Name, "GET /");
  for (const auto& q : r.Root.Requests) {
    EXPECT_EQ(q->Seq, 0);
    EXPECT_FALSE(q->Auth);
  }
  // Other origins get a folder each, in order of appearance, named by host and port without the
  // scheme. Their requests keep the full address because baseUrl does not fit them.
  ASSERT_EQ(r.Root.Folders.size(), 2u);
  EXPECT_EQ(r.Root.Folders[0]->Name, "10.0.0.1");
  EXPECT_EQ(r.Root.Folders[0]->Requests.size(), 3u);
  EXPECT_EQ(r.Root.Folders[0]->Requests[0]->URL, "https://10.0.0.1/a");
  EXPECT_EQ(r.Root.Folders[1]->Name, "10.0.0.1:9000");

  // A port written in the address belongs to both the collection name and baseUrl.
  Result port = must(har({entry("GET", "https://10.0.0.1:8443/api")}));
  EXPECT_EQ(port.Name, "10.0.0.1:8443");
  EXPECT_EQ(port.Variables.at(0).Value, "https://10.0.0.1:8443");
  EXPECT_EQ(port.Root.Requests.at(0)->URL, "{{baseUrl}}/api");

  // The path has 100 characters, the slash and 99 letters. The name keeps 80 of them, the slash
  // and 79 letters, followed by an ellipsis; the method is not counted.
  std::string longPath = "/" + std::string(99, 'p');
  EXPECT_EQ(one(entry("GET", "http://h" + longPath)).Name, "GET /" + std::string(79, 'p') + "…");
  // Unlike query values, the path in a name stays percent-encoded.
  EXPECT_EQ(one(entry("GET", "http://h/a%20b")).Name, "GET /a%20b");
  // A scheme in capitals belongs to the main origin but does not begin with its text.
  Result caps = must(har({entry("GET", "HTTP://h/a"), entry("GET", "http://h/b")}));
  EXPECT_EQ(caps.Root.Requests.at(0)->URL, "{{baseUrl}}HTTP://h/a");
}

TEST_F(HARTest, Headers) {
  std::vector<std::string> w;
  auto req = one(entry("GET", "http://h/a",
                       R"("status":200,"headers":[{"name":"Set-Cookie","value":"a=1"},{"name":"Content-Encoding","value":"gzip"},
                          {"name":"Transfer-Encoding","value":"chunked"},{"name":"X-Kept","value":"1"}])",
                       "",
                       R"("headers":[{"name":"Cookie","value":"a=1"},{"name":"authorization","value":"Bearer t"},
                          {"name":":authority","value":"h"},{"name":"Sec-Fetch-Mode","value":"cors"},
                          {"name":"Accept-Encoding","value":"gzip"},{"name":" Host ","value":"h"},{"name":"","value":"x"},
                          {"name":"X-API-Key","value":"k"},{"name":"Content-Type","value":"text/plain"}])"),
                 &w);
  // Dropped are the cookie, the pseudo-header, Sec-Fetch-Mode, Accept-Encoding, Host despite the
  // spaces around it, and the header without a name. The rest keeps its order and spelling.
  EXPECT_EQ(req.Headers, (std::vector<KV>{kv("authorization", "Bearer t"), kv("X-API-Key", "k"),
                                          kv("Content-Type", "text/plain")}));
  // The response loses its cookie and the headers that describe how the body was transferred.
  EXPECT_EQ(req.Examples.at(0).Headers, (std::vector<KV>{kv("X-Kept", "1")}));
  // Cookie and Set-Cookie together give one warning, and the cookie warning precedes the one about
  // authorization.
  EXPECT_EQ(w, (std::vector<std::string>{kCookies, kAuthHdr}));
}

TEST_F(HARTest, Bodies) {
  struct Case {
    std::string postData;
    std::optional<collection::Body> want;
    size_t warnings;
  };
  // Puts the text or fields into the member that belongs to the type and leaves the others empty,
  // so text in the wrong member fails the comparison.
  auto body = [](std::string type, std::string text = {}, std::vector<KV> fields = {}) {
    collection::Body b;
    b.Type = type;
    if (type == "json") b.JSON = text;
    if (type == "xml") b.XML = text;
    if (type == "text") b.Text = text;
    if (type == "form") b.Form = fields;
    if (type == "multipart") b.Multipart = fields;
    return b;
  };
  // Where both are given, params win over text, and form names are decoded: a%20b becomes "a b". A
  // form with text alone is split, y without "=" getting an empty value, but multipart text stays
  // raw text. A file part keeps its file name as value and costs one warning. An empty type with
  // the text {} is taken as JSON, whereas text/plain keeps it as text.
  std::vector<Case> cases = {
      {R"({"mimeType":"application/x-www-form-urlencoded; charset=UTF-8","params":[{"name":"a%20b","value":"1","fileName":"f"}],"text":"z=9"})",
       body("form", {}, {kv("a b", "1")}), 0},
      {R"({"mimeType":"application/x-www-form-urlencoded","text":"x=1&y"})", body("form", {}, {kv("x", "1"), kv("y", "")}), 0},
      {R"({"mimeType":" Application/X-WWW-Form-Urlencoded "})", body("form"), 0},
      {R"({"mimeType":"multipart/form-data; boundary=x","text":"--x\r\n"})", body("text", "--x\r\n"), 0},
      {R"({"mimeType":"multipart/form-data; boundary=x","text":"--x","params":[{"name":"f","fileName":"a.png","value":""},{"name":"t","value":"v"}]})",
       body("multipart", {}, {kv("f", "a.png", "file"), kv("t", "v")}), 1},
      {R"({"mimeType":"multipart/form-data"})", body("multipart"), 0},
      {R"({"mimeType":"text/plain","text":"{}"})", body("text", "{}"), 0},
      {R"({"mimeType":"","text":"{}"})", body("json", "{}"), 0},
      {R"({"mimeType":"application/vnd.api+json","text":"x"})", body("json", "x"), 0},
      {R"({"mimeType":"application/soap+xml","text":"<a/>"})", body("xml", "<a/>"), 0},
      {R"({"mimeType":"application/json"})", std::nullopt, 0},
      {R"(null)", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> w;
    // The row's text follows "postData": unquoted, which is how the last row passes a real null.
    auto req = one(entry("POST", "http://h/a", R"("status":200)", "", R"("postData":)" + c.postData), &w);
    EXPECT_EQ(req.Body, c.want) << c.postData;
    EXPECT_EQ(w.size(), c.warnings) << c.postData;
  }
}

// Entries with the same method and address become one request whose responses are its examples.
// The eight entries for /a show which responses are kept, and the addresses after it show how
// bodies are decoded or dropped.
TEST_F(HARTest, Examples) {
  auto b64 = [](std::string_view s) { return base::Base64Encode(s); };
  Result r = must(har({
      entry("GET", "http://h/a", R"("status":200,"content":{"mimeType":"application/json","text":"{}"})", "",
            R"("headers":[{"name":"Accept","value":"*/*"}])"),
      entry("GET", "http://h/a", R"("status":404,"statusText":" ")"),
      entry("GET", "http://h/a", R"("status":200,"statusText":"again")"),
      entry("GET", "http://h/a", R"("status":201,"statusText":"Made")"),
      entry("GET", "http://h/a", R"("status":299)"),
      entry("GET", "http://h/a", R"("status":0)"),
      entry("GET", "http://h/a", R"("status":500)"),
      entry("GET", "http://h/a", R"("status":503)"),
      entry("GET", "http://h/b", R"("status":0)"),
      entry("GET", "http://h/c", R"("status":200,"content":{"mimeType":"application/json","encoding":"BASE64","text":")" +
                                     b64("{\"ok\":true}") + "\"}"),
      entry("GET", "http://h/d", R"("status":200,"content":{"mimeType":"image/png","encoding":"base64","text":")" +
                                     b64("plain") + "\"}", R"("_resourceType":"fetch")"),
      entry("GET", "http://h/e", R"("status":200,"content":{"mimeType":"text/plain","encoding":"base64","text":")" +
                                     b64("\xff\xfe") + "\"}"),
      entry("GET", "http://h/f", R"("status":200,"content":{"mimeType":"text/plain","encoding":"base64","text":"%%%"})"),
  }));
  ASSERT_EQ(r.Root.Requests.size(), 6u);
  const auto& a = *r.Root.Requests[0];
  std::vector<std::string> names;
  for (const auto& ex : a.Examples) names.push_back(ex.Name);
  // Eight responses leave five examples. The second 200 repeats a status and is dropped, status 0
  // gives none, and 503 comes when five are already there. A blank or missing status text is
  // filled with the standard phrase, while 299 has none and stays a bare number.
  EXPECT_EQ(names, (std::vector<std::string>{"200 OK", "404 Not Found", "201 Made", "299", "500 Internal Server Error"}));
  EXPECT_EQ(a.Examples[0].Body, "{}");
  EXPECT_EQ(a.Examples[0].BodyEncoding, "");
  ASSERT_TRUE(a.Examples[1].Request);
  EXPECT_EQ(a.Examples[1].Request->URL, "{{baseUrl}}/a");
  // The 404 entry sent no headers of its own: the example carries the request built from the first
  // entry, with its Accept header.
  EXPECT_EQ(a.Examples[1].Request->Headers, (std::vector<KV>{kv("Accept", "*/*")}));
  // Status 0 still leaves the request in the tree, just without an example.
  EXPECT_TRUE(r.Root.Requests[1]->Examples.empty());
  // The encoding is matched ignoring letter case, and the body is stored decoded.
  EXPECT_EQ(r.Root.Requests[2]->Examples.at(0).Body, "{\"ok\":true}");
  // The next three bodies come out empty for different reasons: an image type even though its
  // bytes are readable text, bytes that are not valid UTF-8, and text that is not base64.
  EXPECT_EQ(r.Root.Requests[3]->Examples.at(0).Body, "");
  EXPECT_EQ(r.Root.Requests[4]->Examples.at(0).Body, "");
  EXPECT_EQ(r.Root.Requests[5]->Examples.at(0).Body, "");
  // None of these dropped responses and bodies is reported.
  EXPECT_TRUE(r.Warnings.empty());

  // The limit is inclusive: 1048576 bytes are kept, and the second body has one x more and is cut.
  // The example itself remains, with an empty body.
  const std::string big(1u << 20, 'x');
  Result sizes = must(har({entry("GET", "http://h/kept", R"("status":200,"content":{"text":")" + big + "\"}"),
                           entry("GET", "http://h/cut", R"("status":200,"content":{"text":"x)" + big + "\"}")}));
  EXPECT_EQ(sizes.Root.Requests[0]->Examples.at(0).Body.size(), big.size());
  EXPECT_EQ(sizes.Root.Requests[1]->Examples.at(0).Body, "");
  EXPECT_EQ(sizes.Warnings,
            std::vector<std::string>{"Response bodies that are too large (over 1 MB) were not saved to examples"});
}

TEST_F(HARTest, WebSockets) {
  std::string messages = R"("_resourceType":"websocket","_webSocketMessages":[)";
  // Each round adds a text message sent, one received and a binary one sent, 75 in all. Just the
  // 25 sent as text qualify, m1 to m25.
  for (int i = 1; i <= 25; ++i) {
    messages += R"({"type":"send","opcode":1,"data":"m)" + std::to_string(i) + R"(","time":1.5},)";
    messages += R"({"type":"receive","opcode":1,"data":"r"},{"type":"send","opcode":2,"data":"AAE="},)";
  }
  // Removes the comma after the last message, which JSON does not allow.
  messages.pop_back();
  messages += "]";
  Result r = must(har({entry("GET", "wss://10.0.0.1/live?room=a%20b", R"("status":101)", messages),
                       entry("GET", "wss://10.0.0.1/live?room=a%20b", R"("status":101,"statusText":"Switching")"),
                       entry("GET", "ws://10.0.0.1/quiet", R"("status":101)")}));
  // The wss origin has two entries against one for ws, so it is the main one.
  EXPECT_EQ(r.Name, "10.0.0.1");
  ASSERT_EQ(r.Root.Requests.size(), 1u);
  const auto& ws = *r.Root.Requests[0];
  EXPECT_EQ(ws.Type, "websocket");
  EXPECT_EQ(ws.Method, "");
  EXPECT_EQ(ws.Name, "WS /live");
  // For a WebSocket the query stays in the address, with its value decoded, and Params remains
  // empty, unlike for HTTP requests.
  EXPECT_EQ(ws.URL, "{{baseUrl}}/live?room=a b");
  EXPECT_TRUE(ws.Params.empty());
  EXPECT_FALSE(ws.Body);
  ASSERT_TRUE(ws.WebSocket);
  // The list stops at 20 messages. The number in a name counts the kept ones, so message 20 is
  // m20, although it stands 58th in the capture.
  ASSERT_EQ(ws.WebSocket->Messages.size(), 20u);
  EXPECT_EQ(ws.WebSocket->Messages[0], (collection::WSMessage{"message 1", "m1"}));
  EXPECT_EQ(ws.WebSocket->Messages[19], (collection::WSMessage{"message 20", "m20"}));
  ASSERT_EQ(ws.Examples.size(), 1u);  // from the second entry only
  EXPECT_EQ(ws.Examples[0].Name, "101 Switching");
  // Same host, but ws and wss are different origins, so this request goes into a folder and keeps
  // its full address.
  ASSERT_EQ(r.Root.Folders.size(), 1u);
  const auto& quiet = *r.Root.Folders[0]->Requests.at(0);
  EXPECT_EQ(quiet.Name, "WS /quiet");
  EXPECT_EQ(quiet.URL, "ws://10.0.0.1/quiet");
  // An entry without messages leaves the optional unset instead of holding an empty list.
  EXPECT_FALSE(quiet.WebSocket);
}

}  // namespace
}  // namespace corvane::importer
