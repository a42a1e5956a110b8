// The script threads: each owns one SpiderMonkey context for the life of the process, takes
// one run at a time, and tidies up between runs.
#include "core/script/engine.h"

#include <js/BuildId.h>
#include <js/Initialization.h>
#include <jsfriendapi.h>
#include <pthread.h>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <ctime>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "core/script/engine_parts.h"

namespace corvane::script::internal {

namespace {

using Clock = std::chrono::steady_clock;

// Room the engine keeps below the thread's stack for itself and our host functions.
constexpr size_t kStackQuota = kThreadStack - (size_t{1} << 20);
// The garbage-collected heap of one script thread; the run limit stops a run first.
constexpr uint32_t kMaxGCBytes = uint32_t{1} << 30;
constexpr int kFullGCEvery = 32;
// A caller waits this long on the CPU for its run before sleeping: waking a sleeping thread
// costs more than most runs take. A script thread waits as long for the next run after its
// housekeeping, which catches runs that follow each other closely.
constexpr auto kCallerSpin = std::chrono::microseconds(1000);
constexpr auto kWorkerSpin = std::chrono::microseconds(100);
// Runs that come at a steady pace, less than kPaceLimit apart, are expected: the thread that
// ran the last one wakes kPaceLead before the next is due and waits for it on the CPU, since
// being woken by the run would cost more than the run.
constexpr auto kPaceLimit = std::chrono::milliseconds(20);
constexpr auto kPaceLead = std::chrono::microseconds(300);
// Script threads kept beyond the busy ones, each with the next global being made: runs close
// together find one ready instead of waiting for a thread's housekeeping.
constexpr size_t kSpareThreads = 4;

// Sleeps while word holds value, for at most timeout when one is given.
void futexWait(std::atomic<uint32_t>& word, uint32_t value, const timespec* timeout = nullptr) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, timeout,
          nullptr, 0);
}
void futexWake(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr,
          nullptr, 0);
}

// The same, until the given time at the latest.
void futexWaitUntil(std::atomic<uint32_t>& word, uint32_t value,
                    Clock::time_point at) {
  auto left = at - Clock::now();
  if (left <= left.zero()) return;
  auto sec = std::chrono::duration_cast<std::chrono::seconds>(left);
  timespec ts{static_cast<time_t>(sec.count()),
              static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - sec).count())};
  futexWait(word, value, &ts);
}

// Threads waiting on the CPU at once, callers and script threads together. Beyond half the
// cores they would take the CPU from the runs they wait for, so the rest sleep at once.
std::atomic<unsigned> spinners{0};
const unsigned kMaxSpinners = std::max(1u, std::thread::hardware_concurrency() / 2);

// Waits on the CPU until word no longer holds value or the time comes; true when it changed.
bool spinUntil(std::atomic<uint32_t>& word, uint32_t value, Clock::time_point until) {
  if (word.load(std::memory_order_acquire) != value) return true;
  if (spinners.fetch_add(1, std::memory_order_relaxed) >= kMaxSpinners) {
    spinners.fetch_sub(1, std::memory_order_relaxed);
    return false;
  }
  bool changed = false;
  for (int i = 1;; ++i) {
    if (word.load(std::memory_order_acquire) != value) {
      changed = true;
      break;
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (i % 64 == 0 && Clock::now() >= until) break;
  }
  spinners.fetch_sub(1, std::memory_order_relaxed);
  return changed;
}

// Waits until word no longer holds value: on the CPU for up to spin, then asleep. Woken with
// the value unchanged, it spins again: the change is about to come.
void awaitChange(std::atomic<uint32_t>& word, uint32_t value, std::chrono::microseconds spin) {
  while (!spinUntil(word, value, Clock::now() + spin)) futexWait(word, value);
}

// A script thread's wait for its next job (seq moving on from idle): when one is due, asleep
// until just before and then on the CPU until just after.
void awaitJob(std::atomic<uint32_t>& seq, uint32_t idle, Clock::time_point due) {
  auto now = Clock::now();
  if (spinUntil(seq, idle, now + kWorkerSpin)) return;
  if (due > now) {
    // Woken early, by the job or a caller about to hand it in, it goes on to the spin.
    futexWaitUntil(seq, idle, due - kPaceLead);
    if (spinUntil(seq, idle, std::max(due + kPaceLead, Clock::now() + kWorkerSpin))) {
      return;
    }
  }
  awaitChange(seq, idle, kWorkerSpin);
}

// One script thread. seq is even while no job is handed in: the caller makes it odd with a
// job, the thread makes it even again when the job is done.
struct Worker {
  std::function<void(JSContext*)> const* job = nullptr;
  std::atomic<uint32_t> seq{0};
  std::atomic<bool> quit{false};
  // Waiting for a job, its housekeeping after the last one finished.
  std::atomic<bool> ready{false};
  pthread_t thread{};
};

// Bytecode is shared only between threads of this process, so one fixed id serves.
bool buildId(JS::BuildIdCharVector* out) {
  static constexpr char kId[] = "corvane-script";
  return out->append(kId, sizeof kId - 1);
}

class Engine {
 public:
  Engine() {
    if (!JS_Init()) std::abort();
    JS::SetProcessBuildIdOp(buildId);
  }
  ~Engine() {
    std::vector<Worker*> all;
    {
      std::lock_guard lock(mu_);
      all = all_;
    }
    for (Worker* w : all) {
      w->quit.store(true);
      w->seq.fetch_add(1, std::memory_order_release);
      futexWake(w->seq);
      pthread_join(w->thread, nullptr);
      delete w;
    }
    JS_ShutDown();
  }

  void Execute(const std::function<void(JSContext*)>& job, const std::function<void()>& before) {
    Worker* w = take();
    if (before) {
      // A sleeping thread takes a while to wake: it is woken now and waits on the CPU.
      futexWake(w->seq);
      before();
    }
    uint32_t posted = w->seq.load(std::memory_order_relaxed) + 1;
    w->job = &job;
    w->seq.store(posted, std::memory_order_release);
    futexWake(w->seq);
    awaitChange(w->seq, posted, kCallerSpin);
    give(w);
  }

  // Serialises context creation: the engine wants its contexts made one at a time.
  std::mutex createMu;

 private:
  Worker* take() {
    {
      std::lock_guard lock(mu_);
      for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
        if ((*it)->ready.load(std::memory_order_acquire)) {
          Worker* w = *it;
          idle_.erase(std::next(it).base());
          return w;
        }
      }
      // All idle threads are still tidying up after their runs; failing a spare one, the one
      // that finished its run first is nearest to done.
      if (idle_.size() >= kSpareThreads) {
        Worker* w = idle_.front();
        idle_.erase(idle_.begin());
        return w;
      }
    }
    auto* w = new Worker();
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kThreadStack);
    if (pthread_create(&w->thread, &attr, &Engine::main, w) != 0) std::abort();
    pthread_attr_destroy(&attr);
    std::lock_guard lock(mu_);
    all_.push_back(w);
    return w;
  }
  void give(Worker* w) {
    std::lock_guard lock(mu_);
    idle_.push_back(w);
  }

  static void* main(void* arg);

  std::mutex mu_;
  std::vector<Worker*> idle_;
  std::vector<Worker*> all_;
};

Engine& engine() {
  static Engine e;
  return e;
}

void* Engine::main(void* arg) {
  auto* w = static_cast<Worker*>(arg);
  JSContext* cx = nullptr;
  {
    std::lock_guard lock(engine().createMu);
    cx = JS_NewContext(kMaxGCBytes);
    if (!cx) std::abort();
    JS_SetNativeStackQuota(cx, kStackQuota);
    if (!js::UseInternalJobQueues(cx) || !JS::InitSelfHostedCode(cx)) std::abort();
    JS_AddInterruptCallback(cx, OnInterrupt);
    JS_SetGCCallback(cx, OnGC, nullptr);
  }
  int runs = 0;
  Clock::time_point lastEnd{}, due{};
  for (uint32_t idle = 0;; idle += 2) {
    w->ready.store(true, std::memory_order_release);
    awaitJob(w->seq, idle, due);
    w->ready.store(false, std::memory_order_relaxed);
    if (w->quit.load()) break;
    auto arrived = Clock::now();
    (*w->job)(cx);
    w->job = nullptr;
    w->seq.store(idle + 2, std::memory_order_release);
    futexWake(w->seq);
    auto end = Clock::now();
    auto gap = arrived - lastEnd;
    due = lastEnd != Clock::time_point{} && gap < kPaceLimit ? end + gap : Clock::time_point{};
    lastEnd = end;
    // Housekeeping after the caller has its result: it is off the next run's path when that
    // run comes after a pause.
    // Dead runs' globals stay until a full collection and slow every minor one down.
    if (++runs % kFullGCEvery == 0) JS_GC(cx);
    else JS_MaybeGC(cx);
    PrepareNext(cx);
  }
  DropThreadPrograms();
  JS_DestroyContext(cx);
  return nullptr;
}

}  // namespace

void OnScriptThread(const std::function<void(JSContext*)>& job,
                    const std::function<void()>& before) {
  engine().Execute(job, before);
}

}  // namespace corvane::script::internal
