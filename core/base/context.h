#pragma once
// Cancellation, deadlines and immutable typed values handed down a call chain.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <utility>

#include "core/base/error.h"

namespace corvane::base {

namespace internal {
struct CancelState;
struct ContextNode;
struct ContextAccess;
}  // namespace internal

using Clock = std::chrono::steady_clock;

class Context {
 public:
  // The root context: never cancelled, no deadline, no values.
  static Context Background();
  Context() : Context(Background()) {}

  // True once cancelled or past the deadline.
  bool Done() const;
  // Why it is done: an error of kind Cancelled or DeadlineExceeded; nullopt while running.
  std::optional<Error> Err() const;
  // The cause given to the cancel call (or Err() when none was given); nullopt while running.
  std::optional<Error> Cause() const;
  std::optional<Clock::time_point> Deadline() const;
  // Time left before the deadline (nullopt without one; zero or less once passed).
  std::optional<Clock::duration> Remaining() const;

  // Runs f once when the context is cancelled: at once (on this thread) when already done,
  // else on the cancelling thread. Returns a handle for RemoveOnCancel; 0 when run at once
  // or when this context can never be cancelled.
  uint64_t OnCancel(std::function<void()> f) const;
  void RemoveOnCancel(uint64_t handle) const;

  // Waits up to d; false when the context was cancelled first.
  bool Sleep(Clock::duration d) const;

  // The value of type T nearest to this context, or null.
  template <class T>
  std::shared_ptr<const T> Value() const {
    return std::static_pointer_cast<const T>(lookup(std::type_index(typeid(T))));
  }
  // A child context that carries `value` under its type.
  template <class T>
  Context WithValue(std::shared_ptr<const T> value) const {
    return withValue(std::type_index(typeid(T)), std::move(value));
  }
  template <class T>
  Context WithValue(T value) const {
    return WithValue<T>(std::make_shared<const T>(std::move(value)));
  }

 private:
  friend struct internal::ContextAccess;
  explicit Context(std::shared_ptr<const internal::ContextNode> n) : node_(std::move(n)) {}
  std::shared_ptr<const void> lookup(std::type_index key) const;
  Context withValue(std::type_index key, std::shared_ptr<const void> value) const;
  internal::CancelState* state() const;

  std::shared_ptr<const internal::ContextNode> node_;
};

// Cancels the context it came with; copyable, idempotent, safe from any thread.
class Canceller {
 public:
  Canceller() = default;
  void operator()() const;
  void Cancel(const Error& cause) const;

 private:
  friend struct internal::ContextAccess;
  explicit Canceller(std::shared_ptr<internal::CancelState> s) : state_(std::move(s)) {}
  std::shared_ptr<internal::CancelState> state_;
};

std::pair<Context, Canceller> WithCancel(const Context& parent);
std::pair<Context, Canceller> WithDeadline(const Context& parent, Clock::time_point deadline);
std::pair<Context, Canceller> WithTimeout(const Context& parent, Clock::duration timeout);

namespace internal {
// Deadlines the timer still waits for (for tests of their release).
size_t PendingDeadlines();
}  // namespace internal

// The errors a done context reports.
Error CancelledError();
Error DeadlineError();

}  // namespace corvane::base
