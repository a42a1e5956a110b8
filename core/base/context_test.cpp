/*
 * Exercises cancellation, deadlines, sleeping and typed values through the public interface, with
 * real threads and short real delays. Upper time limits are far above the expected waits, so a
 * slow machine doesn't fail them. The timer's queue is checked through its pending count, which
 * shows whether ended contexts release their entries.
 */
#include "core/base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace corvane::base {
namespace {

using namespace std::chrono_literals;

TEST(Context, CancelPropagatesToChildrenOnly) {
  auto [parent, cancelParent] = WithCancel(Context::Background());
  auto [child, cancelChild] = WithCancel(parent);
  auto [other, cancelOther] = WithCancel(parent);
  std::atomic<int> fired{0};
  child.OnCancel([&] { ++fired; });
  cancelChild();
  EXPECT_TRUE(child.Done());
  EXPECT_FALSE(parent.Done());
  EXPECT_FALSE(other.Done());
  cancelParent();
  EXPECT_TRUE(other.Done());
  ASSERT_TRUE(other.Err());
  EXPECT_TRUE(other.Err()->Is(ErrorKind::Cancelled));
  // A repeated cancel does nothing, so the callback count below stays at 1.
  cancelChild();
  EXPECT_EQ(fired.load(), 1);
  // Registering on a done context runs at once.
  child.OnCancel([&] { ++fired; });
  EXPECT_EQ(fired.load(), 2);
  // A child of a cancelled parent starts cancelled.
  auto [late, cancelLate] = WithCancel(parent);
  EXPECT_TRUE(late.Done());
}

TEST(Context, CancelCause) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  EXPECT_FALSE(ctx.Err());
  cancel.Cancel(Error("superseded"));
  EXPECT_TRUE(ctx.Err()->Is(ErrorKind::Cancelled));
  EXPECT_EQ(ctx.Cause()->message(), "superseded");
}

TEST(Context, DeadlineFiresCallbacksAndWakesSleep) {
  auto [ctx, cancel] = WithTimeout(Context::Background(), 50ms);
  std::atomic<bool> fired{false};
  ctx.OnCancel([&] { fired = true; });
  auto start = Clock::now();
  // The 50 ms deadline must cut the 5 s sleep short.
  EXPECT_FALSE(ctx.Sleep(5s));
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_TRUE(ctx.Err()->Is(ErrorKind::DeadlineExceeded));
  // The sleep may return while the timer thread is still about to run the callback, so this polls
  // for up to 100 times 5 ms.
  for (int i = 0; i < 100 && !fired; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(fired);
  // A child keeps the earlier deadline of its parent.
  auto [p, cp] = WithTimeout(Context::Background(), 1h);
  auto [c, cc] = WithTimeout(p, 2h);
  EXPECT_EQ(c.Deadline(), p.Deadline());
}

TEST(Context, SleepWokenByCancelFromOtherThread) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::jthread t([c = cancel] {
    std::this_thread::sleep_for(20ms);
    c();
  });
  auto start = Clock::now();
  EXPECT_FALSE(ctx.Sleep(10s));
  EXPECT_LT(Clock::now() - start, 2s);
  // Nothing can cancel the root, so the sleep lasts its full time and returns true.
  EXPECT_TRUE(Context::Background().Sleep(1ms));
}

struct Setting {
  int n;
};
struct Other {
  std::string s;
};

TEST(Context, EndedDeadlinesLeaveTheTimer) {
  // The timer is shared by the whole process, so counts are compared with this starting value
  // rather than with zero.
  size_t before = internal::PendingDeadlines();
  for (int i = 0; i < 1000; ++i) {
    auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::seconds(30));
    // The child is held to its parent's 30 s but has a timer entry of its own, so each round adds
    // two entries that must go again.
    auto [child, cancelChild] = WithTimeout(ctx, std::chrono::seconds(60));
    if (i % 2) cancel();  // cancelled through the parent, or dropped without a cancel
  }
  EXPECT_EQ(internal::PendingDeadlines(), before);
  auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::seconds(30));
  EXPECT_EQ(internal::PendingDeadlines(), before + 1);
  cancel();
  EXPECT_EQ(internal::PendingDeadlines(), before);
}

TEST(Context, TypedValues) {
  auto base = Context::Background().WithValue(Setting{1});
  // Adding values makes new nodes and leaves base unchanged, so it still reads 1 and has no Other.
  auto inner = base.WithValue(Setting{2}).WithValue(Other{"x"});
  EXPECT_EQ(base.Value<Setting>()->n, 1);
  EXPECT_EQ(inner.Value<Setting>()->n, 2);
  EXPECT_EQ(inner.Value<Other>()->s, "x");
  EXPECT_EQ(base.Value<Other>(), nullptr);
  // Values survive below a cancellable node, which shares the parent's cancellation.
  auto [c, cancel] = WithCancel(inner);
  // This node has no state of its own; cancelling c must end it too.
  auto v = c.WithValue(Other{"y"});
  EXPECT_EQ(v.Value<Setting>()->n, 2);
  cancel();
  EXPECT_TRUE(v.Done());
}

TEST(Context, ManyThreadsCancelOnce) {
  for (int round = 0; round < 20; ++round) {
    auto [ctx, cancel] = WithCancel(Context::Background());
    std::atomic<int> fired{0};
    ctx.OnCancel([&] { ++fired; });
    std::vector<std::jthread> ts;
    for (int i = 0; i < 8; ++i) ts.emplace_back([c = cancel] { c(); });
    // Destroying the threads joins them, so all eight cancels are over before the count is read.
    ts.clear();
    EXPECT_EQ(fired.load(), 1);
  }
}

}  // namespace
}  // namespace corvane::base
