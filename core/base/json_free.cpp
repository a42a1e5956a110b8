// Documents freed off the caller's thread.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/base/json.h"

namespace corvane::base {
namespace {

// One slot and one thread for the life of the process. Never destroyed, so a document handed
// over just before exit cannot meet a torn-down queue.
struct Freer {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<nlohmann::json> pending;

  Freer() {
    std::thread([this] {
      std::unique_lock lock(mu);
      for (;;) {
        cv.wait(lock, [this] { return pending.has_value(); });
        nlohmann::json doc = std::move(*pending);
        // The slot stays taken while this one is freed, so senders free their own meanwhile.
        lock.unlock();
        doc = nullptr;
        lock.lock();
        pending.reset();
      }
    }).detach();
  }
};

}  // namespace

void FreeLater(nlohmann::json&& doc) {
  if (doc.is_primitive()) return;
  static Freer* freer = new Freer;
  {
    std::unique_lock lock(freer->mu, std::try_to_lock);
    if (lock.owns_lock() && !freer->pending) {
      freer->pending.emplace(std::move(doc));
      freer->cv.notify_one();
      return;
    }
  }
  doc = nullptr;
}

}  // namespace corvane::base
