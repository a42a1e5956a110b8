// The real program (its test build) under Xvfb: a script in the built-in page calls methods
// through the page binding, receives events, and is refused outside addresses; a loopback
// page that the view is made to show gets no answer from the program.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/appstate/appstate.h"
#include "core/base/text.h"
#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/methods.h"
#include "desktop/testshell.h"
#include "desktop/window_testutil.h"
#include "testing/server.h"
#include "testing/tempdir.h"

namespace corvane::desktop {
namespace {

using nlohmann::json;

// Each @...@ mark is replaced by a JSON string before the run. Waits are bounded: up to 1000
// rounds of 20 ms for the first title and 250 for the trace, which comes as an event apart from
// the reply to Send. The reject step turns each outcome into text, so a call that wrongly succeeds
// is seen as "resolved" and a non-string error as "not a string". The final load stands outside
// the try, so the outside page is shown even after a failure; that page is the one that ends the
// program.
const char* kScript = R"JS((async () => {
  const T = (o) => window.webkit.messageHandlers.corvaneTest.postMessage(JSON.stringify(o));
  const log = (o) => T({ print: JSON.stringify(o) });
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  try {
    log({ step: 'binding', same: window.main === window.App, names: Object.keys(window.main).sort(),
          frozen: Object.isFrozen(window.main), drop: typeof corvane.onFileDrop });
    // The interface opens the most recent collection itself at start; the test goes on once it
    // has, so that opening does not cancel the send below.
    for (let i = 0; i < 1000 && (await T({ title: true })) !== 'Shop — Corvane'; i++) await sleep(20);
    const traces = [];
    const stop = corvane.on('net:trace', (e) => traces.push(e));
    const info = await main.OpenCollection(@DIR@, false);
    log({ step: 'open', name: info.name, title: await T({ title: true }) });
    const tree = await App.Tree();
    log({ step: 'tree', names: tree.children.map((c) => c.name) });
    const req = await main.GetRequest('ping.yaml');
    const ex = await main.Send('tab-1', req, '');
    for (let i = 0; i < 250 && traces.length === 0; i++) await sleep(20);
    stop();
    log({ step: 'send', status: ex.status, body: ex.body, error: ex.error || '', traces: traces.map((t) => [t.id, t.url, t.status]) });
    const errs = [];
    for (const f of [() => main.OpenCollection('/no/such/folder', false), () => main.OpenCollection(1, 2)]) {
      try { await f(); errs.push('resolved'); } catch (e) { errs.push(typeof e === 'string' ? e : 'not a string'); }
    }
    log({ step: 'reject', errs, absent: typeof main.NoSuchMethod });
    log({ step: 'shot', result: await T({ snapshot: @SHOT@ }) });
    location.href = @NAV@;
    await sleep(400);
    log({ step: 'guard', href: location.href });
  } catch (e) {
    log({ step: 'fail', err: String(e) });
  }
  T({ load: @PROBE@ });
})();
)JS";

// Posts to the program's handler directly, since the binding is not expected here. Both outcomes
// are noted for 1.5 s, with undefined written as null to stay visible in the JSON, and then the
// page quits the program.
const char* kProbe = R"HTML(<!doctype html><html><body><script>
const T = (o) => window.webkit.messageHandlers.corvaneTest.postMessage(JSON.stringify(o));
const said = [];
const port = window.webkit.messageHandlers.corvane;
port.postMessage(JSON.stringify({ method: 'OpenCollection', args: [@DIR2@, false] }))
  .then((r) => said.push('resolved:' + JSON.stringify(r === undefined ? null : r)), (e) => said.push('rejected:' + e));
setTimeout(async () => {
  await T({ print: JSON.stringify({ step: 'probe', binding: typeof window.main, said }) });
  T({ quit: 0 });
}, 1500);
</script></body></html>)HTML";

// The JSON form of a string is also a valid JavaScript literal, quotes and backslashes escaped, so
// paths and addresses can be pasted into the scripts as they are.
std::string quoted(const std::string& s) { return nlohmann::json(s).dump(); }

TEST(Window, BindingCallsEventsAndTheOutsideWorld) {
  testing::TempDir home, work;
  work.Write("one/corvane.yaml", "version: 1\nname: Shop\n");
  // The folder the outside page tries to open. It must differ from "one", so that a successful
  // call would leave a trace in the recent list.
  work.Write("two/corvane.yaml", "version: 1\nname: Other\n");
  // Sends the caller's User-Agent back in the body, which lets the test see which agent the
  // program used.
  testing::TestServer api([](const testing::Request& r) {
    return testing::Response{.headers = {{"Content-Type", "application/json"}}, .body = R"({"pong":")" + r.Header("User-Agent") + "\"}"};
  });
  work.Write("one/ping.yaml", "type: http\nname: Ping\nmethod: GET\nurl: " + api.URL("/ping") + "\n");
  // Only /probe.html has content; any other path gets 404 but would still show up in the request
  // list checked at the end.
  testing::TestServer outside([&](const testing::Request& r) {
    std::string page = base::ReplaceAll(kProbe, "@DIR2@", quoted(work.str() + "/two"));
    if (r.path == "/probe.html") return testing::Response{.headers = {{"Content-Type", "text/html"}}, .body = page};
    return testing::Response{.status = 404};
  });

  std::filesystem::path shot = std::filesystem::path(CORVANE_ARTEFACT_DIR) / "window_test.png";
  // Removes a picture left by an earlier run, so that finding the file afterwards proves this run
  // wrote it. A missing file is no error here.
  std::filesystem::remove(shot);
  std::string script = kScript;
  script = base::ReplaceAll(script, "@DIR@", quoted(work.str() + "/one"));
  script = base::ReplaceAll(script, "@SHOT@", quoted(shot.string()));
  script = base::ReplaceAll(script, "@NAV@", quoted(outside.URL("/nav.html")));
  script = base::ReplaceAll(script, "@PROBE@", quoted(outside.URL("/probe.html")));
  auto scriptFile = work.Write("test.js", script);

  std::string config = home.str() + "/.config";
  // No folder argument is given below; this list, {"recent": [".../one"]}, is what makes the
  // interface open "Shop" at start, and the script waits for that title.
  home.Write(".config/corvane/config.json", json({{"recent", {work.str() + "/one"}}}).dump());
  testing::Ran ran = RunTestBuild({"XDG_CONFIG_HOME=" + config, "CORVANE_TEST_SCRIPT=" + scriptFile.string()}, {},
                                  work.str(), home.str());
  ASSERT_FALSE(ran.timedOut) << ran.out << ran.err;
  EXPECT_EQ(ran.status, 0) << ran.err;

  auto [steps, opened, rest] = ParsePrinted(ran.out);
  // A script failure is reported with its own error before any single step is compared.
  ASSERT_FALSE(steps.count("fail")) << steps["fail"].dump();

  // The page sees exactly the bound methods, under both names, and the event channel.
  auto shell = std::make_shared<TestShell>();
  // A second application object inside the test, on a test shell without a window, serves only to
  // list the names that BindMethods registers.
  App app(shell);
  Bridge bridge;
  BindMethods(bridge, app);
  json names = bridge.Names();
  // Arrays compare in order: the script sorts its keys, so Names() has to give the same sorted
  // order.
  EXPECT_EQ(steps["binding"]["names"], names);
  EXPECT_EQ(steps["binding"]["same"], true);
  EXPECT_EQ(steps["binding"]["frozen"], true);
  EXPECT_EQ(steps["binding"]["drop"], "function");

  EXPECT_EQ(steps["open"]["name"], "Shop");
  EXPECT_EQ(steps["open"]["title"], "Shop — Corvane");
  // The tree shows the name written inside the file, "Ping", and not the file name ping.yaml.
  EXPECT_EQ(steps["tree"]["names"], json({"Ping"}));

  // The send went out with the program's user agent and was traced as id 1.
  EXPECT_EQ(steps["send"]["status"], 200) << steps["send"]["error"];
  EXPECT_EQ(steps["send"]["body"], R"({"pong":"Corvane/0.12.0"})");
  // Exactly one trace, as [id, url, status]; none arriving within the script's wait would give an
  // empty list and fail.
  EXPECT_EQ(steps["send"]["traces"], json::array({json::array({1, api.URL("/ping"), 200})}));

  // The next lines index both entries, so the size must hold first.
  ASSERT_EQ(steps["reject"]["errs"].size(), 2u);
  EXPECT_EQ(steps["reject"]["errs"][0], "DIR_NOT_FOUND");
  // Numbers were passed where a path and a flag belong. Only the method's name in front is fixed;
  // the rest of the message is free to change.
  EXPECT_TRUE(std::string(steps["reject"]["errs"][1]).starts_with("OpenCollection: ")) << steps["reject"];
  EXPECT_EQ(steps["reject"]["absent"], "undefined");

  EXPECT_EQ(steps["shot"]["result"], "saved");
  EXPECT_TRUE(std::filesystem::exists(shot) && std::filesystem::file_size(shot) > 0);

  // The view did not leave the page: the address went to the system browser instead.
  EXPECT_EQ(steps["guard"]["href"], "app://corvane/index.html");
  // The test build records addresses meant for the browser instead of opening them; exactly this
  // one is expected.
  EXPECT_EQ(opened, std::vector<std::string>{outside.URL("/nav.html")});

  // The outside page was shown (by the test hook) but got neither the binding nor an answer,
  // and its call never reached the application object.
  ASSERT_TRUE(steps.count("probe")) << ran.out;
  EXPECT_EQ(steps["probe"]["binding"], "undefined");
  // A call that resolves must carry no value, and a rejection fails. An empty list is accepted
  // too: a call that never settles got no answer either.
  for (const auto& s : steps["probe"]["said"]) EXPECT_EQ(s, "resolved:null");
  std::vector<std::string> paths;
  for (const auto& r : outside.Requests()) paths.push_back(r.path);
  // /nav.html is absent, so the refused navigation did not even fetch the page.
  EXPECT_EQ(paths, std::vector<std::string>{"/probe.html"});
  appstate::Config saved = appstate::Load(config + "/corvane");
  // Opening "two" from the outside page would have added it here. Opening "one" again from the
  // script left a single entry.
  EXPECT_EQ(saved.recent, std::vector<std::string>{work.str() + "/one"});
}

}  // namespace
}  // namespace corvane::desktop
