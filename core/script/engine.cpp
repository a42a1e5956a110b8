// The script threads: a bounded pool, each owning one SpiderMonkey context for the life of the
// process. A thread takes the runs queued for it one at a time, collects garbage after each,
// and while nothing is queued builds the globals the next runs will want.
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
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/fiber.h"
#include "core/script/engine_parts.h"

namespace corvane::script::internal {

namespace {

// Room the engine keeps below the thread's stack for itself and our host functions.
constexpr size_t kStackQuota = kThreadStack - (size_t{1} << 20);
// The garbage-collected heap of one script thread; the run limit stops a run first.
constexpr uint32_t kMaxGCBytes = uint32_t{1} << 30;
constexpr int kFullGCEvery = 32;
// Script threads at most: about one per core, however many callers wait for runs; their runs
// queue up rather than each caller getting a thread and a heap of its own.
const size_t kMaxThreads = std::max(2u, std::thread::hardware_concurrency());

void futexWait(std::atomic<uint32_t>& word, uint32_t value) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}
void futexWake(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// One run handed to the pool; it lives on the caller's stack until done is set.
struct Job {
  const std::function<void(JSContext*)>* fn = nullptr;
  // Set once the caller's part done meanwhile (the run's records) is finished.
  base::Event ready;
  base::Event done;
};

struct Worker {
  pthread_t thread{};
  // Bumped when a job is handed to the sleeping thread, or at exit.
  std::atomic<uint32_t> wake{0};
  Job* job = nullptr;  // under the engine's lock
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
      quit_ = true;
      all = all_;
    }
    for (Worker* w : all) {
      w->wake.fetch_add(1, std::memory_order_release);
      futexWake(w->wake);
      pthread_join(w->thread, nullptr);
      delete w;
    }
    JS_ShutDown();
  }

  void Execute(const std::function<void(JSContext*)>& fn, const std::function<void()>& before) {
    Job job;
    job.fn = &fn;
    if (!before) job.ready.Set();
    Worker* sleeper = nullptr;
    bool spawn = false;
    {
      std::lock_guard lock(mu_);
      if (!sleeping_.empty()) {
        sleeper = sleeping_.back();
        sleeping_.pop_back();
        sleeper->job = &job;
      } else {
        queue_.push_back(&job);
        // A thread between runs takes the job after its collection or the global it is
        // building; a new one starts only for jobs that no such thread will take.
        if (all_.size() < kMaxThreads && queue_.size() > free_) {
          spawn = true;
          ++free_;
        }
      }
    }
    if (sleeper) {
      sleeper->wake.fetch_add(1, std::memory_order_release);
      futexWake(sleeper->wake);
    }
    if (spawn) start();
    // The thread wakes up meanwhile.
    if (before) {
      before();
      job.ready.Set();
    }
    job.done.Wait();
  }

  // Serialises context creation: the engine wants its contexts made one at a time.
  std::mutex createMu;

 private:
  void start() {
    auto* w = new Worker();
    {
      std::lock_guard lock(mu_);
      all_.push_back(w);
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kThreadStack);
    if (pthread_create(&w->thread, &attr, &Engine::main, w) != 0) std::abort();
    pthread_attr_destroy(&attr);
  }

  // The next job for w: a queued one, or one handed to it while it slept; null to build a
  // global (when prepare says one is wanted) or at exit. Counts w free meanwhile.
  Job* next(Worker* w, bool prepare) {
    std::unique_lock lock(mu_);
    for (;;) {
      if (quit_) return nullptr;
      if (w->job) return std::exchange(w->job, nullptr);
      if (!queue_.empty()) {
        Job* j = queue_.front();
        queue_.pop_front();
        --free_;
        return j;
      }
      if (prepare) return nullptr;
      // Asleep until a caller hands it a job; free no more meanwhile.
      --free_;
      sleeping_.push_back(w);
      uint32_t seen = w->wake.load(std::memory_order_acquire);
      while (!w->job && !quit_) {
        lock.unlock();
        futexWait(w->wake, seen);
        lock.lock();
        seen = w->wake.load(std::memory_order_acquire);
      }
      if (w->job) return std::exchange(w->job, nullptr);
    }
  }
  // After a run, before its caller hears of it: the thread counts as free again.
  void finished() {
    std::lock_guard lock(mu_);
    ++free_;
  }

  static void* main(void* arg);
  bool quitting() {
    std::lock_guard lock(mu_);
    return quit_;
  }

  std::mutex mu_;
  std::deque<Job*> queue_;
  std::vector<Worker*> sleeping_;
  std::vector<Worker*> all_;
  // Threads neither running a job nor asleep: each takes a queued job within a step.
  size_t free_ = 0;
  bool quit_ = false;
};

Engine& engine() {
  static Engine e;
  return e;
}

void* Engine::main(void* arg) {
  auto* w = static_cast<Worker*>(arg);
  Engine& e = engine();
  JSContext* cx = nullptr;
  {
    std::lock_guard lock(e.createMu);
    cx = JS_NewContext(kMaxGCBytes);
    if (!cx) std::abort();
    JS_SetNativeStackQuota(cx, kStackQuota);
    if (!js::UseInternalJobQueues(cx) || !JS::InitSelfHostedCode(cx)) std::abort();
    JS_AddInterruptCallback(cx, OnInterrupt);
    JS_SetGCCallback(cx, OnGC, nullptr);
  }
  int runs = 0;
  bool prepare = true;
  for (;;) {
    Job* job = e.next(w, prepare);
    if (!job) {
      if (e.quitting()) break;
      // While nothing is queued: the globals the next runs want, one at a time, so that a
      // run that comes meanwhile waits for one at most.
      prepare = PrepareNext(cx);
      continue;
    }
    job->ready.Wait();
    (*job->fn)(cx);
    e.finished();
    job->done.Set();
    // A collection after every run, queued runs or not, once its caller has the result: dead
    // runs' globals stay until a full one and slow every minor one down, and a thread that
    // never waits would otherwise pile them up.
    if (++runs % kFullGCEvery == 0) JS_GC(cx);
    else JS_MaybeGC(cx);
    prepare = true;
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
