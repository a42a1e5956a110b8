/*
 * Runs round trips inside fibers of a base::Loop that polls a SendLoop, against a local server
 * that delays its answers. Each test spawns its fibers first; loop.Run then drives them on the
 * calling thread, and the results they left in captured variables are read after it returns. One
 * test covers many transfers waiting together, the other a cancel from another thread and a
 * deadline that end a waiting transfer.
 */
#include "core/netcfg/loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/base/url.h"
#include "core/i18n/i18n.h"
#include "core/netcfg/netcfg.h"
#include "testing/server.h"

namespace corvane::netcfg {
namespace {

namespace t = corvane::testing;
using namespace std::chrono_literals;

TEST(SendLoop, FibersOfOneThreadWaitForTheirAnswersTogether) {
  // Twenty fibers, three round trips each to a server that answers after 100 ms: together
  // about 300 ms on one thread and few connections each, where one at a time takes six seconds.
  i18n::SetLanguage("en");
  t::TestServer srv([](const t::Request& r) {
    t::Response resp;
    resp.delay = 100ms;
    resp.body = r.path;
    return resp;
  });
  Config cfg;
  auto tr = cfg.Transport("127.0.0.1");
  ASSERT_TRUE(tr.has_value());
  std::shared_ptr<Transport> shared = *tr;
  std::atomic<int> ok{0};
  // Declared before the loop that keeps a pointer to it, so it is destroyed after that loop.
  SendLoop net(20);
  base::Loop loop(&net);
  for (int f = 0; f < 20; ++f) {
    loop.Spawn([&, f] {
      EXPECT_EQ(SendLoop::Current(), &net);
      for (int i = 0; i < 3; ++i) {
        Request req;
        req.URL = srv.URL("/f" + std::to_string(f));
        auto res = shared->RoundTrip(base::Context::Background(), req);
        if (res && res->Status == 200 && res->Body == "/f" + std::to_string(f)) ++ok;
      }
    });
  }
  auto start = std::chrono::steady_clock::now();
  loop.Run();
  EXPECT_EQ(ok.load(), 60);
  // One at a time the 60 answers of 100 ms need 6 s, so 4 s leaves slack for a slow machine and
  // still fails a serial run.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  // Kept alive between a fiber's round trips: one connection per fiber at most.
  EXPECT_LE(srv.Connections(), 20);
  EXPECT_EQ(SendLoop::Current(), nullptr);
}

TEST(SendLoop, CancelAndDeadlineEndARoundTripInAFiber) {
  i18n::SetLanguage("en");
  t::TestServer srv([](const t::Request&) {
    t::Response resp;
    resp.delay = 3s;
    return resp;
  });
  Config cfg;
  auto tr = cfg.Transport("127.0.0.1");
  ASSERT_TRUE(tr.has_value());
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  auto [timed, stop] = base::WithTimeout(base::Context::Background(), 200ms);
  std::optional<base::Error> cancelled, late;
  SendLoop net(2);
  base::Loop loop(&net);
  loop.Spawn([&, ctx = ctx] {
    Request req;
    req.URL = srv.URL("/slow");
    auto res = (*tr)->RoundTrip(ctx, req);
    if (!res) cancelled = res.error();
  });
  loop.Spawn([&, timed = timed] {
    Request req;
    req.URL = srv.URL("/slow");
    auto res = (*tr)->RoundTrip(timed, req);
    if (!res) late = res.error();
  });
  // Cancels from outside the loop's thread while both fibers wait, so the loop has to be woken for
  // it.
  std::jthread other([cancel = cancel] {
    std::this_thread::sleep_for(100ms);
    cancel();
  });
  auto start = std::chrono::steady_clock::now();
  loop.Run();
  // Below the server's 3 s delay: passing means the contexts ended the transfers, at about 100 and
  // 200 ms, and not the answers.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_TRUE(cancelled->Is(base::ErrorKind::Cancelled)) << cancelled->message();
  ASSERT_TRUE(late.has_value());
  EXPECT_TRUE(late->Is(base::ErrorKind::DeadlineExceeded)) << late->message();
  stop();
}

}  // namespace
}  // namespace corvane::netcfg
