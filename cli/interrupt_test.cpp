// The signal handling in process: the first signal only cancels, the second ends the process.
#include "cli/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace corvane::cli {
namespace {

// Raises first, waits until it cancelled the context, then raises second; exits with 3 when
// the context was not cancelled and 4 when the process outlived the second signal.
void twoSignals(int first, int second) {
  auto cancelled = base::WithCancel(base::Context::Background());
  Interrupt in(cancelled.second);
  raise(first);
  while (!in.Received()) usleep(1000);
  if (!cancelled.first.Done()) _exit(3);
  raise(second);
  _exit(4);
}

void afterRelease() {
  auto cancelled = base::WithCancel(base::Context::Background());
  { Interrupt in(cancelled.second); }
  raise(SIGTERM);
  _exit(5);
}

TEST(Interrupt, FirstSignalCancelsSecondEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Either kind counts as the second one.
  EXPECT_EXIT(twoSignals(SIGTERM, SIGTERM), ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EXIT(twoSignals(SIGINT, SIGTERM), ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EXIT(twoSignals(SIGTERM, SIGINT), ::testing::KilledBySignal(SIGINT), "");
  // Once the handling is released the default action is back.
  EXPECT_EXIT(afterRelease(), ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace corvane::cli
