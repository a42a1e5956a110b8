// The runner: errors, stops from outside, caps and concurrent runs.

#include "core/script/script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/script/testutil.h"

namespace corvane::script {
namespace {

using namespace std::chrono_literals;
using testutil::ExpectClean;
using testutil::Fixture;

// Run returns its empty Result as soon as trimming leaves nothing, before it looks at the context
// or asks for a script thread.
TEST(Run, BlankScriptDoesNothing) {
  Fixture f;
  Result r = f.Pre(" \n\t\u00a0\n");
  EXPECT_TRUE(r.Tests.empty());
  EXPECT_TRUE(r.Logs.empty());
  EXPECT_TRUE(r.Errors.empty());
}

// The context is done before Run is called, so the error comes from Run's own early return and not
// from Runner::reason(). Both spell the cancellation the same way, and StoppedFromOutside expects
// this same text.
TEST(Run, CancelledBeforeStart) {
  Fixture f;
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  cancel();
  Result r = f.Pre("pm.test('x', function () {});", 5s, ctx);
  EXPECT_TRUE(r.Tests.empty());
  EXPECT_EQ(r.Errors, std::vector<std::string>{"request pre-request: выполнение отменено"});
}

// A thrown error is not a stop: st_.stop stays kNone, so Runner::run still collects the legacy
// tests and takes over the changed request after the failed evaluation.
TEST(Run, ThrownErrorsKeepWhatCameBefore) {
  Fixture f;
  Result r = f.Pre(
      "pm.test('before', function () {});\nconsole.log('x');\ntests['legacy'] = true;\n"
      "pm.request.url = 'http://changed';\nthrow new TypeError('boom');\npm.test('after', function () {});");
  ASSERT_EQ(r.Errors.size(), 1u);
  EXPECT_EQ(r.Errors[0], "request pre-request: TypeError: boom (request pre-request:5)");
  // Legacy tests are appended once the evaluation is over, so 'legacy' follows every pm.test
  // result wherever the script assigned it.
  ASSERT_EQ(r.Tests.size(), 2u);
  EXPECT_EQ(r.Tests[0].Name, "before");
  EXPECT_EQ(r.Tests[1].Name, "legacy");
  EXPECT_EQ(r.Logs.size(), 1u);
  EXPECT_EQ(f.request.URL, "http://changed");

  r = f.Pre("var a = 1;\n\nthrow 'plain';");
  ASSERT_EQ(r.Errors.size(), 1u);
  EXPECT_NE(r.Errors[0].find("plain"), std::string::npos) << r.Errors[0];
  EXPECT_NE(r.Errors[0].find(":3)"), std::string::npos) << r.Errors[0];

  // Endless recursion runs out of engine stack and raises an ordinary exception, so its text comes
  // from TakeException and not from one of the stop reasons.
  r = f.Pre("function f(n) { return f(n + 1) + 1; }\nf(0);");
  ASSERT_EQ(r.Errors.size(), 1u);
  EXPECT_NE(r.Errors[0].find("too much recursion"), std::string::npos) << r.Errors[0];

  r = f.Pre("var ok = 1;\nlet x = ;");
  ASSERT_EQ(r.Errors.size(), 1u);
  EXPECT_NE(r.Errors[0].find("SyntaxError"), std::string::npos) << r.Errors[0];
  EXPECT_NE(r.Errors[0].find("request pre-request:2"), std::string::npos) << r.Errors[0];
}

TEST(Run, FreshGlobalEachRun) {
  Fixture f;
  ExpectClean(f.Pre("let shared = 1; const c = 2; var leaked = 3;"));
  // A reused global would fail here twice over: declaring shared again with let is a SyntaxError,
  // and leaked would still be a property of the global.
  ExpectClean(f.Pre("let shared = 5; if (typeof leaked !== 'undefined') throw new Error('leak');"));
}

// The runaway cases: what was recorded before the stop survives, nothing after it does.
// The same script again and again, and runs close together, take compiled code and globals
// made ahead of time; none of them may carry anything over.
TEST(Run, RepeatedRunsStayFresh) {
  Fixture f;
  // The two marks cover different leaks, one on the global object itself and one on a built-in
  // prototype that every array reads through. The check comes before the planting, so the first
  // run passes and the three after it would see anything left behind.
  const char* same =
      "if (globalThis.mark !== undefined || [].extra !== undefined) throw new Error('leak');\n"
      "let seen = 1; globalThis.mark = 1; Array.prototype.extra = 1;";
  for (int i = 0; i < 4; ++i) ExpectClean(f.Pre(same));

  // The objects the prelude builds before a run belong to that run's global alone.
  for (const char* object : {"pm", "pm.environment", "pm.request.headers", "pm.response",
                             "pm.response.headers", "Object.getPrototypeOf(pm.expect(1))", "console",
                             "postman", "bru", "req", "res", "tests", "Math", "Date.prototype",
                             "RegExp.prototype", "Error.prototype"}) {
    SCOPED_TRACE(object);
    std::string o = object;
    std::string code = "if (" + o + ".planted !== undefined) throw new Error('leak'); " + o + ".planted = 1;";
    // Post is used because pm.response and res need a response to stand for. Runs two and three
    // fail if the planted property outlived the run before them.
    for (int i = 0; i < 3; ++i) ExpectClean(f.Post(code));
  }
  // The two changes must fare differently. The response is const and written out afresh for each
  // run, so the pushed item is gone and two remain; the added header goes back into f.request and
  // so reaches the next script.
  ExpectClean(f.Post("pm.response.json().items.push(1); pm.request.headers.add({key: 'X-Kept', value: '1'});"));
  ExpectClean(f.Post("if (pm.response.json().items.length !== 2 || pm.request.headers.has('X-Kept') !== true)"
                     " throw new Error('records');"));

  const char* crypto = "if (CryptoJS.SHA256('a').toString().length !== 64) throw new Error('bad digest');";
  // Naming the library is what loads it, so this one spells the name out of parts.
  const char* plain =
      "if (globalThis['Crypto' + 'JS'] !== undefined) throw new Error('loaded without asking');";
  // Run decides by searching the source text for the library's name. Going from scripts that name
  // it to scripts that don't, and back, shows that a global made for one kind is not handed to the
  // other.
  for (int i = 0; i < 3; ++i) ExpectClean(f.Pre(crypto));
  for (int i = 0; i < 3; ++i) ExpectClean(f.Pre(plain));
  ExpectClean(f.Pre(crypto));

  // A text that does not compile must report its error again when it comes back, not just the
  // first time.
  for (int i = 0; i < 2; ++i) {
    Result r = f.Pre("var ok = 1;\nlet x = ;");
    ASSERT_EQ(r.Errors.size(), 1u);
    EXPECT_NE(r.Errors[0].find("SyntaxError"), std::string::npos) << r.Errors[0];
  }
}

TEST(Run, StoppedFromOutside) {
  struct Case {
    const char* name;
    const char* code;
    std::chrono::milliseconds timeout;
    bool cancel;
    const char* error;
    // Idle before the run for longer than the watchdog keeps watching without runs.
    bool afterPause = false;
  };
  // In the promise case the script itself returns normally and the loop runs inside js::RunJobs,
  // so step() only notices through its second look at st_.stop. The texts are compared whole,
  // including how the time-out is formatted: 1500ms reads as 1.5s.
  const Case cases[] = {
      {"endless loop", "for (;;) {}", 300ms, false,
       "request pre-request: скрипт выполнялся дольше 300ms и был остановлен"},
      {"loop in a promise job", "Promise.resolve().then(function () { for (;;) {} });", 1500ms, false,
       "request pre-request: скрипт выполнялся дольше 1.5s и был остановлен"},
      {"cancelled loop", "for (;;) {}", 10s, true, "request pre-request: выполнение отменено"},
      {"cancelled sleep", "bru.sleep(20000); pm.test('after', function () {});", 10s, true,
       "request pre-request: выполнение отменено"},
      {"endless loop after a pause", "for (;;) {}", 300ms, false,
       "request pre-request: скрипт выполнялся дольше 300ms и был остановлен", true},
      {"short time-out after a pause", "for (;;) {}", 3ms, false,
       "request pre-request: скрипт выполнялся дольше 3ms и был остановлен", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pause outlasts the watchdog's linger of one second, so it sleeps with no wake-up time of
    // its own. Only the kick from Started() makes it see the new deadline.
    if (c.afterPause) std::this_thread::sleep_for(1500ms);
    Fixture f;
    auto [ctx, cancel] = base::WithCancel(base::Context::Background());
    std::jthread canceller;
    if (c.cancel) {
      // The lambda holds its own copy of cancel, and the jthread joins at the end of the
      // iteration.
      canceller = std::jthread([cancel] {
        std::this_thread::sleep_for(200ms);
        cancel();
      });
    }
    auto start = base::Clock::now();
    // The legacy test and the new URL are there to be lost: after a stop, step() refuses the calls
    // that would collect them. Those refusals add no error, so the one from the evaluation stays
    // alone.
    std::string code = std::string("pm.test('before', function () {}); tests['t'] = 1;"
                                   "pm.request.url = 'http://changed';\n") + c.code;
    Result r = f.Pre(code, c.timeout, ctx);
    auto took = base::Clock::now() - start;
    EXPECT_EQ(r.Errors, std::vector<std::string>{c.error});
    ASSERT_EQ(r.Tests.size(), 1u);  // no legacy tests after a stop
    EXPECT_EQ(r.Tests[0].Name, "before");
    EXPECT_EQ(f.request.URL, "http://api.example.test/users/1");  // no request changes either
    // A cancelled run must end within 5s, well before its own 10s time-out and the 20s sleep, so
    // only the cancellation can have ended it. A timed-out run gets 2s of slack, for example 2.3s
    // for a 300ms limit.
    EXPECT_LT(took, c.cancel ? 5s : c.timeout + 2s);
  }
}

TEST(Run, SleepWaitsAndIsBounded) {
  Fixture f;
  auto start = base::Clock::now();
  // The negative and the non-numeric argument must neither throw nor wait noticeably; the upper
  // bound below would catch -5 turned into a huge delay.
  ExpectClean(f.Pre("bru.sleep(150); __host.sleep(-5); __host.sleep('x');"));
  auto took = base::Clock::now() - start;
  EXPECT_GE(took, 150ms);
  EXPECT_LT(took, 2s);
}

TEST(Run, AllocationBombIsStopped) {
  // Buffer contents live in the malloc heap and small objects in the garbage-collected one. The
  // memory check adds both figures, so a script cannot get by through filling just one.
  const char* bombs[] = {
      "var keep = []; for (;;) keep.push(new Uint8Array(16 << 20).fill(1));",
      "var keep = []; for (;;) keep.push(new ArrayBuffer(64 << 20));",
      "var keep = []; for (;;) keep.push(('x' + keep.length).repeat(1000));",
      "var keep = []; for (;;) keep.push({a: [1, 2, 3], b: 'x' + keep.length});",
  };
  for (const char* code : bombs) {
    SCOPED_TRACE(code);
    Fixture f;
    // The long time-out leaves room for the memory limit to end the run before the deadline does.
    Result r = f.Pre(std::string("pm.test('before', function () {});\n") + code, 60s);
    ASSERT_EQ(r.Errors.size(), 1u);
    // Only the prefix is fixed, because reason() may give the memory message or the text of an
    // exception the engine raised by itself.
    EXPECT_EQ(r.Errors[0].rfind("request pre-request: ", 0), 0u) << r.Errors[0];
    EXPECT_EQ(r.Tests.size(), 1u);
  }
  // The thread that ran them still works.
  Fixture f;
  ExpectClean(f.Pre("pm.test('fine', function () { pm.expect([1, 2]).to.have.lengthOf(2); });"));
}

TEST(Run, ConsoleCaps) {
  Fixture f;
  Result r = f.Pre("for (var i = 0; i < 1200; i++) console.log(i); ");
  // Lines past the cap are dropped and do not push out earlier ones, so the last one kept is
  // number 999 of 0 to 1199.
  ASSERT_EQ(r.Logs.size(), 1000u);
  EXPECT_EQ(r.Logs.back().Text, "999");

  // Joining n empty elements gives n - 1 separators: 20000 letters of one byte, and 5001 letters
  // of two bytes, which make 10002. Both exceed the cap of 10000 bytes and end in an ellipsis.
  r = f.Pre("console.log(new Array(20001).join('a')); console.log(new Array(5002).join('ж'));");
  ASSERT_EQ(r.Logs.size(), 2u);
  EXPECT_EQ(r.Logs[0].Text, std::string(10000, 'a') + "\u2026");
  // Cut at a character boundary: 5000 two-byte letters fit exactly.
  std::string zh;
  for (int i = 0; i < 5000; ++i) zh += "ж";
  EXPECT_EQ(r.Logs[1].Text, zh + "\u2026");

  // Merge gathers more than one run's cap.
  Result all;
  Result a = f.Pre("for (var i = 0; i < 1000; i++) console.log(i); pm.test('a', function () {});");
  all.Merge(a);
  // Merging the same result again appends it again; nothing is deduplicated.
  all.Merge(a);
  EXPECT_EQ(all.Logs.size(), 2000u);
  EXPECT_EQ(all.Tests.size(), 2u);
}

TEST(Run, ResultJSON) {
  Result r;
  base::JSONWriter empty;
  WriteJSON(empty, r);
  EXPECT_EQ(empty.str(), R"({"tests":[],"logs":[],"errors":[]})");
  // The three tests cover the optional fields: neither one, an error, a skip. The writer escapes
  // the < in the error, and the raw string below holds that escape literally.
  r.Tests = {{"a", true, "", false}, {"b", false, "x<y", false}, {"c", true, "", true}};
  r.Logs = {{"warn", "w"}};
  r.Errors = {"e"};
  base::JSONWriter w;
  WriteJSON(w, r);
  EXPECT_EQ(w.str(),
            R"({"tests":[{"name":"a","passed":true},{"name":"b","passed":false,"error":"x\u003cy"},)"
            R"({"name":"c","passed":true,"skip":true}],"logs":[{"level":"warn","text":"w"}],"errors":["e"]})");
}

TEST(Run, HostLayersAndMergedView) {
  Fixture f;
  f.vars.Globals.Values = {{"x", "g"}};
  f.vars.Local.Values = {{"x", "l"}};
  f.vars.Folder = Map{{"x", "f"}, {"y", "f"}};
  // x is set in three layers and Local wins the merged view, while y comes from the folder alone.
  // A get by scope name reads just that layer and gives null for a missing name; a set under an
  // unknown scope name lands in Local.
  Result r = f.Pre(
      "var all = JSON.parse(__host.all('variables'));"
      "if (all.x !== 'l' || all.y !== 'f') throw new Error(JSON.stringify(all));"
      "if (__host.get('globals', 'x') !== 'g' || __host.get('environment', 'x') !== null) throw new Error('get');"
      "__host.set('anything-else', 'n', 'v');");
  ExpectClean(r);
  EXPECT_EQ(f.vars.Local.Values.at("n"), "v");
}

TEST(Run, ConcurrentRuns) {
  constexpr int kThreads = 16, kRuns = 25;
  std::atomic<int> failures{0};
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kRuns; ++i) {
        Fixture f;
        // The id is unique among the 400 runs, so reading it back from the run's own environment
        // shows that no run saw another's variables.
        std::string id = std::to_string(t) + "-" + std::to_string(i);
        f.vars.Environment.Values = {{"id", id}};
        Result r = f.Post(
            "pm.environment.set('seen', pm.environment.get('id'));"
            "pm.test('body', function () { pm.response.to.have.jsonBody('items[0].id', 7); });" +
            std::string(i % 5 == 0 ? "CryptoJS.MD5('x');" : ""));
        if (!r.Errors.empty() || r.Tests.size() != 1 || !r.Tests[0].Passed ||
            f.vars.Environment.Values["seen"] != id) {
          ++failures;
        }
      }
    });
  }
  // Destroying the jthreads joins them, so the count is final when it is read.
  threads.clear();
  EXPECT_EQ(failures.load(), 0);
}

// A number from /proc/self/status.
long threadsNow() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    // Skips the eight characters of the label; atol passes over the white space before the number.
    if (line.starts_with("Threads:")) return std::atol(line.c_str() + 8);
  }
  return -1;
}

TEST(Run, ManyCallersShareABoundedPool) {
  // Sixty callers at once, each run waiting 100 ms: the runs queue for about one script thread
  // per core instead of each caller getting a thread (and a heap) of its own.
  Fixture warm;
  // The first run in a process starts the watchdog's thread, so it is done before the baseline is
  // taken.
  ExpectClean(warm.Pre("1;"));
  long before = threadsNow();
  constexpr long kCallers = 60;
  std::atomic<long> peak{0};
  std::atomic<int> failures{0};
  {
    // The inner block joins all callers before the results are read.
    std::vector<std::jthread> callers;
    for (long c = 0; c < kCallers; ++c) {
      callers.emplace_back([&] {
        Fixture f;
        Result r = f.Pre("__host.sleep(100); pm.test('ran', function () {});");
        if (!r.Errors.empty() || r.Tests.size() != 1) ++failures;
        long now = threadsNow();
        // Raises the peak to now. A failed exchange reloads p, and the loop ends once the stored
        // value is at least as high.
        for (long p = peak.load(); now > p && !peak.compare_exchange_weak(p, now);) {
        }
      });
    }
  }
  EXPECT_EQ(failures.load(), 0);
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of two.
  long cores = std::max(2u, std::thread::hardware_concurrency());
  // With 8 cores the growth may reach 68 threads; a script thread for each caller would bring it
  // to about 120.
  EXPECT_LE(peak.load() - before, kCallers + cores) << "threads before " << before << ", at most " << peak.load();
}

}  // namespace
}  // namespace corvane::script
