/*
 * Runs load tests against a local test server and checks option limits, request counts, pacing,
 * ramp-up, cookies, cancellation and refusals. Peer sets up a temporary workspace whose one
 * request points at its own server; the tests hand both to load::Run and compare the returned
 * statistics with what the server received. Timing checks use ranges, because thread scheduling
 * shifts arrivals by some milliseconds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include "core/i18n/i18n.h"
#include "core/load/load.h"
#include "core/workspace/workspace.h"
#include "testing/server.h"
#include "testing/tempdir.h"

namespace corvane::load {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// Scoped so that the language goes back to Russian even when a failed ASSERT leaves the test
// early.
struct English {
  English() { i18n::SetLanguage("en"); }
  ~English() { i18n::SetLanguage("ru"); }
};

TEST(Validate, Table) {
  English en;
  auto opts = [](int64_t workers, int64_t count, nanoseconds dur) {
    Options o;
    o.Workers = workers;
    o.Count = count;
    o.Duration = dur;
    return o;
  };
  struct Case {
    const char* what;
    Options o;
    const char* message;  // null: valid
  };
  // Changes a copy and returns it, so a table row can set one more field in place.
  auto with = [](Options o, auto change) {
    change(o);
    return o;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Limits are tried on both sides, such as 500 and 501 workers. A negative duration counts as
  // unset, so -1s with no count gives the "neither" message. The tiny rate is valid because its
  // huge gap is later capped at the longest duration.
  const std::vector<Case> cases = {
      {"0 workers", opts(0, 1, {}), "the number of workers must be between 1 and 500"},
      {"501 workers", opts(501, 1, {}), "the number of workers must be between 1 and 500"},
      {"500 workers", opts(500, 1, {}), nullptr},
      {"both", opts(1, 5, 1s), "set either the number of requests or the duration, not both"},
      {"neither", opts(1, 0, -1s), "set the number of requests or the duration"},
      {"count 1000001", opts(1, 1000001, {}), "the number of requests must be at most 1000000"},
      {"count 1000000", opts(1, 1000000, {}), nullptr},
      {"hour and 1 ns", opts(1, 0, 1h + 1ns), "duration must be at most 1 hour"},
      {"hour", opts(1, 0, 1h), nullptr},
      {"negative ramp-up", with(opts(1, 1, {}), [](Options& o) { o.RampUp = -1ns; }),
       "ramp-up must be between 0 and 1 hour"},
      {"ramp-up of an hour", with(opts(1, 1, {}), [](Options& o) { o.RampUp = 1h; }), nullptr},
      {"negative rate", with(opts(1, 1, {}), [](Options& o) { o.Rate = -1; }), "the RPS limit cannot be negative"},
      {"NaN rate", with(opts(1, 1, {}), [&](Options& o) { o.Rate = nan; }), "the RPS limit cannot be negative"},
      {"infinite rate", with(opts(1, 1, {}), [&](Options& o) { o.Rate = inf; }), "the RPS limit cannot be negative"},
      {"tiny rate", with(opts(1, 1, {}), [](Options& o) { o.Rate = 1e-300; }), nullptr},
  };
  for (const Case& c : cases) {
    auto s = c.o.Validate();
    if (!c.message) {
      // gtest evaluates the streamed part only when the check fails, so error() is not called on a
      // valid status.
      EXPECT_TRUE(s) << c.what << ": " << s.error().message();
    } else {
      ASSERT_FALSE(s) << c.what;
      EXPECT_EQ(s.error().message(), c.message) << c.what;
    }
  }
}

// A collection with one request to a loopback server that records arrival times.
struct Peer {
  // Guards arrivals while the server is handling requests; tests read the list after Run has
  // returned.
  std::mutex mu;
  std::vector<std::chrono::steady_clock::time_point> arrivals;
  // A plain function pointer, so a replacement lambda can capture nothing. Tests set it before the
  // run starts.
  testing::Response (*answer)(const testing::Request&) = [](const testing::Request&) {
    return testing::Response{.body = "ok"};
  };
  // The handler uses mu, arrivals and answer through this. They are declared above the server, so
  // they are built before it and destroyed after it.
  testing::TestServer srv{[this](const testing::Request& r) {
    {
      // The lock ends before the answer is made, so it covers just the arrival time.
      std::lock_guard lock(mu);
      arrivals.push_back(std::chrono::steady_clock::now());
    }
    return answer(r);
  }};
  // Declared before ws, so the workspace pointer is released before the directory object is
  // destroyed.
  testing::TempDir coll;
  std::shared_ptr<workspace::Workspace> ws;
  collection::Request req;

  Peer() {
    coll.Write("corvane.yaml", "version: 1\nname: load\n");
    coll.Write("ping.yaml", "type: http\nname: Ping\nmethod: GET\nurl: " + srv.URL("/ping") + "\n");
    auto w = workspace::Workspace::Open(coll.str(), nullptr, "");
    // EXPECT, because gtest's fatal assertions cannot be used in a constructor.
    EXPECT_TRUE(w);
    ws = *w;
    req = *ws->Request("ping.yaml");
  }
};

Options countOf(int64_t workers, int64_t count) {
  Options o;
  o.Workers = workers;
  o.Count = count;
  return o;
}

TEST(Run, CountModeSendsExactlyCount) {
  Peer p;
  std::vector<Stats> ticks;
  // Twice as many workers as requests: those that get no permit leave without sending. The
  // callback runs on this thread, so ticks needs no lock.
  auto s = load::Run(base::Context::Background(), *p.ws, p.req, [&](const Stats& st) { ticks.push_back(st); },
               countOf(10, 5));
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(p.srv.Requests().size(), 5u);
  EXPECT_EQ(s->Total, 5);
  EXPECT_EQ(s->OK + s->Failed, s->Total);
  EXPECT_TRUE(s->Done);
  EXPECT_FALSE(s->Stopped);
  // The final snapshot is taken after the worker threads are joined, when each worker has already
  // lowered the counter.
  EXPECT_EQ(s->Workers, 0);
  ASSERT_FALSE(ticks.empty());
  // The final statistics go to the callback too, as its last call.
  EXPECT_TRUE(ticks.back().Done);
  ASSERT_EQ(s->Statuses.size(), 1u);
  EXPECT_EQ(s->Statuses[0].Code, 200);
  // History stays untouched and no absent callback is needed.
  auto again = load::Run(base::Context::Background(), *p.ws, p.req, nullptr, countOf(2, 3));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Total, 3);
}

TEST(Run, RateLimitAndProgress) {
  Peer p;
  Options o;
  o.Workers = 4;
  o.Duration = 3s;
  // In 3 s the slots run from 0 to 2750 ms, 12 in all; the one at 3000 ms meets the deadline and
  // is refused.
  o.Rate = 4;
  o.Interval = 1s;
  int live = 0;
  auto s = load::Run(base::Context::Background(), *p.ws, p.req, [&](const Stats& st) { live += st.Done ? 0 : 1; }, o);
  ASSERT_TRUE(s);
  // Slots 250 ms apart from the start; a slot at the deadline ends its worker.
  EXPECT_GE(s->Total, 11);
  EXPECT_LE(s->Total, 13);
  // Ticks fall due at 1 s and 2 s, while the last slot keeps the run going until about 2.75 s.
  EXPECT_GE(live, 2);
  EXPECT_LE(live, 4);
  ASSERT_TRUE(s->Series);
  // Seconds 0 and 1 close whole, and the rest, about 0.75 s, is long enough for a third point.
  EXPECT_GE(s->Series->size(), 3u);
}

TEST(Run, RampUpSpreadsWorkerStarts) {
  Peer p;
  // The first worker is still waiting for its answer when the last one starts at 600 ms, so no
  // worker takes a second permit and each arrival marks one start.
  p.answer = [](const testing::Request&) { return testing::Response{.body = "slow", .delay = 1500ms}; };
  Options o = countOf(4, 4);
  o.RampUp = 800ms;
  auto t0 = std::chrono::steady_clock::now();
  auto s = load::Run(base::Context::Background(), *p.ws, p.req, nullptr, o);
  ASSERT_TRUE(s);
  ASSERT_EQ(p.arrivals.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    auto at = std::chrono::duration_cast<std::chrono::milliseconds>(p.arrivals[i] - t0).count();
    EXPECT_GE(at, int64_t(i) * 200 - 5) << i;
    // The allowance of 150 ms is below the 200 ms step, so neighbouring workers' windows do not
    // overlap.
    EXPECT_LT(at, int64_t(i) * 200 + 150) << i;
  }
}

TEST(Run, CookiesStayInTheRunsJar) {
  Peer p;
  p.answer = [](const testing::Request& r) {
    testing::Response resp{.body = "c", .delay = 5ms};
    // The cookie is set only for requests that come without it, so later requests carry it from
    // the jar.
    if (r.Header("Cookie").find("run=1") == std::string::npos) resp.headers = {{"Set-Cookie", "run=1; Path=/"}};
    return resp;
  };
  cookies::Cookie pre{.Name = "pre", .Value = "1", .Domain = "127.0.0.1", .Path = "/", .Expires = {},
                      .Secure = false, .HttpOnly = false, .HostOnly = true, .SameSite = ""};
  // Placed in the collection's jar before the run, to show that existing cookies are copied into
  // the private one.
  p.ws->Cookies->Set(pre);
  auto s = load::Run(base::Context::Background(), *p.ws, p.req, nullptr, countOf(4, 40));
  ASSERT_TRUE(s);
  auto reqs = p.srv.Requests();
  ASSERT_EQ(reqs.size(), 40u);
  std::set<int> connsWithCookie;
  int withCookie = 0;
  for (const auto& r : reqs) {
    EXPECT_NE(r.Header("Cookie").find("pre=1"), std::string::npos);
    if (r.Header("Cookie").find("run=1") != std::string::npos) {
      ++withCookie;
      connsWithCookie.insert(r.connection);
    }
  }
  // Only requests that started before the first answer lack it.
  EXPECT_GE(withCookie, 36);
  // The cookie shows up on more than one connection, so it is shared by the run and not tied to
  // the connection that received it.
  EXPECT_GE(connsWithCookie.size(), 2u);
  auto after = p.ws->Cookies->All();
  // "run" was stored in the private copy, so the collection's jar still holds just the cookie set
  // above.
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].Name, "pre");

  // With cookies switched off, nothing is copied or kept.
  p.srv.Clear();
  p.ws->CookiesDisabled = true;
  ASSERT_TRUE(load::Run(base::Context::Background(), *p.ws, p.req, nullptr, countOf(1, 2)));
  for (const auto& r : p.srv.Requests()) EXPECT_FALSE(r.Has("Cookie"));
}

TEST(Run, CancelStopsTheRun) {
  Peer p;
  Options o;
  o.Workers = 8;
  o.Duration = 30s;
  // Worker i starts after 2.5 s times i, so at the cancel after 300 ms worker 0 is sending and the
  // other seven still sleep. The run ends early only if those sleeps are interrupted.
  o.RampUp = 20s;
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  std::jthread stopper([cancel = cancel] {
    std::this_thread::sleep_for(300ms);
    cancel();
  });
  auto t0 = std::chrono::steady_clock::now();
  auto s = load::Run(ctx, *p.ws, p.req, nullptr, o);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->Done);
  EXPECT_TRUE(s->Stopped);
  // Worker 0 finished some requests before the cancel; an execution cut off by it is not recorded.
  EXPECT_GT(s->Total, 0);
  EXPECT_EQ(s->OK + s->Failed, s->Total);

  // Already cancelled: no request at all.
  p.srv.Clear();
  // The context is still cancelled, and admit checks that before it gives out a permit.
  auto none = load::Run(ctx, *p.ws, p.req, nullptr, countOf(3, 10));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->Stopped);
  EXPECT_EQ(none->Total, 0);
  EXPECT_TRUE(p.srv.Requests().empty());
}

TEST(Run, RefusesBeforeStarting) {
  English en;
  Peer p;
  for (const char* type : {"grpc", "websocket", "sse"}) {
    collection::Request r = p.req;
    r.Type = type;
    // The options are valid here, since Run checks them before the request type.
    auto s = load::Run(base::Context::Background(), *p.ws, r, nullptr, countOf(1, 1));
    ASSERT_FALSE(s) << type;
    EXPECT_EQ(s.error().message(), "load tests are available only for HTTP and GraphQL requests");
  }
  auto bad = load::Run(base::Context::Background(), *p.ws, p.req, nullptr, countOf(0, 1));
  ASSERT_FALSE(bad);
  // Covers the three refused types and the refused options together.
  EXPECT_TRUE(p.srv.Requests().empty());
  collection::Request untyped = p.req;
  // An empty type passes the check in Run just as "http" does.
  untyped.Type.clear();
  auto ok = load::Run(base::Context::Background(), *p.ws, untyped, nullptr, countOf(1, 1));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->Total, 1);
}

}  // namespace
}  // namespace corvane::load
