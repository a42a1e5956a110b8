// The OpenAPI and Swagger reader on small descriptions, one behaviour per case.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/importer/internal.h"

namespace corvane::importer {
namespace {

using collection::KV;
using collection::Request;

// Runs the OpenAPI reader on short YAML and JSON texts and compares the imported tree, variables,
// auth and warnings with fixed expectations. A text usually goes through load, which reports a
// failed import and hands on a Result; var, first and kvs then turn parts of it into values that
// one comparison can cover. Cases pairs a text with its own check, SecuritySchemes compares
// flattened strings, and the other tests cover failures, long input and input that explodes when
// expanded. The fixture switches the message language around each test, because warnings and
// errors are compared as text.
class OpenAPITest : public ::testing::Test {
 protected:
  // The expected warnings below are the English texts, so the language has to be set before a
  // document is read.
  void SetUp() override { i18n::SetLanguage("en"); }
  // The language outlives a test, so it is put to "ru" here for whatever runs next in the same
  // process.
  void TearDown() override { i18n::SetLanguage("ru"); }
};

// A failed import is recorded with its message but does not stop the test: the caller gets an
// empty Result. error() is read only on failure, hence the two conditionals.
Result load(std::string_view text) {
  auto r = OpenAPI(text);
  EXPECT_TRUE(r) << (r ? "" : r.error().message());
  return r ? std::move(*r) : Result{};
}

std::string var(const Result& r, std::string_view name) {
  for (const auto& v : r.Variables) {
    if (v.Name == name) return v.Value;
  }
  return "<none>";
}

// The first request anywhere in the tree.
const Request& first(const Result& r) {
  // Static, so that the returned reference stays valid when there is no request. The other returns
  // refer into r, which must outlive the use of the result.
  static const Request none;
  if (!r.Root.Requests.empty()) return *r.Root.Requests[0];
  // Folders are tried in order and those without requests of their own are passed over; their
  // subfolders are not searched.
  for (const auto& f : r.Root.Folders) {
    if (!f->Requests.empty()) return *f->Requests[0];
  }
  return none;
}

// Writes a list as one string in its own order, so a single comparison covers names, values, order
// and the disabled mark. A disabled entry a without a value gives "a=(off);", an enabled b with 3
// gives "b=3;".
std::string kvs(const std::vector<KV>& list) {
  std::string out;
  for (const KV& kv : list) out += kv.Name + "=" + kv.Value + (kv.Disabled ? "(off)" : "") + ";";
  return out;
}

// One document and the check of its Result. The text is a std::string because many documents are
// joined from op and a literal.
struct Case {
  const char* name;
  std::string doc;
  std::function<void(const Result&)> check;
};

TEST_F(OpenAPITest, Cases) {
  // Ends after the six spaces that indent the members of get, so appended text starts at that
  // level and its later lines bring their own indentation. A line with no indentation, such as
  // components, leaves paths again. There is no openapi version line, and these documents are
  // still expected to load.
  const std::string op = "paths:\n  /p:\n    get:\n      ";
  const std::vector<Case> cases = {
      {"swagger without host keeps its base path on the fallback", "swagger: '2.0'\nschemes: [ftp]\nbasePath: /v1/\n",
       [](const Result& r) { EXPECT_EQ(var(r, "baseUrl"), std::string(kFallbackBaseURL) + "/v1"); }},
      {"swagger without host and base path uses the fallback", "swagger: '2.0'\nbasePath: /\n",
       [](const Result& r) { EXPECT_EQ(var(r, "baseUrl"), kFallbackBaseURL); }},
      {"swagger host and base path", "swagger: '2.0'\nhost: api.example.com\nbasePath: /api/\n",
       [](const Result& r) { EXPECT_EQ(var(r, "baseUrl"), "https://api.example.com/api"); }},
      {"server variables", "openapi: 3.0.0\nservers:\n- url: '{scheme}://{host}/api/'\n  variables:\n"
                           "    scheme: {default: https}\n    host: {default: h.example}\n",
       [](const Result& r) { EXPECT_EQ(var(r, "baseUrl"), "https://h.example/api"); }},
      {"server variable without default", "openapi: 3.0.0\nservers:\n- url: 'https://{env}.example'\n"
                                          "  variables: {env: {enum: [a]}}\n",
       [](const Result& r) { EXPECT_EQ(var(r, "baseUrl"), "https://.example"); }},
      {"server without url", "openapi: 3.0.0\nservers:\n- description: x\n",
       [](const Result& r) { EXPECT_EQ(var(r, "baseUrl"), ""); }},
      {"bare path server", "openapi: 3.0.0\nservers:\n- url: /api\n",
       [](const Result& r) { EXPECT_EQ(var(r, "baseUrl"), "/api"); }},
      {"no servers", "openapi: 3.0.0\n", [](const Result& r) { EXPECT_EQ(var(r, "baseUrl"), kFallbackBaseURL); }},
      {"path variable", "openapi: 3.0.0\npaths:\n  /pets/{petId}:\n    get:\n      parameters:\n"
                        "      - {name: petId, in: path, required: true, example: 7}\n",
       [](const Result& r) {
         // The placeholder {petId} fills a whole segment, so it becomes :petId and its example 7
         // is stored as the path variable's value.
         EXPECT_EQ(first(r).URL, "{{baseUrl}}/pets/:petId");
         EXPECT_EQ(kvs(first(r).PathVars), "petId=7;");
       }},
      {"placeholder inside a segment", "openapi: 3.0.0\npaths:\n  /files/{name}.json:\n    get:\n      parameters:\n"
                                       "      - {name: name, in: path, example: report}\n",
       [](const Result& r) {
         // Here the name is followed by ".json" in the same segment. The path variable is then
         // called "name.json" and stays empty, while the example "report" goes to a collection
         // variable called "name".
         EXPECT_EQ(first(r).URL, "{{baseUrl}}/files/:name.json");
         EXPECT_EQ(kvs(first(r).PathVars), "name.json=;");
         EXPECT_EQ(var(r, "name"), "report");
       }},
      {"placeholder that is no name", "openapi: 3.0.0\npaths:\n  /a/{my id}:\n    get:\n      parameters:\n"
                                      "      - {name: my id, in: path, example: x}\n",
       [](const Result& r) {
         // A name with a space cannot follow a colon, so the placeholder turns into a {{my id}}
         // reference and the example becomes the variable of that name.
         EXPECT_EQ(first(r).URL, "{{baseUrl}}/a/{{my id}}");
         EXPECT_EQ(var(r, "my id"), "x");
       }},
      {"name from method and path", "openapi: 3.0.0\npaths:\n  /pets:\n    post: {}\n",
       [](const Result& r) { EXPECT_EQ(first(r).Name, "POST /pets"); }},
      {"name from operationId, docs trimmed", "openapi: 3.0.0\npaths:\n  /pets:\n    get:\n"
                                              "      operationId: listPets\n      description: '  many  '\n",
       [](const Result& r) {
         // An operationId is preferred to the "METHOD /path" name seen in the case before.
         EXPECT_EQ(first(r).Name, "listPets");
         EXPECT_EQ(first(r).Docs, "many");
       }},
      {"tag folders with gaps", "openapi: 3.0.0\ntags: [{name: A}, {name: B}, {name: C}]\npaths:\n"
                                "  /a:\n    get: {tags: [A, B]}\n  /c:\n    get: {tags: [C]}\n  /d:\n    get: {tags: [D]}\n"
                                "  /e:\n    get: {}\n",
       [](const Result& r) {
         // The size is asserted first because the lines below index the list.
         ASSERT_EQ(r.Root.Folders.size(), 3u);
         // Seq keeps the place in the declared tag list: A is 1 and C is 3. B is 2 but gets no
         // folder, since its one operation also names A first. D is not declared and follows as 4.
         EXPECT_EQ(r.Root.Folders[0]->Name + std::to_string(r.Root.Folders[0]->Seq), "A1");
         EXPECT_EQ(r.Root.Folders[1]->Name + std::to_string(r.Root.Folders[1]->Seq), "C3");
         EXPECT_EQ(r.Root.Folders[2]->Name + std::to_string(r.Root.Folders[2]->Seq), "D4");
         // An operation with the tags A and B is filed once, under the first of them.
         EXPECT_EQ(r.Root.Folders[0]->Requests.size(), 1u);
         // An operation without tags goes straight to the root.
         ASSERT_EQ(r.Root.Requests.size(), 1u);
         EXPECT_EQ(r.Root.Requests[0]->URL, "{{baseUrl}}/e");
       }},
      {"paths in byte order, methods in fixed order", "openapi: 3.0.0\npaths:\n  /b:\n    delete: {}\n    get: {}\n"
                                                       "    trace: {}\n  /B:\n    get: {}\n  /a:\n    post: {}\n",
       [](const Result& r) {
         // In byte order "B" (0x42) sorts before "a" (0x61). Under /b the document lists delete
         // before get, yet GET comes first, and trace yields no request.
         std::string got;
         for (const auto& q : r.Root.Requests) got += q->Name + ";";
         EXPECT_EQ(got, "GET /B;POST /a;GET /b;DELETE /b;");
       }},
      {"query parameters and required", op + "parameters:\n      - {name: a, in: query}\n"
                                             "      - {name: b, in: query, required: true, schema: {default: 3}}\n"
                                             "      - {name: c, in: query, required: 'true', schema: {enum: [x, y]}}\n"
                                             "      - {name: X-Id, in: header, example: 2.5}\n      - {name: s, in: cookie}\n",
       [](const Result& r) {
         // a is optional and therefore off. b is required and takes the schema default 3. c takes
         // the first enum value, but its required is the text 'true' and not a boolean, so it
         // stays off.
         EXPECT_EQ(kvs(first(r).Params), "a=(off);b=3;c=x(off);");
         // The header takes its example 2.5. The cookie parameter s shows up neither here nor
         // among the query parameters.
         EXPECT_EQ(kvs(first(r).Headers), "X-Id=2.5(off);");
       }},
      {"null example wins over the schema", op + "parameters:\n      - {name: a, in: query, example: null, schema: {default: 1}}\n",
       [](const Result& r) { EXPECT_EQ(kvs(first(r).Params), "a=(off);"); }},
      {"examples without a value", op + "parameters:\n      - name: a\n        in: query\n        examples:\n"
                                        "          one: {externalValue: 'http://x'}\n          two: {value: 2}\n",
       [](const Result& r) { EXPECT_EQ(kvs(first(r).Params), "a=(off);"); }},
      {"operation parameter overrides at the path-level place",
       "openapi: 3.0.0\npaths:\n  /p:\n    parameters:\n    - {name: a, in: query, example: path}\n"
       "    - {name: b, in: query, example: b}\n    get:\n      parameters:\n"
       "      - {name: a, in: query, example: op, required: true}\n",
       [](const Result& r) { EXPECT_EQ(kvs(first(r).Params), "a=op;b=b(off);"); }},
      {"operation security off", op + "security: []\n",
       [](const Result& r) { EXPECT_EQ(first(r).Auth->Type, "none"); }},
      {"anonymous root security falls back to the smallest name",
       "openapi: 3.0.0\nsecurity: [{}]\ncomponents:\n  securitySchemes:\n    zeta: {type: http, scheme: bearer}\n"
       "    alpha: {type: apiKey, name: key, in: query}\n",
       [](const Result& r) {
         // The requirement {} names no scheme, so the choice falls on the smallest declared name:
         // alpha, although zeta stands first in the document.
         ASSERT_TRUE(r.Auth);
         EXPECT_EQ(r.Auth->Type, "apikey");
         EXPECT_EQ(r.Auth->APIKey->Key, "key");
         EXPECT_EQ(r.Auth->APIKey->In, "query");
         EXPECT_EQ(var(r, "apiKey"), "");
       }},
      {"first named scheme of the first requirement that names one",
       "openapi: 3.0.0\nsecurity: [{}, {'': [], b: [], a: []}]\ncomponents:\n  securitySchemes:\n"
       "    a: {type: http, scheme: basic}\n    b: {type: http, scheme: bearer}\n",
       [](const Result& r) { EXPECT_EQ(r.Auth->Type, "bearer"); }},
      {"no schemes, no auth", "openapi: 3.0.0\nsecurity: [{a: []}]\n",
       [](const Result& r) {
         // The requirement names a, which is declared nowhere, so no auth is set.
         EXPECT_FALSE(r.Auth);
         // The single variable left is baseUrl; no credential variables are added without a
         // scheme.
         EXPECT_EQ(r.Variables.size(), 1u);
       }},
      {"json wins over xml", op + "requestBody:\n        content:\n          application/xml: {example: <a/>}\n"
                                  "          application/problem+json: {example: {a: 1}}\n",
       [](const Result& r) {
         // XML stands first in the document, but a media type ending in +json is preferred.
         ASSERT_TRUE(first(r).Body);
         EXPECT_EQ(first(r).Body->Type, "json");
         EXPECT_EQ(first(r).Body->JSON, "{\n  \"a\": 1\n}");
         // The header carries plain application/json, not the application/problem+json of the
         // document.
         EXPECT_EQ(kvs(first(r).Headers), "Content-Type=application/json;");
       }},
      {"json with charset and no schema", op + "requestBody:\n        content:\n"
                                               "          'application/json; charset=utf-8': {}\n",
       [](const Result& r) { EXPECT_EQ(first(r).Body->JSON, "null"); }},
      {"object without properties", op + "requestBody:\n        content:\n"
                                         "          application/json: {schema: {type: object}}\n",
       [](const Result& r) { EXPECT_EQ(first(r).Body->JSON, "{}"); }},
      {"text escapes and numbers", op + "requestBody:\n        content:\n          application/json:\n"
                                        "            schema:\n              properties:\n                a: {example: '<&>'}\n"
                                        "                b: {example: 5}\n                c: {example: 2.5}\n",
       [](const Result& r) {
         EXPECT_EQ(first(r).Body->JSON, "{\n  \"a\": \"\\u003c\\u0026\\u003e\",\n  \"b\": 5,\n  \"c\": 2.5\n}");
       }},
      {"form fields from the schema", op + "requestBody:\n        content:\n          application/x-www-form-urlencoded:\n"
                                           "            schema:\n              properties:\n                z: {type: integer}\n"
                                           "                a: {type: object, properties: {n: {type: boolean}}}\n",
       [](const Result& r) {
         EXPECT_EQ(first(r).Body->Type, "form");
         // Fields come out sorted by name, a before z, although the schema lists z first. A nested
         // object is written into its field as compact JSON, and the integer without an example
         // becomes 0.
         EXPECT_EQ(kvs(first(r).Body->Form), "a={\"n\":true};z=0;");
       }},
      {"swagger form data with a file", "swagger: '2.0'\npaths:\n  /p:\n    post:\n      parameters:\n"
                                        "      - {name: note, in: formData, type: string, default: hi}\n"
                                        "      - {name: file, in: formData, type: file}\n",
       [](const Result& r) {
         // One field of type file is enough to make the whole body multipart.
         EXPECT_EQ(first(r).Body->Type, "multipart");
         // Neither field is marked required: note is on with its default hi, while file has no
         // value and is off.
         EXPECT_EQ(kvs(first(r).Body->Multipart), "note=hi;file=(off);");
         EXPECT_TRUE(first(r).Body->Form.empty());
       }},
      {"swagger body parameter", "swagger: '2.0'\npaths:\n  /p:\n    post:\n      parameters:\n"
                                 "      - {name: b, in: body, schema: {type: array, items: {type: string, format: email}}}\n",
       [](const Result& r) {
         EXPECT_EQ(first(r).Body->JSON, "[\n  \"user@example.com\"\n]");
         // The document names no media type, so no Content-Type header is expected.
         EXPECT_TRUE(first(r).Headers.empty());
       }},
      {"external reference warns once", op + "parameters:\n      - $ref: 'other.yaml#/p'\n      - $ref: 'other.yaml#/p'\n",
       [](const Result& r) {
         // Both parameters point to the same outside address, which gives one warning, and neither
         // becomes a parameter.
         EXPECT_EQ(r.Warnings, std::vector<std::string>{"External $ref is not supported: other.yaml#/p"});
         EXPECT_TRUE(first(r).Params.empty());
       }},
      {"recursive schema stops at depth 8", op + "requestBody:\n        content:\n          application/json:\n"
                                               "            schema: {$ref: '#/components/schemas/Node'}\n"
                                               "components:\n  schemas:\n    Node:\n      properties:\n"
                                               "        next: {$ref: '#/components/schemas/Node'}\n",
       [](const Result& r) {
         // Builds the expected text from the inside out: null wrapped nine times, one object for
         // each of the depths 0 to 8.
         std::string want = "null";
         for (int i = 0; i < 9; ++i) want = "{\"next\":" + want + "}";
         auto v = ParseJSONValue(first(r).Body->JSON);
         ASSERT_TRUE(v);
         // The body is parsed and written again through str, so the comparison does not depend on
         // its indentation.
         EXPECT_EQ(str(*v), want);
       }},
      {"reference cycle ends after 20 hops", op + "requestBody:\n        content:\n          application/json:\n"
                                               "            schema: {$ref: '#/components/schemas/A'}\n"
                                               "components:\n  schemas:\n    A: {$ref: '#/components/schemas/B'}\n"
                                               "    B: {$ref: '#/components/schemas/A'}\n",
       [](const Result& r) { EXPECT_EQ(first(r).Body->JSON, "{}"); }},
      {"pointer escapes", op + "parameters:\n      - $ref: '#/x/a~1b/c~0d'\nx:\n  a/b:\n    c~d: {name: q, in: query}\n",
       [](const Result& r) { EXPECT_EQ(kvs(first(r).Params), "q=(off);"); }},
      {"3.1 type lists, allOf and examples", op + "requestBody:\n        content:\n          application/json:\n"
                                                 "            schema:\n              allOf:\n"
                                                 "              - properties: {a: {type: ['null', string], format: date}}\n"
                                                 "              - properties: {a: {type: [integer, 'null']}, b: {type: ['null']}}\n",
       [](const Result& r) { EXPECT_EQ(first(r).Body->JSON, "{\n  \"a\": 0,\n  \"b\": null\n}"); }},
      {"integer response and property keys", op + "requestBody:\n        content:\n          application/json:\n"
                                                 "            schema:\n              properties:\n                200: {type: string, format: uuid}\n"
                                                 "      responses:\n        200: {description: ok}\n",
       [](const Result& r) {
         // YAML reads the key 200 as an integer; it has to arrive as the text "200" in the
         // example.
         EXPECT_EQ(first(r).Body->JSON, "{\n  \"200\": \"00000000-0000-0000-0000-000000000000\"\n}");
       }},
      {"openid connect without flows", "openapi: 3.0.0\ncomponents:\n  securitySchemes:\n    o: {type: openIdConnect}\n",
       [](const Result& r) {
         // The document gives no flows, so the grant type is a default and the warning tells the
         // user which addresses to enter.
         EXPECT_EQ(r.Auth->OAuth2->GrantType, "authorization_code");
         EXPECT_EQ(r.Warnings, std::vector<std::string>{"OpenID Connect: enter the token and authorization URLs manually"});
       }},
  };
  // An ASSERT inside a check leaves just that lambda, so the following cases still run.
  for (const Case& c : cases) {
    // Puts the case name into each failure message; without it a failure in this shared loop would
    // not say which document caused it.
    SCOPED_TRACE(c.name);
    // The Result is a temporary that lives until check returns, so references taken from it
    // through first stay valid there.
    c.check(load(c.doc));
  }
}

TEST_F(OpenAPITest, SecuritySchemes) {
  // One scheme declaration, the expected auth as a flattened string and the expected credential
  // variables joined by commas. Empty strings stand for no auth and no variables.
  struct Row {
    const char* scheme;
    const char* type;
    const char* vars;
  };
  const Row rows[] = {
      {"{type: http, scheme: Basic}", "basic", "username,password"},
      {"{type: http, scheme: digest}", "bearer", "token"},
      {"{type: basic}", "basic", "username,password"},
      {"{type: apiKey, name: c, in: cookie}", "apikey", "apiKey"},
      {"{type: oauth2, flows: {password: {tokenUrl: t}, authorizationCode: {tokenUrl: t2, authorizationUrl: a}}}",
       "oauth2:authorization_code:t2:a:pkce", "clientId,clientSecret"},
      {"{type: oauth2, flows: {clientCredentials: {tokenUrl: t}}}", "oauth2:client_credentials:t::", "clientId,clientSecret"},
      {"{type: oauth2, flows: {password: {tokenUrl: t}, implicit: {authorizationUrl: a}}}", "oauth2:password:t::",
       "clientId,clientSecret"},
      {"{type: mutualTLS}", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.scheme);
    // No security requirement is written, so these rows also depend on the fallback to the
    // smallest declared scheme name, here s.
    Result r = load(std::string("openapi: 3.1.0\ncomponents:\n  securitySchemes:\n    s: ") + row.scheme + "\n");
    std::string got;
    // Without auth the string stays empty, which is what the mutualTLS row expects.
    if (r.Auth) {
      got = r.Auth->Type;
      if (r.Auth->OAuth2) {
        const auto& o = *r.Auth->OAuth2;
        // Each part is always followed by its colon, so missing parts remain visible: client
        // credentials with the token address t gives "oauth2:client_credentials:t::".
        got += ":" + o.GrantType + ":" + o.AccessTokenURL + ":" + o.AuthURL + ":" + (o.PKCE ? "pkce" : "");
      }
    }
    EXPECT_EQ(got, row.type);
    std::string vars;
    // Index 0 is skipped because it holds baseUrl; the credentials follow it in the order the rows
    // give.
    for (size_t i = 1; i < r.Variables.size(); ++i) vars += (i > 1 ? "," : "") + r.Variables[i].Name;
    EXPECT_EQ(vars, row.vars);
  }
  // Swagger 2.0 has one flow per scheme and calls this one accessCode. It maps to the same grant
  // as authorizationCode above, but PKCE is expected to be off.
  Result sw = load("swagger: '2.0'\nsecurityDefinitions:\n  o: {type: oauth2, flow: accessCode, tokenUrl: t, authorizationUrl: a}\n");
  EXPECT_EQ(sw.Auth->OAuth2->GrantType, "authorization_code");
  EXPECT_EQ(sw.Auth->OAuth2->AuthURL, "a");
  EXPECT_FALSE(sw.Auth->OAuth2->PKCE);
}

TEST_F(OpenAPITest, Failures) {
  auto list = OpenAPI("- a\n- b\n");
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().message(), "OpenAPI: an object is expected");
  // Empty input is an error too, with the same message as a list at the top.
  auto empty = OpenAPI("");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "OpenAPI: an object is expected");
  auto bad = OpenAPI("a: [\n");
  ASSERT_FALSE(bad);
  // The rest of this message comes from the parser, so just the prefix is compared and the full
  // text is printed on failure.
  EXPECT_TRUE(bad.error().message().starts_with("OpenAPI: ")) << bad.error().message();

  // A long single-line JSON document goes through the same reader.
  std::string json = R"({"openapi":"3.0.0","info":{"title":"J"},"paths":{)";
  // Writes 2000 paths, "/p0" to "/p1999", with commas between them, about 39,000 characters on one
  // line.
  for (int i = 0; i < 2000; ++i) json += (i ? "," : "") + std::string(R"("/p)") + std::to_string(i) + R"(":{"get":{}})";
  json += "}}";
  auto r = OpenAPI(json);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Name, "J");
  // One get per path, so the number of requests shows that nothing was cut off.
  EXPECT_EQ(r->Stats().Requests, 2000);
}

// A schema whose many properties each refer back to it would make an example of 20^9 nodes;
// past a fixed budget the deeper members are null, so the import ends at once.
TEST_F(OpenAPITest, WideRecursiveSchemaStaysBounded) {
  std::string doc = "openapi: 3.0.0\npaths:\n  /p:\n    post:\n      requestBody:\n        content:\n"
                    "          application/json:\n            schema: {$ref: '#/components/schemas/N'}\n"
                    "components:\n  schemas:\n    N:\n      properties:\n";
  // Each of the 20 properties leads back to N, so every further level multiplies the number of
  // nodes by 20.
  for (int i = 0; i < 20; ++i) doc += "        p" + std::to_string(i) + ": {$ref: '#/components/schemas/N'}\n";
  Result r = load(doc);
  ASSERT_TRUE(first(r).Body);
  auto v = ParseJSONValue(first(r).Body->JSON);
  // Parsing again proves that the cut example is still well-formed JSON. On failure the size is
  // printed, since the text itself can run to megabytes.
  ASSERT_TRUE(v && v->isMap()) << first(r).Body->JSON.size() << " " << (v ? "" : v.error().message());
  // The budget may shorten deeper levels, but the top object keeps its 20 members.
  EXPECT_EQ(v->members.size(), 20u);
  // 8u << 20 is 8 MiB.
  EXPECT_LT(first(r).Body->JSON.size(), 8u << 20);
}

// Crafted documents fail quickly instead of eating memory or the stack.
TEST_F(OpenAPITest, BombsFailFast) {
  // Level a holds ten items and each level up to k holds ten aliases of the one before. Little
  // more than 500 characters therefore stand for 10^11 leaves at k.
  std::string bomb = "openapi: 3.0.0\na: &a [x, x, x, x, x, x, x, x, x, x]\n";
  char prev = 'a';
  // prev moves along with c and stays one letter behind it, so b refers to a, and k to j.
  for (char c = 'b'; c <= 'k'; ++c, ++prev) {
    bomb += std::string(1, c) + ": &" + c + " [";
    for (int i = 0; i < 10; ++i) bomb += std::string(i ? ", *" : "*") + prev;
    bomb += "]\n";
  }
  auto r = OpenAPI(bomb);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message().starts_with("OpenAPI: "));

  // 100,000 nested lists would cost a recursive reader one stack frame or more per level; an error
  // is expected in place of a crash.
  std::string deep = "openapi: 3.0.0\nx: " + std::string(100000, '[') + std::string(100000, ']') + "\n";
  auto d = OpenAPI(deep);
  ASSERT_FALSE(d);
  EXPECT_TRUE(d.error().message().starts_with("OpenAPI: "));
}

}  // namespace
}  // namespace corvane::importer
