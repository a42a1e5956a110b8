// Counting executions into totals, status and error rows, a latency sample and one point per
// second.

#include "core/load/collector.h"

#include <algorithm>
#include <random>

#include "core/base/json.h"
#include "core/base/random.h"
#include "core/i18n/i18n.h"

namespace corvane::load {

namespace {

// One generator for the process, seeded unpredictably; its own lock since several runs may
// draw at once.
uint64_t randomBelow(uint64_t n) {
  static std::mutex mu;
  static std::mt19937_64 gen(base::RandomUint64());
  std::lock_guard lock(mu);
  // Both ends of the distribution are inclusive, hence n - 1; n must be at least 1, or the
  // subtraction wraps around.
  return std::uniform_int_distribution<uint64_t>(0, n - 1)(gen);
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

double nearestRank(const std::vector<float>& sorted, int percent) {
  if (sorted.empty()) return 0;
  // ceil(p * n) in whole numbers, so 0.95 * 20 cannot round up to a rank too far.
  uint64_t n = sorted.size();
  // For 4 values at 90 percent this is (360 + 99) / 100 = 4, the last value.
  uint64_t rank = (uint64_t(percent) * n + 99) / 100;
  // Rank 0 comes from percent 0 and would wrap on subtraction; a percent over 100 is held at the
  // last value.
  uint64_t i = rank == 0 ? 0 : std::min(rank - 1, n - 1);
  return double(sorted[i]);
}

std::string errorText(const workspace::Execution& e) {
  if (!e.Error.empty()) return e.Error;
  if (!e.Script.Errors.empty() && !e.Script.Errors.front().empty()) return e.Script.Errors.front();
  for (const auto& t : e.Script.Tests) {
    // A skipped test is no failure; the first failed one gives the text, so later failures add no
    // rows.
    if (!t.Passed && !t.Skip) return i18n::Tf("тест не прошёл: %s", t.Name);
  }
  return {};
}

// Turns the open second's counters into a point and starts the next second. x must be above zero
// because it divides the count: 3 executions in 0.5 s give 6 per second. sec stays equal to the
// number of points.
void collector::closeSecond(double x) {
  double p95 = 0;
  if (!secDur.empty()) {
    std::sort(secDur.begin(), secDur.end());
    p95 = nearestRank(secDur, 95);
  }
  series.push_back(Point{.T = sec, .RPS = double(secN) / x, .Errors = secErr, .P95 = p95});
  ++sec;
  secN = 0;
  secErr = 0;
  secDur.clear();
}

// Closes each second that has fully passed, quiet ones included, so the series has no gaps: a
// first call at 4.5 s adds seconds 0 to 3. Needs mu held.
void collector::closeEnded(Clock::time_point now) {
  int64_t whole = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count() / 1000000000;
  while (sec < whole) closeSecond(1);
}

// An execution with status 404 and no error text counts as failed but adds no error row.
void collector::record(const workspace::Execution& e, Clock::time_point now) {
  std::string err = errorText(e);
  bool bad = !err.empty() || e.Status >= 400;
  double ms = e.Timings.Total;
  std::lock_guard lock(mu);
  // Must come before the counters change, or this execution would land in an earlier second.
  closeEnded(now);
  ++total;
  ++secN;
  bytes += e.Size;
  if (bad) {
    ++failed;
    ++secErr;
  }
  if (!err.empty()) {
    // A bounded map: ever-changing texts (addresses, times) share one row past the cap.
    if (!errors.contains(err) && errors.size() >= kMaxErrorTexts) err = i18n::T("другие ошибки");
    // A text that already has a row keeps counting there when the map is full, so at most 101 rows
    // exist.
    ++errors[err];
  }
  // Without a status there is no latency to count, and a zero would pull down the minimum and
  // average.
  if (e.Status > 0) {
    ++statuses[e.Status];
    ++seen;
    sum += ms;
    min = std::min(min, ms);
    max = std::max(max, ms);
    secDur.push_back(float(ms));
    // Reservoir sampling: once full, response number seen replaces a random slot with chance
    // kReservoir / seen, which is a half at 4,000,000.
    if (durs.size() < kReservoir) {
      durs.push_back(float(ms));
    } else if (uint64_t j = randomBelow(uint64_t(seen)); j < kReservoir) {
      durs[j] = float(ms);
    }
  }
}

// The sample is copied under the lock but sorted after it, so workers in record do not wait for
// the sort.
Stats collector::snapshot(bool final, Clock::time_point now) {
  auto elapsed = now - start;
  Stats s;
  std::vector<float> sample;
  {
    std::lock_guard lock(mu);
    closeEnded(now);
    if (final && secN > 0) {
      double part = seconds(elapsed) - double(sec);
      // One execution in a part of 0.1 s would show as 10 per second, so short tails stay out of
      // the series but remain in the totals. A run with no point yet takes any part above zero.
      if (part >= 0.25 || (series.empty() && part > 0)) closeSecond(part);
    }
    if (!series.empty()) s.Series = series;
    s.Done = final;
    s.ElapsedMs = double(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()) / 1000.0;
    s.Workers = workers.load();
    s.Total = total;
    s.OK = total - failed;
    s.Failed = failed;
    s.Bytes = bytes;
    for (const auto& [code, n] : statuses) s.Statuses.push_back(Count{.Code = code, .Message = {}, .N = n});
    for (const auto& [msg, n] : errors) s.Errors.push_back(Count{.Code = 0, .Message = msg, .N = n});
    if (seen > 0) {
      s.Latency.Min = min;
      s.Latency.Max = max;
      s.Latency.Avg = sum / double(seen);
    }
    if (final || durs.size() <= kLiveSample) {
      sample = durs;
    } else {
      // A live record looks at a fixed number of values, so a tick costs the same late in a run.
      sample.resize(kLiveSample);
      double stride = double(durs.size()) / double(kLiveSample);
      // With 250,000 values the stride is 2.5 and the indexes run 0, 2, 5, 7 and so on, across the
      // whole list.
      for (size_t i = 0; i < kLiveSample; ++i) sample[i] = durs[size_t(double(i) * stride)];
    }
  }
  // Statuses come sorted by code from the map; errors by count, then text.
  std::sort(s.Errors.begin(), s.Errors.end(), [](const Count& a, const Count& b) {
    return a.N != b.N ? a.N > b.N : a.Message < b.Message;
  });
  if (s.Errors.size() > 10) s.Errors.resize(10);
  if (!sample.empty()) {
    std::sort(sample.begin(), sample.end());
    s.Latency.P50 = nearestRank(sample, 50);
    s.Latency.P90 = nearestRank(sample, 90);
    s.Latency.P95 = nearestRank(sample, 95);
    s.Latency.P99 = nearestRank(sample, 99);
  }
  double secs = seconds(elapsed);
  if (secs > 0) s.RPS = double(s.Total) / secs;
  if (final) {
    // Also 1 for a run that was stopped early.
    s.Progress = 1;
  } else if (opt.Count > 0) {
    s.Progress = std::min(1.0, double(s.Total) / double(opt.Count));
  } else if (opt.Duration.count() > 0) {
    s.Progress = std::min(1.0, secs / seconds(opt.Duration));
  }
  return s;
}

namespace {

void writeRows(base::JSONWriter& w, const std::vector<Count>& rows) {
  w.BeginArray();
  for (const auto& r : rows) {
    w.BeginObject();
    if (r.Code != 0) w.Key("code").Int(r.Code);
    if (!r.Message.empty()) w.Key("message").String(r.Message);
    w.Key("count").Int(r.N);
    w.EndObject();
  }
  w.EndArray();
}

}  // namespace

std::string ToJSON(const Stats& s, int indent) {
  base::JSONWriter w(indent);
  w.BeginObject();
  w.Key("done").Bool(s.Done);
  w.Key("stopped").Bool(s.Stopped);
  w.Key("elapsedMs").Double(s.ElapsedMs);
  w.Key("progress").Double(s.Progress);
  w.Key("workers").Int(s.Workers);
  w.Key("total").Int(s.Total);
  w.Key("ok").Int(s.OK);
  w.Key("failed").Int(s.Failed);
  w.Key("rps").Double(s.RPS);
  w.Key("bytes").Int(s.Bytes);
  const Latency& l = s.Latency;
  w.Key("latency").BeginObject();
  w.Key("min").Double(l.Min).Key("avg").Double(l.Avg).Key("p50").Double(l.P50).Key("p90").Double(l.P90);
  w.Key("p95").Double(l.P95).Key("p99").Double(l.P99).Key("max").Double(l.Max);
  w.EndObject();
  w.Key("statuses");
  writeRows(w, s.Statuses);
  w.Key("errors");
  writeRows(w, s.Errors);
  w.Key("series");
  // snapshot leaves Series unset rather than empty, so null means that no second has closed.
  if (!s.Series) {
    w.Null();
  } else {
    w.BeginArray();
    for (const auto& p : *s.Series) {
      w.BeginObject();
      w.Key("t").Int(p.T).Key("rps").Double(p.RPS).Key("errors").Int(p.Errors).Key("p95").Double(p.P95);
      w.EndObject();
    }
    w.EndArray();
  }
  w.EndObject();
  return w.Take();
}

}  // namespace corvane::load
