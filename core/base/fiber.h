#pragma once
// Cooperative tasks: many fibers on one thread's Loop, each with a stack of its own, that
// give the thread up while they wait. Code that blocks waits through an Event, which parks
// the fiber it runs on (the loop runs the others meanwhile) and sleeps like any wait on a
// plain thread; so the same code serves a thread of its own and a fiber among many.
//
// Threads: a Loop and its fibers run on the thread that called Run; Resume and Event::Set may
// be called from any thread. A fiber never moves to another thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/base/context.h"

namespace corvane::base {

class Loop;
class Event;
struct Fiber;

// What a loop waits on while none of its fibers can run: the events that will resume them
// (sockets, say). Poll returns once something may have become ready, at the latest after
// timeout (none: no limit); Wake, from any thread, makes a Poll under way or the next return
// at once.
class Poller {
 public:
  virtual ~Poller() = default;
  virtual void Poll(std::optional<Clock::duration> timeout) = 0;
  virtual void Wake() = 0;
};

class Loop {
 public:
  // With no poller of its own, the loop sleeps until a fiber is resumed or a timer is due.
  explicit Loop(Poller* poller = nullptr);
  ~Loop();
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // A fiber that will run f once Run runs; its stack is reserved up front, used on demand.
  void Spawn(std::function<void()> f);
  // Runs the fibers until every one has ended.
  void Run();

  // The loop of the fiber running on this thread; null outside a fiber.
  static Loop* Current();
  Poller* poller() const { return poller_; }

 private:
  friend class Event;
  void resume(Fiber* f);  // any thread
  void park();            // from the running fiber
  // Resumes the running fiber at t unless it is resumed first; cancel with the returned id.
  uint64_t wakeAt(Clock::time_point t, Event* e);
  void cancelWake(uint64_t id);
  void switchTo(Fiber* f);
  [[noreturn]] static void entry();

  struct Main;
  Poller* poller_;
  std::unique_ptr<Poller> own_;
  std::unique_ptr<Main> main_;  // the loop's own stack while a fiber runs
  std::vector<std::unique_ptr<Fiber>> fibers_;
  std::deque<Fiber*> ready_;
  std::mutex remoteMu_;
  std::vector<Fiber*> remote_;  // resumed from other threads, under remoteMu_
  std::atomic<bool> hasRemote_{false};
  std::map<std::pair<Clock::time_point, uint64_t>, Event*> timers_;
  uint64_t nextTimer_ = 1;
  size_t live_ = 0;
  Fiber* running_ = nullptr;
};

// A one-shot signal: Wait returns once Set was called. In a fiber the wait parks it; on a
// plain thread it sleeps. One waiter at a time; Set from any thread, any number of times.
class Event {
 public:
  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  bool IsSet() const { return state_.load(std::memory_order_acquire) == kSet; }
  void Wait();
  // False when t came first; the event may still be set later and waited for again.
  bool WaitUntil(Clock::time_point t);

 private:
  friend class Loop;
  static constexpr uint32_t kClear = 0, kSet = 1, kParked = 2, kSleeping = 3;
  bool wait(std::optional<Clock::time_point> t);
  // The loop's timer for a parked fiber: true when it was still waiting (it is then resumed).
  bool expire();
  std::atomic<uint32_t> state_{kClear};
  Fiber* fiber_ = nullptr;
};

// Whether this thread is running a fiber (and so must not block it without an Event).
bool InFiber();

}  // namespace corvane::base
