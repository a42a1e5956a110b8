// Collection runs, scenarios and load tests with their events against loopback servers that
// record what arrived, and the folder, scenario and current-value edits beside them.

#include <gtest/gtest.h>

#include <mutex>

#include "desktop/testutil.h"

namespace corvane::desktop {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Builds a GET request file whose post script holds one test, so each request answered with 200
// adds exactly one to testsPassed. seq sets the place in the run order.
std::string requestFile(const std::string& name, const std::string& url, int seq = 0) {
  return "type: http\nname: " + name + "\nseq: " + std::to_string(seq) + "\nmethod: GET\nurl: " + url +
         "\nscripts:\n  post: pm.test('ok', () => pm.response.to.have.status(200));\n";
}

// Parses the payloads recorded so far for one event, in recorded order; it does not wait for more
// to come.
std::vector<json> payloads(const TestShell& shell, const std::string& event) {
  std::vector<json> out;
  for (const auto& e : shell.Events(event)) out.push_back(json::parse(e.Payload));
  return out;
}

// Two data rows times two HTTP requests give four sends. The server notes how many run:item events
// exist when each request arrives, which proves that items are pushed during the run and not
// gathered until its end.
TEST(Runs, DataRowsWithEachItemPushedBeforeTheNextRequest) {
  AppTest t;
  std::mutex mu;
  std::vector<std::pair<std::string, size_t>> arrivals;  // the target, and run:item events by then
  // The handler uses t, mu and arrivals, so the server is declared after them and destroyed first.
  testing::TestServer srv([&](const testing::Request& r) {
    std::lock_guard l(mu);
    arrivals.emplace_back(r.target, t.shell->Events("run:item").size());
    return testing::Response{.body = "ok"};
  });
  std::string dir = t.Collection("r", {{"a.yaml", requestFile("A", srv.URL("/a?user={{user}}"), 1)},
                                       {"b.yaml", requestFile("B", srv.URL("/b"), 2)},
                                       {"live.yaml", "type: websocket\nname: Live\nurl: ws://x/\n"}});
  t.Ok("OpenCollection", {dir, false});
  // The WebSocket file is left out of the list, and the run below sends only the two HTTP
  // requests.
  EXPECT_EQ(t.Ok("RunList", {""}), json({"a.yaml", "b.yaml"}));
  // The file starts with a UTF-8 byte order mark. Were it kept as part of the first column's name,
  // {{user}} would not resolve to ann and bob.
  std::string data = t.Work().Write("users.csv", "\xEF\xBB\xBFuser\nann\nbob\n").string();

  // No iteration count is given, so it stays 0 and the two data rows decide it.
  json sum = t.Ok("RunCollection", {{{"folder", ""}, {"dataFile", data}}});
  EXPECT_EQ(sum["requests"], 4);
  EXPECT_EQ(sum["iterations"], 2);
  EXPECT_EQ(sum["failed"], 0);
  EXPECT_EQ(sum["testsPassed"], 4);
  EXPECT_EQ(sum["stopped"], false);
  ASSERT_EQ(arrivals.size(), 4u);
  // Each count equals the number of requests already finished: the first arrives with 0 events
  // pushed, the fourth with 3.
  std::vector<std::pair<std::string, size_t>> want = {{"/a?user=ann", 0}, {"/b", 1}, {"/a?user=bob", 2}, {"/b", 3}};
  EXPECT_EQ(arrivals, want);
  auto items = payloads(*t.shell, "run:item");
  ASSERT_EQ(items.size(), 4u);
  // Iterations count from 0, so the third item, the first request of the second row, has iteration
  // 1.
  EXPECT_EQ(items[2]["iteration"], 1);
  EXPECT_EQ(items[2]["relPath"], "a.yaml");
  // Only scenario items carry a step number; collection items leave the key out.
  EXPECT_FALSE(items[2].contains("step"));
  // The pushed event and the summary's entry must be the same JSON, so the page can use either.
  EXPECT_EQ(items[2], sum["items"][2]);

  EXPECT_EQ(t.Err("RunCollection", {{{"folder", "nope"}}}), "folder \"nope\" not found");
  EXPECT_EQ(t.Err("RunList", {"nope"}), "folder \"nope\" not found");
}

// Covers the run slot shared by RunCollection, RunScenario and CancelRun: what takes it over, what
// leaves it alone, and that a stopped run still answers with a summary.
TEST(Runs, ANewRunStopsTheRunningOneAndABadDataFileDoesNot) {
  // Declared before the application, so the server outlives it and the requests it may still have
  // open.
  SlowServer srv;
  AppTest t;
  std::string dir = t.Collection("r", {{"slow/s.yaml", requestFile("S", srv.URL("/slow"))},
                                       {"fast/f.yaml", requestFile("F", srv.URL("/fast"))},
                                       {"slow.scenario.yaml", "name: Slow\nsteps:\n  - request: slow/s.yaml\n"}});
  t.Ok("OpenCollection", {dir, false});
  auto first = dispatch(*t.bridge, "RunCollection", {{{"folder", "slow"}}});
  // Waits until the slow request has reached the server; otherwise the later calls could meet a
  // run that has not started.
  ASSERT_TRUE(srv.Arrived(1));
  // The folder is valid and only the data file is missing, so the failure comes from loading it,
  // before the slot is touched.
  EXPECT_NE(t.Err("RunCollection", {{{"folder", "fast"}, {"dataFile", t.Work().str() + "/missing.csv"}}}), "");
  EXPECT_EQ(first.wait_for(100ms), std::future_status::timeout);  // still running

  json second = t.Ok("RunCollection", {{{"folder", "fast"}}});
  EXPECT_EQ(second["stopped"], false);
  EXPECT_EQ(second["requests"], 1);
  json stopped = first.get();
  // Being stopped is a result and not an error, so the reply has ok with stopped set.
  ASSERT_TRUE(stopped.contains("ok")) << stopped;
  EXPECT_EQ(stopped["ok"]["stopped"], true);
  EXPECT_NE(stopped["ok"]["items"][0].value("error", ""), "");  // the request in flight was cancelled

  // A scenario shares the slot: a collection run stops it, its last step in flight.
  auto scenario = dispatch(*t.bridge, "RunScenario", {"slow.scenario.yaml", "", false});
  ASSERT_TRUE(srv.Arrived(2));
  t.Ok("RunCollection", {{{"folder", "fast"}}});
  EXPECT_EQ(scenario.get()["ok"]["stopped"], true);

  // CancelRun; a delay too large for a duration saturates.
  auto third = dispatch(*t.bridge, "RunCollection", {{{"folder", "fast"}, {"delayMs", 9000000000000000000LL}}});
  t.shell->WaitEvents("run:item", 4);
  t.Ok("CancelRun");
  EXPECT_EQ(third.get()["ok"]["stopped"], true);
  // Cancelling with no run going must succeed, since the page may ask just after a run has ended.
  t.Ok("CancelRun");  // nothing runs
}

// Takes a scenario through saving, reading, running, changing and deleting, with a value extracted
// in one step and used in the URL of a later one.
TEST(Runs, ScenariosEditedAndRun) {
  testing::TestServer srv([](const testing::Request& r) {
    return testing::Response{.headers = {{"Content-Type", "application/json"}}, .body = R"({"id": 7, "path": ")" + r.path + "\"}"};
  });
  AppTest t;
  std::string dir = t.Collection("s", {{"a.yaml", requestFile("A", srv.URL("/a"))},
                                       {"b.yaml", requestFile("B", srv.URL("/b/{{id}}"))}});
  t.Ok("OpenCollection", {dir, false});
  EXPECT_EQ(t.Ok("Scenarios"), json::array());
  // Three kinds of step: a request that extracts id from its JSON answer, a pause of 1 ms, and a
  // request that expects status 200.
  json flow = {{"name", "Flow"},
               {"steps",
                {{{"request", "a.yaml"}, {"extract", {{{"name", "id"}, {"path", "$.id"}}}}},
                 {{"name", "pause"}, {"delay", 1}},
                 {{"request", "b.yaml"}, {"expect", {{"status", 200}}}}}}};
  json saved = t.Ok("SaveScenario", {flow});
  // The new scenario has no path of its own; SaveScenario chooses one and returns it, and the
  // later calls must use that value.
  std::string rel = saved["relPath"];
  EXPECT_TRUE(rel.starts_with("scenarios/")) << rel;
  EXPECT_EQ(t.Ok("GetScenario", {rel})["steps"].size(), 3u);
  ASSERT_EQ(t.Ok("Scenarios").size(), 1u);

  json sum = t.Ok("RunScenario", {rel, "", false});
  // The pause is a step but not a request, so three steps give two requests and two items.
  EXPECT_EQ(sum["requests"], 2);
  EXPECT_EQ(sum["failed"], 0) << sum;
  auto items = payloads(*t.shell, "scenario:item");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["step"], 1);
  // The JSON number 7 is extracted as the text "7", and {{id}} in the second file then gives /b/7.
  EXPECT_EQ(items[0]["vars"], json({{"id", "7"}}));
  // Steps count from 1 and the pause keeps its number, so the second request is step 3 and not 2.
  EXPECT_EQ(items[1]["step"], 3);
  EXPECT_EQ(items[1]["url"], srv.URL("/b/7"));

  // An edit is what the next read and run see.
  saved["steps"] = json::array({saved["steps"][2]});
  // saved still holds the relPath it was given, so this replaces the same file and does not create
  // a second scenario.
  t.Ok("SaveScenario", {saved});
  EXPECT_EQ(t.Ok("GetScenario", {rel})["steps"].size(), 1u);
  t.Ok("DeleteScenario", {rel});
  EXPECT_EQ(t.Ok("Scenarios"), json::array());
  // Running a deleted scenario must fail instead of giving an empty summary.
  EXPECT_NE(t.Err("RunScenario", {rel, "", false}), "");

  // Folder settings the same way.
  t.Ok("CreateFolder", {"", "Users"});
  // The folder created as Users is addressed by the path users, while its settings keep the name
  // as it was typed.
  json folder = t.Ok("GetFolder", {"users"});
  EXPECT_EQ(folder["name"], "Users");
  folder["variables"] = {{{"name", "v"}, {"value", "1"}}};
  folder["auth"] = {{"type", "bearer"}, {"bearer", {{"token", "{{v}}"}}}};
  // The settings read before are changed and saved whole, so the untouched fields go back with the
  // edited ones.
  t.Ok("SaveFolder", {"users", folder});
  json again = t.Ok("GetFolder", {"users"});
  EXPECT_EQ(again["variables"][0]["value"], "1");
  // The placeholder comes back unexpanded even though v is defined beside it: variables are
  // resolved when sending, not when saving.
  EXPECT_EQ(again["auth"]["bearer"]["token"], "{{v}}");
}

// Values are set straight on the workspace, without a script run, and then cleared through the
// bridge one scope at a time.
TEST(Runs, ClearCurrentForgetsOneScopeOrAll) {
  AppTest t;
  t.Ok("OpenCollection", {t.Collection("c"), false});
  auto w = t.app->workspace();
  ASSERT_TRUE(w);
  ASSERT_TRUE((*w)->Current->Set("collection", {{"a", "1"}}));
  ASSERT_TRUE((*w)->Current->Set("globals", {{"g", "2"}}));
  // A cleared scope disappears from the reply altogether, so clearing the last one leaves an empty
  // object.
  EXPECT_EQ(t.Ok("ClearCurrent", {"collection"})["current"], json({{"globals", {{"g", "2"}}}}));
  EXPECT_EQ(t.Ok("ClearCurrent", {""})["current"], json::object());
}

// Checks both the result of each file picker and the options it gave to the dialog. Answers are
// used up in order, and a dialog with no answer left counts as cancelled.
TEST(Runs, DataSpecAndImportFileDialogs) {
  AppTest t;
  std::string dir = t.Collection("d");
  t.Work().Write("d/.git/HEAD", "ref: refs/heads/master\n");  // the collection's repository
  t.Ok("OpenCollection", {dir, false});
  t.shell->Answer({"/data/users.csv"});
  EXPECT_EQ(t.Ok("PickDataFile"), "/data/users.csv");
  t.shell->Answer({dir + "/api/openapi.yaml"});
  // The chosen absolute path becomes relative to the collection folder.
  EXPECT_EQ(t.Ok("PickSpecFile"), "api/openapi.yaml");
  t.shell->Answer({t.Work().str() + "/elsewhere.yaml"});
  // This file lies beside the collection folder, outside the repository, so it is refused.
  EXPECT_NE(t.Err("PickSpecFile"), "");
  EXPECT_EQ(t.Ok("PickSpecFile"), "");  // cancelled
  t.shell->Answer({"/x/export.json"});
  EXPECT_EQ(t.Ok("PickImportFile"), "/x/export.json");

  auto d = t.shell->Dialogs();
  // The five dialogs are one data file, three spec files (accepted, refused, cancelled) and one
  // import file; this is why the import dialog has index 4.
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0].Kind, "OpenFile");
  // The titles are expected in English, so the texts in the code are looked up as translation
  // keys.
  EXPECT_EQ(d[0].Options.Title, "Data file (CSV or JSON)");
  ASSERT_EQ(d[0].Options.Filters.size(), 1u);
  EXPECT_EQ(d[0].Options.Filters[0].Label, "CSV / JSON");
  EXPECT_EQ(d[0].Options.Filters[0].Patterns, "*.csv;*.json");
  EXPECT_EQ(d[1].Options.Title, "OpenAPI spec");
  EXPECT_EQ(d[1].Options.Folder, dir);
  ASSERT_EQ(d[1].Options.Filters.size(), 2u);
  EXPECT_EQ(d[1].Options.Filters[0].Patterns, "*.yaml;*.yml;*.json");
  EXPECT_EQ(d[1].Options.Filters[1].Label, "All files");
  EXPECT_EQ(d[1].Options.Filters[1].Patterns, "*");
  EXPECT_EQ(d[4].Options.Title, "File to import");
  ASSERT_EQ(d[4].Options.Filters.size(), 2u);
  EXPECT_EQ(d[4].Options.Filters[0].Patterns, "*.json;*.yaml;*.yml;*.har;*.bru");
}

// Covers a test limited by count, refused settings, a test limited by time with its snapshots, and
// cancellation.
TEST(Runs, LoadTests) {
  // Atomic because two workers send at once and the server may handle their requests in parallel.
  std::atomic<int> drafts{0};
  testing::TestServer srv([&](const testing::Request& r) {
    if (r.path == "/draft") ++drafts;
    return testing::Response{.body = "ok"};
  });
  AppTest t;
  std::string dir = t.Collection("l", {{"saved.yaml", requestFile("Saved", srv.URL("/saved"))}});
  t.Ok("OpenCollection", {dir, false});

  // The edited draft is tested, not the saved file.
  json draft = t.Ok("GetRequest", {"saved.yaml"});
  draft["url"] = srv.URL("/draft");
  // The count is shared by the workers: 20 requests in all, not 20 for each of the two.
  json stats = t.Ok("LoadRun", {{{"rel", "saved.yaml"}, {"request", draft}, {"workers", 2}, {"count", 20}}});
  EXPECT_EQ(stats["done"], true);
  EXPECT_EQ(stats["total"], 20);
  EXPECT_EQ(stats["ok"], 20);
  EXPECT_EQ(drafts, 20);
  EXPECT_TRUE(t.shell->Events("net:trace").empty());  // load tests are not traced

  // Refused settings: an unknown saved request, times far beyond the limit of one hour, and a
  // request type that load tests do not support. 1e300 seconds would not fit an integer duration,
  // so it has to be refused before conversion.
  struct Bad {
    json request;
    std::string want;
  } bad[] = {
      {{{"rel", "nope.yaml"}, {"request", nullptr}, {"workers", 1}, {"count", 1}}, "request \"nope.yaml\" not found"},
      {{{"rel", "saved.yaml"}, {"workers", 1}, {"durationSec", 1e300}}, "duration must be at most 1 hour"},
      {{{"rel", "saved.yaml"}, {"workers", 1}, {"count", 1}, {"rampSec", 1e300}}, "ramp-up must be between 0 and 1 hour"},
      {{{"request", {{"type", "websocket"}, {"url", "ws://x/"}}}, {"workers", 1}, {"count", 1}},
       "load tests are available only for HTTP and GraphQL requests"},
  };
  for (const Bad& b : bad) EXPECT_EQ(t.Err("LoadRun", {b.request}), b.want) << b.request;

  // Two and a half seconds, with a snapshot about every half second and a last one.
  size_t before = t.shell->Events("load:stats").size();
  stats = t.Ok("LoadRun", {{{"rel", "saved.yaml"}, {"workers", 1}, {"durationSec", 2.5}, {"rate", 20}}});
  auto snaps = payloads(*t.shell, "load:stats");
  snaps.erase(snaps.begin(), snaps.begin() + long(before));
  // The bounds are loose because timers drift: 2.5 s at half-second steps gives about five
  // snapshots, plus or minus the last one.
  ASSERT_GE(snaps.size(), 4u);
  EXPECT_LE(snaps.size(), 8u);
  // The last snapshot is left out, as it alone is done. At 500 ms the progress must be near 0.2;
  // had 2.5 s been cut to 2 s it would be 0.25, well outside the tolerance of 0.01.
  for (size_t i = 0; i + 1 < snaps.size(); ++i) {
    EXPECT_EQ(snaps[i]["done"], false) << i;
    // The progress of a timed test is the share of 2.5 s gone: the fraction was kept.
    EXPECT_NEAR(snaps[i]["progress"].get<double>(), snaps[i]["elapsedMs"].get<double>() / 2500, 0.01) << i;
  }
  EXPECT_EQ(snaps.back()["done"], true);
  EXPECT_EQ(snaps.back()["total"], stats["total"]);

  // Cancelled: the final statistics say stopped.
  before = t.shell->Events("load:stats").size();
  auto running = dispatch(*t.bridge, "LoadRun", {{{"rel", "saved.yaml"}, {"workers", 1}, {"durationSec", 60}, {"rate", 10}}});
  // Waits for one new snapshot, so the cancellation meets a test that is really running.
  t.shell->WaitEvents("load:stats", before + 1);
  t.Ok("LoadCancel");
  json cancelled = running.get();
  ASSERT_TRUE(cancelled.contains("ok")) << cancelled;
  EXPECT_EQ(cancelled["ok"]["stopped"], true);
  // done means that no more snapshots follow, so it is set for a cancelled test too; stopped tells
  // the two endings apart.
  EXPECT_EQ(cancelled["ok"]["done"], true);
}

}  // namespace
}  // namespace corvane::desktop
