/*
 * Checks how Postman collection and environment JSON turns into a Result, using small documents
 * written inline. A test passes just the fragment it cares about to one() or auth(), which wrap it
 * into a whole collection and hand it to must(), the common path into Postman(); environments go
 * straight to PostmanEnv(). Most expected values are whole collection structs, so a change in a
 * field the test did not name can fail it too. Warnings come back through an optional vector that
 * holds the list of the latest import.
 */
#include <gtest/gtest.h>

#include "core/importer/internal.h"

namespace corvane::importer {
namespace {

using collection::KV;

// The defaults give an enabled row with no type, so most expected rows need just a name and a
// value. File rows of a multipart body pass "file" as the type.
KV kv(std::string n, std::string v, bool disabled = false, std::string type = {}) {
  KV k;
  k.Name = std::move(n);
  k.Value = std::move(v);
  k.Disabled = disabled;
  k.Type = std::move(type);
  return k;
}

class PostmanTest : public ::testing::Test {
 protected:
  // Warnings and fallback names such as "Folder" are compared as English text, so the language has
  // to be set before an import runs.
  void SetUp() override { i18n::SetLanguage("en"); }
  // This sets Russian whatever was active before SetUp(); the earlier language is not remembered.
  void TearDown() override { i18n::SetLanguage("ru"); }

  // A failed import is recorded without stopping the test and yields an empty Result, so the
  // message shows the JSON that failed.
  static Result must(std::string_view json) {
    auto r = Postman(json);
    EXPECT_TRUE(r) << json << ": " << (r ? "" : r.error().message());
    return r ? *r : Result{};
  }
  // The one request of a collection holding only this item.
  static collection::Request one(std::string_view item, std::vector<std::string>* warnings = nullptr) {
    // The item is pasted in as it stands, so it must be a complete JSON value: {"name":"n"}
    // becomes {"item":[{"name":"n"}]}.
    Result r = must(std::string(R"({"item":[)") + std::string(item) + "]}");
    // Replaces the caller's list instead of adding to it, so one vector can serve several imports
    // in a row.
    if (warnings) *warnings = r.Warnings;
    EXPECT_EQ(r.Root.Requests.size(), 1u) << item;
    // Returns a copy, as the request belongs to the local Result. The empty fallback avoids
    // indexing an empty list after the check above has failed.
    return r.Root.Requests.empty() ? collection::Request{} : *r.Root.Requests[0];
  }
  // Puts the block at collection level with no items, so it is read back from the Result itself.
  // An empty optional means that the block gave no authorization at all, which differs from one of
  // type "none".
  static std::optional<collection::Auth> auth(std::string_view a, std::vector<std::string>* warnings = nullptr) {
    Result r = must(std::string(R"({"auth":)") + std::string(a) + "}");
    if (warnings) *warnings = r.Warnings;
    return r.Auth;
  }
};

// Broken JSON and valid JSON whose top level is not an object must both be refused, by both
// importers. Only the collection error carries the "Postman JSON: " prefix.
TEST_F(PostmanTest, DocumentErrorsAndNames) {
  for (std::string_view bad : {"{", "[1]", "\"x\"", "7"}) {
    auto r = Postman(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_TRUE(r.error().message().starts_with("Postman JSON: ")) << r.error().message();
    auto e = PostmanEnv(bad);
    ASSERT_FALSE(e) << bad;
    EXPECT_FALSE(e.error().message().starts_with("Postman")) << e.error().message();
  }
  // An empty object is a valid collection and gets the default name. A name of blanks is kept for
  // the collection, while blank folder and request names are replaced below.
  EXPECT_EQ(must("{}").Name, "Postman collection");
  Result blanks = must(R"({"info":{"name":"   "},"item":[{"name":"  ","item":null},{"name":" ","request":"http://h"}]})");
  EXPECT_EQ(blanks.Name, "   ");
  EXPECT_EQ(blanks.Root.Name, "   ");
  EXPECT_EQ(blanks.Format, "postman");
  // The first item has "item":null and still becomes a folder, an empty one: the presence of the
  // key decides, not its value.
  ASSERT_EQ(blanks.Root.Folders.size(), 1u);
  EXPECT_EQ(blanks.Root.Folders[0]->Name, "Folder");
  EXPECT_TRUE(blanks.Root.Folders[0]->Requests.empty());
  EXPECT_EQ(blanks.Root.Requests[0]->Name, "Request");
  EXPECT_TRUE(blanks.Warnings.empty());
}

TEST_F(PostmanTest, ItemsShareOneNumbering) {
  Result r = must(R"({"item":[{"name":"a","request":{}},7,{"name":"f","item":[{"name":"b"}],
    "variable":[{"key":"x","value":1},{"key":"","value":2},{"key":"y","disabled":true},{"key":"x","value":"3"}]}],
    "variable":[{"key":"v","value":"1"},{"key":"v","value":"2"},{"key":"","value":"3"},{"key":"w","value":true,"disabled":true}]})");
  ASSERT_EQ(r.Root.Requests.size(), 1u);
  // Seq is the place in the "item" array, shared by requests and folders. Here "a" is 1, the junk
  // value 7 is skipped but uses up 2, and the folder "f" gets 3.
  EXPECT_EQ(r.Root.Requests[0]->Seq, 1);
  EXPECT_EQ(r.Root.Requests[0]->Method, "GET");
  EXPECT_EQ(r.Root.Requests[0]->Type, "http");
  ASSERT_EQ(r.Root.Folders.size(), 1u);
  const auto& f = *r.Root.Folders[0];
  EXPECT_EQ(f.Seq, 3);
  ASSERT_EQ(f.Requests.size(), 1u);
  // Numbering starts again at 1 inside a folder. The item "b" has neither "request" nor "item" and
  // still counts as a request.
  EXPECT_EQ(f.Requests[0]->Seq, 1);
  // Folder and collection variables follow different rules. A folder drops the disabled "y" and
  // keeps both values of "x"; the collection keeps the first "v" only and takes "w" although it is
  // disabled. Both drop empty keys and turn numbers and booleans into text.
  EXPECT_EQ(f.Variables, (std::vector<collection::Variable>{{"x", "1", false}, {"x", "3", false}}));
  EXPECT_EQ(r.Variables, (std::vector<collection::Variable>{{"v", "1", false}, {"w", "true", false}}));
}

TEST_F(PostmanTest, Addresses) {
  // The url field holds JSON text, not a bare address, so a case can be an object, a quoted string
  // or a number.
  struct Case {
    std::string url;
    std::string want;
    std::vector<KV> params;
    std::vector<KV> pathVars;
  };
  // In the first case "raw" gives the address, cut at "?" and "#", while the parameters come from
  // the "query" list: the disabled row stays, the empty key and the bare "x" go. Path variables
  // are limited to names found in the path, so "other" is dropped, and the last "id" wins with 7.
  // With "raw" missing or empty the address is built from its parts, and ":b" without a variable
  // gets an empty value. "%20z" stays encoded in a "query" list but is decoded to " z" when taken
  // from a plain string.
  std::vector<Case> cases = {
      {R"({"raw":"{{baseUrl}}/users/:id?active=true#top","query":[{"key":"active","value":"true"},
          {"key":"off","value":"1","disabled":true},{"key":"","value":""},"x"],
          "variable":[{"key":"id","value":"6"},{"key":"id","value":7},{"key":"other","value":"1"}]})",
       "{{baseUrl}}/users/:id",
       {kv("active", "true"), kv("off", "1", true)},
       {kv("id", "7")}},
      {R"({"protocol":"https","host":["10",0,"0","1"],"port":8443,"path":["api","users"]})",
       "https://10.0.0.1:8443/api/users", {}, {}},
      {R"({"protocol":"https","host":"10.0.0.1","port":"8443","path":""})", "https://10.0.0.1:8443/", {}, {}},
      {R"({"raw":"","host":["h"],"path":"/a/:b","query":[{"key":"y","value":"%20z"}],"hash":"x"})", "h/a/:b",
       {kv("y", "%20z")}, {kv("b", "")}},
      {R"("http://10.0.0.1/a?x=1&y=%20z")", "http://10.0.0.1/a", {kv("x", "1"), kv("y", " z")}, {}},
      {"42", "", {}, {}},
  };
  for (const auto& c : cases) {
    auto req = one(R"({"request":{"url":)" + c.url + "}}");
    EXPECT_EQ(req.URL, c.want) << c.url;
    EXPECT_EQ(req.Params, c.params) << c.url;
    EXPECT_EQ(req.PathVars, c.pathVars) << c.url;
  }
}

TEST_F(PostmanTest, RequestFields) {
  // A request given as a plain string is just its address, so the method falls back to GET and the
  // docs come from the item.
  auto plain = one(R"({"name":"s","request":"http://h/x","description":"item docs"})");
  EXPECT_EQ(plain.Method, "GET");
  EXPECT_EQ(plain.URL, "http://h/x");
  EXPECT_EQ(plain.Docs, "item docs");

  auto r = one(R"({"request":{"method":" post ","description":{"content":"req docs","type":"text/markdown"},
    "header":[{"key":"A","value":"1"},{"key":"B","value":2,"disabled":true},{"key":"","value":"x"},"junk",
    {"key":"C","disabled":"true"}]},"description":"item docs"})");
  // The method is upper-cased but not trimmed. Only one that is blank throughout falls back to
  // GET, as checked below.
  EXPECT_EQ(r.Method, " POST ");
  // The request's own description wins over the item's, and either may be a string or an object
  // with "content". A number such as 7 is no description, so the item's text is used in the last
  // check.
  EXPECT_EQ(r.Docs, "req docs");
  // Disabled headers are kept with their flag, while an empty key or a non-object entry is
  // dropped. The string "true" does not count as disabled, so "C" arrives enabled.
  EXPECT_EQ(r.Headers, (std::vector<KV>{kv("A", "1"), kv("B", "2", true), kv("C", "")}));
  EXPECT_FALSE(r.Auth);
  EXPECT_FALSE(r.Body);

  EXPECT_EQ(one(R"({"request":{"method":"  ","description":7},"description":{"content":"d"}})").Method, "GET");
  EXPECT_EQ(one(R"({"request":{"description":7},"description":{"content":"d"}})").Docs, "d");
}

TEST_F(PostmanTest, Bodies) {
  struct Case {
    std::string body;
    std::optional<collection::Body> want;
  };
  // The text lands in exactly one of three fields, chosen by type; a type other than "json" and
  // "xml" goes to Text.
  auto body = [](std::string type, std::string text) {
    collection::Body b;
    b.Type = type;
    (type == "json" ? b.JSON : type == "xml" ? b.XML : b.Text) = std::move(text);
    return b;
  };
  // Unlike headers, form rows may have an empty key. The bare 3 in the input is still dropped.
  collection::Body form;
  form.Type = "form";
  form.Form = {kv("a", "1"), kv("", "2", true)};
  // Of several paths in "src" the first is taken, so "f" becomes /a.png. A null or missing "src"
  // leaves an empty value, and a text row has no type of its own.
  collection::Body multi;
  multi.Type = "multipart";
  multi.Multipart = {kv("f", "/a.png", false, "file"), kv("g", "", true, "file"), kv("h", "", false, "file"),
                     kv("t", "x")};
  collection::Body file;
  file.Type = "binary";
  file.File = "/tmp/x.bin";
  // A declared language decides the raw body type, even against the content: "x" marked json is
  // JSON, and "[1,2]" marked javascript is text. Without one the content is looked at, which makes
  // "[1,2]" JSON but leaves "<a/>" as text. A disabled body, mode "none" and a body that is not an
  // object give no body.
  std::vector<Case> cases = {
      {R"({"mode":"raw","raw":"[1,2]"})", body("json", "[1,2]")},
      {R"({"mode":"raw","raw":"[1,2]","options":{"raw":{"language":"javascript"}}})", body("text", "[1,2]")},
      {R"({"mode":"raw","raw":"[1,2]","options":{"raw":{"language":"xml"}}})", body("xml", "[1,2]")},
      {R"({"mode":"raw","raw":"x","options":{"raw":{"language":"json"}}})", body("json", "x")},
      {R"({"mode":"raw","raw":"<a/>"})", body("text", "<a/>")},
      {R"({"mode":"raw","raw":"{}","disabled":true})", std::nullopt},
      {R"({"mode":"none"})", std::nullopt},
      {R"({"mode":"urlencoded","urlencoded":[{"key":"a","value":1},{"key":"","value":"2","disabled":true},3]})", form},
      {R"({"mode":"formdata","formdata":[{"key":"f","type":"file","src":["/a.png","/b.png"]},
          {"key":"g","type":"file","src":null,"disabled":true},{"key":"h","type":"file"},
          {"key":"t","value":"x","type":"text","description":"d","contentType":"text/plain"}]})", multi},
      {R"({"mode":"file","file":{"src":"/tmp/x.bin"}})", file},
      {R"("raw")", std::nullopt},
  };
  for (const auto& c : cases) {
    auto req = one(R"({"name":"n","request":{"body":)" + c.body + "}}");
    EXPECT_EQ(req.Body, c.want) << c.body;
    EXPECT_EQ(req.Type, "http");
  }

  std::vector<std::string> w;
  // A missing file does not fail the import: the path stays empty and a warning asks for it. A
  // multipart warning names the field, a binary one the request, since it has no field to name.
  one(R"({"name":"up","request":{"body":{"mode":"formdata","formdata":[{"key":"g","type":"file","src":null}]}}})", &w);
  EXPECT_EQ(w, std::vector<std::string>{"File field \"g\" has no path — choose the file after import"});
  one(R"({"name":"up","request":{"body":{"mode":"file","file":{}}}})", &w);
  EXPECT_EQ(w, std::vector<std::string>{"Request \"up\": body file has no path — choose the file after import"});

  // A GraphQL body moves to its own field, leaving Body unset and changing the request type.
  // Variables given as a string are kept as written.
  auto g = one(R"({"request":{"method":"POST","body":{"mode":"graphql","graphql":{"query":"{ a }","variables":"{\"x\": 1}"}}}})");
  EXPECT_EQ(g.Type, "graphql");
  EXPECT_FALSE(g.Body);
  EXPECT_EQ(g.GraphQL, (collection::GraphQL{"{ a }", "{\"x\": 1}", ""}));
  auto g2 = one(R"({"request":{"body":{"mode":"graphql","graphql":{"query":"q","variables":{"b":1,"a":"<"}}}}})");
  EXPECT_EQ(g2.GraphQL->Variables, R"({"a":"\u003c","b":1})");
}

TEST_F(PostmanTest, Authentication) {
  // These leave the authorization unset and silent, unlike "noauth" below, which gives an explicit
  // "none".
  for (std::string_view none : {R"({"type":"inherit"})", R"({"type":""})", R"("bearer")", "null"}) {
    std::vector<std::string> w;
    EXPECT_FALSE(auth(none, &w)) << none;
    EXPECT_TRUE(w.empty());
  }
  EXPECT_EQ(auth(R"({"type":"noauth"})")->Type, "none");

  std::vector<std::string> w;
  // An unsupported scheme becomes an explicit "none" with a warning. Leaving it unset would make
  // it look the same as "inherit".
  auto hawk = auth(R"({"type":"hawk","hawk":[{"key":"authId","value":"x"}]})", &w);
  collection::Auth none;
  none.Type = "none";
  EXPECT_EQ(*hawk, none);
  EXPECT_EQ(w, std::vector<std::string>{"Authorization \"hawk\" is not supported — replaced with “no auth”"});

  auto asObject = auth(R"({"type":"bearer","bearer":{"token":"t"}})");
  // Attributes may come as an object or as a key/value list, with the same result. In a list the
  // last duplicate wins, so "t" replaces "old".
  auto asList = auth(R"({"type":"bearer","bearer":[{"key":"token","value":"old"},{"key":"token","value":"t"}]})");
  EXPECT_EQ(asObject, asList);
  EXPECT_EQ(asObject->Bearer->Token, "t");

  EXPECT_EQ(auth(R"({"type":"basic","basic":{"username":"u","password":1}})")->Basic,
            (collection::BasicAuth{"u", "1"}));
  EXPECT_EQ(auth(R"({"type":"digest","digest":{"username":"u","password":"p","realm":"r"}})")->Digest,
            (collection::DigestAuth{"u", "p"}));
  EXPECT_EQ(auth(R"({"type":"ntlm","ntlm":{"username":"u","password":"p","domain":"d","workstation":"w"}})")->NTLM,
            (collection::NTLMAuth{"u", "p", "d", "w"}));
  EXPECT_EQ(auth(R"({"type":"apikey","apikey":{"key":"k","value":"v","in":"query"}})")->APIKey,
            (collection::APIKeyAuth{"k", "v", "query"}));
  // A place other than those supported, here "cookie", falls back to the header.
  EXPECT_EQ(auth(R"({"type":"apikey","apikey":{"key":"k","in":"cookie"}})")->APIKey->In, "header");

  auto aws = auth(R"({"type":"awsv4","awsv4":{"accessKey":"a","secretKey":"s","region":"r","service":"x",
    "sessionToken":"t","addAuthDataToQuery":true}})", &w);
  // The values are positional and the session token comes third, before region and service, unlike
  // in the JSON above.
  EXPECT_EQ(aws->AWSV4, (collection::AWSV4Auth{"a", "s", "t", "r", "x"}));
  EXPECT_EQ(w, std::vector<std::string>{"AWS Signature V4: the URL signature was replaced with a header signature"});
}

TEST_F(PostmanTest, JWTAndOAuth) {
  auto j = auth(R"({"type":"jwt","jwt":{"addTokenTo":"queryParam","headerPrefix":"Token","secret":"s",
    "queryParamKey":"tok","payload":"{}","header":{},"isSecretBase64Encoded":true}})")->JWT;
  // The JSON names no algorithm, so this is the default.
  EXPECT_EQ(j->Algorithm, "HS256");
  EXPECT_EQ(j->AddTo, "query");
  // HeaderPrefix tells unset from empty. It is unset when the token goes into the query, and for
  // the usual "Bearer", but an explicit empty prefix is kept as "".
  EXPECT_FALSE(j->HeaderPrefix);
  EXPECT_EQ(j->QueryParam, "tok");
  EXPECT_EQ(j->Headers, "");
  EXPECT_TRUE(j->SecretBase64);
  EXPECT_EQ(auth(R"({"type":"jwt","jwt":{"addTokenTo":"header","headerPrefix":""}})")->JWT->HeaderPrefix, "");
  EXPECT_FALSE(auth(R"({"type":"jwt","jwt":{"headerPrefix":"Bearer"}})")->JWT->HeaderPrefix);
  auto rs = auth(R"({"type":"jwt","jwt":{"algorithm":"RS256","secret":"s","privateKey":"pk","header":{"kid":"1"}}})")->JWT;
  // The algorithm picks the key: RS256 takes "privateKey" into Secret and HS512 takes "secret",
  // even when the export holds both.
  EXPECT_EQ(rs->Secret, "pk");
  EXPECT_EQ(rs->Headers, R"({"kid":"1"})");
  EXPECT_EQ(auth(R"({"type":"jwt","jwt":{"algorithm":"HS512","secret":"s","privateKey":"pk"}})")->JWT->Secret, "s");

  auto o1 = auth(R"({"type":"oauth1","oauth1":{"signatureMethod":"rsa-sha1","consumerSecret":"cs","privateKey":"pk",
    "consumerKey":"ck","token":"t","tokenSecret":"ts","realm":"r","addParamsToHeader":false}})")->OAuth1;
  // With RSA-SHA1 the private key takes the place of the consumer secret, so "pk" is expected and
  // "cs" is not. The method name is matched without regard to case, and "addParamsToHeader":false
  // becomes "query".
  EXPECT_EQ(o1, (collection::OAuth1Auth{"ck", "pk", "t", "ts", "RSA-SHA1", "r", "query"}));
  std::vector<std::string> w;
  auto bad = auth(R"({"type":"oauth1","oauth1":{"signatureMethod":"HMAC-SHA512"}})", &w)->OAuth1;
  // An empty method stands for HMAC-SHA1: the unsupported HMAC-SHA512 is replaced by it with a
  // warning, and "hmac-sha1" below gives the same empty value.
  EXPECT_EQ(bad->SignatureMethod, "");
  EXPECT_EQ(w, std::vector<std::string>{"OAuth 1.0: signature method HMAC-SHA512 is not supported — replaced with HMAC-SHA1"});
  EXPECT_EQ(auth(R"({"type":"oauth1","oauth1":{"signatureMethod":"hmac-sha1"}})")->OAuth1->SignatureMethod, "");
  EXPECT_EQ(auth(R"({"type":"oauth1","oauth1":{"signatureMethod":"plaintext"}})")->OAuth1->SignatureMethod, "PLAINTEXT");

  struct Grant {
    std::string in, want;
    bool pkce;
  };
  // PKCE is a separate flag, not a grant of its own. An unknown or empty grant becomes
  // client_credentials without a warning.
  for (const auto& g : std::vector<Grant>{{"client_credentials", "client_credentials", false},
                                          {"password_credentials", "password", false},
                                          {"authorization_code", "authorization_code", false},
                                          {"authorization_code_with_pkce", "authorization_code", true},
                                          {"device", "client_credentials", false},
                                          {"", "client_credentials", false}}) {
    auto o = auth(R"({"type":"oauth2","oauth2":[{"key":"grant_type","value":")" + g.in + R"("}]})", &w)->OAuth2;
    EXPECT_EQ(o->GrantType, g.want) << g.in;
    EXPECT_EQ(o->PKCE, g.pkce) << g.in;
    EXPECT_TRUE(w.empty());
  }
  auto full = auth(R"({"type":"oauth2","oauth2":{"grant_type":"implicit","accessTokenUrl":"t","authUrl":"a",
    "clientId":"i","clientSecret":"s","scope":"sc","username":"u","password":"p","redirect_uri":"r",
    "audience":"au","client_authentication":"body","tokenType":"x"}})", &w)->OAuth2;
  // Implicit turns into authorization code with PKCE off, and it warns because the flow changes.
  EXPECT_EQ(full, (collection::OAuth2{"authorization_code", "t", "a", "i", "s", "sc", "au", "u", "p", "r", false,
                                      "body", ""}));
  EXPECT_EQ(w, std::vector<std::string>{"OAuth2 implicit was replaced with authorization code"});
}

// An OAuth 2.0 block holding its token and no address to fetch one sends that token as the
// export would; with a token address it stays OAuth 2.0.
TEST_F(PostmanTest, OAuth2WithReadyToken) {
  // Whole Auth values are compared, so a leftover OAuth2 block beside the bearer token would fail
  // the test.
  auto bearer = [](std::string token) {
    collection::Auth a;
    a.Type = "bearer";
    a.Bearer = collection::BearerAuth{std::move(token)};
    return a;
  };
  auto apikey = [](std::string key, std::string value, std::string in) {
    collection::Auth a;
    a.Type = "apikey";
    a.APIKey = collection::APIKeyAuth{std::move(key), std::move(value), std::move(in)};
    return a;
  };
  struct Case {
    std::string attrs;
    collection::Auth want;
  };
  // A missing prefix or "bearer" in any case gives bearer authorization. Another prefix needs the
  // full header text, so "Token" and "t" become an API key with the value "Token t" in
  // Authorization. A token meant for the query becomes the access_token parameter.
  const std::vector<Case> cases = {
      {R"({"accessToken":"{{authToken}}","grant_type":"authorization_code","tokenType":"Bearer"})",
       bearer("{{authToken}}")},
      {R"([{"key":"accessToken","value":"t"},{"key":"headerPrefix","value":"bearer"}])",
       bearer("t")},
      {R"({"accessToken":"t","headerPrefix":"Token"})",
       apikey("Authorization", "Token t", "header")},
      {R"({"accessToken":"t","addTokenTo":"queryParams"})",
       apikey("access_token", "t", "query")},
  };
  for (const Case& c : cases) {
    std::vector<std::string> w;
    auto got = auth(R"({"type":"oauth2","oauth2":)" + c.attrs + "}", &w);
    ASSERT_TRUE(got) << c.attrs;
    EXPECT_EQ(*got, c.want) << c.attrs;
    // auth() builds a collection without a name, so the warning shows the default one.
    EXPECT_EQ(w, std::vector<std::string>{
                     "\"Postman collection\": OAuth 2.0 with a ready token and no Access Token URL was replaced with "
                     "sending that token"});
  }
  auto fetchable = auth(R"({"type":"oauth2","oauth2":{"accessToken":"t","accessTokenUrl":"https://idp/token"}})");
  ASSERT_TRUE(fetchable && fetchable->OAuth2);
  EXPECT_EQ(fetchable->OAuth2->AccessTokenURL, "https://idp/token");

  // The warnings name the level that holds the block: its requests inherit it.
  Result r = must(R"({"item":[{"name":"Admin","auth":{"type":"oauth2","oauth2":{"accessToken":"a"}},"item":[
    {"name":"List users","request":{"url":"https://h/u","auth":{"type":"oauth2","oauth2":{"accessToken":"b"}}}}]}]})");
  // The folder's warning comes before that of the request inside it. The names also keep the two
  // texts distinct, as addWarning() drops an exact repeat.
  EXPECT_EQ(r.Warnings, (std::vector<std::string>{
                            "\"Admin\": OAuth 2.0 with a ready token and no Access Token URL was replaced with "
                            "sending that token",
                            "\"List users\": OAuth 2.0 with a ready token and no Access Token URL was replaced with "
                            "sending that token"}));
  ASSERT_EQ(r.Root.Folders.size(), 1u);
  ASSERT_EQ(r.Root.Folders[0]->Requests.size(), 1u);
  EXPECT_EQ(r.Root.Folders[0]->Auth, bearer("a"));
  EXPECT_EQ(r.Root.Folders[0]->Requests[0]->Auth, bearer("b"));
}

TEST_F(PostmanTest, Scripts) {
  Result r = must(R"({"event":[
    {"listen":"prerequest","script":{"exec":["a();"]}},
    {"listen":"prerequest","script":{"exec":"b();"}},
    {"listen":"test","script":{"exec":[" ",""]}},
    {"listen":"test","disabled":true,"script":{"exec":["no();"]}},
    {"listen":"other","script":{"exec":["no();"]}},
    {"listen":"test","script":{"exec":["t1();", 2]}}]})");
  ASSERT_TRUE(r.Scripts);
  // Scripts for the same event are joined with a blank line between them, and "exec" may be a list
  // or a single string.
  EXPECT_EQ(r.Scripts->Pre, "a();\n\nb();");
  // Lines within one script are joined by a single newline, and the number 2 becomes text. The
  // blank script before it adds no empty lines, and the disabled and unknown events are ignored.
  EXPECT_EQ(r.Scripts->Post, "t1();\n2");
  // Blank scripts alone leave Scripts unset, and so does an "event" that is not a list.
  EXPECT_FALSE(must(R"({"event":[{"listen":"test","script":{"exec":[" ",""]}}]})").Scripts);
  EXPECT_FALSE(must(R"({"event":{"listen":"test"}})").Scripts);
}

TEST_F(PostmanTest, Examples) {
  auto req = one(R"({"request":"http://h","response":[
    {"code":201,"body":"{}","header":[{"key":"A","value":"1","disabled":true},"x"],
     "originalRequest":{"method":"post","url":{"raw":"http://h/a?q=1","query":[{"key":"q","value":"1"},
       {"key":"off","value":"2","disabled":true}]},"header":[{"key":"H","value":"v","disabled":true}],
       "body":{"mode":"raw","raw":"{}"},"auth":{"type":"hawk"}}},
    {"name":"gql","code":200.7,"originalRequest":{"body":{"mode":"graphql","graphql":{"query":"q"}}}},
    {"name":"  ","code":"404","originalRequest":null},
    5]})");
  // Even the bare 5 gives an example, one with default fields, whereas a junk value among items is
  // skipped.
  ASSERT_EQ(req.Examples.size(), 4u);
  const auto& a = req.Examples[0];
  EXPECT_EQ(a.Name, "Example");
  EXPECT_EQ(a.Status, 201);
  EXPECT_EQ(a.Body, "{}");
  // Response headers lose the disabled flag, and the junk "x" stays as an empty row; request
  // headers would drop it.
  EXPECT_EQ(a.Headers, (std::vector<KV>{kv("A", "1"), kv("", "")}));
  ASSERT_TRUE(a.Request);
  EXPECT_EQ(a.Request->Method, "POST");
  // A saved request keeps its query inside the address, and the disabled "off" parameter does not
  // show up in it.
  EXPECT_EQ(a.Request->URL, "http://h/a?q=1");
  EXPECT_EQ(a.Request->Headers, (std::vector<KV>{kv("H", "v", true)}));
  ASSERT_TRUE(a.Request->Body);
  EXPECT_EQ(a.Request->Body->JSON, "{}");
  // A fractional code is cut, so 200.7 gives 200, while the string "404" further down is not read
  // as a number and gives 0.
  EXPECT_EQ(req.Examples[1].Status, 200);
  EXPECT_EQ(req.Examples[1].Request->Method, "GET");
  // A GraphQL body is not carried over into the saved request.
  EXPECT_FALSE(req.Examples[1].Request->Body);
  EXPECT_EQ(req.Examples[2].Name, "Example");
  EXPECT_EQ(req.Examples[2].Status, 0);
  EXPECT_FALSE(req.Examples[2].Request);
  collection::Example bare;
  bare.Name = "Example";
  EXPECT_EQ(req.Examples[3], bare);
  // The unsupported auth of the saved request raises nothing.
  std::vector<std::string> w;
  one(R"({"request":"http://h","response":[{"originalRequest":{"auth":{"type":"hawk"}}}]})", &w);
  EXPECT_TRUE(w.empty());
}

TEST_F(PostmanTest, Environments) {
  auto r = PostmanEnv(R"({"name":"Dev","values":[{"key":"a","value":"1","enabled":false},
    {"key":"b","value":"","currentValue":"cur"},{"key":"s","value":"x","type":"secret"},
    {"key":"","value":"dropped"},{"key":"a","value":2,"type":"default"}]})");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->Format, "postman-env");
  EXPECT_EQ(r->Name, "Dev");
  EXPECT_EQ(r->Root.Name, "Dev");
  EXPECT_TRUE(r->Variables.empty());
  EXPECT_TRUE(r->Root.Requests.empty());
  ASSERT_EQ(r->Environments.size(), 1u);
  EXPECT_EQ(r->Environments[0].Name, "Dev");
  EXPECT_EQ(r->Environments[0].FileName, "");
  // Disabled variables are kept, as are both values of "a", in order; only the empty key is
  // dropped. "b" takes "currentValue" because its "value" is empty, and the type "secret" sets the
  // last flag.
  EXPECT_EQ(r->Environments[0].Variables,
            (std::vector<collection::Variable>{{"a", "1", false}, {"b", "cur", false}, {"s", "x", true}, {"a", "2", false}}));
  // A blank environment name is replaced, unlike the blank collection name, which is kept.
  EXPECT_EQ(PostmanEnv(R"({"name":" "})")->Name, "environment");
}

}  // namespace
}  // namespace corvane::importer
