// send_request against the loopback test server, and the API reference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/base/fsutil.h"
#include "core/collection/collection.h"
#include "core/mcpserver/mcpserver.h"
#include "testing/server.h"
#include "testing/tempdir.h"

namespace corvane::mcpserver {
namespace {

// One server over one temporary collection folder. Tests write the files first and then call a
// tool, and each test has its own fixture, so no collection state carries over.
struct fixture {
  testing::TempDir t;
  // Declared after t, because members are initialised in declaration order and this one reads t.
  // The tests compare the path with what the tools print, so they need the canonical form.
  std::string dir = canon(t.str());
  Server s;
  fixture() {
    s.Paths = {dir};
    s.App = false;
    // With an empty state folder there is no secrets file: a name without a CORVANE_VAR_ variable
    // is looked up in the keychain store.
    s.Secrets = std::make_shared<AgentSecrets>("");
  }
  // Runs a tool's handler directly, with the arguments serialised as a client would send them, but
  // without the JSON-RPC layer. An unknown name comes back as a failed result, so a test can
  // report it like any other error.
  base::Result<std::string> call(const std::string& name, const nlohmann::json& args) {
    for (auto& row : s.tools()) {
      if (row.name == name) return row.handler(base::Context::Background(), args.dump());
    }
    return base::Fail("no tool " + name);
  }
  // Expects the call to succeed, which a request that failed on the wire also does: that failure
  // is the "error" member of the report. If the call itself fails, the test is marked failed and a
  // null JSON is returned instead of dereferencing the empty result.
  nlohmann::json send(const nlohmann::json& args) {
    auto r = call("send_request", args);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    return r ? nlohmann::json::parse(*r) : nlohmann::json();
  }
};

// Each path provokes one branch of the report. Paths not listed here echo the Authorization
// header, which shows what auth was really sent.
testing::Response answer(const testing::Request& r) {
  if (r.path == "/big") return {.headers = {{"Content-Type", "text/plain"}}, .body = std::string(25000, 'x')};
  // 19999 bytes plus four two-byte letters make 20007. The cut at 20000 therefore keeps the first
  // byte of the first letter and drops its second.
  if (r.path == "/cut") return {.headers = {{"Content-Type", "text/plain; charset=utf-8"}}, .body = std::string(19999, 'x') + "жжжж"};
  // The length is given because the body holds a zero byte, at which a plain C string would end
  // after four bytes.
  if (r.path == "/bin") return {.headers = {{"Content-Type", "image/png"}}, .body = std::string("\x89PNG\0\xff", 6)};
  if (r.path == "/twice") return {.headers = {{"X-A", "1"}, {"X-A", "2"}}, .body = "ok"};
  // Must stay longer than the one-second timeout the slow case passes.
  if (r.path == "/slow") return {.body = "late", .delay = std::chrono::milliseconds(3000)};
  if (r.path.starts_with("/echo/")) return {.headers = {{"X-Seen", r.target}}, .body = r.target + "|" + r.Header("Authorization")};
  if (r.path == "/json") return {.headers = {{"Content-Type", "application/json"}}, .body = "{\"id\":1,\"tags\":[\"a\"]}"};
  return {.body = "auth=" + r.Header("Authorization")};
}

TEST(Send, Report) {
  testing::TestServer srv(answer);
  fixture f;
  f.t.Write("corvane.yaml", "version: 1\nname: Shop\n");
  // The token has no value in the file. The calls below name this environment in three ways, all
  // accepted: "local" (file name without .yaml), "local.yaml" and "Local" (its name).
  f.t.Write("environments/local.yaml", "name: Local\nvariables:\n  - {name: base, value: '" + srv.URL("") + "'}\n  - {name: token, secret: true}\n");
  for (const char* p : {"big", "cut", "bin", "twice", "slow", "json"}) {
    f.t.Write(std::string(p) + ".yaml", std::string("name: ") + p + "\nmethod: GET\nurl: '{{base}}/" + p + "'\n");
  }
  // Places one placeholder each in the query, a header and the auth block, so that the scan for
  // unresolved names has to visit all three.
  f.t.Write("auth.yaml", "name: auth\nmethod: GET\nurl: '{{base}}/auth?q={{nope}}'\nheaders: [{name: X, value: '{{other}}'}]\n"
                         "auth: {type: bearer, bearer: {token: '{{token}}'}}\n");

  auto big = f.send({{"path", "big.yaml"}, {"environment", "local"}});
  EXPECT_EQ(big["status"], 200);
  // The cut keeps 20000 bytes, and the note gives the full size of 25000.
  EXPECT_EQ(big["body"], std::string(20000, 'x') + "\n... (25000 bytes total, truncated)");
  EXPECT_EQ(big["request"], "GET " + srv.URL("/big"));

  // The cut may split a character: the report stays valid JSON.
  auto cut = f.send({{"path", "cut.yaml"}, {"environment", "local"}});
  EXPECT_TRUE(cut["body"].get<std::string>().ends_with("\n... (20007 bytes total, truncated)")) << cut;

  // A binary body is only described in the report, yet the saved example keeps all of it as
  // base64, which decodes to the six bytes served.
  auto bin = f.send({{"path", "bin.yaml"}, {"environment", "local.yaml"}, {"save_example", "png"}});
  EXPECT_EQ(bin["body"], "(binary, 6 bytes, image/png)");
  EXPECT_EQ(bin["exampleSaved"], true);
  collection::Request saved;
  ASSERT_TRUE(collection::Unmarshal(*base::ReadFile(f.dir + "/bin.yaml"), saved));
  ASSERT_EQ(saved.Examples.size(), 1u);
  EXPECT_EQ(saved.Examples[0].BodyEncoding, "base64");
  EXPECT_EQ(saved.Examples[0].BodyBytes(), std::string("\x89PNG\0\xff", 6));

  auto twice = f.send({{"path", "twice.yaml"}, {"environment", "Local"}});
  // Headers that repeat a name are joined in the order received, since a JSON object has one slot
  // for each name.
  EXPECT_EQ(twice["headers"]["X-A"], "1, 2");

  // A JSON answer is stored re-indented; the same name replaces, a new one appends.
  f.send({{"path", "json.yaml"}, {"environment", "Local"}, {"save_example", "ok"}});
  f.send({{"path", "json.yaml"}, {"environment", "Local"}, {"save_example", "ok"}});
  f.send({{"path", "json.yaml"}, {"environment", "Local"}, {"save_example", "second"}});
  ASSERT_TRUE(collection::Unmarshal(*base::ReadFile(f.dir + "/json.yaml"), saved));
  // Three saves under two names: the second "ok" overwrote the first.
  ASSERT_EQ(saved.Examples.size(), 2u);
  EXPECT_EQ(saved.Examples[0].Body, "{\n  \"id\": 1,\n  \"tags\": [\n    \"a\"\n  ]\n}");
  // Of the response headers an example keeps Content-Type alone, so values that change with each
  // send, such as a date, stay out of the file.
  EXPECT_EQ(saved.Examples[0].Headers, (std::vector<collection::KV>{{"Content-Type", "application/json", false, ""}}));
  ASSERT_TRUE(saved.Examples[0].Request.has_value());
  // The example records the request as written, before variables are filled in, so it does not tie
  // the file to this server's port.
  EXPECT_EQ(saved.Examples[0].Request->URL, "{{base}}/json");

  // A failed send is a report, and saves nothing.
  std::string before = *base::ReadFile(f.dir + "/slow.yaml");
  // One second against an answer delayed by three, so the send ends in a timeout.
  auto slow = f.send({{"path", "slow.yaml"}, {"environment", "Local"}, {"timeout_sec", 1}, {"save_example", "x"}});
  EXPECT_TRUE(slow.contains("error")) << slow;
  // A report has either "error" or "status": reportJSON fills one branch or the other.
  EXPECT_FALSE(slow.contains("status"));
  EXPECT_EQ(slow["exampleSaved"], false);
  EXPECT_EQ(*base::ReadFile(f.dir + "/slow.yaml"), before);

  // A secret from the environment of the process; what nothing resolves is listed.
  setenv("CORVANE_VAR_TOKEN", "t0k", 1);
  // The huge timeout is capped at a quarter of the nanosecond range, 2305843009 seconds.
  // Unclamped, the conversion to nanoseconds would overflow before the request was sent.
  auto auth = f.send({{"path", "auth.yaml"}, {"environment", "Local"}, {"timeout_sec", 99999999999999}});
  unsetenv("CORVANE_VAR_TOKEN");
  EXPECT_EQ(auth["body"], "auth=Bearer ***");
  // Sorted by name, not in order of appearance. token is absent because the process environment
  // gave it a value.
  EXPECT_EQ(auth["unresolvedVariables"], (nlohmann::json{"nope", "other"}));

  // An unknown environment fails the call before anything is sent, and the message lists the names
  // to choose from.
  EXPECT_EQ(f.call("send_request", {{"path", "big.yaml"}, {"environment", "prod"}}).error().message(),
            "environment \"prod\" not found (have: Local)");
  // A path that leaves the collection folder is refused.
  EXPECT_EQ(f.call("send_request", {{"path", "../x.yaml"}}).has_value(), false);
  EXPECT_TRUE(f.call("send_request", {{"path", "missing.yaml"}}).error().message().find("missing.yaml") !=
              std::string::npos);
}

// Secret values never reach the agent: not in the address, the headers or the body of the
// report, and a saved example holds their placeholders instead.
TEST(Send, SecretsStayHidden) {
  testing::TestServer srv(answer);
  fixture f;
  f.t.Write("corvane.yaml", "version: 1\nname: Shop\n");
  // unset has no value, so it adds no entry to the masks.
  f.t.Write("environments/local.yaml", "name: Local\nvariables:\n  - {name: base, value: '" + srv.URL("") +
                                           "'}\n  - {name: apiKey, secret: true}\n  - {name: token, secret: true}\n"
                                           "  - {name: unset, secret: true}\n");
  f.t.Write("echo.yaml", "name: echo\nmethod: GET\nurl: '{{base}}/echo/{{token}}'\n"
                         "auth: {type: apikey, apikey: {key: api_key, value: '{{apiKey}}', in: query}}\n");
  setenv("CORVANE_VAR_APIKEY", "s3cr3t-key", 1);
  // The space and the slash make the escaped spellings differ from the plain value, so masking the
  // plain text alone would leave the address readable.
  setenv("CORVANE_VAR_TOKEN", "Zq9 x/1", 1);
  auto r = f.send({{"path", "echo.yaml"}, {"environment", "Local"}, {"save_example", "seen"}});
  unsetenv("CORVANE_VAR_APIKEY");
  unsetenv("CORVANE_VAR_TOKEN");
  std::string text = r.dump();
  // Searches for fragments, not whole values, so a value that was masked in part or escaped in
  // another way is caught too.
  for (const char* leak : {"s3cr3t", "Zq9", "x%2F1", "x/1"}) EXPECT_EQ(text.find(leak), std::string::npos) << leak << " in " << text;
  EXPECT_EQ(r["request"], "GET " + srv.URL("/echo/***?api_key=***"));
  // Nothing follows the bar because the key travels in the query and no Authorization header is
  // sent.
  EXPECT_EQ(r["body"], "/echo/***?api_key=***|");
  EXPECT_EQ(r["headers"]["X-Seen"], "/echo/***?api_key=***");
  EXPECT_EQ(r["exampleSaved"], true);
  // The replaced names come from a set, so each is listed once and in sorted order.
  EXPECT_EQ(r["exampleNote"], "secret values were replaced by their variables: {{apiKey}}, {{token}}");
  std::string file = *base::ReadFile(f.dir + "/echo.yaml");
  EXPECT_EQ(file.find("s3cr3t"), std::string::npos) << file;
  collection::Request saved;
  ASSERT_TRUE(collection::Unmarshal(file, saved));
  ASSERT_EQ(saved.Examples.size(), 1u);
  // The report and the file start from the same body but use different replacements: "***" for the
  // agent, the placeholder for the file.
  EXPECT_EQ(saved.Examples[0].Body, "/echo/{{token}}?api_key={{apiKey}}|");
}

// What the agent needs to learn why it got a 401: placeholders of the auth block, the
// inherited one included, and secrets that have no value.
TEST(Send, UnresolvedVariablesOfAuth) {
  testing::TestServer srv(answer);
  fixture f;
  // base belongs to the collection, so the address resolves in the cases without an environment as
  // well.
  f.t.Write("corvane.yaml", "version: 1\nname: Shop\nvariables:\n  - {name: base, value: '" + srv.URL("") + "'}\n");
  f.t.Write("environments/local.yaml", "name: Local\nvariables:\n  - {name: token, secret: true}\n");
  // u.yaml has no auth block of its own, so {{who}} is found only if the folder's block is taken
  // into account.
  f.t.Write("users/folder.yaml", "name: users\nauth: {type: basic, basic: {username: '{{who}}', password: pw}}\n");
  f.t.Write("users/u.yaml", "name: u\nmethod: GET\nurl: '{{base}}/u'\n");
  f.t.Write("me.yaml", "name: me\nmethod: GET\nurl: '{{base}}/me'\nauth: {type: bearer, bearer: {token: '{{token}}'}}\n");
  // want is an array even with one name: a braced list holding a single string builds a
  // one-element JSON array.
  struct Case {
    std::string path, environment;
    nlohmann::json want;
  } cases[] = {
      {"users/u.yaml", "", {"who"}},
      {"me.yaml", "Local", {"token"}},  // declared secret, no value: sent as "Bearer "
      {"me.yaml", "", {"token"}},       // no environment: sent as the literal placeholder
  };
  for (const auto& c : cases) {
    auto r = f.send({{"path", c.path}, {"environment", c.environment}});
    EXPECT_EQ(r["unresolvedVariables"], c.want) << c.path << " " << c.environment << ": " << r;
  }
  setenv("CORVANE_VAR_TOKEN", "t0k3n", 1);
  auto set = f.send({{"path", "me.yaml"}, {"environment", "Local"}});
  unsetenv("CORVANE_VAR_TOKEN");
  // With nothing missing the member is left out, not sent as an empty list.
  EXPECT_FALSE(set.contains("unresolvedVariables")) << set;
}

TEST(Send, ContractFromOpenAPI) {
  testing::TestServer srv(answer);
  fixture f;
  f.t.Write("corvane.yaml", "version: 1\nname: Shop\nopenapi: api.yaml\n");
  // The schema wants id to be a string while /json answers the number 1. That is the one expected
  // problem; tags is not declared, which a schema allows by default.
  f.t.Write("api.yaml",
            "openapi: 3.0.0\ninfo: {title: t, version: '1'}\npaths:\n  /json:\n    get:\n      responses:\n"
            "        '200':\n          description: ok\n          content:\n            application/json:\n"
            "              schema: {type: object, properties: {id: {type: string}}}\n");
  f.t.Write("json.yaml", "name: json\nmethod: GET\nurl: '" + srv.URL("/json") + "'\n");
  f.t.Write("other.yaml", "name: other\nmethod: GET\nurl: '" + srv.URL("/other") + "'\n");
  auto r = f.send({{"path", "json.yaml"}});
  ASSERT_TRUE(r.contains("contract")) << r;
  EXPECT_EQ(r["contract"]["ok"], false);
  EXPECT_FALSE(r["contract"]["operation"].get<std::string>().empty());
  ASSERT_EQ(r["contract"]["problems"].size(), 1u);
  auto other = f.send({{"path", "other.yaml"}});
  // A request outside the spec has no operation, so it gets a note and neither "ok" nor
  // "problems".
  EXPECT_EQ(other["contract"]["note"], "the request is not described in the OpenAPI spec");
}

TEST(Reference, Markdown) {
  fixture f;
  // key carries a value in the file on purpose: the reference must print the marker for secrets
  // and never "leaked". The same goes for abc in the environment below.
  f.t.Write("corvane.yaml",
            "version: 1\nname: Shop\nvariables:\n  - {name: base, value: 'http://localhost'}\n  - {name: key, value: leaked, secret: true}\n"
            "auth: {type: bearer, bearer: {token: '{{token}}'}}\n");
  f.t.Write("environments/local.yaml", "name: Local\nvariables:\n  - {name: token, value: abc, secret: true}\n");
  f.t.Write("users/folder.yaml", "name: Users\nseq: 1\n");
  // The first example was sent with the same body as the request, the second with {}. The expected
  // text shows "Sent body" for the second one alone.
  f.t.Write("users/get.yaml",
            "name: Get user\nseq: 1\nmethod: POST\nurl: '{{base}}/users/:id'\npathVars: [{name: id, value: '1'}]\n"
            "params: [{name: q, value: x, disabled: true}]\nbody: {type: json, json: '{\"a\": 1}'}\ndocs: ' One user. '\n"
            "examples:\n  - name: OK\n    status: 200\n    headers: [{name: content-type, value: application/json}]\n    body: '{\"id\": 1}'\n"
            "    request: {method: POST, url: /u, body: {type: json, json: '{\"a\": 1}'}}\n"
            "  - name: Bad\n    status: 422\n    body: nope\n    request: {method: POST, url: /u, body: {type: json, json: '{}'}}\n");
  // Declared as GET, but the reference is expected to show a GraphQL request as POST.
  f.t.Write("users/q.yaml", "name: Query\nseq: 2\ntype: graphql\nmethod: GET\nurl: /gql\ngraphql: {query: ' { me } '}\n");
  // Invalid YAML: the reference must still be built, and this file does not appear in it.
  f.t.Write("users/broken.yaml", "name: [\n");
  // Five folders deep, to reach the end of Markdown's six heading levels: a starts at three signs,
  // d reaches six, and e and the request stay at six.
  f.t.Write("a/b/c/d/e/deep.yaml", "name: Deep\nurl: /deep\nauth: {type: none}\n");
  auto doc = f.call("get_api_reference", {});
  ASSERT_TRUE(doc.has_value()) << doc.error().message();
  EXPECT_EQ(*doc,
            "# Shop\n\nCollection: " + f.dir + "\n"
            "\n## Collection variables\n\n- `base` = `http://localhost`\n- `key`: (secret, set by the user)\n"
            "\n## Environment Local\n\n- `token`: (secret, set by the user)\n"
            "\n## Auth\n\nCollection default: Bearer token `{{token}}` in Authorization\n"
            "\n### Users\n"
            "\n#### Get user\n\n`POST {{base}}/users/:id`  \nFile: `users/get.yaml`\nAuth: Bearer token `{{token}}` in Authorization\n"
            "\nPath variables:\n\n- `id`: `1`\n"
            "\nQuery:\n\n- `q`: `x` (optional)\n"
            "\nBody (JSON):\n\n```json\n{\"a\": 1}\n```\n"
            "\nOne user.\n"
            "\nResponse 200 — OK (application/json):\n\n```json\n{\"id\": 1}\n```\n"
            "\nResponse 422 — Bad:\n\nSent body:\n\n```\n{}\n```\n\n```\nnope\n```\n"
            "\n#### Query\n\n`POST (GraphQL) /gql`  \nFile: `users/q.yaml`\nAuth: Bearer token `{{token}}` in Authorization\n"
            "\n```graphql\n{ me }\n```\n"
            "\n### a\n\n#### b\n\n##### c\n\n###### d\n\n###### e\n"
            "\n###### Deep\n\n`GET /deep`  \nFile: `a/b/c/d/e/deep.yaml`\nAuth: none\n");
  auto users = f.call("get_api_reference", {{"folder", "/users/"}});
  ASSERT_TRUE(users.has_value());
  // Slashes around the folder name are accepted, and the headings move up one level: Users has two
  // signs here and three in the full document.
  EXPECT_NE(users->find("\n## Users\n\n### Get user\n"), std::string::npos) << *users;
  EXPECT_EQ(f.call("get_api_reference", {{"folder", "nope"}}).error().message(), "folder \"nope\" not found");
}

}  // namespace
}  // namespace corvane::mcpserver
