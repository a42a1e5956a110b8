#pragma once
// The statistics of one load run; internal to the package. The clock is an argument so the
// per-second rules can be tested without waiting.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/load/load.h"
#include "core/workspace/exec.h"

namespace corvane::load {

using Clock = std::chrono::steady_clock;

inline constexpr size_t kReservoir = 2000000;
inline constexpr size_t kLiveSample = 100000;
inline constexpr size_t kMaxErrorTexts = 100;

class collector {
 public:
  collector(Clock::time_point start, Options opt) : start(start), opt(std::move(opt)) {}

  void record(const workspace::Execution& e) { record(e, Clock::now()); }
  void record(const workspace::Execution& e, Clock::time_point now);
  Stats snapshot(bool final) { return snapshot(final, Clock::now()); }
  Stats snapshot(bool final, Clock::time_point now);

  const Clock::time_point start;
  const Options opt;
  std::atomic<int64_t> workers{0};

 private:
  // Closes the open second, x seconds long. Called with mu held.
  void closeSecond(double x);
  void closeEnded(Clock::time_point now);

  std::mutex mu;
  int64_t total = 0;
  int64_t failed = 0;
  int64_t bytes = 0;
  int64_t seen = 0;
  double sum = 0;
  double min = std::numeric_limits<double>::infinity();
  double max = 0;
  std::vector<float> durs;
  std::map<int64_t, int64_t> statuses;
  std::map<std::string, int64_t> errors;
  std::vector<Point> series;
  int64_t sec = 0;
  int64_t secN = 0;
  int64_t secErr = 0;
  std::vector<float> secDur;
};

// The value at index ceil(p/100 * n) - 1 of a sorted list, clamped; 0 for an empty list.
double nearestRank(const std::vector<float>& sorted, int percent);

// The error text an execution counts under; empty when none.
std::string errorText(const workspace::Execution& e);

}  // namespace corvane::load
