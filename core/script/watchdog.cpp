// The watchdog: one thread that stops runs at their deadline or on cancellation, and checks
// their memory on a short tick; and the interrupt path that acts on what it decided.
#include "core/script/engine.h"

#include <malloc.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "core/script/engine_parts.h"

#if defined(__SANITIZE_ADDRESS__)
// From the address sanitizer's runtime; its allocator bypasses the one mallinfo2 reports on.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace corvane::script::internal {

namespace {

// Deciding collects garbage first: at most this often for one run.
constexpr auto kMeasureEvery = std::chrono::milliseconds(50);

size_t processHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
#endif
}

// The heap a run is charged with: the process's malloc heap, where buffers and long strings
// live, and the thread's own garbage-collected heap. The engine's own census misses typed
// array contents, so the process figure is the one that cannot be dodged.
size_t heapBytes(JSContext* cx) { return processHeapBytes() + JS_GetGCParameter(cx, JSGC_BYTES); }

// Keeps the watchdog's view of the garbage-collected heap current without interrupting.
void onGCImpl(JSContext* cx, JSGCStatus status) {
  if (status != JSGC_END) return;
  if (auto* guard = static_cast<RunGuard*>(JS_GetContextPrivate(cx))) {
    guard->gcBytes.store(JS_GetGCParameter(cx, JSGC_BYTES));
  }
}

bool onInterruptImpl(JSContext* cx) {
  auto* guard = static_cast<RunGuard*>(JS_GetContextPrivate(cx));
  if (!guard) return true;
  if (guard->stop.load() != Stop::kNone) return false;
  if (guard->checkMemory.exchange(false) && heapBytes(cx) > guard->heapAtStart + kRunMemory) {
    auto now = std::chrono::steady_clock::now();
    if (now - guard->lastMeasure >= kMeasureEvery) {
      guard->lastMeasure = now;
      // Garbage does not count: collect before deciding.
      JS_GC(cx);
      if (heapBytes(cx) > guard->heapAtStart + kRunMemory) {
        Stop none = Stop::kNone;
        guard->stop.compare_exchange_strong(none, Stop::kMemory);
        return false;
      }
    }
  }
  return true;
}

struct Watched {
  JSContext* cx;
  RunGuard* guard;
  base::Clock::time_point deadline;
};

class Watchdog {
 public:
  Watchdog() : thread_([this](std::stop_token st) { loop(st); }) {}
  ~Watchdog() {
    thread_.request_stop();
    cv_.notify_all();
  }

  uint64_t Add(Watched w) {
    std::lock_guard lock(mu_);
    uint64_t id = next_++;
    bool wasIdle = runs_.empty();
    runs_.emplace(id, w);
    // A busy watchdog wakes on its short tick anyway; deadlines are never that close.
    if (wasIdle || w.deadline < base::Clock::now() + kMemoryTick) cv_.notify_all();
    return id;
  }
  void Remove(uint64_t id) {
    std::lock_guard lock(mu_);
    runs_.erase(id);
  }
  void Stop(uint64_t id, internal::Stop why) {
    std::lock_guard lock(mu_);
    auto it = runs_.find(id);
    if (it == runs_.end()) return;
    interrupt(it->second, why);
  }

 private:
  static void interrupt(const Watched& w, internal::Stop why) {
    internal::Stop none = internal::Stop::kNone;
    w.guard->stop.compare_exchange_strong(none, why);
    JS_RequestInterruptCallback(w.cx);
  }

  void loop(std::stop_token st) {
    std::unique_lock lock(mu_);
    while (!st.stop_requested()) {
      if (runs_.empty()) {
        cv_.wait(lock, st, [this] { return !runs_.empty(); });
        continue;
      }
      auto now = base::Clock::now();
      auto wake = now + kMemoryTick;
      for (auto& [id, w] : runs_) {
        if (w.deadline <= now) {
          interrupt(w, internal::Stop::kTimeout);
        } else {
          // Only a run that may be over its memory is interrupted: an interrupt can surface
          // inside the engine's own stack checks as a spurious "too much recursion".
          if (processHeapBytes() + w.guard->gcBytes.load() > w.guard->heapAtStart + kRunMemory) {
            w.guard->checkMemory.store(true);
            JS_RequestInterruptCallback(w.cx);
          }
          if (w.deadline < wake) wake = w.deadline;
        }
      }
      cv_.wait_until(lock, st, wake, [] { return false; });
    }
  }

  std::mutex mu_;
  std::condition_variable_any cv_;
  std::map<uint64_t, Watched> runs_;
  uint64_t next_ = 1;
  std::jthread thread_;
};

Watchdog& watchdog() {
  static Watchdog w;
  return w;
}

}  // namespace

void OnGC(JSContext* cx, JSGCStatus status, JS::GCReason, void*) { onGCImpl(cx, status); }
bool OnInterrupt(JSContext* cx) { return onInterruptImpl(cx); }

size_t RunMemoryLimit() { return kRunMemory; }

Watch::Watch(JSContext* cx, RunGuard* guard, const base::Context& ctx,
             base::Clock::time_point deadline)
    : id_((guard->gcBytes = JS_GetGCParameter(cx, JSGC_BYTES), guard->heapAtStart = heapBytes(cx),
           watchdog().Add({cx, guard, deadline}))),
      ctx_(ctx) {
  uint64_t id = id_;
  cancelHook_ = ctx_.OnCancel([id] { watchdog().Stop(id, Stop::kCancelled); });
}

Watch::~Watch() {
  if (cancelHook_) ctx_.RemoveOnCancel(cancelHook_);
  watchdog().Remove(id_);
}

}  // namespace corvane::script::internal
