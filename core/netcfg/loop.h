#pragma once
// The sender's event loop: one libcurl multi handle that a base::Loop waits on, so that the
// fibers of that loop send their requests over many connections from one thread. A round
// trip of any Transport made in such a fiber runs on the loop's multi handle instead of a
// multi handle of its own, and its connections are kept in the loop's cache.

#include <memory>
#include <optional>

#include "core/base/fiber.h"

namespace corvane::netcfg {

class SendLoop : public base::Poller {
 public:
  // Keeps up to maxConns idle connections between round trips.
  explicit SendLoop(int maxConns);
  ~SendLoop() override;
  SendLoop(const SendLoop&) = delete;
  SendLoop& operator=(const SendLoop&) = delete;

  void Poll(std::optional<base::Clock::duration> timeout) override;
  void Wake() override;

  // The loop whose fiber is running on this thread, when that loop polls a SendLoop.
  static SendLoop* Current();

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::netcfg
