/*
 * Implements contexts as chains of immutable nodes that point to shared, mutable cancel states. A
 * value node reuses its parent's state, while a cancellable child gets its own and registers a
 * callback with the nearest state above it, so a cancel travels down and never up. Deadlines fire
 * from one background thread, or earlier from whichever caller notices that the time has passed.
 * Both ways, like an explicit cancel, end in the same cancel step, where the first caller wins and
 * runs the callbacks. Callbacks run with no state or timer lock held, as they may call back into
 * either.
 */
#include "core/base/context.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/fiber.h"

namespace corvane::base {

Error CancelledError() { return Error("context canceled", ErrorKind::Cancelled); }
Error DeadlineError() { return Error("context deadline exceeded", ErrorKind::DeadlineExceeded); }

namespace internal {

struct CancelState : std::enable_shared_from_this<CancelState> {
  std::mutex mu;
  // Goes from false to true once and never back. It is atomic so that Done() can read it without
  // the lock.
  std::atomic<bool> done{false};
  Error err;
  std::optional<Error> cause;
  // Handles grow from 1, so callbacks run in the order they were added, and 0 is free to mean "not
  // registered".
  std::map<uint64_t, std::function<void()>> callbacks;
  uint64_t next = 1;
  std::optional<Clock::time_point> deadline;
  // Link to the parent's state so a cancel handle can drop its registration.
  std::shared_ptr<CancelState> parent;
  uint64_t parentHandle = 0;
  // The deadline timer's entry, released when the state is done or dropped: the entry would
  // otherwise keep this state's memory until the deadline passes.
  uint64_t timerEntry = 0;

  ~CancelState();

  // Adds a callback; returns 0 (and does not keep it) when already done.
  uint64_t add(std::function<void()> f) {
    std::unique_lock lock(mu);
    // Tested under the lock that cancel holds while it takes the callbacks, so a callback is
    // either taken by cancel or refused here, never lost.
    if (done.load()) return 0;
    uint64_t h = next++;
    callbacks.emplace(h, std::move(f));
    return h;
  }
  // An unknown or already taken handle is ignored. This doesn't wait for a callback that is
  // already running.
  void remove(uint64_t h) {
    std::lock_guard lock(mu);
    callbacks.erase(h);
  }
  // Only the first call has an effect; later ones return without changing the error or the cause.
  void cancel(const Error& e, std::optional<Error> c) {
    std::map<uint64_t, std::function<void()>> run;
    {
      std::lock_guard lock(mu);
      if (done.load()) return;
      err = e;
      cause = std::move(c);
      done.store(true);
      // Moved out so that they run after the lock is released: a callback that asks for Err() or
      // removes a handle takes the same non-recursive mutex and would otherwise deadlock.
      run.swap(callbacks);
    }
    if (parent && parentHandle) parent->remove(parentHandle);
    releaseTimer();
    for (auto& [h, f] : run) f();
  }
  void releaseTimer();
};

struct ContextNode {
  std::shared_ptr<const ContextNode> parent;
  std::shared_ptr<CancelState> state;  // nearest cancellable state, may be null
  std::optional<std::type_index> key;
  std::shared_ptr<const void> value;
};

namespace {

// One thread for all deadlines; it holds only weak references, and a state that ends
// before its deadline takes its entry out.
class DeadlineTimer {
 public:
  static DeadlineTimer& get() {
    // Never deleted, because the detached thread goes on using the mutex and the queue until the
    // process ends.
    static DeadlineTimer* t = new DeadlineTimer();  // lives for the process
    return *t;
  }
  uint64_t add(Clock::time_point at, std::weak_ptr<CancelState> s) {
    uint64_t id;
    bool first;
    {
      std::lock_guard lock(mu_);
      id = ++next_;
      // Only a new earliest deadline must wake the thread. If it sleeps until second 10, an entry
      // for second 5 needs the signal, while one for second 20 is found in its turn.
      first = queue_.empty() || at < queue_.begin()->first.first;
      queue_.emplace(std::make_pair(at, id), std::move(s));
      if (!started_) {
        started_ = true;
        std::thread([this] { loop(); }).detach();
      }
    }
    if (first) cv_.notify_one();
    return id;
  }
  size_t size() {
    std::lock_guard lock(mu_);
    return queue_.size();
  }
  // The thread isn't woken: at worst it wakes at the removed time, finds nothing due and waits
  // again.
  void remove(Clock::time_point at, uint64_t id) {
    std::lock_guard lock(mu_);
    queue_.erase(std::make_pair(at, id));
  }

 private:
  void loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (queue_.empty()) {
        // Each wait is followed by a fresh look at the queue, since entries may have changed
        // meanwhile and wake-ups can be spurious.
        cv_.wait(lock);
        continue;
      }
      auto at = queue_.begin()->first.first;
      if (Clock::now() < at) {
        cv_.wait_until(lock, at);
        continue;
      }
      auto state = std::move(queue_.begin()->second);
      queue_.erase(queue_.begin());
      // The lock must be free here. Cancelling, or dropping the last reference to the state, leads
      // to releaseTimer, which calls remove on this timer, and callbacks may add new deadlines.
      // All of them run on this one thread, so a slow callback delays the deadlines behind it.
      lock.unlock();
      if (auto s = state.lock()) s->cancel(DeadlineError(), std::nullopt);
      lock.lock();
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  // By deadline, then by entry number.
  std::map<std::pair<Clock::time_point, uint64_t>, std::weak_ptr<CancelState>> queue_;
  uint64_t next_ = 0;
  bool started_ = false;
};

}  // namespace

CancelState::~CancelState() {
  // A child dropped without being cancelled must not stay registered with its parent.
  if (parent && parentHandle && !done.load()) parent->remove(parentHandle);
  releaseTimer();
}

size_t PendingDeadlines() { return DeadlineTimer::get().size(); }

void CancelState::releaseTimer() {
  uint64_t entry;
  {
    std::lock_guard lock(mu);
    // Swapping in 0 under the lock hands the entry to one caller only, be it cancel or the
    // destructor.
    entry = std::exchange(timerEntry, 0);
  }
  if (entry && deadline) DeadlineTimer::get().remove(*deadline, entry);
}

}  // namespace internal

using internal::CancelState;
using internal::ContextNode;

Context Context::Background() {
  static const auto root = std::make_shared<const ContextNode>();
  return Context(root);
}

CancelState* Context::state() const { return node_->state.get(); }

bool Context::Done() const {
  auto* s = state();
  if (!s) return false;
  if (s->done.load()) return true;
  // A passed deadline takes effect here without waiting for the timer thread, so this const query
  // may run the callbacks on the calling thread.
  if (s->deadline && Clock::now() >= *s->deadline) {
    s->cancel(DeadlineError(), std::nullopt);
    return true;
  }
  return false;
}

std::optional<Error> Context::Err() const {
  if (!Done()) return std::nullopt;
  auto* s = state();
  std::lock_guard lock(s->mu);
  return s->err;
}

std::optional<Error> Context::Cause() const {
  if (!Done()) return std::nullopt;
  auto* s = state();
  std::lock_guard lock(s->mu);
  return s->cause ? s->cause : std::optional<Error>(s->err);
}

std::optional<Clock::time_point> Context::Deadline() const {
  auto* s = state();
  if (!s) return std::nullopt;
  return s->deadline;
}

std::optional<Clock::duration> Context::Remaining() const {
  auto d = Deadline();
  if (!d) return std::nullopt;
  return *d - Clock::now();
}

uint64_t Context::OnCancel(std::function<void()> f) const {
  auto* s = state();
  if (!s) return 0;
  Done();  // applies a passed deadline
  // Passes a copy, so f can still be called here if the state ended between the check above and
  // this call.
  uint64_t h = s->add(f);
  if (h == 0) f();
  return h;
}

void Context::RemoveOnCancel(uint64_t handle) const {
  if (auto* s = state(); s && handle) s->remove(handle);
}

bool Context::Sleep(Clock::duration d) const {
  if (Done()) return false;
  auto until = Clock::now() + d;
  // An event, so that a sleep in a fiber lets the others run; shared with the cancel hook,
  // which may still be running when the sleep is over.
  auto woken = std::make_shared<Event>();
  auto* s = state();
  uint64_t h = 0;
  if (s) {
    h = OnCancel([woken] { woken->Set(); });
    // The sleep ends at the context's deadline by itself and doesn't depend on the timer thread.
    if (s->deadline && *s->deadline < until) until = *s->deadline;
  }
  woken->WaitUntil(until);
  RemoveOnCancel(h);
  // Asked again after the wait, so a deadline reached during the sleep is applied and gives false.
  return !Done();
}

std::shared_ptr<const void> Context::lookup(std::type_index key) const {
  // Walks from this node towards the root, so an inner value hides an outer one of the same type.
  for (const ContextNode* n = node_.get(); n; n = n->parent.get()) {
    if (n->key && *n->key == key) return n->value;
  }
  return nullptr;
}

Context Context::withValue(std::type_index key, std::shared_ptr<const void> value) const {
  auto n = std::make_shared<ContextNode>();
  n->parent = node_;
  // Sharing the state makes the value node end together with its parent, without any registration.
  n->state = node_->state;
  n->key = key;
  n->value = std::move(value);
  return Context(std::move(n));
}

void Canceller::operator()() const {
  if (state_) state_->cancel(CancelledError(), std::nullopt);
}

// Err() still reports the Cancelled kind; the given error shows only through Cause().
void Canceller::Cancel(const Error& cause) const {
  if (state_) state_->cancel(CancelledError(), cause);
}

namespace internal {

// As a friend of Context and Canceller, it gives the free functions below access to the private
// constructors and the node.
struct ContextAccess {
static std::pair<Context, Canceller> makeChild(const std::shared_ptr<const ContextNode>& parentNode,
                                        std::optional<Clock::time_point> deadline) {
  auto s = std::make_shared<CancelState>();
  auto parentState = parentNode->state;
  // The earlier deadline wins: under a parent with one hour left, a child asking for two gets one,
  // and a child asking for none inherits the parent's.
  if (parentState && parentState->deadline &&
      (!deadline || *parentState->deadline < *deadline)) {
    deadline = parentState->deadline;
  }
  s->deadline = deadline;
  auto n = std::make_shared<ContextNode>();
  n->parent = parentNode;
  n->state = s;
  if (parentState) {
    // A strong reference to the child would keep it alive in the parent's callbacks after its
    // users dropped it, and a strong one to the parent would make the parent own itself.
    std::weak_ptr<CancelState> weak = s;
    std::weak_ptr<CancelState> weakParent = parentState;
    uint64_t h = parentState->add([weak, weakParent] {
      auto child = weak.lock();
      auto par = weakParent.lock();
      if (!child || !par) return;
      Error e;
      std::optional<Error> c;
      {
        std::lock_guard lock(par->mu);
        e = par->err;
        c = par->cause;
      }
      // Called after the parent's lock is released, because the child's cancel removes its handle
      // from the parent and needs that lock.
      child->cancel(e, c);
    });
    // The parent has already ended, so the child starts out done with the same error and cause,
    // and needs neither a registration nor a timer entry.
    if (h == 0) {
      std::lock_guard lock(parentState->mu);
      s->err = parentState->err;
      s->cause = parentState->cause;
      s->done.store(true);
    } else {
      s->parent = parentState;
      s->parentHandle = h;
    }
  }
  if (deadline && !s->done.load()) {
    // The timer may fire before the entry number is stored below, and a deadline already in the
    // past is due at once.
    uint64_t entry = internal::DeadlineTimer::get().add(*deadline, s);
    std::lock_guard lock(s->mu);
    // A cancel that came in between already released what it could.
    if (s->done.load()) internal::DeadlineTimer::get().remove(*deadline, entry);
    else s->timerEntry = entry;
  }
  return {Context(std::move(n)), Canceller(s)};
}
static const std::shared_ptr<const ContextNode>& node(const Context& c) { return c.node_; }
};

}  // namespace internal

std::pair<Context, Canceller> WithCancel(const Context& parent) {
  return internal::ContextAccess::makeChild(internal::ContextAccess::node(parent), std::nullopt);
}

std::pair<Context, Canceller> WithDeadline(const Context& parent, Clock::time_point deadline) {
  return internal::ContextAccess::makeChild(internal::ContextAccess::node(parent), deadline);
}

std::pair<Context, Canceller> WithTimeout(const Context& parent, Clock::duration timeout) {
  return WithDeadline(parent, Clock::now() + timeout);
}

}  // namespace corvane::base
