// The Insomnia reader on small exports, one behaviour per case.

#include <gtest/gtest.h>

#include <functional>

#include "core/importer/internal.h"

namespace corvane::importer {
namespace {

using collection::KV;
using collection::Request;

// The expected warnings and errors below are in English, so the language is switched for the
// length of a test and set back to Russian afterwards.
class InsomniaTest : public ::testing::Test {
 protected:
  void SetUp() override { i18n::SetLanguage("en"); }
  void TearDown() override { i18n::SetLanguage("ru"); }
};

// A failed import is recorded and yields an empty result, so the caller's checks still run. The
// message is read only on failure, because a successful result holds no error.
Result load(std::string_view text) {
  auto r = Insomnia(text);
  EXPECT_TRUE(r) << (r ? "" : r.error().message());
  return r ? std::move(*r) : Result{};
}

// A v4 export holding the given resources.
std::string v4(std::string_view resources) {
  // The reader picks the format by "resources" alone; the other two members make the text look
  // like a real export.
  return R"({"_type":"export","__export_format":4,"resources":[)" + std::string(resources) + "]}";
}

// An index past the end gives an empty request instead of reading out of bounds, so a missing
// request shows up as a failed comparison. It is static because a reference to it is returned.
const Request& req(const Result& r, size_t i = 0) {
  static const Request none;
  return i < r.Root.Requests.size() ? *r.Root.Requests[i] : none;
}

// Writes a list as one comparable line, with disabled rows marked: a disabled t with value 1 gives
// "t=1(off);".
std::string kvs(const std::vector<KV>& list) {
  std::string out;
  for (const KV& kv : list) out += kv.Name + "=" + kv.Value + (kv.Disabled ? "(off)" : "") + ";";
  return out;
}

// Appends the sequence number directly to the name, so "-1002;" means the item "-100" at position
// 2. Folders and requests appear in one common order.
std::string order(const collection::Folder& f) {
  std::string out;
  for (const auto& item : f.Items()) {
    out += item.Folder ? item.Folder->Name + std::to_string(item.Folder->Seq) : item.Request->Name + std::to_string(item.Request->Seq);
    out += ";";
  }
  return out;
}

// The first group gets past the parsers and fails on shape, hence one exact message. The unclosed
// bracket fails in both parsers, and just the prefix is compared since the rest is the parser's
// own wording.
TEST_F(InsomniaTest, Failures) {
  for (const char* text : {"", "[1, 2]", "just text"}) {
    auto r = Insomnia(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().message(), "Insomnia: an object is expected");
  }
  auto bad = Insomnia("a: [\n");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message().starts_with("Insomnia: ")) << bad.error().message();
}

TEST_F(InsomniaTest, BombsFailFast) {
  // The empty resource list makes the document a valid v4 export, so a failure can come only from
  // the aliases that follow.
  std::string bomb = "resources: []\na: &a [x, x, x, x, x, x, x, x, x, x]\n";
  char prev = 'a';
  // Each letter from b to k lists the previous one ten times. Starting with ten values in a, that
  // would expand to 100,000,000,000 values in k, so the parser has to refuse before expanding.
  for (char c = 'b'; c <= 'k'; ++c, ++prev) {
    bomb += std::string(1, c) + ": &" + c + " [";
    for (int i = 0; i < 10; ++i) bomb += std::string(i ? ", *" : "*") + prev;
    bomb += "]\n";
  }
  auto r = Insomnia(bomb);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message().starts_with("Insomnia: "));
  // Lists nested 100,000 deep, once as JSON and once as YAML. The JSON text also reaches the YAML
  // parser after the first refusal, so both parsers must stop at a depth limit.
  for (const std::string& deep : {"{\"resources\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
                                  "resources: " + std::string(100000, '[') + std::string(100000, ']') + "\n"}) {
    auto d = Insomnia(deep);
    ASSERT_FALSE(d);
    EXPECT_TRUE(d.error().message().starts_with("Insomnia: "));
  }
}

// A chain of 100,000 folders linked by parent ids imports without exhausting the stack: the
// levels past the hundredth are flattened into the hundredth folder, and nothing is lost.
TEST_F(InsomniaTest, DeepFolderChain) {
  std::string res = R"({"_id":"f0","_type":"request_group","name":"0"})";
  // Each folder names the one before it as its parent, which makes a single chain without
  // branches.
  for (int i = 1; i < 100000; ++i) {
    res += R"(,{"_id":"f)" + std::to_string(i) + R"(","_type":"request_group","parentId":"f)" + std::to_string(i - 1) +
           R"(","name":")" + std::to_string(i) + R"("})";
  }
  res += R"(,{"_id":"r","_type":"request","parentId":"f99999","name":"leaf"})";
  Result r = load(v4(res));
  // The totals show that flattening loses nothing: all the folders and the request at the very end
  // are still there.
  EXPECT_EQ(r.Stats().Requests, 1);
  EXPECT_EQ(r.Stats().Folders, 100000);
  const collection::Folder* f = &r.Root;
  int depth = 0;
  // Following the first subfolder is enough, because the tree is a single chain down to the
  // flattened level.
  while (!f->Folders.empty()) {
    f = f->Folders[0].get();
    ++depth;
  }
  // Folders f0 to f99 take depths 1 to 100. The remaining 99,900 all sit directly in f99, so the
  // first of them adds one last level.
  EXPECT_EQ(depth, 101);
}

// One row of the table: a label for failure output, the export text, and the checks to run on its
// result.
struct Case {
  const char* name;
  std::string doc;
  std::function<void(const Result&)> check;
};

// Each row loads its own document, so the cases do not depend on one another or on their order.
TEST_F(InsomniaTest, Cases) {
  const std::vector<Case> cases = {
      {"one workspace names the result", v4(R"({"_id":"w","_type":"workspace","name":"Shop"},
          {"_id":"r","_type":"request","parentId":"w","name":"A"},
          {"_id":"o","_type":"request","parentId":"nowhere","name":"B"})"),
       [](const Result& r) {
         // The name goes both to the result and to its root folder, and the workspace does not
         // appear as a folder of its own.
         EXPECT_EQ(r.Name, "Shop");
         EXPECT_EQ(r.Root.Name, "Shop");
         // B names a parent that does not exist, so it lands at the top level, after the items of
         // the workspace.
         EXPECT_EQ(order(r.Root), "A1;B2;");
       }},
      {"no workspace keeps the default name", v4(R"({"_id":"r","_type":"request","name":"  "})"),
       [](const Result& r) {
         // The name consists of spaces, which counts as missing, so the default is used; the
         // absent method becomes GET.
         EXPECT_EQ(r.Name, "Insomnia");
         EXPECT_EQ(req(r).Name, "Request");
         EXPECT_EQ(req(r).Method, "GET");
       }},
      {"sort keys, equal keys keep order, shared numbering", v4(R"(
          {"_id":"a","_type":"request","name":"none"},
          {"_id":"b","_type":"request","name":"-100","metaSortKey":-100},
          {"_id":"f","_type":"request_group","name":"","metaSortKey":-200},
          {"_id":"c","_type":"request","name":"zero","metaSortKey":0},
          {"_id":"x","_type":"request","parentId":"a","name":"under a request"})"),
       [](const Result& r) { EXPECT_EQ(order(r.Root), "Folder1;-1002;none3;zero4;"); }},
      {"several workspaces become folders after negative top-level items", v4(R"(
          {"_id":"w1","_type":"workspace","name":"One"},{"_id":"w2","_type":"workspace","name":"Two"},
          {"_id":"t","_type":"request","name":"Top","metaSortKey":-1})"),
       [](const Result& r) { EXPECT_EQ(order(r.Root), "Top1;One2;Two3;"); }},
      {"address, query, parameters and path parameters", v4(R"({"_id":"r","_type":"request","method":"post",
          "url":"{{ _.base }}/users/:id?page=2#top","parameters":[{"name":"limit","value":"10"},{"name":"","value":""}],
          "pathParameters":[{"name":"id","value":"6"},{"name":"id","value":"7","disabled":true}]})"),
       [](const Result& r) {
         EXPECT_EQ(req(r).Method, "POST");
         // The query has moved to the parameters and the fragment "#top" is gone, while the
         // template and the path variable stay in place.
         EXPECT_EQ(req(r).URL, "{{base}}/users/:id");
         // The query part of the address comes before the listed parameters, and the row with
         // neither name nor value is dropped.
         EXPECT_EQ(kvs(req(r).Params), "page=2;limit=10;");
         // Of the two values given for id the later one wins, although it is disabled.
         EXPECT_EQ(kvs(req(r).PathVars), "id=7;");
       }},
      {"websocket query and payload order", v4(R"({"_id":"ws","_type":"websocket_request","name":"W",
          "url":"ws://h/s?a=1","parameters":[{"name":"b","value":"2"}]},
          {"_id":"p2","_type":"websocket_payload","parentId":"ws","name":"second","value":"2","metaSortKey":5},
          {"_id":"p1","_type":"websocket_payload","parentId":"ws","name":"first","value":"{{ _.x }}","metaSortKey":1},
          {"_id":"ws2","_type":"websocket_request","name":"Empty","url":"ws://h"},
          {"_id":"p3","_type":"websocket_payload","parentId":"gone","value":"lost"})"),
       [](const Result& r) {
         // The parameter list is joined to the query already in the address, which is why Params
         // must be empty afterwards.
         EXPECT_EQ(req(r).URL, "ws://h/s?a=1&b=2");
         EXPECT_TRUE(req(r).Params.empty());
         EXPECT_TRUE(req(r).Method.empty());
         // ASSERT leaves the lambda at once, so the lines below do not dereference an empty
         // optional.
         ASSERT_TRUE(req(r).WebSocket);
         ASSERT_EQ(req(r).WebSocket->Messages.size(), 2u);
         // The payload with sort key 1 comes first although it is listed after the one with key 5.
         EXPECT_EQ(req(r).WebSocket->Messages[0].Body, "{{x}}");
         // The second request has no payloads, and the one whose parent is "gone" is not attached
         // to anything.
         EXPECT_FALSE(req(r, 1).WebSocket);
       }},
      {"grpc addresses and one warning", v4(R"({"_id":"g1","_type":"grpc_request","url":"GRPCS://api.local:443",
          "protoMethodName":"/shop.Cart/Add","method":"POST"},
          {"_id":"g2","_type":"grpc_request","url":"localhost:50051"})"),
       [](const Result& r) {
         EXPECT_EQ(req(r).URL, "api.local:443");
         EXPECT_TRUE(req(r).GRPC->TLS);
         EXPECT_EQ(req(r).GRPC->Method, "shop.Cart/Add");
         // The export gives POST here, but a gRPC request does not take over an HTTP method.
         EXPECT_TRUE(req(r).Method.empty());
         EXPECT_EQ(req(r, 1).URL, "localhost:50051");
         // Both requests raise the same text, and a repeated warning is expected to be listed
         // once.
         EXPECT_EQ(r.Warnings.size(), 1u);
       }},
      {"graphql bodies", v4(R"({"_id":"a","_type":"request","method":"GET","body":{"mimeType":"application/graphql",
          "text":"{\"query\":\"{a}\",\"variables\":{}}"}},
          {"_id":"b","_type":"request","method":"PUT","body":{"mimeType":"application/graphql","text":"not json"}})"),
       [](const Result& r) {
         EXPECT_EQ(req(r).Type, "graphql");
         EXPECT_EQ(req(r).Method, "POST");
         EXPECT_EQ(req(r).GraphQL->Query, "{a}");
         // An empty variables object is stored as empty text rather than "{}".
         EXPECT_EQ(req(r).GraphQL->Variables, "");
         // The query lives in the GraphQL part, so the ordinary body must stay unset.
         EXPECT_FALSE(req(r).Body);
         // Just GET is turned into POST; PUT survives. The text of this request is not JSON, which
         // leaves the query empty and raises no warning.
         EXPECT_EQ(req(r, 1).Method, "PUT");
         EXPECT_EQ(req(r, 1).GraphQL->Query, "");
         EXPECT_TRUE(r.Warnings.empty());
       }},
      {"body kinds", v4(R"(
          {"_id":"1","_type":"request","body":{"mimeType":"application/vnd.api+json; charset=utf-8","text":"{}"}},
          {"_id":"2","_type":"request","body":{"mimeType":"text/plain","text":"{}"}},
          {"_id":"3","_type":"request","body":{"text":"[1]"}},
          {"_id":"4","_type":"request","body":{"text":"hello"}},
          {"_id":"5","_type":"request","name":"bin","body":{"mimeType":"application/octet-stream"}},
          {"_id":"6","_type":"request","body":{"mimeType":"text/xml","text":"<a/>"}},
          {"_id":"7","_type":"request","body":{"mimeType":"application/json"}},
          {"_id":"8","_type":"request","body":{"mimeType":"multipart/form-data","params":[
            {"name":"f","type":"file"},{"name":"t","value":"{{ _.v }}","disabled":true},{"name":""}]}})"),
       [](const Result& r) {
         // Collects one entry per request, with "-" for a request without a body, as for the
         // seventh, which declares JSON but has no text. The second and third show that content is
         // inspected only when no type is declared.
         std::string kinds;
         for (const auto& q : r.Root.Requests) kinds += (q->Body ? q->Body->Type : "-") + ";";
         EXPECT_EQ(kinds, "json;text;json;text;binary;xml;-;multipart;");
         // The file part stays with an empty path, the disabled part keeps its flag, and the part
         // with an empty name is dropped.
         EXPECT_EQ(kvs(req(r, 7).Body->Multipart), "f=;t={{v}}(off);");
         EXPECT_EQ(req(r, 7).Body->Multipart[0].Type, "file");
         // Warnings follow the order of the requests: the binary body is the fifth, the file field
         // belongs to the eighth.
         EXPECT_EQ(r.Warnings, (std::vector<std::string>{
                                   "Request \"bin\": body file has no path — choose the file after import",
                                   "File field \"f\" has no path — choose the file after import"}));
       }},
      {"auth kinds", v4(R"(
          {"_id":"1","_type":"request","authentication":{"type":"bearer","prefix":"bearer","token":"t"}},
          {"_id":"2","_type":"request","authentication":{"type":"bearer","prefix":"Token","token":"t"}},
          {"_id":"3","_type":"request","authentication":{"type":"basic","disabled":true}},
          {"_id":"4","_type":"request","authentication":{"type":"hawk"}},
          {"_id":"5","_type":"request","authentication":{"type":"hawk","id":"2"}},
          {"_id":"6","_type":"request","authentication":{"type":"oauth2","grantType":"implicit","tokenPrefix":"bearer"}},
          {"_id":"7","_type":"request","authentication":{"type":"oauth2","tokenPrefix":"Bearer","credentialsInBody":true}},
          {"_id":"8","_type":"request","authentication":{"type":"apikey","addTo":"cookie","key":"s","value":"{{ _.v }}"}},
          {"_id":"9","_type":"request","authentication":{"type":"oauth1","signatureMethod":"rsa-sha1","privateKey":"PEM"}},
          {"_id":"10","_type":"request","authentication":{"type":"oauth1","signatureMethod":"HMAC-MD5"}},
          {"_id":"11","_type":"request","authentication":{"type":"iam","accessKeyId":"a","region":"r"}},
          {"_id":"12","_type":"request","authentication":{"type":"inherit"}},
          {"_id":"13","_type":"request","authentication":{}})"),
       [](const Result& r) {
         EXPECT_EQ(req(r, 0).Auth->Type, "bearer");
         // The prefix "Token" has no bearer equivalent, so prefix and token are joined into a
         // ready header value.
         EXPECT_EQ(req(r, 1).Auth->APIKey, (collection::APIKeyAuth{"Authorization", "Token t", "header"}));
         // Disabled authorization is an explicit "none", unlike the last two requests, where the
         // setting is absent.
         EXPECT_EQ(req(r, 2).Auth->Type, "none");
         EXPECT_EQ(req(r, 3).Auth->Type, "none");
         EXPECT_EQ(req(r, 5).Auth->OAuth2->GrantType, "authorization_code");
         // The lower-case prefix is kept as a custom one, while "Bearer" in the next request is
         // treated as the default and left empty.
         EXPECT_EQ(req(r, 5).Auth->OAuth2->TokenPrefix, "bearer");
         EXPECT_EQ(req(r, 6).Auth->OAuth2->TokenPrefix, "");
         EXPECT_EQ(req(r, 6).Auth->OAuth2->GrantType, "client_credentials");
         EXPECT_EQ(req(r, 6).Auth->OAuth2->ClientAuth, "body");
         EXPECT_EQ(req(r, 7).Auth->APIKey, (collection::APIKeyAuth{"Cookie", "s={{v}}", "header"}));
         EXPECT_EQ(req(r, 8).Auth->OAuth1->SignatureMethod, "RSA-SHA1");
         // With RSA the private key takes the place of the consumer secret.
         EXPECT_EQ(req(r, 8).Auth->OAuth1->ConsumerSecret, "PEM");
         // The unsupported method leaves the field empty, which stands for HMAC-SHA1, as the
         // warning says.
         EXPECT_EQ(req(r, 9).Auth->OAuth1->SignatureMethod, "");
         EXPECT_EQ(req(r, 10).Auth->AWSV4->Region, "r");
         // "inherit" and an empty block both leave the setting unset.
         EXPECT_FALSE(req(r, 11).Auth);
         EXPECT_FALSE(req(r, 12).Auth);
         // Two requests use "hawk", yet it is listed once, because the two warnings have the same
         // text.
         EXPECT_EQ(r.Warnings, (std::vector<std::string>{
                                   "Authorization \"hawk\" is not supported — replaced with “no auth”",
                                   "OAuth2 implicit was replaced with authorization code",
                                   "OAuth 1.0: signature method HMAC-MD5 is not supported — replaced with HMAC-SHA1"}));
       }},
      {"scripts rename the insomnia object", v4(R"x({"_id":"1","_type":"request",
          "preRequestScript":"insomnia.a(); x.insomnia.b; $insomnia.c; (insomnia.d)","afterResponseScript":" "})x"),
       [](const Result& r) {
         // The names after "x." and "$" belong to other identifiers and must not be renamed.
         EXPECT_EQ(req(r).Scripts->Pre, "pm.a(); x.insomnia.b; $insomnia.c; (pm.d)");
         // The blank script is kept as it was, because the other one has text.
         EXPECT_EQ(req(r).Scripts->Post, " ");
       }},
      {"environments", v4(R"(
          {"_id":"b1","_type":"environment","parentId":"w","data":{"token":"first","api":{"url":"u","key":"k"}}},
          {"_id":"b2","_type":"environment","parentId":"w","data":{"token":"second"}},
          {"_id":"s2","_type":"environment","parentId":"b1","name":"","metaSortKey":2,"isPrivate":true,"data":{"p":1}},
          {"_id":"s1","_type":"environment","parentId":"b1","name":"kv","metaSortKey":1,"environmentType":"kv",
           "kvPairData":[{"name":"a","value":"{{ _.x }}"},{"name":"off","value":"1","enabled":false},
                         {"name":"s","value":"v","type":"secret"}]})"),
       [](const Result& r) {
         std::string vars;
         for (const auto& v : r.Variables) vars += v.Name + "=" + v.Value + ";";
         // Both environments under "w" are base ones. They define the same token and the first in
         // the export wins; the nested names come out joined by dots and sorted.
         EXPECT_EQ(vars, "api.key=k;api.url=u;token=first;");
         ASSERT_EQ(r.Environments.size(), 2u);
         // Sub-environments are ordered by sort key, so "kv" with key 1 comes before the unnamed
         // one with key 2.
         EXPECT_EQ(r.Environments[0].Name, "kv");
         // The pair switched off is gone, and only the pair typed as secret carries the flag.
         EXPECT_EQ(r.Environments[0].Variables,
                   (std::vector<collection::Variable>{{"a", "{{x}}", false}, {"s", "v", true}}));
         EXPECT_EQ(r.Environments[1].Name, "environment");
         // The number becomes the text "1", and the private environment makes it secret although
         // the variable has no type of its own.
         EXPECT_EQ(r.Environments[1].Variables, (std::vector<collection::Variable>{{"p", "1", true}}));
       }},
      {"secret base values stay out of the collection", v4(R"(
          {"_id":"b1","_type":"environment","parentId":"w","environmentType":"kv",
           "kvPairData":[{"name":"key","value":"s3cret","type":"secret"},{"name":"url","value":"u"}]},
          {"_id":"b2","_type":"environment","parentId":"w","isPrivate":true,"data":{"pin":"1234","empty":""}})"),
       [](const Result& r) {
         // The secret names remain with empty values. Pairs keep their listed order, while "empty"
         // precedes "pin" because map data is sorted by key.
         EXPECT_EQ(r.Variables, (std::vector<collection::Variable>{{"key", ""}, {"url", "u"}, {"empty", ""}, {"pin", ""}}));
         // There is no warning for "empty", since nothing was withheld from it.
         EXPECT_EQ(r.Warnings,
                   (std::vector<std::string>{
                       "The secret value “key” of the Insomnia base environment was not written into the collection — set it in an environment",
                       "The secret value “pin” of the Insomnia base environment was not written into the collection — set it in an environment"}));
       }},
      {"yaml integers sort like numbers", "resources:\n- {_id: a, _type: request, name: ten, metaSortKey: 10}\n"
                                           "- {_id: b, _type: request, name: two, metaSortKey: 2.5}\n",
       [](const Result& r) { EXPECT_EQ(order(r.Root), "two1;ten2;"); }},
      {"v5 kinds", "type: collection.insomnia.rest/5.0\nname: Five\ncollection:\n"
                   "- {name: F, meta: {id: fld_x, sortKey: 3}}\n"
                   "- {name: G, meta: {id: req_1, sortKey: 2}, protoMethodName: /a.B/C}\n"
                   "- {name: S, meta: {id: socketio_1}}\n"
                   "- {name: W, meta: {id: ws-req_1, sortKey: 1, description: about}, url: 'ws://h'}\n"
                   "- {name: D, children: [{name: in, meta: {id: req_2}}], scripts: {preRequest: 'insomnia.x'}}\n",
       [](const Result& r) {
         EXPECT_EQ(r.Name, "Five");
         // D has no sort key and counts as 0, so it precedes W with 1, G with 2 and F with 3. The
         // Socket.IO item S is skipped and takes no number.
         EXPECT_EQ(order(r.Root), "D1;W2;G3;F4;");
         EXPECT_EQ(r.Root.Requests[0]->Type, "websocket");
         EXPECT_EQ(r.Root.Requests[0]->Docs, "about");
         // Its id has the prefix of an ordinary request; the method name is what makes it gRPC.
         EXPECT_EQ(r.Root.Requests[1]->Type, "grpc");
         EXPECT_EQ(r.Root.Folders[0]->Scripts->Pre, "pm.x");
         // F has no children at all and is recognised as a folder by its id alone.
         EXPECT_EQ(r.Root.Folders[1]->Requests.size(), 0u);
         // One each for the script in D, the gRPC request G and the skipped item S.
         EXPECT_EQ(r.Warnings.size(), 3u);
       }},
  };
  for (const Case& c : cases) {
    // Adds the label to any failure below, since the checks of all rows share this one loop.
    SCOPED_TRACE(c.name);
    c.check(load(c.doc));
  }
}

TEST(FlattenEnv, DottedNamesInByteOrder) {
  Value m = *ParseJSONValue(R"({"token":"t","api":{"url":"u","key":"k"},"empty":{},"list":[1],"n":2})");
  // The brackets show what went through the translation: values do, names do not.
  auto vars = flattenEnv(&m, [](std::string_view v) { return "<" + std::string(v) + ">"; });
  std::string got;
  for (const auto& v : vars) got += v.Name + "=" + v.Value + ";";
  // The empty map and the list each stay a single value in text form, and only the filled map is
  // split into dotted names.
  EXPECT_EQ(got, "api.key=<k>;api.url=<u>;empty=<{}>;list=<[1]>;n=<2>;token=<t>;");
  EXPECT_TRUE(flattenEnv(nullptr, [](std::string_view v) { return std::string(v); }).empty());
}

}  // namespace
}  // namespace corvane::importer
