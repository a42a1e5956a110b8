// The linter: request and auth cases as YAML records, the collection check on a folder tree,
// and scenario steps.
#include "core/mcpserver/lint.h"

#include <gtest/gtest.h>

#include "core/i18n/i18n.h"
#include "testing/tempdir.h"

namespace corvane::mcpserver {
namespace {

using texts = std::vector<std::string>;

collection::Request req(const std::string& yaml) {
  collection::Request r;
  auto s = collection::Unmarshal(yaml, r);
  EXPECT_TRUE(s) << yaml << ": " << s.error().message();
  if (r.RelPath.empty()) r.RelPath = "r.yaml";
  return r;
}

TEST(Lint, Requests) {
  i18n::SetLanguage("en");
  collection::Collection col;
  col.Variables = {{"baseUrl", "http://localhost", false}, {"token", "", true}, {"id", "1", false}};
  linter l = newLinter(&col);
  const std::string ok = "type: http\nname: Get\nmethod: GET\nurl: '{{baseUrl}}/x'\n";
  const std::string jwtKey = "-----BEGIN PRIVATE KEY-----\\nabc\\n-----END PRIVATE KEY-----";
  struct Case {
    std::string yaml;
    texts errors, warnings;
  } cases[] = {
      {ok, {}, {}},
      {"type: ftp\nname: ' '\nurl: ''\n",
       {"r.yaml: name is required", "r.yaml: type \"ftp\" is not one of http, graphql, websocket, sse, grpc",
        "r.yaml: url is required"},
       {}},
      {"type: http\nname: A\nurl: '{{baseUrl}}'\n", {}, {"r.yaml: method is empty (GET is used)"}},
      {"type: http\nname: A\nmethod: fetch\nurl: '{{baseUrl}}'\n", {}, {"r.yaml: unusual method \"fetch\""}},
      {"type: http\nname: A\nmethod: patch\nurl: '{{baseUrl}}'\n", {}, {}},
      {ok + "body:\n  type: json\n  json: '{\"id\": {{id}}}'\n", {},
       {"r.yaml: GET request with a body: most servers ignore it"}},
      {"type: http\nname: A\nmethod: POST\nurl: '{{baseUrl}}'\nbody:\n  type: json\n  json: '{\"id\": {{id}}'\n",
       {}, {"r.yaml: body.json is not valid JSON"}},
      {"type: http\nname: A\nmethod: POST\nurl: '{{baseUrl}}'\nbody:\n  type: yaml\n",
       {"r.yaml: body.type \"yaml\" is not one of none, json, text, xml, form, multipart, binary"}, {}},
      {"type: http\nname: A\nmethod: POST\nurl: '{{baseUrl}}'\nbody:\n  type: binary\n",
       {"r.yaml: body.file is required for a binary body"}, {}},
      {"type: graphql\nname: Q\nurl: '{{baseUrl}}/gql'\ngraphql:\n  variables: '{'\n",
       {"r.yaml: graphql.query is required for type graphql"}, {"r.yaml: graphql.variables is not valid JSON"}},
      {"type: grpc\nname: G\nurl: 'api.example.com:443/:x'\ngrpc:\n  method: Svc\n",
       {"r.yaml: grpc.method is required (package.Service/Method)"}, {}},
      {"type: websocket\nname: W\nurl: 'wss://api.example.com/s?x=1'\n", {}, {}},
      {"type: http\nname: A\nmethod: GET\nurl: 'https://api.example.com:8443/v1'\n", {},
       {"r.yaml: the url has a fixed host \"api.example.com:8443\": use a variable such as {{baseUrl}} so "
        "environments can switch it"}},
      {"type: http\nname: A\nmethod: GET\nurl: 'http://localhost:8080/v1'\n", {}, {}},
      {"type: sse\nname: A\nurl: 'http://127.0.0.1/v1'\n", {}, {}},
      {"type: http\nname: A\nmethod: GET\nurl: '{{baseUrl}}/v1?q=1'\n", {},
       {"r.yaml: the url has a query string: put query parameters in params"}},
      {"type: http\nname: A\nmethod: GET\nurl: '{{baseUrl}}/u/:id/:part'\npathVars:\n  - name: id\n",
       {}, {"r.yaml: path variable :id has no value", "r.yaml: path variable :part has no entry in pathVars"}},
      {"type: http\nname: A\nmethod: GET\nurl: '{{baseUrl}}'\nheaders:\n  - name: X-Api-Key\n    value: abc\n"
       "  - name: Authorization\n    value: 'Bearer {{token}}'\n  - name: Cookie\n    value: s=1\n    disabled: true\n",
       {},
       {"r.yaml: header X-Api-Key has a literal value: if it is a real credential, move it to a secret variable",
        "r.yaml: header Cookie has a literal value: if it is a real credential, move it to a secret variable"}},
      {"type: http\nname: A\nmethod: GET\nurl: '{{baseUrl}}/{{$randomInt}}/{{ zeta }}/{{alpha}}/{{zeta}}'\n",
       {},
       {"r.yaml: undefined variables {{alpha}}, {{zeta}}: add them to corvane.yaml variables or an "
        "environment (fine if they come from a data file or --var)"}},
      {ok + "auth:\n  type: bearer\n  bearer:\n    token: 'Bearer-{{token}}'\n", {}, {}},
      {ok + "auth:\n  type: basic\n  basic:\n    username: u\n    password: ''\n", {}, {}},
      {ok + "auth:\n  type: inherit\n", {}, {}},
      {ok + "auth:\n  type: magic\n",
       {"r.yaml: auth.type \"magic\" is not one of inherit, none, basic, bearer, apikey, jwt, oauth2, digest, awsv4, ntlm, oauth1"},
       {}},
      {ok + "auth:\n  type: bearer\n", {"r.yaml: auth.bearer is required for type bearer"}, {}},
      {ok + "auth:\n  type: apikey\n  apikey:\n    key: X-Key\n    value: v\n    in: cookie\n",
       {"r.yaml: auth.apikey.in must be header or query"},
       {"r.yaml: auth.apikey.value is written literally: use a secret variable such as {{token}} unless it is a public test value"}},
      {ok + "auth:\n  type: jwt\n  jwt:\n    algorithm: hs1\n    secret: \"" + jwtKey +
           "\"\n    payload: '[1]'\n    headers: '{\"kid\": {{id}}}'\n    addTo: body\n",
       {"r.yaml: auth.jwt.algorithm \"hs1\" is not one of HS256 HS384 HS512 RS256 RS384 RS512 PS256 PS384 PS512 ES256 ES384 ES512",
        "r.yaml: auth.jwt.addTo must be header or query"},
       {"r.yaml: auth.jwt.secret holds a private key in the file (it is committed to Git): move it to a secret variable such as {{jwtPrivateKey}}",
        "r.yaml: auth.jwt.payload is not a JSON object"}},
      {ok + "auth:\n  type: oauth2\n  oauth2:\n    clientSecret: s\n",
       {"r.yaml: auth.oauth2.grantType must be client_credentials, password or authorization_code",
        "r.yaml: auth.oauth2.accessTokenUrl is required"},
       {"r.yaml: auth.oauth2.clientSecret is written literally: use a secret variable such as {{token}} unless it is a public test value"}},
      {ok + "auth:\n  type: oauth2\n  oauth2:\n    grantType: authorization_code\n    accessTokenUrl: '{{baseUrl}}/t'\n",
       {"r.yaml: auth.oauth2.authUrl is required for authorization_code"}, {}},
      {ok + "auth:\n  type: awsv4\n  awsv4:\n    accessKey: '{{token}}'\n    sessionToken: st\n",
       {"r.yaml: auth.awsv4.secretKey is required", "r.yaml: auth.awsv4.region is required",
        "r.yaml: auth.awsv4.service is required"},
       {"r.yaml: auth.awsv4.sessionToken is written literally: use a secret variable such as {{token}} unless it is a public test value"}},
      {ok + "auth:\n  type: digest\n  digest:\n    password: p\n",
       {"r.yaml: auth.digest.username is required for type digest"}, {}},
      {ok + "auth:\n  type: ntlm\n", {"r.yaml: auth.ntlm.username is required for type ntlm"}, {}},
      {ok + "auth:\n  type: oauth1\n  oauth1:\n    consumerKey: ck\n    signatureMethod: rsa-sha512\n    addTo: cookie\n"
            "    tokenSecret: ts\n",
       {"r.yaml: auth.oauth1.signatureMethod \"rsa-sha512\" is not one of HMAC-SHA1, HMAC-SHA256, PLAINTEXT, RSA-SHA1",
        "r.yaml: auth.oauth1.addTo must be header, query or body"},
       {"r.yaml: auth.oauth1.tokenSecret is written literally: use a secret variable such as {{token}} unless it is a public test value"}},
      {ok + "examples:\n  - name: ok\n    status: 100\n  - name: ok\n    status: 599\n  - name: OK\n    status: 99\n"
            "  - name: ' '\n    bodyEncoding: Base64\n  - name: big\n    status: 600\n    events:\n      - kind: in\n      - kind: ping\n",
       {"r.yaml examples[2]: status 99 is not an HTTP status", "r.yaml examples[3]: name is required",
        "r.yaml examples[3]: status 0 is not an HTTP status", "r.yaml examples[3]: bodyEncoding must be empty or base64",
        "r.yaml examples[4]: status 600 is not an HTTP status",
        "r.yaml examples[4] events[1]: kind \"ping\" must be in, out, open, close, error or info"},
       {"r.yaml examples[1]: duplicate example name \"ok\" (the mock server picks examples by name)"}},
      {"type: http\nname: A\nmethod: POST\nurl: '{{baseUrl}}'\nbody:\n  type: text\n  text: hi\nexamples:\n"
       "  - name: created\n    status: 201\n",
       {}, {"r.yaml examples[0]: no request: add request (method, url, body) with the body that produced this response"}},
  };
  for (const auto& c : cases) {
    issues is = l.request(req(c.yaml));
    EXPECT_EQ(is.errors(), c.errors) << c.yaml;
    EXPECT_EQ(is.warnings(), c.warnings) << c.yaml;
  }
}

TEST(Lint, Helpers) {
  EXPECT_TRUE(validJSON(R"({"id": {{id}}})"));
  EXPECT_TRUE(validJSON(R"({"id": "{{ id }}", "n": [{{a}}, {{b}}]})"));
  EXPECT_FALSE(validJSON(R"({"id": {{id}})"));
  EXPECT_FALSE(validJSON(""));
  std::vector<std::string> paths;
  for (int i = 1; i <= 16; ++i) paths.push_back("p" + std::to_string(i));
  EXPECT_EQ(list({paths.begin(), paths.begin() + 2}), "p1, p2");
  std::string fifteen = list({paths.begin(), paths.begin() + 15});
  EXPECT_TRUE(fifteen.ends_with("p14, p15")) << fifteen;
  EXPECT_EQ(list(paths), fifteen + " and 1 more");

  collection::Request r = req(
      "type: http\nname: N\nurl: U\nparams:\n  - name: p\n    value: pv\n  - name: off\n    value: x\n    disabled: true\n"
      "headers:\n  - name: h\n    value: hv\nauth:\n  type: basic\n  basic:\n    username: bu\n    password: bp\n"
      "body:\n  type: form\n  form:\n    - name: f\n      value: fv\ndocs: '{{notText}}'\n");
  EXPECT_EQ(requestText(r), "U\np\npv\nh\nhv\n\n\n\n\nf\nfv\nbu\nbp\n");
}

TEST(Lint, Collection) {
  i18n::SetLanguage("en");
  testing::TempDir t;
  t.Write("corvane.yaml", "version: 1\nname: C\nauth:\n  type: inherit\nvariables:\n  - name: baseUrl\n    value: http://localhost\n"
                          "scripts:\n  post: pm.environment.set(\"sessionId\", 1)\n");
  t.Write("environments/local.yaml", "name: Local\nvariables:\n  - name: token\n    value: leaked\n    secret: true\n");
  t.Write("users/folder.yaml", "name: Users\nauth:\n  type: bearer\nvariables:\n  - name: userId\n    value: '1'\n");
  t.Write("users/get.yaml", "type: http\nname: Get user\nmethod: GET\nurl: '{{baseUrl}}/u/{{userId}}/{{sessionId}}'\n"
                            "docs: Returns one user.\nexamples:\n  - name: ok\n    status: 200\n");
  t.Write("users/get-2.yaml", "type: http\nname: GET USER\nmethod: GET\nurl: '{{baseUrl}}/v/{{userId}}'\n");
  t.Write("broken.yaml", "type: http\nname: [unclosed\n");
  for (int i = 0; i < 16; ++i) {
    t.Write("many/r" + std::to_string(i + 10) + ".yaml",
            "type: http\nname: R" + std::to_string(i + 10) + "\nmethod: GET\nurl: '{{baseUrl}}'\n");
  }
  auto col = collection::Load(t.str());
  ASSERT_TRUE(col) << col.error().message();
  linter l = newLinter(&*col);
  issues is = l.collection();
  auto errors = is.errors();
  ASSERT_EQ(errors.size(), 3u) << ::testing::PrintToString(errors);
  EXPECT_TRUE(errors[0].starts_with("broken.yaml: cannot be read: ")) << errors[0];
  EXPECT_EQ(errors[1], "environments/local.yaml: secret variable \"token\" has a value in the file (it is committed to Git): remove the value");
  EXPECT_EQ(errors[2], "users/folder.yaml: auth.bearer is required for type bearer");
  EXPECT_EQ(is.warnings(), texts{"users/get.yaml: same name as users/get-2.yaml in this folder"});
  EXPECT_EQ(l.requests, 18);
  EXPECT_EQ(l.folders, 2);
  ASSERT_EQ(l.hints.size(), 2u);
  EXPECT_TRUE(l.hints[0].starts_with("17 request(s) without docs: users/get-2.yaml, many/r10.yaml, ")) << l.hints[0];
  EXPECT_TRUE(l.hints[0].ends_with(" and 2 more")) << l.hints[0];
  EXPECT_TRUE(l.hints[1].starts_with("17 request(s) without examples: ")) << l.hints[1];
}

TEST(Lint, Scenarios) {
  collection::Collection col;
  auto root = std::make_shared<collection::Folder>();
  auto http = std::make_shared<collection::Request>();
  http->RelPath = "auth/login.yaml";
  http->Type = "http";
  auto ws = std::make_shared<collection::Request>();
  ws->RelPath = "live.yaml";
  ws->Type = "websocket";
  auto authFolder = std::make_shared<collection::Folder>();
  authFolder->RelPath = "auth";
  authFolder->Requests = {http};
  root->Folders = {authFolder};
  root->Requests = {ws};
  col.Root = root;
  linter l = newLinter(&col);
  collection::Scenario s;
  auto st = collection::Unmarshal(
      "name: Flow\nsteps:\n"
      "  - request: auth/login.yaml\n    extract:\n      - name: token\n        path: $.token\n"
      "      - name: ''\n        from: status\n      - name: h\n        from: header\n"
      "      - name: b\n        path: '$.items['\n      - name: c\n        from: cookie\n"
      "    expect:\n      body:\n        - path: $.id\n          op: above\n        - path: ''\n"
      "  - delay: 500\n  - name: nothing\n  - request: live.yaml\n  - request: missing.yaml\n",
      s);
  ASSERT_TRUE(st) << st.error().message();
  issues is = l.scenario("scenarios/flow.scenario.yaml", s);
  const std::string p = "scenarios/flow.scenario.yaml: step ";
  EXPECT_EQ(is.errors(),
            (texts{p + "1: extract: name is required", p + "1: extract h: path is the header name",
                   p + "1: extract b: path must be a JSON path like $.token or $.items[0].id",
                   p + "1: extract c: from must be body, header or status",
                   p + "1: check $.id: op must be exists, missing, equals, notEquals or contains",
                   p + "1: check: path must be a JSON path like $.id",
                   p + "3: set request (a collection-relative path like auth/login.yaml) or delay for a pause",
                   p + "4: live.yaml is a websocket request: scenarios run HTTP, GraphQL and gRPC requests",
                   p + "5: request missing.yaml not found in the collection"}));
  collection::Scenario empty;
  issues none = l.scenario("s.scenario.yaml", empty);
  EXPECT_EQ(none.errors(), texts{"s.scenario.yaml: name is required"});
  EXPECT_EQ(none.warnings(), texts{"s.scenario.yaml: no steps"});
}

}  // namespace
}  // namespace corvane::mcpserver
