#include "core/script/engine.h"

#include <js/BuildId.h>
#include <js/CompilationAndEvaluation.h>
#include <js/GCAPI.h>
#include <js/GlobalObject.h>
#include <js/Initialization.h>
#include <js/Interrupt.h>
#include <js/SourceText.h>
#include <js/experimental/JSStencil.h>
#include <jsfriendapi.h>
#include <malloc.h>
#include <pthread.h>

#include <array>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/utf8.h"
#include "core/script/host.h"

#if defined(__SANITIZE_ADDRESS__)
// From the address sanitizer's runtime; its allocator bypasses the one mallinfo2 reports on.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace corvane::script::internal {

namespace {

constexpr size_t kThreadStack = size_t{16} << 20;
// Room the engine keeps below the thread's stack for itself and our host functions.
constexpr size_t kStackQuota = kThreadStack - (size_t{1} << 20);
// The garbage-collected heap of one script thread; the run limit below stops a run first.
constexpr uint32_t kMaxGCBytes = uint32_t{1} << 30;
// A run under which the heap grows by more than this (objects, buffers, strings) is stopped.
constexpr size_t kRunMemory = size_t{512} << 20;
constexpr auto kMemoryTick = std::chrono::milliseconds(10);
constexpr int kFullGCEvery = 32;
// Deciding collects garbage first: at most this often for one run.
constexpr auto kMeasureEvery = std::chrono::milliseconds(50);

size_t processHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
#endif
}

// The heap a run is charged with: the process's malloc heap, where buffers and long strings
// live, and the thread's own garbage-collected heap. The engine's own census misses typed
// array contents, so the process figure is the one that cannot be dodged.
size_t heapBytes(JSContext* cx) { return processHeapBytes() + JS_GetGCParameter(cx, JSGC_BYTES); }

// Keeps the watchdog's view of the garbage-collected heap current without interrupting.
void onGC(JSContext* cx, JSGCStatus status, JS::GCReason, void*) {
  if (status != JSGC_END) return;
  if (auto* guard = static_cast<RunGuard*>(JS_GetContextPrivate(cx))) {
    guard->gcBytes.store(JS_GetGCParameter(cx, JSGC_BYTES));
  }
}

bool onInterrupt(JSContext* cx) {
  auto* guard = static_cast<RunGuard*>(JS_GetContextPrivate(cx));
  if (!guard) return true;
  if (guard->stop.load() != Stop::kNone) return false;
  if (guard->checkMemory.exchange(false) && heapBytes(cx) > guard->heapAtStart + kRunMemory) {
    auto now = std::chrono::steady_clock::now();
    if (now - guard->lastMeasure >= kMeasureEvery) {
      guard->lastMeasure = now;
      // Garbage does not count: collect before deciding.
      JS_GC(cx);
      if (heapBytes(cx) > guard->heapAtStart + kRunMemory) {
        Stop none = Stop::kNone;
        guard->stop.compare_exchange_strong(none, Stop::kMemory);
        return false;
      }
    }
  }
  return true;
}

// ---- script threads ----

constexpr int kPrograms = 5;
// Compiled scripts a thread keeps, and the longest script kept.
constexpr size_t kScriptCache = 8;
constexpr size_t kMaxCachedScript = size_t{1} << 20;

struct CachedScript {
  std::string name, code;
  RefPtr<JS::Stencil> stencil;
};

// The thread's decoded programs; dropped before its context goes.
struct ThreadPrograms {
  std::array<RefPtr<JS::Stencil>, kPrograms> programs;
  // Most recently used first.
  std::deque<CachedScript> scripts;
  // Every run's global lives in this global's zone, so dead runs do not leave a zone each.
  std::unique_ptr<JS::PersistentRootedObject> anchor;
  // The next run's global, made while the thread waited; never used twice. The second has
  // crypto-js loaded and is made while runs on this thread keep asking for it.
  struct Prepared {
    std::unique_ptr<JS::PersistentRootedObject> global, prelude;
  };
  std::array<Prepared, 2> next;
  bool lastCrypto = false;
};
thread_local ThreadPrograms threadPrograms;

void prepareNext(JSContext* cx);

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
    JS_AddInterruptCallback(cx, onInterrupt);
    JS_SetGCCallback(cx, onGC, nullptr);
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
    prepareNext(cx);
  }
  threadPrograms = ThreadPrograms{};
  JS_DestroyContext(cx);
  return nullptr;
}

// ---- watchdog ----

struct Watched {
  JSContext* cx;
  RunGuard* guard;
  base::Clock::time_point deadline;
};

class Watchdog {
 public:
  Watchdog() : thread_([this](std::stop_token st) { loop(st); }) {}
  ~Watchdog() {
    thread_.request_stop();
    cv_.notify_all();
  }

  uint64_t Add(Watched w) {
    std::lock_guard lock(mu_);
    uint64_t id = next_++;
    bool wasIdle = runs_.empty();
    runs_.emplace(id, w);
    // A busy watchdog wakes on its short tick anyway; deadlines are never that close.
    if (wasIdle || w.deadline < base::Clock::now() + kMemoryTick) cv_.notify_all();
    return id;
  }
  void Remove(uint64_t id) {
    std::lock_guard lock(mu_);
    runs_.erase(id);
  }
  void Stop(uint64_t id, internal::Stop why) {
    std::lock_guard lock(mu_);
    auto it = runs_.find(id);
    if (it == runs_.end()) return;
    interrupt(it->second, why);
  }

 private:
  static void interrupt(const Watched& w, internal::Stop why) {
    internal::Stop none = internal::Stop::kNone;
    w.guard->stop.compare_exchange_strong(none, why);
    JS_RequestInterruptCallback(w.cx);
  }

  void loop(std::stop_token st) {
    std::unique_lock lock(mu_);
    while (!st.stop_requested()) {
      if (runs_.empty()) {
        cv_.wait(lock, st, [this] { return !runs_.empty(); });
        continue;
      }
      auto now = base::Clock::now();
      auto wake = now + kMemoryTick;
      for (auto& [id, w] : runs_) {
        if (w.deadline <= now) {
          interrupt(w, internal::Stop::kTimeout);
        } else {
          // Only a run that may be over its memory is interrupted: an interrupt can surface
          // inside the engine's own stack checks as a spurious "too much recursion".
          if (processHeapBytes() + w.guard->gcBytes.load() > w.guard->heapAtStart + kRunMemory) {
            w.guard->checkMemory.store(true);
            JS_RequestInterruptCallback(w.cx);
          }
          if (w.deadline < wake) wake = w.deadline;
        }
      }
      cv_.wait_until(lock, st, wake, [] { return false; });
    }
  }

  std::mutex mu_;
  std::condition_variable_any cv_;
  std::map<uint64_t, Watched> runs_;
  uint64_t next_ = 1;
  std::jthread thread_;
};

Watchdog& watchdog() {
  static Watchdog w;
  return w;
}

// ---- built-in programs ----

extern "C" {
extern const char corvane_script_prelude_start[];
extern const char corvane_script_prelude_end[];
extern const char corvane_script_cryptojs_start[];
extern const char corvane_script_cryptojs_end[];
}

// Compiled once per process; each script thread decodes its own copy of the bytecode.
struct Compiled {
  std::once_flag once;
  std::vector<uint8_t> bytecode;
  bool ok = false;
};

Compiled& compiledFor(const Program& p) {
  static std::array<Compiled, kPrograms> all;
  return all[p.slot];
}

const JSClass kGlobalClass = {
    "global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};

// crypto-js draws its random words from crypto.getRandomValues.
constexpr std::string_view kCryptoShim =
    "globalThis.crypto = { getRandomValues: function (a) {"
    " for (var i = 0; i < a.length; i++) a[i] = __host.randUint32(); return a; } };";

constexpr std::string_view kLegacyTests =
    "JSON.stringify(Object.keys(tests).map(function (k) { return [k, !!tests[k]]; }))";

constexpr std::string_view kRequestOut = "JSON.stringify(__req)";

void nameOptions(JS::CompileOptions& opts, const Program& p, std::string& nameStore) {
  nameStore.assign(p.name);
  opts.setFileAndLine(nameStore.c_str(), 1);
  // Every global runs the same functions again: compiled up front, they are not parsed anew
  // in each global on first call.
  opts.setForceFullParse();
}

void compileOnce(JSContext* cx, const Program& p, Compiled& c) {
  std::string name;
  JS::CompileOptions opts(cx);
  nameOptions(opts, p, name);
  JS::SourceText<mozilla::Utf8Unit> src;
  if (!src.init(cx, p.text.data(), p.text.size(), JS::SourceOwnership::Borrowed)) return;
  RefPtr<JS::Stencil> stencil = JS::CompileGlobalScriptToStencil(cx, opts, src);
  if (!stencil) {
    JS_ClearPendingException(cx);
    return;
  }
  JS::TranscodeBuffer buf;
  if (JS::EncodeStencil(cx, stencil, buf) != JS::TranscodeResult::Ok) {
    JS_ClearPendingException(cx);
    return;
  }
  c.bytecode.assign(buf.begin(), buf.end());
  c.ok = true;
}

RefPtr<JS::Stencil> programStencil(JSContext* cx, const Program& p) {
  RefPtr<JS::Stencil>& slot = threadPrograms.programs[p.slot];
  if (slot) return slot;
  Compiled& c = compiledFor(p);
  std::call_once(c.once, [&] { compileOnce(cx, p, c); });
  std::string name;
  JS::CompileOptions opts(cx);
  nameOptions(opts, p, name);
  if (c.ok) {
    JS::DecodeOptions dopts(opts);
    JS::TranscodeRange range(c.bytecode.data(), c.bytecode.size());
    JS::Stencil* out = nullptr;
    if (JS::DecodeStencil(cx, dopts, range, &out) == JS::TranscodeResult::Ok && out) {
      slot = already_AddRefed<JS::Stencil>(out);
    }
  }
  if (!slot) {
    // No shared bytecode: compile here, which also leaves the reason pending on failure.
    JS::SourceText<mozilla::Utf8Unit> src;
    if (!src.init(cx, p.text.data(), p.text.size(), JS::SourceOwnership::Borrowed)) return nullptr;
    slot = JS::CompileGlobalScriptToStencil(cx, opts, src);
  }
  return slot;
}

JSScript* instantiate(JSContext* cx, JS::Stencil* stencil) {
  JS::InstantiateOptions iopts;
  return JS::InstantiateGlobalStencil(cx, iopts, stencil);
}

// A global with the host object and the run-independent part of the prelude done in it.
bool makeRunGlobal(JSContext* cx, JS::MutableHandleObject global, JS::MutableHandleObject prelude) {
  JS::RealmOptions options;
  if (JSObject* anchor = ZoneAnchor(cx)) {
    options.creationOptions().setNewCompartmentInExistingZone(anchor);
  }
  global.set(JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook, options));
  if (!global) return false;
  JSAutoRealm realm(cx, global);
  // Standard classes resolve lazily through the global class on first use.
  if (!DefineHost(cx, global)) return false;
  JS::RootedValue rval(cx);
  if (!ExecuteProgram(cx, PreludeProgram(), &rval)) return false;
  // The prelude hands back the function that builds the run's part.
  if (!rval.isObject() || !JS_ObjectIsFunction(&rval.toObject())) return false;
  prelude.set(&rval.toObject());
  return true;
}

bool loadCrypto(JSContext* cx) {
  JS::RootedValue rval(cx);
  return ExecuteProgram(cx, CryptoShimProgram(), &rval) && ExecuteProgram(cx, CryptoProgram(), &rval);
}

void prepare(JSContext* cx, ThreadPrograms::Prepared& slot, bool crypto) {
  JS::RootedObject global(cx);
  JS::RootedObject prelude(cx);
  bool ok = makeRunGlobal(cx, &global, &prelude);
  if (ok && crypto) {
    JSAutoRealm realm(cx, global);
    ok = loadCrypto(cx);
  }
  if (!ok) {
    // The run itself tries again and reports what went wrong.
    JS_ClearPendingException(cx);
    return;
  }
  slot.global = std::make_unique<JS::PersistentRootedObject>(cx, global);
  slot.prelude = std::make_unique<JS::PersistentRootedObject>(cx, prelude);
}

void prepareNext(JSContext* cx) {
  auto& t = threadPrograms;
  if (!t.next[0].global) prepare(cx, t.next[0], false);
  if (!t.lastCrypto) t.next[1] = {};
  else if (!t.next[1].global) prepare(cx, t.next[1], true);
}


}  // namespace

JSObject* ZoneAnchor(JSContext* cx) {
  auto& a = threadPrograms.anchor;
  if (!a) {
    static const JSClass kAnchorClass = {
        "anchor", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};
    JS::RealmOptions options;
    JSObject* g = JS_NewGlobalObject(cx, &kAnchorClass, nullptr, JS::DontFireOnNewGlobalHook, options);
    if (!g) return nullptr;
    a = std::make_unique<JS::PersistentRootedObject>(cx, g);
  }
  return *a;
}

const Program& PreludeProgram() {
  static const Program p{"prelude.js",
                         std::string_view(corvane_script_prelude_start,
                                          corvane_script_prelude_end - corvane_script_prelude_start),
                         0};
  return p;
}

const Program& CryptoProgram() {
  static const Program p{
      "crypto-js.js",
      std::string_view(corvane_script_cryptojs_start,
                       corvane_script_cryptojs_end - corvane_script_cryptojs_start),
      1};
  return p;
}

const Program& CryptoShimProgram() {
  static const Program p{"crypto-js.js", kCryptoShim, 2};
  return p;
}

const Program& LegacyTestsProgram() {
  static const Program p{"tests", kLegacyTests, 3};
  return p;
}

const Program& RequestOutProgram() {
  static const Program p{"request", kRequestOut, 4};
  return p;
}

size_t RunMemoryLimit() { return kRunMemory; }

void OnScriptThread(const std::function<void(JSContext*)>& job) { engine().Execute(job); }

Watch::Watch(JSContext* cx, RunGuard* guard, const base::Context& ctx,
             base::Clock::time_point deadline)
    : id_((guard->gcBytes = JS_GetGCParameter(cx, JSGC_BYTES), guard->heapAtStart = heapBytes(cx),
           watchdog().Add({cx, guard, deadline}))),
      ctx_(ctx) {
  uint64_t id = id_;
  cancelHook_ = ctx_.OnCancel([id] { watchdog().Stop(id, Stop::kCancelled); });
}

Watch::~Watch() {
  if (cancelHook_) ctx_.RemoveOnCancel(cancelHook_);
  watchdog().Remove(id_);
}

bool ExecuteProgram(JSContext* cx, const Program& p, JS::MutableHandleValue rval) {
  RefPtr<JS::Stencil> stencil = programStencil(cx, p);
  if (!stencil) return false;
  JS::RootedScript script(cx, instantiate(cx, stencil));
  return script && JS_ExecuteScript(cx, script, rval);
}

bool EvaluateScript(JSContext* cx, std::string_view name, std::string_view code,
                    JS::MutableHandleValue rval) {
  auto& cache = threadPrograms.scripts;
  RefPtr<JS::Stencil> stencil;
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->code == code && it->name == name) {
      stencil = it->stencil;
      if (it != cache.begin()) {
        CachedScript hit = std::move(*it);
        cache.erase(it);
        cache.push_front(std::move(hit));
      }
      break;
    }
  }
  if (!stencil) {
    std::string file(name);
    JS::CompileOptions opts(cx);
    opts.setFileAndLine(file.c_str(), 1);
    // Run again, its functions are called again: compile them now rather than in every global.
    opts.setForceFullParse();
    std::string valid;
    std::string_view text = code;
    if (!base::ValidUTF8(text)) {
      valid = base::ToValidUTF8(text);
      text = valid;
    }
    JS::SourceText<mozilla::Utf8Unit> src;
    if (!src.init(cx, text.data(), text.size(), JS::SourceOwnership::Borrowed)) return false;
    stencil = JS::CompileGlobalScriptToStencil(cx, opts, src);
    if (!stencil) return false;
    if (code.size() <= kMaxCachedScript) {
      cache.push_front({std::string(name), std::string(code), stencil});
      if (cache.size() > kScriptCache) cache.pop_back();
    }
  }
  JS::RootedScript script(cx, instantiate(cx, stencil));
  return script && JS_ExecuteScript(cx, script, rval);
}

bool NewRunGlobal(JSContext* cx, bool crypto, JS::MutableHandleObject global,
                  JS::MutableHandleObject prelude, bool* cryptoLoaded) {
  auto& t = threadPrograms;
  t.lastCrypto = crypto;
  *cryptoLoaded = false;
  for (int kind : {crypto ? 1 : 0, 0}) {
    auto& slot = t.next[kind];
    if (!slot.global) continue;
    global.set(*slot.global);
    prelude.set(*slot.prelude);
    slot = {};
    *cryptoLoaded = kind == 1;
    return true;
  }
  return makeRunGlobal(cx, global, prelude);
}

}  // namespace corvane::script::internal
