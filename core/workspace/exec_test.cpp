// Executing one request against loopback servers: scripts at every level, tests, history,
// cookies, the challenge flows, cancellation and the records of refused requests.

#include <gtest/gtest.h>

#include <thread>

#include "core/base/json.h"
#include "core/contract/contract.h"
#include "core/httpauth/flow.h"
#include "core/i18n/i18n.h"
#include "core/workspace/testutil.h"
#include "testing/authpeers.h"
#include "testing/server.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvane::workspace {
namespace {

using test::Fixture;
namespace fs = std::filesystem;

// GoogleTest builds a new object of this class for each test, so every test has its own fixture
// and its own recording server. The usual path is to write collection files through `fx.coll`,
// open the workspace, call Execute or Send, and compare the returned record with what `srv`
// received and what the state directory holds.
class Exec : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected error texts below are Russian literals, so the language has to be fixed before
    // a test runs.
    i18n::SetLanguage("ru");
    httpauth::InstallFlows();
  }

  // Writes the root file before opening, so its scripts, auth and contract settings are loaded at
  // once. Files a test writes after this call need a Reload.
  std::shared_ptr<Workspace> open(std::string_view root) {
    fx.coll.Write("corvane.yaml", root);
    return fx.Open();
  }

  // A bare request without body, auth or scripts, which tests then extend. The path need not exist
  // on disk: Execute works from the record passed in, and none of these tests writes the request
  // file.
  static collection::Request get(std::string relPath, std::string url) {
    collection::Request r;
    r.RelPath = std::move(relPath);
    r.Name = "Get";
    r.Type = "http";
    r.Method = "GET";
    r.URL = std::move(url);
    return r;
  }

  Fixture fx;
  testing::TestServer srv;
};

// X-Order records the order of the pre-request scripts: the collection adds "collection", the
// folder appends ",folder" and the request appends ",request". A changed run order or a lost edit
// between levels changes the final string.
TEST_F(Exec, ScriptsAtEveryLevelShapeTheSendAndTestTheAnswer) {
  auto ws = open(
      "version: 1\nname: Demo\nscripts:\n"
      "  pre: pm.request.headers.add({key:'X-Order', value:'collection'})\n"
      "  post: pm.test('collection sees 200', () => pm.response.to.have.status(200))\n");
  fx.coll.Write("api/folder.yaml",
                "name: API\nvariables:\n  - name: who\n    value: folder\nscripts:\n  pre: |\n"
                "    pm.request.headers.upsert({key:'X-Order', value: pm.request.headers.get('X-Order') + ',folder'})\n");
  // folder.yaml was written after the workspace was opened, so its script and its variable `who`
  // take effect only through this reload.
  ASSERT_TRUE(ws->Reload());

  collection::Request r = get("api/get.yaml", srv.URL("/echo"));
  // Lower case on purpose: the send and the history list must show "POST", while the stored
  // snapshot keeps "post".
  r.Method = "post";
  r.Body = collection::Body{.Type = "json", .JSON = "{}"};
  // The pre-request script replaces the "{}" body with one built from the folder's variable,
  // giving {"who":"folder"}. The second test in the post script fails deliberately.
  r.Scripts = collection::Scripts{
      "pm.request.headers.upsert({key:'X-Order', value: pm.request.headers.get('X-Order') + ',request'});\n"
      "pm.request.body.raw = JSON.stringify({who: pm.variables.get('who')});",
      "pm.test('body echoed', () => pm.expect(pm.response.text()).to.include('folder'));\n"
      "pm.test('fails', () => pm.expect(1).to.equal(2));"};
  collection::Request before = r;

  Execution ex = ws->Execute({}, r, "", {});
  EXPECT_EQ(r, before);  // the caller's record is not touched
  EXPECT_EQ(ex.Error, "");
  EXPECT_EQ(ex.Status, 200);
  EXPECT_TRUE(ws->Problems().empty());
  auto got = srv.Requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].Header("X-Order"), "collection,folder,request");
  EXPECT_EQ(got[0].body, R"({"who":"folder"})");
  // No script or header sets this; it follows from the body type "json".
  EXPECT_EQ(got[0].Header("Content-Type"), "application/json");

  // One test from the collection's script comes first, then two from the request's. The failed one
  // is a result in Tests and must not show up in Errors.
  ASSERT_EQ(ex.Script.Tests.size(), 3u);
  EXPECT_TRUE(ex.Script.Tests[0].Passed);
  EXPECT_TRUE(ex.Script.Tests[1].Passed);
  EXPECT_FALSE(ex.Script.Tests[2].Passed);
  EXPECT_TRUE(ex.Script.Errors.empty());

  // The history entry is in the real file, with the record the caller passed.
  auto list = ws->History->List();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].RelPath, "api/get.yaml");
  EXPECT_EQ(list[0].Method, "POST");
  EXPECT_EQ(list[0].Status, 200);
  EXPECT_TRUE(fs::exists(fx.state.path() / "history" / (StateKey(ws->Dir) + ".json")));
  auto snap = ws->History->Request(list[0].ID);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->Method, "post");

  // SkipHistory and NoScripts: nothing added, the stored request goes out as written.
  srv.Clear();
  // The same record is sent again, so a body of "{}" also proves that the first run's script edits
  // did not leak into it.
  ex = ws->Execute({}, r, "", {.SkipHistory = true, .NoScripts = true});
  EXPECT_EQ(ws->History->List().size(), 1u);
  EXPECT_TRUE(ex.Script.Tests.empty());
  EXPECT_EQ(srv.Requests().at(0).body, "{}");
  EXPECT_FALSE(srv.Requests().at(0).Has("X-Order"));
}

// The collection script throws "one", yet the request script still runs and throws "two", hence
// two errors. Since nothing is sent, the post script has no answer to test and Tests stays empty.
TEST_F(Exec, ScriptErrorsStopTheSendButNotTheOtherScripts) {
  auto ws = open("version: 1\nname: Demo\nscripts:\n  pre: throw new Error('one')\n");
  collection::Request r = get("a.yaml", "{{base}}/x");
  r.Scripts = collection::Scripts{"pm.variables.set('base', 'http://h'); throw new Error('two')", "pm.test('x', () => {})"};
  Execution ex = ws->Execute({}, r, "", {.SkipHistory = true});
  EXPECT_EQ(ex.Script.Errors.size(), 2u);
  EXPECT_EQ(ex.Error, "запрос не отправлен: ошибка в pre-request скрипте");
  EXPECT_EQ(ex.URL, "http://h/x");  // resolved with what the scripts set
  EXPECT_TRUE(ex.Script.Tests.empty());
  EXPECT_EQ(srv.Requests().size(), 0u);
}

TEST_F(Exec, ServerCookiesAreKeptAndSentAgain) {
  auto ws = open("version: 1\nname: Demo\n");
  // Only /login sets the cookie; other paths echo, and the recorded requests show what was sent
  // back.
  srv.SetHandler([](const testing::Request& q) {
    if (q.path == "/login") return testing::Response{.headers = {{"Set-Cookie", "sid=abc; Path=/"}}};
    return testing::TestServer::Echo(q);
  });
  ws->Execute({}, get("a.yaml", srv.URL("/login")), "", {.SkipHistory = true});
  // The jar's file is named by the key of the workspace directory. It is read right after Execute
  // returns, so the cookie must be on disk by then, not at some later save.
  std::string file = (fx.state.path() / "cookies" / (StateKey(ws->Dir) + ".json")).string();
  EXPECT_NE(fx.state.Read("cookies/" + StateKey(ws->Dir) + ".json").find("abc"), std::string::npos) << file;
  // Path=/ makes the cookie match /next although /login set it.
  ws->Execute({}, get("a.yaml", srv.URL("/next")), "", {.SkipHistory = true});
  EXPECT_EQ(srv.Requests().back().Header("Cookie"), "sid=abc");

  // NoCookies and the workspace switch keep the jar away from the send.
  ws->Execute({}, get("a.yaml", srv.URL("/next")), "", {.SkipHistory = true, .NoCookies = true});
  EXPECT_FALSE(srv.Requests().back().Has("Cookie"));
  // NoCookies is left off here, so the workspace switch has to be enough on its own.
  ws->CookiesDisabled = true;
  ws->Execute({}, get("a.yaml", srv.URL("/next")), "", {.SkipHistory = true});
  EXPECT_FALSE(srv.Requests().back().Has("Cookie"));
}

// The digest settings sit in the collection root and the first request has no auth of its own, so
// this also covers inheritance.
TEST_F(Exec, ChallengeFlowsAreAnswered) {
  auto ws = open("version: 1\nname: Demo\nauth:\n  type: digest\n  digest:\n    username: Mufasa\n    password: pw\n");
  testing::TestServer digest([](const testing::Request& q) { return testing::digestServer(q, "pw"); });
  Execution ex = ws->Execute({}, get("a.yaml", digest.URL("/d")), "", {.SkipHistory = true});
  EXPECT_EQ(ex.Status, 200) << ex.Error;
  // The first request draws the challenge and the second carries the answer; a count of 1 would
  // mean that the challenge was never answered.
  EXPECT_EQ(digest.Requests().size(), 2u);

  testing::NTLMServer ntlm;
  testing::TestServer srv2([&](const testing::Request& q) { return ntlm.handle(q); });
  collection::Request r = get("a.yaml", srv2.URL("/n"));
  // Auth on the request itself takes the place of the collection's digest settings.
  r.Auth = collection::Auth{.Type = "ntlm", .NTLM = collection::NTLMAuth{"user", "SecREt01", "DOMAIN", "WS"}};
  ex = ws->Execute({}, r, "", {.SkipHistory = true});
  EXPECT_EQ(ex.Status, 200) << ex.Error;
  EXPECT_EQ(ex.Body, "hello DOMAIN\\user");
}

// All three sends meet a server that waits 2 seconds, and each is ended early in a different way:
// by a cancel after 100 ms, by the runner's timeout after 200 ms and by the caller's deadline
// after 200 ms. Only the first may set Cancelled and carry the cancel text.
TEST_F(Exec, CancelIsRelabelledButATimeOutIsNot) {
  auto ws = open("version: 1\nname: Demo\n");
  srv.SetHandler([](const testing::Request&) { return testing::Response{.delay = std::chrono::seconds(2)}; });
  auto [ctx, cancel] = base::WithCancel(base::Context());
  // The cancel must come from another thread because Execute blocks this one. The jthread joins
  // when it goes out of scope, so it can't outlive the test.
  std::jthread canceller([c = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c();
  });
  Execution ex = ws->Execute(ctx, get("a.yaml", srv.URL("/slow")), "", {.SkipHistory = true});
  EXPECT_EQ(ex.Error, "Запрос отменён");
  EXPECT_TRUE(ex.Cancelled);

  ExecOptions opts{.SkipHistory = true};
  opts.Runner.Timeout = std::chrono::milliseconds(200);
  ex = ws->Execute({}, get("a.yaml", srv.URL("/slow")), "", opts);
  EXPECT_NE(ex.Error, "");
  EXPECT_NE(ex.Error, "Запрос отменён");
  EXPECT_FALSE(ex.Cancelled);

  // The caller's deadline is not a cancel either.
  auto [dctx, release] = base::WithTimeout(base::Context(), std::chrono::milliseconds(200));
  ex = ws->Execute(dctx, get("a.yaml", srv.URL("/slow")), "", {.SkipHistory = true});
  release();
  EXPECT_NE(ex.Error, "");
  EXPECT_FALSE(ex.Cancelled);
}

// The JSON of requests that were refused or could not be built equals testdata/exec-<name>.json.
TEST_F(Exec, RefusedRecords) {
  auto ws = open("version: 1\nname: Demo\n");
  struct Case {
    std::string name;
    collection::Request req;
  };
  collection::Request script = get("a.yaml", "http://{{host}}/x");
  script.Scripts = collection::Scripts{"console.log('before'); throw new Error('boom')", ""};
  // A type that Execute does not send as a single request, so it is refused whatever its address.
  collection::Request socket = get("s.yaml", "ws://h/x");
  socket.Type = "websocket";
  collection::Request noURL = get("n.yaml", "");
  collection::Request jwt = get("j.yaml", "http://h/");
  // The type is named but its settings are absent, so the request can't be built.
  jwt.Auth = collection::Auth{.Type = "jwt"};
  // Without a GRPC block sendGRPC stops at its method check, so this address is never dialled.
  collection::Request grpc = get("g.yaml", "localhost:1");
  grpc.Type = "grpc";
  for (const Case& c : std::vector<Case>{{"script", script}, {"websocket", socket}, {"no-url", noURL},
                                         {"jwt", jwt}, {"grpc-no-method", grpc}}) {
    Execution ex = ws->Execute({}, c.req, "", {.SkipHistory = true});
    // Parsing and writing again with an indent of 2 turns the compact output into readable golden
    // files.
    auto doc = base::ParseOrderedJSON(ToJSON(ex));
    ASSERT_TRUE(doc) << c.name;
    test::ExpectGolden(base::WriteJSON(*doc, 2) + "\n", "exec-" + c.name);
  }
}

// Each case converts a record to the script view, replaces the view's body as a script would,
// copies the view back and compares the record's body with `want`.
TEST_F(Exec, ScriptViewRoundTrip) {
  struct Case {
    std::string name;
    std::optional<collection::Body> body;
    std::string viewBody;  // what a script leaves
    std::optional<collection::Body> want;
  };
  // Fills only the field that belongs to the type, so comparing whole bodies also catches text
  // copied into the wrong field.
  auto body = [](std::string type, std::string text = "") {
    collection::Body b{.Type = std::move(type)};
    if (b.Type == "json") b.JSON = text;
    if (b.Type == "text") b.Text = text;
    if (b.Type == "xml") b.XML = text;
    if (b.Type == "form") b.Form = {{"a", "1"}};
    return b;
  };
  // A missing body does not stay missing: it comes back as type "none" when the view's body is
  // empty and as "text" when a script wrote something. Text types keep their type and take the new
  // content, while a form ignores "x=1".
  std::vector<Case> cases = {
      {"no body, none left", std::nullopt, "", body("none")},
      {"no body gets text", std::nullopt, "hi", body("text", "hi")},
      {"json", body("json", "{}"), "[1]", body("json", "[1]")},
      {"xml", body("xml", "<a/>"), "<b/>", body("xml", "<b/>")},
      {"form ignored", body("form"), "x=1", body("form")},
  };
  for (const Case& c : cases) {
    collection::Request r;
    // An empty method reads as GET in the view, and copying back writes that GET into the record.
    r.Method = "";
    r.Headers = {{"X-A", "1", true, "file"}};
    r.Body = c.body;
    script::Request v = toScriptRequest(r);
    EXPECT_EQ(v.Method, "GET") << c.name;
    ASSERT_EQ(v.Headers.size(), 1u);
    EXPECT_TRUE(v.Headers[0].Disabled);
    v.Body = c.viewBody;
    applyScriptRequest(r, v);
    EXPECT_EQ(r.Method, "GET");
    // The disabled flag survives the round trip, but the fourth field, "file", comes back empty.
    EXPECT_EQ(r.Headers[0], (collection::KV{"X-A", "1", true, ""})) << c.name;
    EXPECT_EQ(r.Body, c.want) << c.name;
  }
}

// Unlike the Execute calls above, this goes through Send, after which the values set by the script
// are found in the workspace's current values.
TEST_F(Exec, ScriptInformationAndSendPersistsVariables) {
  auto ws = open("version: 1\nname: Demo\n");
  fx.coll.Write("environments/dev.yaml", "name: Dev\nvariables:\n  - name: a\n    value: file\n");
  fx.coll.Write("environments/qa.yml", "name: QA\n");
  ASSERT_TRUE(ws->Reload());
  collection::Request r = get("a.yaml", srv.URL("/"));
  r.Name = "Named";
  // The global joins five fields of pm.info with colons, so a single comparison checks them all.
  // The count is 1 because the default options hold one iteration.
  r.Scripts = collection::Scripts{
      "pm.environment.set('a', 'changed'); pm.globals.set('g', pm.info.eventName + ':' + "
      "pm.info.environment + ':' + pm.info.requestName + ':' + pm.info.requestId + ':' + pm.info.iterationCount)",
      ""};
  Execution ex = ws->Send({}, r, "dev.yaml", {});
  EXPECT_EQ(ex.Error, "");
  auto all = ws->Current->All();
  // Current values are keyed by "env:" and the full file name, whereas pm.info.environment shows
  // "dev" without the extension.
  EXPECT_EQ(all["env:dev.yaml"]["a"], "changed");
  EXPECT_EQ(all["globals"]["g"], "prerequest:dev:Named:a.yaml:1");
  EXPECT_EQ(ws->History->List().size(), 1u);

  ws->Send({}, r, "qa.yml", {});
  // Only .yaml is cut off: "dev.yaml" is shown as "dev", but "qa.yml" stays whole.
  EXPECT_EQ(ws->Current->All()["globals"]["g"], "prerequest:qa.yml:Named:a.yaml:1");
}

TEST_F(Exec, ContractCheckOnlyForHTTP) {
  // The schema wants an array for /items and the server below answers with the object "{}", so the
  // check finds a mismatch.
  fx.coll.Write("api.yaml",
                "openapi: 3.0.0\ninfo: {title: t, version: '1'}\npaths:\n  /items:\n    get:\n      responses:\n"
                "        '200':\n          description: ok\n          content:\n            application/json:\n"
                "              schema: {type: array}\n");
  auto ws = open("version: 1\nname: Demo\nopenapi: api.yaml\n");
  srv.SetHandler([](const testing::Request&) {
    return testing::Response{.headers = {{"Content-Type", "application/json"}}, .body = "{}"};
  });
  // ContractTest turns the check into a script test. The request has no scripts, so the one failed
  // test can come only from the contract.
  Execution ex = ws->Execute({}, get("a.yaml", srv.URL("/items")), "", {.SkipHistory = true, .ContractTest = true});
  ASSERT_TRUE(ex.Contract);
  EXPECT_NE(ex.Contract->Operation, "");
  ASSERT_EQ(ex.Script.Tests.size(), 1u);
  EXPECT_FALSE(ex.Script.Tests[0].Passed);

  // No operation matched: a result, but no test.
  ex = ws->Execute({}, get("a.yaml", srv.URL("/other")), "", {.SkipHistory = true, .ContractTest = true});
  EXPECT_TRUE(ex.Contract);
  EXPECT_TRUE(ex.Script.Tests.empty());

  // The address is the one that matched above, so the missing result is due to the request type
  // alone.
  collection::Request gql = get("g.yaml", srv.URL("/items"));
  gql.Type = "graphql";
  gql.GraphQL = collection::GraphQL{"{a}", "", ""};
  EXPECT_FALSE(ws->Execute({}, gql, "", {.SkipHistory = true}).Contract);
  EXPECT_FALSE(ws->Execute({}, get("a.yaml", srv.URL("/items")), "", {.SkipHistory = true, .NoContract = true}).Contract);
}

}  // namespace
}  // namespace corvane::workspace
