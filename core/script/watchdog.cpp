// The watchdog: one thread that stops runs at their deadline or on cancellation, and checks
// their memory on a short tick; and the interrupt path that acts on what it decided.
#include "core/script/engine.h"

#include <malloc.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/script/engine_parts.h"

#if defined(__SANITIZE_ADDRESS__)
// From the address sanitizer's runtime; its allocator bypasses the one mallinfo2 reports on.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace corvane::script::internal {

// One script thread's place on the watchdog, made on its first run and kept: a run fills it
// and empties it under its own lock, so runs never wait on each other or wake the watchdog.
struct Slot {
  JSContext* cx = nullptr;
  std::mutex mu;
  RunGuard* guard = nullptr;  // null between runs
  uint64_t run = 0;           // counts the thread's runs, so a late cancellation finds its own
  bool measured = false;      // the run's starting heap is taken
  base::Clock::time_point deadline{};
};

namespace {

// Deciding collects garbage first: at most this often for one run.
constexpr auto kMeasureEvery = std::chrono::milliseconds(50);
// The watchdog keeps its tick this long after the last run, so runs a few milliseconds apart
// do not each wake it.
constexpr auto kLinger = std::chrono::seconds(1);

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

class Watchdog {
 public:
  Watchdog() : thread_([this](std::stop_token st) { loop(st); }) {}
  ~Watchdog() {
    thread_.request_stop();
    cv_.notify_all();
  }

  Slot* Join(JSContext* cx) {
    std::lock_guard lock(mu_);
    slots_.push_back(std::make_unique<Slot>());
    slots_.back()->cx = cx;
    return slots_.back().get();
  }

  void Started(base::Clock::time_point deadline) {
    active_.fetch_add(1);
    // A sleeping watchdog is woken; a ticking one sees the run on its next tick, unless the
    // deadline comes sooner.
    if (asleep_.load() || deadline < base::Clock::now() + kMemoryTick) {
      std::lock_guard lock(mu_);
      ++kicks_;
      cv_.notify_all();
    }
  }

  void Ended() { active_.fetch_sub(1); }

  static void Stop(Slot* s, uint64_t run, internal::Stop why) {
    std::lock_guard lock(s->mu);
    if (s->guard && s->run == run) interrupt(s->cx, s->guard, why);
  }

 private:
  static void interrupt(JSContext* cx, RunGuard* guard, internal::Stop why) {
    internal::Stop none = internal::Stop::kNone;
    guard->stop.compare_exchange_strong(none, why);
    JS_RequestInterruptCallback(cx);
  }

  // One look at every slot: stops runs past their deadline, flags those over their memory.
  // Returns whether any run is going on and lowers wake to the nearest deadline. The process
  // heap is measured once for all runs; a run's starting heap is the first measure after it
  // started (within a tick), which keeps that measure off every run's path.
  bool check(base::Clock::time_point now, base::Clock::time_point& wake) {
    if (active_.load() == 0) return false;
    // Measured before any slot is locked: it takes a while on a big heap.
    size_t heap = processHeapBytes();
    bool any = false;
    for (auto& s : slots_) {
      std::lock_guard lock(s->mu);
      RunGuard* g = s->guard;
      if (!g) continue;
      any = true;
      if (s->deadline <= now) {
        interrupt(s->cx, g, internal::Stop::kTimeout);
        continue;
      }
      if (!s->measured) {
        s->measured = true;
        g->heapAtStart.store(heap + g->gcBytes.load());
      } else if (heap + g->gcBytes.load() > g->heapAtStart.load() + kRunMemory) {
        // Only a run that may be over its memory is interrupted: an interrupt can surface
        // inside the engine's own stack checks as a spurious "too much recursion".
        g->checkMemory.store(true);
        JS_RequestInterruptCallback(s->cx);
      }
      if (s->deadline < wake) wake = s->deadline;
    }
    return any;
  }

  void loop(std::stop_token st) {
    std::unique_lock lock(mu_);
    auto lastRun = base::Clock::now();
    while (!st.stop_requested()) {
      auto now = base::Clock::now();
      auto wake = now + kMemoryTick;
      uint64_t kicks = kicks_;
      auto kicked = [&] { return kicks_ != kicks; };
      if (check(now, wake)) lastRun = now;
      if (now - lastRun > kLinger) {
        // Asleep only once a last look, made after saying so, still finds no run: a run
        // that starts in between sees the flag and wakes it.
        asleep_.store(true);
        if (!check(now, wake)) cv_.wait(lock, st, kicked);
        asleep_.store(false);
        lastRun = base::Clock::now();
        continue;
      }
      cv_.wait_until(lock, st, wake, kicked);
    }
  }

  std::mutex mu_;
  std::condition_variable_any cv_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::atomic<bool> asleep_{false};
  uint64_t kicks_ = 0;  // under mu_
  std::atomic<int> active_{0};
  std::jthread thread_;
};

Watchdog& watchdog() {
  static Watchdog w;
  return w;
}

// The calling script thread's slot.
Slot* ownSlot(JSContext* cx) {
  thread_local Slot* slot = nullptr;
  if (!slot) slot = watchdog().Join(cx);
  return slot;
}

}  // namespace

void OnGC(JSContext* cx, JSGCStatus status, JS::GCReason, void*) { onGCImpl(cx, status); }
bool OnInterrupt(JSContext* cx) { return onInterruptImpl(cx); }

size_t RunMemoryLimit() { return kRunMemory; }

Watch::Watch(JSContext* cx, RunGuard* guard, const base::Context& ctx,
             base::Clock::time_point deadline)
    : slot_(ownSlot(cx)), ctx_(ctx) {
  guard->gcBytes = JS_GetGCParameter(cx, JSGC_BYTES);
  uint64_t run;
  {
    std::lock_guard lock(slot_->mu);
    run = ++slot_->run;
    slot_->measured = false;
    slot_->guard = guard;
    slot_->deadline = deadline;
  }
  watchdog().Started(deadline);
  Slot* slot = slot_;
  cancelHook_ = ctx_.OnCancel([slot, run] { Watchdog::Stop(slot, run, Stop::kCancelled); });
}

Watch::~Watch() {
  if (cancelHook_) ctx_.RemoveOnCancel(cancelHook_);
  {
    std::lock_guard lock(slot_->mu);
    slot_->guard = nullptr;
  }
  watchdog().Ended();
}

}  // namespace corvane::script::internal
