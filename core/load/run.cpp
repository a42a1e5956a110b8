// The runner: validation, the shared pacing and admission, the workers and the progress loop.

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/base/fiber.h"
#include "core/cookies/cookies.h"
#include "core/i18n/i18n.h"
#include "core/load/collector.h"
#include "core/load/load.h"
#include "core/netcfg/loop.h"
#include "core/runner/runner.h"
#include "core/workspace/workspace.h"

namespace corvane::load {

namespace {

constexpr std::chrono::nanoseconds kHour = std::chrono::hours(1);
constexpr std::chrono::nanoseconds kDefaultInterval = std::chrono::milliseconds(500);
constexpr int64_t kWorkersPerLoop = 4;

// The gap between two start slots. A rate so small that the gap does not fit in a duration
// waits the longest duration there is instead of overflowing.
std::chrono::nanoseconds intervalOf(double rate) {
  double ns = 1e9 / rate;
  if (!(ns < double(std::numeric_limits<int64_t>::max()))) return std::chrono::nanoseconds::max();
  return std::chrono::nanoseconds(int64_t(ns));
}

// Send loops for a number of workers: a few workers each, and at most half the cores, which
// leaves the rest to the script threads and to a server on the same machine.
int64_t loopCount(int64_t workers) {
  int64_t cores = std::max<int64_t>(1, std::thread::hardware_concurrency());
  int64_t most = std::max<int64_t>(1, cores / 2);
  return std::clamp<int64_t>((workers + kWorkersPerLoop - 1) / kWorkersPerLoop, 1, most);
}

Clock::time_point addSaturated(Clock::time_point t, std::chrono::nanoseconds d) {
  if (d > Clock::time_point::max() - t) return Clock::time_point::max();
  return t + d;
}

}  // namespace

// Start slots one interval apart, handed out in the order workers ask. One point in time
// under the lock; a limiter that fell behind does not burst to catch up.
class limiter {
 public:
  limiter(std::chrono::nanoseconds interval, Clock::time_point start) : interval(interval), next(start) {}

  bool wait(const base::Context& ctx, std::optional<Clock::time_point> deadline) {
    Clock::time_point now, slot;
    {
      std::lock_guard lock(mu);
      now = Clock::now();
      slot = next < now ? now : next;
      next = addSaturated(slot, interval);
    }
    if (deadline && slot >= *deadline) return false;
    if (slot <= now) return !ctx.Done();
    return sleep(ctx, slot - now);
  }

 private:
  std::mutex mu;
  const std::chrono::nanoseconds interval;
  Clock::time_point next;
};

bool sleep(const base::Context& ctx, std::chrono::nanoseconds d) {
  // In steps of at most an hour: the slot of a tiny rate lies at the end of time, and adding
  // such a wait to the clock inside one timed wait would overflow.
  Clock::time_point end = addSaturated(Clock::now(), d);
  for (;;) {
    auto left = end - Clock::now();
    if (left.count() <= 0) return !ctx.Done();
    if (!ctx.Sleep(std::min<Clock::duration>(left, kHour))) return false;
  }
}

base::Status Options::Validate() const {
  if (Workers < 1 || Workers > kMaxWorkers) return base::Fail(i18n::Errorf("число потоков должно быть от 1 до %d", kMaxWorkers));
  bool count = Count > 0, duration = Duration.count() > 0;
  if (count && duration) return base::Fail(i18n::Errorf("укажите либо количество запросов, либо длительность"));
  if (!count && !duration) return base::Fail(i18n::Errorf("укажите количество запросов или длительность"));
  if (Count > kMaxCount) return base::Fail(i18n::Errorf("количество запросов должно быть не больше %d", kMaxCount));
  if (Duration > kHour) return base::Fail(i18n::Errorf("длительность должна быть не больше 1 часа"));
  if (RampUp.count() < 0 || RampUp > kHour) return base::Fail(i18n::Errorf("разгон должен быть от 0 до 1 часа"));
  // NaN and infinity would make the pacing meaningless; they share the negative rate's refusal.
  if (!std::isfinite(Rate) || Rate < 0) return base::Fail(i18n::Errorf("ограничение RPS не может быть отрицательным"));
  return base::Ok();
}

namespace {

// Everything the workers of one run share.
struct shared {
  shared(const base::Context& ctx, workspace::Workspace& ws, const collection::Request& request, const Options& opt,
         workspace::ExecOptions exec, Clock::time_point start)
      : ctx(ctx), ws(ws), request(request), opt(opt), exec(std::move(exec)), stats(start, opt) {}

  const base::Context& ctx;
  workspace::Workspace& ws;
  const collection::Request& request;
  const Options& opt;
  workspace::ExecOptions exec;
  collector stats;
  std::optional<Clock::time_point> deadline{};
  std::unique_ptr<limiter> pace{};
  std::atomic<int64_t> permits{0};

  std::mutex doneMu;
  std::condition_variable doneCv;
  int64_t running = 0;

  bool admit() {
    if (ctx.Done()) return false;
    if (opt.Count > 0) return permits.fetch_add(1) + 1 <= opt.Count;
    return Clock::now() < *deadline;
  }

  void worker(int64_t i) {
    if (opt.RampUp.count() > 0 && i > 0) {
      // Multiply first: dividing first would lose the remainder of every step.
      std::chrono::nanoseconds d(opt.RampUp.count() * i / opt.Workers);
      if (!sleep(ctx, d)) return;
    }
    ++stats.workers;
    struct active {
      std::atomic<int64_t>& n;
      ~active() { --n; }
    } guard{stats.workers};
    workspace::ExecOptions mine = exec;
    mine.Vars = std::make_shared<script::Vars>(ws.NewVars(opt.EnvFile));
    while (admit()) {
      if (pace && !pace->wait(ctx, deadline)) return;
      workspace::Execution e = ws.Execute(ctx, request, opt.EnvFile, mine);
      if (e.Cancelled && ctx.Done()) return;
      stats.record(e);
    }
  }

  void finished() {
    std::lock_guard lock(doneMu);
    if (--running == 0) doneCv.notify_all();
  }
};

}  // namespace

base::Result<Stats> Run(const base::Context& ctx, workspace::Workspace& ws, const collection::Request& request,
                        const ProgressFunc& progress, Options opts) {
  if (auto v = opts.Validate(); !v) return base::Fail(v.error());
  if (!request.Type.empty() && request.Type != "http" && request.Type != "graphql") {
    return base::Fail(i18n::Errorf("нагрузочный тест доступен только для HTTP и GraphQL запросов"));
  }
  if (opts.Interval.count() <= 0) opts.Interval = kDefaultInterval;

  auto pool = std::make_shared<runner::Pool>(int(opts.Workers));
  workspace::ExecOptions exec = opts.Exec;
  exec.Runner.Pool = pool;
  exec.SkipHistory = true;
  exec.NoScripts = !opts.Scripts;
  exec.NoContract = true;
  exec.Iterations = 1;
  if (!opts.Exec.NoCookies && !ws.CookiesDisabled && ws.Cookies) {
    // A private copy: cookies the run's responses set never reach the collection's jar.
    auto jar = cookies::Jar::Open("");
    for (auto& c : ws.Cookies->All()) jar->Set(std::move(c));
    exec.Jar = jar;
  }

  Clock::time_point start = Clock::now();
  shared run(ctx, ws, request, opts, std::move(exec), start);
  if (opts.Count <= 0) run.deadline = addSaturated(start, opts.Duration);
  if (opts.Rate > 0) run.pace = std::make_unique<limiter>(intervalOf(opts.Rate), start);

  run.running = opts.Workers;
  // The workers are fibers spread over a few send loops, each a thread with one multi handle
  // for all its workers' connections: a thread waits for many answers at once, not one each.
  int64_t loops = loopCount(opts.Workers);
  std::vector<std::jthread> workers;
  workers.reserve(size_t(loops));
  for (int64_t l = 0; l < loops; ++l) {
    int64_t mine = opts.Workers / loops + (l < opts.Workers % loops ? 1 : 0);
    workers.emplace_back([&run, l, loops, mine] {
      netcfg::SendLoop net{int(mine)};
      base::Loop loop(&net);
      for (int64_t i = l; i < run.opt.Workers; i += loops) {
        loop.Spawn([&run, i] {
          run.worker(i);
          run.finished();
        });
      }
      loop.Run();
    });
  }

  Clock::time_point tick = start + opts.Interval;
  for (;;) {
    {
      std::unique_lock lock(run.doneMu);
      if (run.doneCv.wait_until(lock, tick, [&] { return run.running == 0; })) break;
    }
    if (progress) progress(run.stats.snapshot(false));
    // Ticks that fell due while the callback was busy are skipped, not delivered late.
    auto now = Clock::now();
    tick += opts.Interval;
    if (tick <= now) tick += ((now - tick) / opts.Interval + 1) * opts.Interval;
  }
  for (auto& w : workers) w.join();

  Stats final = run.stats.snapshot(true);
  final.Stopped = ctx.Done();
  if (progress) progress(final);
  pool->Close();
  return final;
}

}  // namespace corvane::load
