// Collection runs against a loopback server that records what arrives, and the data files.

#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "core/workspace/testutil.h"
#include "testing/process.h"
#include "testing/server.h"

namespace corvane::workspace {
namespace {

using test::Fixture;
namespace fs = std::filesystem;

// Checks collection runs end to end, then the JSON of the run records and the CSV and JSON data
// readers. The run tests write request files through the fixture, open a workspace on them and run
// it against the loopback server held beside it. What they assert comes from three sides: the
// targets the server recorded, the items passed to the callback and the returned summary. Request
// files have to be written before the workspace is opened, or be followed by Reload, for a run to
// see them. The record and data tests further down need no workspace.
class Runs : public ::testing::Test {
 protected:
  // The expected warnings and errors below are compared as Russian text, so the language has to be
  // set before a message is built.
  void SetUp() override { i18n::SetLanguage("ru"); }

  // A collection whose requests call the test server with the iteration's data.
  std::shared_ptr<Workspace> open() {
    // Requests address the server through {{base}}, so its address is written in this one place.
    fx.coll.Write("corvane.yaml", "version: 1\nname: Runs\nvariables:\n  - name: base\n    value: " +
                                      srv.URL("") + "\n");
    // The post script adds one x to seen each time First runs, and Second sends the value. The
    // number of x's the server receives therefore shows whether the variable outlived the request
    // and the iteration.
    fx.coll.Write("a-first.yaml",
                  "name: First\nseq: 1\nmethod: GET\nurl: '{{base}}/first?user={{user}}'\nscripts:\n"
                  "  post: |\n    pm.variables.set('seen', (pm.variables.get('seen') || '') + 'x');\n"
                  "    pm.test('ok', () => pm.response.to.have.status(200));\n");
    // Second has no test of its own, so each iteration adds two requests but only one test to the
    // totals.
    fx.coll.Write("b-second.yaml",
                  "name: Second\nseq: 2\nmethod: GET\nurl: '{{base}}/second?seen={{seen}}'\n");
    // These two live requests are part of the collection but not runnable, which is why the totals
    // below count two requests per iteration and not four.
    fx.coll.Write("live/socket.yaml", "name: Socket\ntype: websocket\nurl: ws://127.0.0.1:1/\n");
    fx.coll.Write("live/events.yaml", "name: Events\ntype: sse\nurl: '{{base}}/events'\n");
    return fx.Open();
  }

  std::vector<std::string> targets() {
    std::vector<std::string> out;
    for (const auto& r : srv.Requests()) out.push_back(r.target);
    return out;
  }

  Fixture fx;
  testing::TestServer srv;
};

TEST_F(Runs, IterationsOverDataRowsShareOneLayerSet) {
  auto ws = open();
  ASSERT_TRUE(ws);
  RunOptions o;
  // One iteration more than there are rows: iterations 0 and 1 take ann and bob, and iteration 2
  // starts again at ann.
  o.Iterations = 3;
  o.Data = std::vector<DataRow>{{{"user", "ann"}}, {{"user", "bob"}}};
  std::vector<int> seen;
  auto out = ws->Run(base::Context::Background(), o, {}, [&](const RunItem& it) { seen.push_back(it.Iteration); });
  ASSERT_FALSE(out.Err) << out.Err->message();
  ASSERT_TRUE(out.Summary);
  const RunSummary& s = *out.Summary;
  // Rows repeat; a variable a script set stays for the later requests and iterations.
  EXPECT_EQ(targets(), (std::vector<std::string>{"/first?user=ann", "/second?seen=x", "/first?user=bob",
                                                 "/second?seen=xx", "/first?user=ann", "/second?seen=xxx"}));
  EXPECT_EQ(seen, (std::vector<int>{0, 0, 1, 1, 2, 2}));
  EXPECT_EQ(s.Requests, 6);
  EXPECT_EQ(s.TestsPassed, 3);
  EXPECT_EQ(s.FailedCount, 0);
  EXPECT_EQ(s.Iterations, 3);
  EXPECT_FALSE(s.Stopped);
  EXPECT_TRUE(s.Warnings.empty());
  EXPECT_TRUE(ws->History->List().empty()) << "runs keep no history";
  EXPECT_EQ(s.Items.size(), 6u);
  // The run's requests go one after another over one kept-alive connection.
  EXPECT_EQ(srv.Connections(), 1);

  // Counted, not kept: the callback still sees every item.
  o.KeepItems = false;
  // The callback appends to the same vector, so without the clear the second run would leave
  // twelve entries instead of six.
  seen.clear();
  out = ws->Run(base::Context::Background(), o, {}, [&](const RunItem& it) { seen.push_back(it.Iteration); });
  ASSERT_TRUE(out.Summary);
  EXPECT_TRUE(out.Summary->Items.empty());
  EXPECT_EQ(out.Summary->Requests, 6);
  EXPECT_EQ(out.Summary->TestsPassed, 3);
  EXPECT_EQ(seen, (std::vector<int>{0, 0, 1, 1, 2, 2}));
}

// Separates an absent data file from one without rows. With Iterations 0, three rows give three
// iterations even though the rows are empty, and absent data gives one without a warning. Present
// but empty data also gives one, or the requested number, and adds a warning whose text differs
// between the two cases.
TEST_F(Runs, IterationCountsAndEmptyData) {
  auto ws = open();
  struct Case {
    int iterations;
    std::optional<std::vector<DataRow>> data;
    int want;
    std::string warning;
  } cases[] = {
      {0, std::vector<DataRow>{{}, {}, {}}, 3, ""},
      {0, std::nullopt, 1, ""},
      {2, std::vector<DataRow>{}, 2, "В data-файле нет строк — итерации выполнены без данных"},
      {0, std::vector<DataRow>{}, 1, "В data-файле нет строк — запуск выполнен один раз без данных"},
  };
  for (auto& c : cases) {
    RunOptions o;
    o.Iterations = c.iterations;
    o.Data = c.data;
    auto out = ws->Run(base::Context::Background(), o, {});
    ASSERT_TRUE(out.Summary);
    EXPECT_EQ(out.Summary->Iterations, c.want);
    EXPECT_EQ(out.Summary->Requests, 2 * c.want);
    // No row sets user, so the first request warns of it, once however many iterations ran.
    std::vector<std::string> want{"a-first.yaml: переменная user не задана"};
    // The warning about the data comes before those of the requests, and the comparison depends on
    // order.
    if (!c.warning.empty()) want.insert(want.begin(), c.warning);
    EXPECT_EQ(out.Summary->Warnings, want);
  }
  // A folder of WebSocket and SSE requests runs nothing; an unknown folder is an error.
  RunOptions liveOnly;
  liveOnly.Folder = "live";
  auto live = ws->Run(base::Context::Background(), liveOnly, {});
  ASSERT_TRUE(live.Summary);
  // Only the first 60 characters are compared, which ends the check before durationMs, a value
  // that can differ from run to run.
  EXPECT_EQ(ToJSON(*live.Summary).substr(0, 60), R"({"items":[],"requests":0,"failed":0,"testsPassed":0,"testsFa)");
  RunOptions nope;
  nope.Folder = "nope";
  auto missing = ws->Run(base::Context::Background(), nope, {});
  // A run that cannot start has no summary at all, not an empty one.
  EXPECT_FALSE(missing.Summary);
  EXPECT_EQ(missing.Err->message(), "папка \"nope\" не найдена");
}

TEST_F(Runs, BailStopsAfterTheFirstFailureAndTheItemIsReported) {
  auto ws = open();
  // The 500 fails First's status test, while Second would still be echoed. Two iterations would
  // make four requests, so a single callback call shows that the run ended at the first failure.
  srv.SetHandler([](const testing::Request& r) {
    if (r.path == "/first") return testing::Response{.status = 500};
    return testing::TestServer::Echo(r);
  });
  RunOptions o;
  o.Bail = true;
  o.Iterations = 2;
  int calls = 0;
  auto out = ws->Run(base::Context::Background(), o, {}, [&](const RunItem& it) {
    ++calls;
    EXPECT_TRUE(it.Failed());
  });
  ASSERT_TRUE(out.Summary);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(out.Summary->Stopped);
  EXPECT_EQ(out.Summary->FailedCount, 1);
  EXPECT_EQ(out.Summary->TestsFailed, 1);
}

TEST_F(Runs, ACancelDuringTheDelayStopsBeforeTheNextRequest) {
  auto ws = open();
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  RunOptions o;
  // The wait is far longer than the 10 seconds allowed below, so the test passes only if the
  // cancel cuts the wait short.
  o.DelayMs = 60000;
  auto t0 = std::chrono::steady_clock::now();
  std::thread stopper([c = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    c();
  });
  auto out = ws->Run(ctx, o, {});
  // Joined before any ASSERT: a failed ASSERT returns from the test, and destroying a thread that
  // is still joinable terminates the program.
  stopper.join();
  ASSERT_TRUE(out.Summary);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_TRUE(out.Summary->Stopped);
  EXPECT_EQ(out.Summary->Requests, 1);
}

TEST_F(Runs, ACancelDuringTheLastRequestOrWaitIsStopped) {
  fx.coll.Write("slow/only.yaml", "name: Only\nmethod: GET\nurl: '{{base}}/slow'\n");
  auto ws = open();
  srv.SetHandler([](const testing::Request& r) {
    // Holds the answer for a second, so the cancel after 300 ms arrives while the request is in
    // flight. Without the wait query the answer comes at once and the cancel falls into the delay.
    if (r.query == "wait") std::this_thread::sleep_for(std::chrono::seconds(1));
    return testing::TestServer::Echo(r);
  });
  // The folder's only request is cancelled in flight, or the wait after it is cut short.
  for (int delay : {0, 60000}) {
    // The first part leaves the YAML quote open and either ending closes it: delay 0 gives
    // /slow?wait and delay 60000 gives /slow.
    fx.coll.Write("slow/only.yaml", std::string("name: Only\nmethod: GET\nurl: '{{base}}/slow") +
                                        (delay ? "'\n" : "?wait'\n"));
    ASSERT_TRUE(ws->Reload());
    auto [ctx, cancel] = base::WithCancel(base::Context::Background());
    RunOptions o;
    // With a single request in the folder no later request could notice the cancel, so Stopped has
    // to come from the check after the last one. The cancelled request still counts as one.
    o.Folder = "slow";
    o.DelayMs = delay;
    std::thread stopper([c = cancel] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      c();
    });
    auto out = ws->Run(ctx, o, {});
    stopper.join();
    ASSERT_TRUE(out.Summary);
    EXPECT_TRUE(out.Summary->Stopped) << delay;
    EXPECT_EQ(out.Summary->Requests, 1) << delay;
  }
}

TEST_F(Runs, PersistWritesTheChangedVariables) {
  auto ws = open();
  RunOptions o;
  o.Persist = true;
  // Replaces Second after the workspace was opened, hence the Reload before the run.
  fx.coll.Write("b-second.yaml", "name: Second\nseq: 2\nurl: '{{base}}/s'\nscripts:\n"
                                 "  post: pm.collectionVariables.set('token', 'abc')\n");
  ASSERT_TRUE(ws->Reload());
  auto out = ws->Run(base::Context::Background(), o, {});
  ASSERT_TRUE(out.Summary);
  EXPECT_FALSE(out.Err);
  EXPECT_EQ(ws->Current->All()["collection"]["token"], "abc");
}

TEST_F(Runs, PlaceholdersLeftInTheAddressAreNamed) {
  // Written without open(), so that the collection holds just the three requests below, one for
  // each outcome: not sendable, sent with placeholders left, and refused by its script.
  fx.coll.Write("corvane.yaml", "version: 1\nname: Runs\nvariables:\n  - name: base\n    value: " + srv.URL("") + "\n");
  fx.coll.Write("a-host.yaml", "name: Host\nseq: 1\nurl: 'http://{{host}}/x'\n");
  fx.coll.Write("b-query.yaml",
                "name: Query\nseq: 2\nurl: '{{base}}/q/:id?t={{t}}'\npathVars:\n  - name: id\n    value: '{{id}}'\n"
                "params:\n  - name: a\n    value: '{{a}}'\n  - name: off\n    value: '{{off}}'\n    disabled: true\n");
  fx.coll.Write("c-refused.yaml", "name: Refused\nseq: 3\nurl: '{{base}}/{{gone}}'\nscripts:\n  pre: throw new Error('no')\n");
  auto ws = fx.Open();
  ASSERT_TRUE(ws);
  RunOptions o;
  o.Iterations = 2;
  auto out = ws->Run(base::Context::Background(), o, {});
  ASSERT_TRUE(out.Summary);
  const auto& items = out.Summary->Items;
  // Three requests in two iterations; items 0 to 2 are the first iteration in seq order.
  ASSERT_EQ(items.size(), 6u);
  // Not sent: the error begins with the variable, the parser's own text follows.
  EXPECT_TRUE(items[0].Error.starts_with("переменная host не задана: ")) << items[0].Error;
  // Sent as written: a warning, once for both iterations, naming every placeholder but those
  // of disabled parameters.
  EXPECT_EQ(items[1].Error, "");
  // Only Query reaches the server, once in each iteration.
  EXPECT_EQ(srv.Requests().size(), 2u);
  // A refusal for another reason keeps its own text.
  EXPECT_EQ(items[2].Error, "запрос не отправлен: ошибка в pre-request скрипте");
  // The names follow the order t from the URL, id from the path variables, a from the parameters.
  // Refused was not sent, so its {{gone}} adds no warning.
  EXPECT_EQ(out.Summary->Warnings, std::vector<std::string>{"b-query.yaml: переменные t, id, a не заданы"});
}

TEST(RunRecords, ItemAndSummaryJSON) {
  RunItem it;
  it.RelPath = "users/get.yaml";
  it.Name = "Get";
  it.Method = "GET";
  it.URL = "http://h/x";
  it.Status = 200;
  it.DurationMs = 1.5;
  it.Size = 12;
  // The fields are name, passed, error and skip. The skipped test has passed set as well, so
  // testsPassed is 2 below.
  it.Tests = {{"ok", true, "", false}, {"skipped", true, "", true}};
  RunSummary s;
  s.Iterations = 1;
  // Add takes the item by value, so the later changes to it do not reach the summary.
  s.Add(it);
  EXPECT_FALSE(it.Failed()) << "a skipped test passes";
  EXPECT_EQ(ToJSON(s, 0),
            R"({"items":[{"iteration":0,"relPath":"users/get.yaml","name":"Get","method":"GET",)"
            R"("url":"http://h/x","status":200,"durationMs":1.5,"size":12,"tests":[{"name":"ok",)"
            R"("passed":true},{"name":"skipped","passed":true,"skip":true}],"errors":[],"logs":[]}],)"
            R"("requests":1,"failed":0,"testsPassed":2,"testsFailed":0,"durationMs":0,"stopped":false,)"
            R"("iterations":1,"warnings":[]})");
  s.Unreadable = {{"bad.yaml", "yaml: line 1, column 3: oops"}};
  EXPECT_TRUE(ToJSON(s, 0).ends_with(
      R"("warnings":[],"unreadable":[{"relPath":"bad.yaml","error":"yaml: line 1, column 3: oops"}]})"))
      << ToJSON(s, 0);
  // Sets the fields that JSON omits at their defaults, to check that they appear and where: step
  // after iteration, truncated and error between size and tests, vars at the end.
  it.Step = 3;
  it.Vars = {{"token", "t"}};
  it.Error = "boom";
  it.Truncated = true;
  EXPECT_TRUE(it.Failed());
  std::string j = ToJSON(it, 0);
  EXPECT_NE(j.find(R"("iteration":0,"step":3,)"), std::string::npos) << j;
  EXPECT_NE(j.find(R"("size":12,"truncated":true,"error":"boom","tests")"), std::string::npos) << j;
  EXPECT_TRUE(j.ends_with(R"("vars":{"token":"t"}})")) << j;
}

// Header names are trimmed but cells keep their spaces. With the header a,b the row 1 yields a row
// without the key b, not one with an empty b, and the row 1,2,3 loses its third cell. Empty lines
// produce no row.
TEST(DataFiles, CSV) {
  struct Case {
    std::string name, text;
    std::vector<DataRow> rows;
  } cases[] = {
      {"bom, trimmed header, cells kept", "\xEF\xBB\xBF user , id\nann,  1\n", {{{"user", "ann"}, {"id", "  1"}}}},
      {"quotes with commas, breaks and doubled quotes", "a,b\n\"x,y\",\"line1\nline2 \"\"q\"\"\"\n",
       {{{"a", "x,y"}, {"b", "line1\nline2 \"q\""}}}},
      {"ragged rows and empty lines", "a,b\r\n1\r\n\r\n1,2,3\n", {{{"a", "1"}}, {{"a", "1"}, {"b", "2"}}}},
      {"a duplicate column: the later wins", "a,a\n1,2\n", {{{"a", "2"}}}},
      {"header only", "a,b\n", {}},
      {"nothing", "", {}},
  };
  for (auto& c : cases) {
    auto rows = ParseCSVData(c.text);
    ASSERT_TRUE(rows) << c.name << ": " << rows.error().message();
    EXPECT_EQ(*rows, c.rows) << c.name;
  }
  auto bare = ParseCSVData("a,b\nx\"y,1\n");
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().message(), "строка 2, столбец 2: кавычка внутри поля без кавычек");
  // An unclosed quote is reported where the field opens, not at the end of the text where the
  // reader runs out.
  auto open = ParseCSVData("a\n\"never closed\n");
  ASSERT_FALSE(open);
  EXPECT_EQ(open.error().message(), "строка 2, столбец 1: лишняя или недостающая кавычка в поле в кавычках");
  EXPECT_FALSE(ParseCSVData("a\n\"x\"y\n"));
}

TEST(DataFiles, JSONAndExtensions) {
  auto rows = ParseJSONData(R"([{"n": 42, "f": 1.5, "big": 1e21, "s": "<t>", "z": null,
      "o": {"b": [1, true], "a": "&"}}, null])");
  ASSERT_TRUE(rows) << rows.error().message();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0], (DataRow{{"n", "42"}, {"f", "1.5"}, {"big", "1e+21"}, {"s", "<t>"}, {"z", ""},
                                 {"o", R"({"a":"\u0026","b":[1,true]})"}}));
  // A null element still yields a row, an empty one, so it keeps its place among the iterations.
  EXPECT_TRUE((*rows)[1].empty());
  EXPECT_TRUE(ParseJSONData("null")->empty());
  // A wrong top-level type, a wrong element type and broken syntax share the same message prefix.
  for (std::string_view bad : {"{}", "[1]", "[{]"}) {
    auto e = ParseJSONData(bad);
    ASSERT_FALSE(e) << bad;
    EXPECT_TRUE(e.error().message().starts_with("JSON data-файл должен быть массивом объектов: ")) << bad;
  }
  testing::TempDir dir;
  // The upper-case extension is accepted, while the same content under .txt is refused: the name
  // decides, not the content.
  auto csv = dir.Write("rows.CSV", "a\n1\n");
  EXPECT_EQ(LoadData(csv.string())->size(), 1u);
  auto txt = dir.Write("rows.txt", "a\n1\n");
  EXPECT_EQ(LoadData(txt.string()).error().message(), "поддерживаются только .csv и .json");
  EXPECT_FALSE(LoadData((dir.path() / "missing.csv").string()));
}

// For well-formed CSV the rows equal what an independent reader (npm csv-parse, strict quotes)
// gives; a bare quote fails in both.
TEST(DataFiles, CSVAgreesWithAnIndependentReader) {
  std::string modules = CORVANE_WORKSPACE_NODE_MODULES;
  if (!fs::exists(modules + "/csv-parse")) GTEST_FAIL() << "csv-parse is missing: run scripts/setup (" << modules << ")";
  testing::TempDir dir;
  const std::string samples[] = {
      "\xEF\xBB\xBFname,city\nAnn,\"Paris, France\"\n\nBob,\"two\nlines\"\n",
      "a,b,c\n1,\"say \"\"hi\"\"\",3\n4\n5,6,7,8\n",
      "a,b\nx\"y,1\n",
  };
  for (const auto& text : samples) {
    auto file = dir.Write("s.csv", text);
    auto r = testing::Run({"node", CORVANE_WORKSPACE_TESTJS "/csvparse.mjs", file.string(), modules},
                          dir.str());
    ASSERT_EQ(r.status, 0) << r.err;
    auto theirs = nlohmann::json::parse(r.out);
    auto ours = ParseCSVData(text);
    // The script answers with an object when the reader refuses the text and with an array of rows
    // otherwise.
    if (theirs.is_object()) {
      EXPECT_FALSE(ours) << "both refuse: " << text;
      continue;
    }
    ASSERT_TRUE(ours) << ours.error().message();
    std::vector<DataRow> want;
    auto header = theirs[0];
    for (size_t i = 1; i < theirs.size(); ++i) {
      DataRow row;
      // Builds the row by the rules of ParseCSVData: the header cell is trimmed, missing cells get
      // no key and cells beyond the header are dropped.
      for (size_t c = 0; c < header.size() && c < theirs[i].size(); ++c)
        row[std::string(base::TrimSpace(header[c].get<std::string>()))] = theirs[i][c];
      want.push_back(row);
    }
    EXPECT_EQ(*ours, want) << text;
  }
}

}  // namespace
}  // namespace corvane::workspace
