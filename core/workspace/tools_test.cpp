// The request tools: snippets run by the real curl against what Execute sends, the auth note,
// multipart fields, the cookie header of stream addresses, mock routes and the GraphQL schema.

#include <gtest/gtest.h>

#include "core/cookies/cookies.h"
#include "core/httpauth/flow.h"
#include "core/i18n/i18n.h"
#include "core/workspace/testutil.h"
#include "testing/command.h"
#include "testing/server.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvane::workspace {
namespace {

namespace fs = std::filesystem;

// The names who and prefix are set on the collection, on api and on api/inner, each with its own
// value, so a resolved text shows which layer won.
class Tools : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests compare error texts in Russian, so the language is fixed first.
    i18n::SetLanguage("ru");
    httpauth::InstallFlows();
    // The server is a member and so exists before SetUp runs; its address goes into {{base}},
    // which the request URLs start with.
    fx.coll.Write("corvane.yaml",
                  "version: 1\nname: Demo\nvariables:\n  - name: base\n    value: " + srv.URL("") +
                      "\n  - name: who\n    value: collection\n  - name: prefix\n    value: /collection\n");
    fx.coll.Write("api/folder.yaml", "name: API\nvariables:\n  - name: who\n    value: outer\n  - name: prefix\n    value: /outer\n");
    fx.coll.Write("api/inner/folder.yaml", "name: Inner\nvariables:\n  - name: who\n    value: inner\n  - name: prefix\n    value: /inner\n");
    fx.coll.Write("environments/dev.yaml", "name: Dev\nvariables:\n  - name: token\n    value: t-1\n");
    // A hex escape takes every hex digit after it; z is not one, so \x02 ends there and the file
    // has exactly four bytes.
    fx.coll.Write("data.bin", std::string("\x01\x02zz", 4));
    // Opening comes last because it loads the files written above into the snapshot.
    ws = fx.Open();
  }

  // The record is not saved. Its RelPath alone places it under api/inner, so that folder's
  // variables apply to it.
  static collection::Request req(std::string method, std::string url) {
    collection::Request r;
    r.RelPath = "api/inner/r.yaml";
    r.Name = "R";
    r.Type = "http";
    r.Method = std::move(method);
    r.URL = std::move(url);
    return r;
  }

  // Members are destroyed in reverse order: the workspace reference goes before the folders it
  // works in, and the server goes last.
  testing::TestServer srv;
  test::Fixture fx;
  std::shared_ptr<Workspace> ws;
};

// What reached the server, without what only one of the two clients adds by itself.
std::string arrived(const testing::Request& q) {
  std::string out = q.method + " " + q.target + "\n";
  // Lowered names and sorted lines keep header case and order from counting as differences; values
  // and the body must match exactly.
  std::vector<std::string> hs;
  for (const auto& [n, v] : q.headers) {
    std::string lower = n;
    // The cast matters because tolower is undefined for negative char values.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "user-agent" || lower == "accept" || lower == "host" || lower == "content-length" ||
        lower == "accept-encoding") {
      continue;
    }
    hs.push_back(lower + ": " + v);
  }
  std::sort(hs.begin(), hs.end());
  for (const auto& h : hs) out += h + "\n";
  return out + q.body;
}

// Each case reaches the server twice, first from Execute and then from the snippet run by sh, and
// the two records must agree. Both resolve variables through dev.yaml.
TEST_F(Tools, CurlSnippetsDeliverWhatExecuteSends) {
  struct Case {
    std::string name;
    collection::Request r;
  };
  std::vector<Case> cases;
  {
    // The lower-case method and the query already in the URL make both paths agree on the method's
    // spelling and on how Params join an existing query.
    collection::Request r = req("get", "{{base}}/items?x=1");
    r.Params = {{"q", "{{who}} and more"}, {"off", "1", true}};
    // arrived() drops User-Agent, so this header is checked apart: the snippet must not mention
    // it.
    r.Headers = {{"X-Token", "{{token}}"}, {"User-Agent", "mine"}};
    r.Auth = collection::Auth{.Type = "basic", .Basic = collection::BasicAuth{"u", "p w"}};
    cases.push_back({"query, headers, basic", r});
  }
  {
    collection::Request r = req("POST", "{{base}}/json");
    // The apostrophe in it's would end a single-quoted shell string, so this body tests the
    // snippet's quoting.
    r.Body = collection::Body{.Type = "json", .JSON = "{\"who\": \"{{who}}\", \"q\": \"it's\"}"};
    r.Auth = collection::Auth{.Type = "apikey", .APIKey = collection::APIKeyAuth{"k", "{{token}}", "query"}};
    cases.push_back({"json body, api key in the query", r});
  }
  {
    collection::Request r = req("PUT", "{{base}}/form");
    r.Body = collection::Body{.Type = "form", .Form = {{"a", "1 2"}, {"b", "{{who}}"}}};
    cases.push_back({"form", r});
  }
  {
    collection::Request r = req("POST", "{{base}}/bin");
    r.Body = collection::Body{.Type = "binary", .File = "data.bin"};
    cases.push_back({"binary file", r});
  }
  {
    collection::Request r = req("POST", "{{base}}/gql");
    r.Type = "graphql";
    r.GraphQL = collection::GraphQL{"query { a }", "{\"n\": 1}", ""};
    // A text body stands beside the graphql block, and both paths must make the same choice
    // between them.
    r.Body = collection::Body{.Type = "text", .Text = "ignored"};
    cases.push_back({"graphql", r});
  }
  for (const Case& c : cases) {
    // Clearing the record for each case makes index 0 the send by Execute and index 1 the one by
    // curl.
    srv.Clear();
    Execution ex = ws->Execute({}, c.r, "dev.yaml", {.SkipHistory = true, .NoCookies = true});
    ASSERT_EQ(ex.Error, "") << c.name;
    auto snippet = ws->CurlFor({}, c.r, "dev.yaml");
    ASSERT_TRUE(snippet) << c.name << ": " << snippet.error().message();
    EXPECT_EQ(snippet->find("User-Agent"), std::string::npos) << c.name;
    // The extra options are glued to the end of the text, so the snippet must end within the curl
    // command, without a closing newline. They silence curl and discard the answer.
    fs::path script = fx.state.Write("snippet.sh", *snippet + " -s -o /dev/null\n");
    // The shell starts in the collection folder, so a path relative to it would resolve.
    testing::CommandOutput("cd " + fx.coll.str() + " && sh " + script.string());
    auto got = srv.Requests();
    // Stops the test before got[1] is read when curl sent nothing.
    ASSERT_EQ(got.size(), 2u) << c.name << "\n" << *snippet;
    EXPECT_EQ(arrived(got[1]), arrived(got[0])) << c.name << "\n" << *snippet;
  }
}

TEST_F(Tools, SnippetNotesAndMultipartFields) {
  collection::Request digest = req("GET", "{{base}}/d");
  digest.Auth = collection::Auth{.Type = "digest", .Digest = collection::DigestAuth{"u", "p"}};
  auto s = ws->Snippet({}, digest, "", "curl");
  ASSERT_TRUE(s) << s.error().message();
  // A digest answer is computed from the server's nonce, so no fixed Authorization header would
  // work; the snippet opens with a note instead.
  EXPECT_TRUE(s->starts_with("# Авторизация Digest вычисляется при каждой отправке")) << *s;
  EXPECT_EQ(s->find("Authorization"), std::string::npos);

  collection::Request mp = req("POST", "{{base}}/up");
  mp.Body = collection::Body{.Type = "multipart",
                             .Multipart = {{"note", "{{who}}"}, {"file", "data.bin", false, "file"}, {"", "x"}}};
  s = ws->Snippet({}, mp, "", "curl");
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_NE(s->find("note=inner"), std::string::npos) << *s;
  EXPECT_NE(s->find("file=@" + fx.coll.str() + "/data.bin"), std::string::npos) << *s;
  // curl writes this header itself with a boundary it picks; one given in the snippet could name a
  // boundary that the body does not use.
  EXPECT_EQ(s->find("Content-Type"), std::string::npos) << *s;
  // Run by curl, the fields arrive as a form.
  srv.Clear();
  fs::path script = fx.state.Write("mp.sh", *s + " -s -o /dev/null\n");
  // No change of folder is needed here, as the file is named by its absolute path.
  testing::CommandOutput("sh " + script.string());
  ASSERT_EQ(srv.Requests().size(), 1u);
  EXPECT_TRUE(srv.Requests()[0].Header("Content-Type").starts_with("multipart/form-data; boundary="));
  EXPECT_NE(srv.Requests()[0].body.find(std::string("\x01\x02zz", 4)), std::string::npos);

  // With the file entry disabled the encoded text and its boundary stay.
  mp.Body->Multipart[1].Disabled = true;
  s = ws->Snippet({}, mp, "", "curl");
  ASSERT_TRUE(s);
  EXPECT_NE(s->find("multipart/form-data; boundary="), std::string::npos) << *s;

  // A body file outside the collection needs the permission.
  testing::TempDir outside;
  fs::path f = outside.Write("x.bin", "x");
  collection::Request bin = req("POST", "{{base}}/bin");
  bin.Body = collection::Body{.Type = "binary", .File = f.string()};
  // The switch starts false, so the same record is refused first and accepted once external files
  // are allowed.
  EXPECT_FALSE(ws->Snippet({}, bin, "", "curl"));
  ws->AllowExternalFiles = true;
  EXPECT_TRUE(ws->Snippet({}, bin, "", "curl"));

  EXPECT_EQ(ws->Snippet({}, digest, "", "cobol").error().message(), "неизвестный язык \"cobol\"");
  auto [prep, vars] = ws->Prepare({}, req("GET", ""), "");
  EXPECT_EQ(prep.error().message(), "не указан URL");
  EXPECT_EQ(vars.Folder->at("who"), "inner");  // the layers come back also on failure
}

TEST_F(Tools, CookieHeaderOfStreamAddresses) {
  cookies::Cookie c;
  c.Name = "sid";
  c.Value = "1";
  c.Domain = "example.com";
  c.Path = "/";
  // A host-only cookie goes to example.com itself and not to its subdomains.
  c.HostOnly = true;
  ws->Cookies->Set(c);
  EXPECT_EQ(ws->CookieHeader("WSS://example.com/live"), "sid=1");
  EXPECT_EQ(ws->CookieHeader("ws://example.com/live"), "sid=1");
  // The stream address is only a query value here; the host is other.org, for which the jar holds
  // nothing.
  EXPECT_EQ(ws->CookieHeader("http://other.org/?next=ws://example.com/"), "");
  EXPECT_EQ(ws->CookieHeader("::"), "");
}

TEST_F(Tools, MockRoutesUseEachRequestsFolderVariables) {
  collection::Request r = req("get", "{{prefix}}/items");
  r.Examples = {collection::Example{.Name = "ok", .Status = 201, .Body = "made"}};
  // MockRoutes reads the collection snapshot, so both requests have to be saved first.
  ASSERT_TRUE(ws->SaveRequest(r));
  collection::Request top = req("get", "{{prefix}}/top");
  // At the top level no folder applies, so {{prefix}} falls through to the collection's
  // /collection, while r gets /inner.
  top.RelPath = "top.yaml";
  top.Examples = r.Examples;
  ASSERT_TRUE(ws->SaveRequest(top));

  auto routes = ws->MockRoutes("dev.yaml");
  ASSERT_EQ(routes.size(), 2u);
  std::vector<std::string> paths{routes[0].Path, routes[1].Path};
  // Sorting leaves the order of the routes out of the test.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"/collection/top", "/inner/items"}));

  // Port 0 lets the system pick a free port; URL() then supplies the address for the request
  // below.
  auto server = mock::Server::Start("127.0.0.1:0", routes);
  ASSERT_TRUE(server);
  Execution ex = ws->Execute({}, req("GET", (*server)->URL() + "/inner/items"), "", {.SkipHistory = true});
  EXPECT_EQ(ex.Status, 201);
  EXPECT_EQ(ex.Body, "made");
}

TEST_F(Tools, GraphQLSchemaAnswers) {
  struct Case {
    std::string name;
    testing::Response answer;
    std::string want;  // the schema, or the error text after "!"
  };
  std::string data = "{\"__schema\": {\"types\": [ 1.50, \"\\u00e9\" ]}}";
  std::vector<Case> cases = {
      {"schema", {.body = "{\"data\": " + data + "}"}, data},
      {"errors only", {.status = 400, .body = R"({"errors": [{"message": "no way"}, {"message": "b"}]})"}, "!introspection: no way"},
      {"data null", {.body = R"({"data": null})"}, "!сервер не вернул схему (introspection отключён?)"},
      {"html", {.status = 502, .body = "<html>bad</html>"}, "!ответ на introspection не JSON (HTTP Bad Gateway)"},
      {"500 with data", {.status = 500, .body = "{\"errors\": [], \"data\": {\"a\": 1}}"}, "{\"a\": 1}"},
  };
  collection::Request r = req("GET", "{{base}}/graphql");
  // If this script ran it would throw, so the cases that expect a schema also cover the dropping
  // of scripts.
  r.Scripts = collection::Scripts{"throw new Error('not run')", ""};
  for (const Case& c : cases) {
    // The handler holds a reference to c, so each round installs a new one before sending.
    srv.SetHandler([&](const testing::Request&) { return c.answer; });
    srv.Clear();
    auto got = ws->GraphQLSchema({}, r, "", {});
    if (c.want.starts_with("!")) {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().message(), c.want.substr(1)) << c.name;
    } else {
      ASSERT_TRUE(got) << c.name << ": " << got.error().message();
      EXPECT_EQ(*got, c.want) << c.name;
    }
    ASSERT_EQ(srv.Requests().size(), 1u);
    // The record says GET and http, yet the query must go out as a POST.
    EXPECT_EQ(srv.Requests()[0].method, "POST");
    EXPECT_NE(srv.Requests()[0].body.find("IntrospectionQuery"), std::string::npos);
  }
}

}  // namespace
}  // namespace corvane::workspace
