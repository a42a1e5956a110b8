#pragma once
// Load tests: one saved HTTP or GraphQL request sent over and over by many workers, for a
// number of requests or for a time, with statistics while it runs and at the end.
//
// Threads: Run's caller gets every progress call on its own thread, one at a time. Each
// worker owns its execution options and variable layers; the connection pool and the run's
// cookie jar are shared and guard themselves; the statistics have one lock of their own.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/collection/collection.h"
#include "core/workspace/exec.h"

namespace corvane::workspace {
class Workspace;
}

namespace corvane::load {

inline constexpr int64_t kMaxWorkers = 500;
inline constexpr int64_t kMaxCount = 1000000;

struct Options {
  int64_t Workers = 0;                  // 1 to 500
  int64_t Count = 0;                    // 0 or less: unset (duration mode)
  std::chrono::nanoseconds Duration{0}; // 0 or less: unset
  std::chrono::nanoseconds RampUp{0};   // 0: every worker starts at once
  double Rate = 0;                      // requests per second over all workers; 0: no limit
  bool Scripts = false;
  std::string EnvFile;
  workspace::ExecOptions Exec{};
  std::chrono::nanoseconds Interval{0};  // progress period; 0 or less: 500 ms

  // The first check that fails, in a fixed order; needs no workspace.
  base::Status Validate() const;
};

// Milliseconds; all 0 until a response with a status was counted.
struct Latency {
  double Min = 0, Avg = 0, P50 = 0, P90 = 0, P95 = 0, P99 = 0, Max = 0;
};

// A status row (Code) or an error row (Message). The number is N: a member cannot share
// its class's name in C++; JSON calls it "count".
struct Count {
  int64_t Code = 0;
  std::string Message;
  int64_t N = 0;
};

// One second of a run.
struct Point {
  int64_t T = 0;
  double RPS = 0;
  int64_t Errors = 0;
  double P95 = 0;
};

struct Stats {
  bool Done = false;
  bool Stopped = false;
  double ElapsedMs = 0;
  double Progress = 0;
  int64_t Workers = 0;
  int64_t Total = 0;
  int64_t OK = 0;
  int64_t Failed = 0;
  double RPS = 0;
  int64_t Bytes = 0;
  load::Latency Latency{};
  std::vector<load::Count> Statuses;
  std::vector<load::Count> Errors;
  std::optional<std::vector<Point>> Series;  // null until a second has closed
};

// Every key is written; "code" and "message" of a row only when set.
std::string ToJSON(const Stats& s, int indent = 0);

using ProgressFunc = std::function<void(const Stats&)>;

// Runs a load test of request. Errors only for options that fail Validate and for request
// types other than HTTP and GraphQL; a cancelled run returns its statistics with Stopped.
base::Result<Stats> Run(const base::Context& ctx, workspace::Workspace& ws, const collection::Request& request,
                        const ProgressFunc& progress, Options opts);

// Waits d; false when the context ended first.
bool sleep(const base::Context& ctx, std::chrono::nanoseconds d);

}  // namespace corvane::load
