/*
 * Runs the loop and its event against real threads and real clocks: hand-offs between fibers,
 * waits that overlap, wake-ups from a second thread, and an event used with no loop at all. The
 * fibers write to the test's locals by reference and the checks follow Run, which returns only
 * when they have ended.
 */
#include "core/base/fiber.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace corvane::base {
namespace {

using namespace std::chrono_literals;

TEST(Fiber, FibersTakeTurnsOnOneThreadWhileTheyWait) {
  Loop loop;
  Event ping, pong;
  std::string trace;
  std::thread::id a, b;
  loop.Spawn([&] {
    a = std::this_thread::get_id();
    EXPECT_TRUE(InFiber());
    trace += "a1 ";
    // The second fiber has not started yet, so this only marks ping as set and its later Wait
    // returns without parking; pong's Wait does park.
    ping.Set();
    pong.Wait();
    trace += "a2 ";
  });
  loop.Spawn([&] {
    b = std::this_thread::get_id();
    ping.Wait();
    trace += "b1 ";
    pong.Set();
  });
  loop.Run();
  EXPECT_EQ(trace, "a1 b1 a2 ");
  EXPECT_EQ(a, std::this_thread::get_id());
  EXPECT_EQ(b, a);
  EXPECT_FALSE(InFiber());
}

TEST(Fiber, SleepsAndTimedWaitsOverlap) {
  // Twenty sleeps of 100 ms on one thread take about 100 ms in all, not two seconds.
  Loop loop;
  int woke = 0;
  for (int i = 0; i < 20; ++i) {
    loop.Spawn([&] {
      EXPECT_TRUE(Context::Background().Sleep(100ms));
      Event never;
      EXPECT_FALSE(never.WaitUntil(Clock::now() + 10ms));
      ++woke;
    });
  }
  auto start = Clock::now();
  loop.Run();
  EXPECT_EQ(woke, 20);
  // Run one after another, twenty waits of 110 ms would take 2.2 s and miss this bound.
  EXPECT_LT(Clock::now() - start, 1500ms);
}

TEST(Fiber, AnotherThreadResumesAParkedFiberAndCancelEndsItsSleep) {
  Loop loop;
  Event fromThread;
  auto [ctx, cancel] = WithCancel(Context::Background());
  bool slept = true, got = false;
  loop.Spawn([&] {
    got = fromThread.WaitUntil(Clock::now() + 10s);
    slept = ctx.Sleep(10s);
  });
  std::jthread other([&, cancel = cancel] {
    std::this_thread::sleep_for(20ms);
    fromThread.Set();
    std::this_thread::sleep_for(20ms);
    cancel();
  });
  auto start = Clock::now();
  loop.Run();
  EXPECT_TRUE(got);
  EXPECT_FALSE(slept);
  // Both waits could last 10 s, so ending sooner shows that Set and cancel cut them short.
  EXPECT_LT(Clock::now() - start, 5s);
}

TEST(Fiber, EventOnPlainThreads) {
  Event e;
  EXPECT_FALSE(e.WaitUntil(Clock::now() + 5ms));
  std::jthread setter([&] {
    std::this_thread::sleep_for(10ms);
    e.Set();
  });
  e.Wait();
  EXPECT_TRUE(e.IsSet());
  // The deadline has passed, but a set event is noticed before the time is looked at.
  EXPECT_TRUE(e.WaitUntil(Clock::now()));
}

}  // namespace
}  // namespace corvane::base
