#pragma once
// Events collected from a session's callback, safe from several threads.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/stream/stream.h"

namespace corvane::stream::testutil {

class Collector {
 public:
  Emit Callback() {
    return [this](const Event& e) {
      std::lock_guard l(mu_);
      events_.push_back(e);
      cv_.notify_all();
    };
  }
  std::vector<Event> Events() const {
    std::lock_guard l(mu_);
    return events_;
  }
  // Waits until the events satisfy done; false after the time limit.
  bool WaitFor(const std::function<bool(const std::vector<Event>&)>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock l(mu_);
    return cv_.wait_for(l, limit, [&] { return done(events_); });
  }
  bool WaitClosed(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // A Send racing the end may still report after "close".
    return WaitFor([](const auto& ev) {
      return std::any_of(ev.begin(), ev.end(), [](const Event& e) { return e.Kind == KindClose; });
    }, limit);
  }
  // Each event as JSON with the time left out, for comparing sequences.
  std::vector<std::string> JSON() const {
    std::vector<std::string> out;
    for (Event e : Events()) {
      e.Time = {};
      std::string j = ToJSON(e);
      out.push_back(j.replace(0, j.find(',') + 1, "{"));
    }
    return out;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Event> events_;
};

}  // namespace corvane::stream::testutil
