#pragma once
// Ctrl-C and SIGTERM (what CI systems and `timeout` send on cancel) as a cancellation: while an
// Interrupt lives, the first of them cancels the context it was given instead of ending the
// process, so the command still prints its summary and writes its reports; a second one ends
// the process at once. The handler only writes a byte to a pipe; a watcher thread does the
// cancelling, since the cancel callbacks are not async-signal-safe.

#include <atomic>
#include <thread>

#include "core/base/context.h"

namespace corvane::cli {

class Interrupt {
 public:
  explicit Interrupt(base::Canceller cancel);
  ~Interrupt();  // restores the default actions
  Interrupt(const Interrupt&) = delete;
  Interrupt& operator=(const Interrupt&) = delete;
  bool Received() const { return received_.load(); }

 private:
  int fds_[2] = {-1, -1};
  std::atomic<bool> received_{false};
  std::jthread watcher_;
};

}  // namespace corvane::cli
