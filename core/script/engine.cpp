// The script threads: each owns one SpiderMonkey context for the life of the process, takes
// one run at a time, and tidies up between runs.
#include "core/script/engine.h"

#include <js/BuildId.h>
#include <js/Initialization.h>
#include <jsfriendapi.h>
#include <pthread.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "core/script/engine_parts.h"

namespace corvane::script::internal {

namespace {

// Room the engine keeps below the thread's stack for itself and our host functions.
constexpr size_t kStackQuota = kThreadStack - (size_t{1} << 20);
// The garbage-collected heap of one script thread; the run limit stops a run first.
constexpr uint32_t kMaxGCBytes = uint32_t{1} << 30;
constexpr int kFullGCEvery = 32;

struct Worker {
  std::function<void(JSContext*)> const* job = nullptr;
  bool done = false;
  bool quit = false;
  // Waiting for a job, its housekeeping after the last one finished.
  bool ready = false;
  std::mutex mu;
  std::condition_variable cv;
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
      {
        std::lock_guard lock(w->mu);
        w->quit = true;
      }
      w->cv.notify_all();
      pthread_join(w->thread, nullptr);
      delete w;
    }
    JS_ShutDown();
  }

  void Execute(const std::function<void(JSContext*)>& job) {
    Worker* w = take();
    {
      std::unique_lock lock(w->mu);
      w->job = &job;
      w->done = false;
      w->cv.notify_all();
      w->cv.wait(lock, [w] { return w->done; });
    }
    give(w);
  }

  // Serialises context creation: the engine wants its contexts made one at a time.
  std::mutex createMu;

 private:
  Worker* take() {
    {
      std::lock_guard lock(mu_);
      for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
        std::lock_guard wl((*it)->mu);
        if ((*it)->ready) {
          Worker* w = *it;
          idle_.erase(std::next(it).base());
          return w;
        }
      }
      // All idle threads are still tidying up after their runs. One spare thread lets runs
      // that follow each other closely alternate, each finding its global prepared; failing
      // that, the one that finished its run first is nearest to done.
      if (idle_.size() >= 2) {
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
  for (;;) {
    std::unique_lock lock(w->mu);
    w->ready = true;
    w->cv.wait(lock, [w] { return w->job != nullptr || w->quit; });
    w->ready = false;
    if (!w->job) break;
    const auto* job = w->job;
    lock.unlock();
    (*job)(cx);
    lock.lock();
    w->job = nullptr;
    w->done = true;
    w->cv.notify_all();
    lock.unlock();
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

void OnScriptThread(const std::function<void(JSContext*)>& job) { engine().Execute(job); }

}  // namespace corvane::script::internal
