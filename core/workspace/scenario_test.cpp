/*
 * Runs stored request scenarios against a local HTTP server and compares summaries, messages and
 * received headers with exact expectations. A table drives the body check on its own. The run
 * tests write scenario YAML into the fixture's collection, open a workspace on it, and then look
 * both at the returned items and at the requests the server recorded. A last test saves, lists and
 * deletes scenarios without sending anything. The expected texts are English, so a test that
 * compares messages first switches the i18n language.
 */
#include "core/workspace/scenario.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/base/json.h"
#include "core/i18n/i18n.h"
#include "core/workspace/testutil.h"
#include "core/workspace/workspace.h"
#include "testing/server.h"

namespace corvane::workspace {
namespace {

using test::Fixture;
namespace fs = std::filesystem;

// Holds the language at English for one scope and puts Russian back in the destructor, so a test
// that ends early on a failed ASSERT still leaves the next one with Russian messages.
struct English {
  English() { i18n::SetLanguage("en"); }
  ~English() { i18n::SetLanguage("ru"); }
};

// Each row gives a path, an operator and a wanted value, and then the label, verdict and message
// that checkBody must produce for them.
TEST(CheckBody, Table) {
  English en;
  script::Vars layers = script::NewVars();
  // The `{{want}}` row resolves from here; its label must read `$.id = 7`, which shows that labels
  // carry the substituted value and not the template.
  layers.Local.Values["want"] = "7";
  auto body = base::ParseJSON(
      R"({"n":1,"s":"1","tags":["a","b"],"one":["abc"],"str":"abcd","id":7,"nil":null,
          "long":")" + std::string(100, 'x') + R"("})",
      {.keepNumbers = true});
  ASSERT_TRUE(body);
  struct Case {
    const char* path;
    const char* op;
    const char* value;
    const char* label;
    bool passed;
    std::string message;
  };
  // Rules worth noticing: equals compares as text, so number 1 and string "1" both match. A
  // notEquals on an absent field fails instead of passing trivially. On an array, contains looks
  // for a whole element, so ["abc"] has no "b", while on a string it looks for a substring. An
  // empty operator means exists, and a null field does exist. The 100-character value is cut to 79
  // characters plus the ellipsis, 80 in all.
  const Case cases[] = {
      {"$.n", "equals", "1", "$.n = 1", true, ""},
      {"$.s", "equals", "1", "$.s = 1", true, ""},
      {"$.id", "equals", "{{want}}", "$.id = 7", true, ""},
      {"$.id", "notEquals", "7", "$.id ≠ 7", false, "got 7"},
      {"$.nope", "notEquals", "7", "$.nope ≠ 7", false, "no such field"},
      {"$.tags", "contains", "b", "$.tags contains b", true, ""},
      {"$.one", "contains", "b", "$.one contains b", false, "got [\"abc\"]"},
      {"$.str", "contains", "bc", "$.str contains bc", true, ""},
      {"$.nil", "", "", "$.nil exists", true, ""},
      {"$.gone", "exists", "", "$.gone exists", false, "no such field"},
      {"$.gone", "missing", "", "$.gone is missing", true, ""},
      {"$.n", "missing", "", "$.n is missing", false, "the field is there: 1"},
      {"$.long", "equals", "x", "$.long = x", false, "got " + std::string(79, 'x') + "…"},
      {"$.n", "startsWith", "1", "$.n", false, "unknown check \"startsWith\""},
      {"$..n", "exists", "", "$..n exists", false,
       "unclear path \"$..n\": write it like $.user.id or $.items[0].name"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure report, since every row fails on the same three lines.
    SCOPED_TRACE(std::string(c.path) + " " + c.op);
    // The true argument says the body was parsed as JSON; the calls after the loop pass false with
    // a null body.
    CheckOutcome got = checkBody(c.path, c.op, c.value, *body, true, layers);
    EXPECT_EQ(got.Label, c.label);
    EXPECT_EQ(got.Passed, c.passed);
    EXPECT_EQ(got.Message, c.message);
  }
  // An unparsed body fails every known op, but an unknown op still says it is unknown.
  CheckOutcome missing = checkBody("$.a", "missing", "", nullptr, false, layers);
  EXPECT_FALSE(missing.Passed);
  EXPECT_EQ(missing.Message, "the response body is not JSON");
  // The operator has to be judged before the body, otherwise a typo in a scenario would be
  // reported as a non-JSON response.
  EXPECT_EQ(checkBody("$.a", "odd", "", nullptr, false, layers).Message, "unknown check \"odd\"");
  // Cutting counts code points, not bytes.
  std::string cyr;
  // 81 two-byte letters make 162 bytes. A cut at 79 bytes would keep 39 letters and half of the
  // next one, whereas the expected message keeps 79 whole letters.
  for (int i = 0; i < 81; ++i) cyr += "ж";
  auto doc = nlohmann::json::object({{"c", cyr}});
  std::string want = "got ";
  for (int i = 0; i < 79; ++i) want += "ж";
  EXPECT_EQ(checkBody("$.c", "equals", "x", doc, true, layers).Message, want + "…");
}

// A login that hands out a token, an endpoint that wants it, and one that answers XML.
struct ScenarioPeer {
  // Declared before the fixture because the constructor writes this server's address into the
  // collection. The handler sets no status for a login, and the flow below expects 200 from it.
  testing::TestServer srv{[](const testing::Request& r) {
    if (r.path == "/login") {
      return testing::Response{
          .headers = {{"Content-Type", "application/json"}, {"X-Session", "s-1"}},
          .body = R"({"token":"t-123","user":{"id":7,"tags":["a","b"]}})"};
    }
    if (r.path == "/me") {
      // The received X-Session header is echoed in the body, so a scenario can confirm with a body
      // check that an extracted value was really sent. A wrong or absent token gives 401 but still
      // answers with JSON.
      bool ok = r.Header("Authorization") == "Bearer t-123";
      return testing::Response{.status = ok ? 200 : 401,
                               .headers = {{"Content-Type", "application/json"}},
                               .body = R"({"id":7,"session":")" + r.Header("X-Session") + "\"}"};
    }
    return testing::Response{.headers = {{"Content-Type", "application/xml"}}, .body = "<token>x</token>"};
  }};
  Fixture fx;

  ScenarioPeer() {
    fx.coll.Write("corvane.yaml", "version: 1\nname: s\nvariables:\n  - name: base\n    value: http://" +
                                      srv.Address() + "\n");
    // The environment has its own `token`, which an extracted one must hide, and a `mark` that the
    // login's post script changes from a to b, which makes persistence visible.
    fx.coll.Write("environments/local.yaml",
                  "name: Local\nvariables:\n  - name: token\n    value: env-token\n  - name: mark\n    value: a\n");
    fx.coll.Write("auth/login.yaml",
                  "type: http\nname: Log in\nmethod: POST\nurl: '{{base}}/login'\n"
                  "scripts:\n  post: pm.environment.set(\"mark\", \"b\");\n");
    // Neither `auth` nor `session` is defined by the collection or the environment. They can only
    // come from a scenario's set and extract blocks, so running this request without them ends in
    // 401.
    fx.coll.Write("me.yaml",
                  "type: http\nname: Me\nmethod: GET\nurl: '{{base}}/me'\nheaders:\n"
                  "  - name: Authorization\n    value: '{{auth}}'\n  - name: X-Session\n    value: '{{session}}'\n");
    fx.coll.Write("xml.yaml", "type: http\nname: XML\nmethod: GET\nurl: '{{base}}/xml'\n");
    // Points at a loopback port where no listener is expected, to get a send that fails without
    // any response.
    fx.coll.Write("down.yaml", "type: http\nname: Down\nmethod: GET\nurl: http://127.0.0.1:1/\n");
  }
};

// Covers each extraction source: the body when `from` is left out, a header named in another
// letter case, the status, and an array from the body. An entry with a blank name is to be
// skipped. The disabled step and the pure delay send nothing yet keep their place in the
// numbering, so the last request is step 4. That step builds `auth` from the token taken in step
// 1.
const char kLoginFlow[] = R"(name: Login flow
steps:
  - request: auth/login.yaml
    extract:
      - name: token
        path: $.token
      - name: session
        from: header
        path: x-session
      - name: code
        from: status
      - name: tags
        from: body
        path: $.user.tags
      - name: ""
        path: $.ignored
    expect:
      status: 200
      maxMs: 60000
      body:
        - path: $.user.id
          op: equals
          value: "7"
  - request: me.yaml
    disabled: true
  - delay: 0
  - request: me.yaml
    name: who
    set:
      - name: auth
        value: Bearer {{token}}
      - name: skipped
        value: x
        disabled: true
    expect:
      status: 200
      body:
        - path: $.session
          op: equals
          value: s-1
)";

// Follows a token from the login response through extraction and set into the header of a later
// request, with persistence turned on.
TEST(RunScenario, LoginTokenCall) {
  English en;
  ScenarioPeer p;
  p.fx.coll.Write("flows/login.scenario.yaml", kLoginFlow);
  auto ws = p.fx.Open();
  ASSERT_TRUE(ws);

  // Records how many requests the server had seen at each callback. If items were handed over only
  // at the end of the run, this would read 2, 2 instead of 1, 2.
  std::vector<size_t> seenAtItem;
  auto out = ws->RunScenario(base::Context::Background(), "flows/login.scenario.yaml",
                             {.EnvFile = "local.yaml", .Persist = true}, {},
                             [&](const RunItem&) { seenAtItem.push_back(p.srv.Requests().size()); });
  ASSERT_FALSE(out.Err) << out.Err->message();
  ASSERT_TRUE(out.Summary);
  const RunSummary& s = *out.Summary;
  // Each item reaches the callback before the next step sends.
  EXPECT_EQ(seenAtItem, (std::vector<size_t>{1, 2}));
  ASSERT_EQ(s.Items.size(), 2u);
  EXPECT_EQ(s.Requests, 2);
  EXPECT_EQ(s.FailedCount, 0);
  // Three checks on the login (status, time, user id) and two on `who` (status, session). The
  // successful extractions add no test entries.
  EXPECT_EQ(s.TestsPassed, 5);
  EXPECT_EQ(s.TestsFailed, 0);
  EXPECT_FALSE(s.Stopped);
  EXPECT_EQ(s.Iterations, 1);

  const RunItem& login = s.Items[0];
  EXPECT_EQ(login.Step, 1);
  EXPECT_EQ(login.Name, "Log in");
  // An array is stored as its compact JSON text, a status as decimal text, and the entry with the
  // blank name leaves nothing behind.
  EXPECT_EQ(login.Vars, (std::map<std::string, std::string>{
                            {"code", "200"}, {"session", "s-1"}, {"tags", R"(["a","b"])"}, {"token", "t-123"}}));
  ASSERT_EQ(login.Tests.size(), 3u);
  EXPECT_EQ(login.Tests[0].Name, "Status 200");
  EXPECT_EQ(login.Tests[1].Name, "Response within 60000 ms");
  EXPECT_EQ(login.Tests[2].Name, "$.user.id = 7");

  const RunItem& who = s.Items[1];
  EXPECT_EQ(who.Step, 4);
  EXPECT_EQ(who.Name, "who");
  EXPECT_EQ(who.Status, 200);
  // Vars lists what a step extracted; values assigned through set, such as `auth`, do not show up
  // here.
  EXPECT_TRUE(who.Vars.empty());
  auto reqs = p.srv.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  // The extracted token hides the environment's token of the same name.
  EXPECT_EQ(reqs[1].Header("Authorization"), "Bearer t-123");
  EXPECT_EQ(reqs[1].Header("X-Session"), "s-1");

  std::string json = ToJSON(s);
  EXPECT_NE(json.find(R"("step":4)"), std::string::npos);
  EXPECT_EQ(json.find(R"("vars")"), json.rfind(R"("vars")"));  // only the first item has vars

  // Persist keeps what the script changed in the environment, never the Local layer.
  auto kept = ws->Current->Get("env:local.yaml");
  EXPECT_EQ(kept, (Values{{"mark", "b"}}));
}

// Three flows separate the ways a step can fail: an extraction that finds nothing, a request that
// does not exist, and a send, check or path error under continueOnFail.
TEST(RunScenario, FailuresAndStops) {
  English en;
  ScenarioPeer p;
  // The XML body has nothing to take; with continueOnFail off the run stops there.
  p.fx.coll.Write("flows/xml.scenario.yaml",
                  "name: x\nsteps:\n  - request: xml.yaml\n    extract:\n      - name: token\n        path: $.token\n"
                  "  - request: me.yaml\n");
  // A failure in the last step does not count as stopping.
  p.fx.coll.Write("flows/last.scenario.yaml", "name: l\nsteps:\n  - request: login-gone.yaml\n");
  // Every step runs with continueOnFail; a send that fails gets no checks.
  p.fx.coll.Write("flows/all.scenario.yaml",
                  "name: a\ncontinueOnFail: true\nsteps:\n  - request: down.yaml\n    expect:\n      status: 200\n"
                  "    extract:\n      - name: code\n        from: status\n"
                  "  - request: me.yaml\n    expect:\n      status: 200\n"
                  "  - request: auth/login.yaml\n    extract:\n      - name: bad\n        path: $..x\n");
  auto ws = p.fx.Open();
  ASSERT_TRUE(ws);
  auto ctx = base::Context::Background();

  auto xml = ws->RunScenario(ctx, "flows/xml.scenario.yaml", {}, {});
  ASSERT_TRUE(xml.Summary);
  EXPECT_TRUE(xml.Summary->Stopped);
  ASSERT_EQ(xml.Summary->Items.size(), 1u);
  const RunItem& x = xml.Summary->Items[0];
  // A failed extraction is reported as a test of its own named after the variable, while a
  // successful one leaves no entry.
  ASSERT_EQ(x.Tests.size(), 1u);
  EXPECT_EQ(x.Tests[0].Name, "Take token");
  EXPECT_EQ(x.Tests[0].Error, "the response has no $.token");
  EXPECT_TRUE(x.Vars.empty());
  EXPECT_EQ(xml.Summary->FailedCount, 1);

  auto last = ws->RunScenario(ctx, "flows/last.scenario.yaml", {}, {});
  ASSERT_TRUE(last.Summary);
  EXPECT_FALSE(last.Summary->Stopped);
  ASSERT_EQ(last.Summary->Items.size(), 1u);
  EXPECT_EQ(last.Summary->Items[0].Error, "step 1: request login-gone.yaml not found");
  // The single request is the one from the XML flow. Its second step was never sent, and the
  // unknown request failed before reaching the network.
  EXPECT_EQ(p.srv.Requests().size(), 1u);

  auto all = ws->RunScenario(ctx, "flows/all.scenario.yaml", {}, {});
  ASSERT_TRUE(all.Summary);
  const auto& items = all.Summary->Items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_FALSE(items[0].Error.empty());
  EXPECT_TRUE(items[0].Tests.empty());
  EXPECT_TRUE(items[0].Vars.empty());
  ASSERT_EQ(items[1].Tests.size(), 1u);
  // No token was extracted in this run, so the Authorization header does not match and the server
  // answers 401.
  EXPECT_EQ(items[1].Tests[0].Error, "got 401");
  // A malformed path is an error in the scenario itself, so it lands in Errors and not among the
  // tests.
  EXPECT_EQ(items[2].Errors,
            (std::vector<std::string>{"unclear path \"$..x\": write it like $.user.id or $.items[0].name"}));
  // All three items count as failed, each for a different reason, but only the 401 came from a
  // check, hence one failed test.
  EXPECT_EQ(all.Summary->FailedCount, 3);
  EXPECT_EQ(all.Summary->TestsFailed, 1);
  EXPECT_FALSE(all.Summary->Stopped);

  // A scenario that cannot be found gives an error and no summary at all, unlike a failing step,
  // which is recorded in the summary.
  auto unknown = ws->RunScenario(ctx, "flows/none.scenario.yaml", {}, {});
  EXPECT_FALSE(unknown.Summary);
  ASSERT_TRUE(unknown.Err);
  EXPECT_EQ(unknown.Err->message(), "scenario \"flows/none.scenario.yaml\" not found");
}

// The second step waits 900000 ms, fifteen minutes, before it sends. Cancelling after 200 ms must
// break that wait, leaving the first item in the summary and Stopped set. No message is compared,
// so the language is not switched.
TEST(RunScenario, CancelDuringDelay) {
  ScenarioPeer p;
  p.fx.coll.Write("flows/wait.scenario.yaml",
                  "name: w\nsteps:\n  - request: xml.yaml\n  - request: xml.yaml\n    delay: 900000\n");
  auto ws = p.fx.Open();
  ASSERT_TRUE(ws);
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  // The lambda owns a copy of the cancel function, and the jthread joins when the test's scope
  // ends, also after a failed ASSERT.
  std::jthread stopper([cancel = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel();
  });
  auto t0 = std::chrono::steady_clock::now();
  auto out = ws->RunScenario(ctx, "flows/wait.scenario.yaml", {}, {});
  // The bound is generous for slow machines and still far below the fifteen-minute delay.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  ASSERT_TRUE(out.Summary);
  EXPECT_TRUE(out.Summary->Stopped);
  EXPECT_EQ(out.Summary->Items.size(), 1u);

  // Already cancelled: nothing runs.
  auto again = ws->RunScenario(ctx, "flows/wait.scenario.yaml", {}, {});
  ASSERT_TRUE(again.Summary);
  EXPECT_TRUE(again.Summary->Stopped);
  EXPECT_TRUE(again.Summary->Items.empty());
}

TEST(Scenarios, SaveListDelete) {
  English en;
  Fixture fx;
  fx.coll.Write("corvane.yaml", "version: 1\nname: s\n");
  auto ws = fx.Open();
  ASSERT_TRUE(ws);

  // An empty scenario is accepted: it gets a default name, and the file name is derived from that
  // name.
  auto first = ws->SaveScenario({});
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->RelPath, "scenarios/new-scenario.scenario.yaml");
  EXPECT_EQ(first->Name, "New scenario");
  EXPECT_TRUE(first->Steps.empty());
  collection::Scenario two;
  // A name of spaces counts as no name. The default file is already taken by the first save, so
  // this one gets the suffix -2.
  two.Name = "  ";
  collection::Step step;
  // The collection has no a.yaml; saving keeps the step anyway, without requiring that its request
  // exists.
  step.Request = "a.yaml";
  two.Steps.push_back(step);
  auto second = ws->SaveScenario(two);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(second->RelPath, "scenarios/new-scenario-2.scenario.yaml");
  ASSERT_EQ(second->Steps.size(), 1u);

  // Renaming a saved scenario keeps its file.
  collection::Scenario renamed = *second;
  renamed.Name = "Checkout";
  auto saved = ws->SaveScenario(renamed);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->RelPath, "scenarios/new-scenario-2.scenario.yaml");
  auto list = ws->Scenarios();
  ASSERT_EQ(list.size(), 2u);
  // Checkout comes first by name and by path alike, because '-' sorts before '.' in the two file
  // names.
  EXPECT_EQ(list[0].Name, "Checkout");
  EXPECT_EQ(ws->Scenario("scenarios/new-scenario-2.scenario.yaml")->Name, "Checkout");
  test::ExpectClean(*ws);

  struct Bad {
    const char* path;
    const char* message;
  };
  // Saving and deleting must refuse the same paths with the same text: one with the wrong suffix,
  // one that climbs out of the collection.
  for (const Bad& b : {Bad{"scenarios/x.yaml", "a scenario file name must end with .scenario.yaml"},
                       Bad{"../x.scenario.yaml", "path \"../x.scenario.yaml\" points outside the collection"}}) {
    collection::Scenario s;
    s.RelPath = b.path;
    auto r = ws->SaveScenario(s);
    ASSERT_FALSE(r) << b.path;
    EXPECT_EQ(r.error().message(), b.message);
    auto d = ws->DeleteScenario(b.path);
    ASSERT_FALSE(d) << b.path;
    EXPECT_EQ(d.error().message(), b.message);
  }
  // Confirms on disk that the refused save wrote nothing beside the collection folder.
  EXPECT_FALSE(fs::exists(fx.coll.path().parent_path() / "x.scenario.yaml"));

  ASSERT_TRUE(ws->DeleteScenario("scenarios/new-scenario.scenario.yaml"));
  EXPECT_EQ(ws->Scenarios().size(), 1u);
  // Deleting a scenario that is already gone is reported as a failure, not silently accepted.
  EXPECT_FALSE(ws->DeleteScenario("scenarios/new-scenario.scenario.yaml"));
}

}  // namespace
}  // namespace corvane::workspace
