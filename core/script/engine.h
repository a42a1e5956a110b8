#pragma once
// The JavaScript engine behind the runner: long-lived script threads, each owning one
// SpiderMonkey context, and the built-in programs compiled once and shared by all runs.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <jsapi.h>

#include "core/base/context.h"

namespace corvane::script::internal {

// Why a run was stopped from outside; kNone while it runs normally.
enum class Stop : int { kNone = 0, kTimeout, kCancelled, kMemory };

// The per-run state the interrupt path reads; lives on the script thread for one run.
struct RunGuard {
  std::atomic<Stop> stop{Stop::kNone};
  std::atomic<bool> checkMemory{false};
  // The thread's garbage-collected heap as of its last collection, for the watchdog.
  std::atomic<size_t> gcBytes{0};
  // The heap the run's growth is measured from: set by the watchdog when it first sees the run,
  // before it asks the run to check its memory.
  std::atomic<size_t> heapAtStart{0};
  std::chrono::steady_clock::time_point lastMeasure{};
};

// A built-in program: its source text, the name errors show and its place in the thread's
// table of compiled programs.
struct Program {
  std::string_view name;
  std::string_view text;
  int slot;
};
const Program& PreludeProgram();
const Program& CryptoProgram();
// Gives crypto-js the random source it looks for.
const Program& CryptoShimProgram();

// Runs job on a script thread and waits for it. The job gets that thread's context, already
// inside a request; it must leave no realm entered. Before, when given, runs on the calling
// thread first, while the script thread wakes up.
void OnScriptThread(const std::function<void(JSContext*)>& job,
                    const std::function<void()>& before = nullptr);

struct Slot;

// Registers the run on the watchdog: at the deadline or when ctx is cancelled, the guard's
// stop reason is set and the context interrupted. Memory is checked on a short tick.
class Watch {
 public:
  Watch(JSContext* cx, RunGuard* guard, const base::Context& ctx, base::Clock::time_point deadline);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

 private:
  Slot* slot_;
  base::Context ctx_;
  uint64_t cancelHook_ = 0;
};

// The thread's long-lived global whose zone every run's global joins; null when out of memory.
JSObject* ZoneAnchor(JSContext* cx);

// Executes a built-in program in the current realm; false with the exception (or an
// uncatchable stop) pending when it fails.
bool ExecuteProgram(JSContext* cx, const Program& program, JS::MutableHandleValue rval);

// Compiles and runs a script's code in the current realm. The compiled form of the last few
// scripts is kept per thread, since the same scripts run again and again.
bool EvaluateScript(JSContext* cx, std::string_view name, std::string_view code,
                    JS::MutableHandleValue rval);

// What the prelude hands back, by index: the functions a run calls.
enum PreludePart : uint32_t {
  kStartRun,     // reads the run's records and assigns the globals the script sees
  kLegacyTests,  // the legacy tests object's outcome as JSON
  kRequestOut,   // the request record as the script left it, as JSON
};

// A fresh global with the host object and the part of the prelude that is the same in every
// run done in it, and what the prelude handed back: the pair made while the thread was idle,
// else a new one. For a run that wants crypto-js, the global may come with it loaded;
// cryptoLoaded tells. False with the reason pending.
bool NewRunGlobal(JSContext* cx, bool crypto, JS::MutableHandleObject global,
                  JS::MutableHandleObject prelude, bool* cryptoLoaded);

// The growth of the heap under a run beyond which it is stopped.
size_t RunMemoryLimit();

}  // namespace corvane::script::internal
