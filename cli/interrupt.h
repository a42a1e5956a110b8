#pragma once
// Ctrl-C as a cancellation: while an Interrupt lives, SIGINT cancels the context it was given
// instead of ending the process. The handler only writes a byte to a pipe; a watcher thread
// does the cancelling, since the cancel callbacks are not async-signal-safe.

#include <atomic>
#include <thread>

#include "core/base/context.h"

namespace corvane::cli {

class Interrupt {
 public:
  explicit Interrupt(base::Canceller cancel);
  ~Interrupt();  // restores the default action
  Interrupt(const Interrupt&) = delete;
  Interrupt& operator=(const Interrupt&) = delete;
  bool Received() const { return received_.load(); }

 private:
  int fds_[2] = {-1, -1};
  std::atomic<bool> received_{false};
  std::jthread watcher_;
};

}  // namespace corvane::cli
