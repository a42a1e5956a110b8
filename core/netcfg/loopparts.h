#pragma once
// What the send loop and the transport share (loop.cpp, transport.cpp); not for callers.

#include <curl/curl.h>

#include <chrono>
#include <optional>

#include "core/base/fiber.h"
#include "core/netcfg/loop.h"

namespace corvane::netcfg {

struct SendLoop::Impl {
  CURLM* multi = nullptr;
  int epoll = -1;
  int wake = -1;  // an eventfd in the epoll set
  // When libcurl next wants to be called for its own time-outs; none: not until a socket is ready.
  std::optional<base::Clock::time_point> timer;
};

// One round trip on a loop's multi handle: the loop sets its outcome and the event when the
// transfer ends. Shared with the cancel hook, which may still run once the round trip is over.
struct LoopTransfer {
  base::Event done;
  CURLcode code = CURLE_OK;
  bool finished = false;
};

}  // namespace corvane::netcfg
