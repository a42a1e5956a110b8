// Fibers on stacks of their own, switched by a few instructions that keep the registers the
// calling convention says survive a call (the signal mask is the thread's, left alone: a
// switch makes no system call). Switches tell the address sanitizer which stack is in use, so
// that it neither misreads a fiber's frames nor leaks its fake stacks.
#include "core/base/fiber.h"

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <exception>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define CORVANE_ASAN_FIBERS 1
#endif

// Saves the callee-saved registers and the floating-point control words on the current stack,
// stores its pointer in *from and continues on the stack `to` as it was left by the same code
// (or laid out by Spawn).
extern "C" void corvane_fiber_switch(void** from, void* to);
asm(R"(
  .text
  .globl corvane_fiber_switch
  .type corvane_fiber_switch, @function
corvane_fiber_switch:
  pushq %rbp
  pushq %rbx
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  subq $8, %rsp
  stmxcsr (%rsp)
  fnstcw 4(%rsp)
  movq %rsp, (%rdi)
  movq %rsi, %rsp
  ldmxcsr (%rsp)
  fldcw 4(%rsp)
  addq $8, %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbx
  popq %rbp
  ret
  .size corvane_fiber_switch, .-corvane_fiber_switch
  .section .note.GNU-stack,"",@progbits
  .text
)");

namespace corvane::base {

namespace {

// Reserved per fiber and committed only as it is touched; the lowest page guards it.
constexpr size_t kStack = size_t{1} << 20;
constexpr size_t kGuard = 4096;

thread_local Loop* currentLoop = nullptr;
thread_local Fiber* currentFiber = nullptr;
thread_local Fiber* starting = nullptr;

void futexWait(std::atomic<uint32_t>& word, uint32_t value, const timespec* timeout) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, timeout, nullptr, 0);
}
void futexWake(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// The loop's poller when it has none: sleeps until woken or the timeout.
class Sleeper : public Poller {
 public:
  void Poll(std::optional<Clock::duration> timeout) override {
    std::unique_lock lock(mu_);
    if (timeout) cv_.wait_for(lock, *timeout, [&] { return woken_; });
    else cv_.wait(lock, [&] { return woken_; });
    woken_ = false;
  }
  void Wake() override {
    std::lock_guard lock(mu_);
    woken_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool woken_ = false;
};

}  // namespace

struct Fiber {
  void* sp = nullptr;  // its stack while switched out
  std::function<void()> fn;
  Loop* loop = nullptr;
  char* map = nullptr;  // the stack's mapping, guard page first
  bool done = false;
  void* fake = nullptr;  // the sanitizer's fake stack while switched out
  ~Fiber() {
    if (map) ::munmap(map, kStack);
  }
};

struct Loop::Main {
  void* sp = nullptr;
  void* fake = nullptr;
  const void* bottom = nullptr;  // the thread's own stack, as the sanitizer saw it
  size_t size = 0;
};

namespace {

void startSwitch(void** fake, const void* bottom, size_t size) {
#ifdef CORVANE_ASAN_FIBERS
  __sanitizer_start_switch_fiber(fake, bottom, size);
#else
  (void)fake, (void)bottom, (void)size;
#endif
}
// A new mapping may lie where an ended fiber's stack lay, its frames still marked.
void unpoison(void* p, size_t n) {
#ifdef CORVANE_ASAN_FIBERS
  __asan_unpoison_memory_region(p, n);
#else
  (void)p, (void)n;
#endif
}
void finishSwitch(void* fake, const void** bottom, size_t* size) {
#ifdef CORVANE_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(fake, bottom, size);
#else
  (void)fake, (void)bottom, (void)size;
#endif
}

}  // namespace

Loop::Loop(Poller* poller) : poller_(poller), main_(std::make_unique<Main>()) {
  if (!poller_) {
    own_ = std::make_unique<Sleeper>();
    poller_ = own_.get();
  }
}

Loop::~Loop() = default;

Loop* Loop::Current() { return currentFiber ? currentLoop : nullptr; }
bool InFiber() { return currentFiber != nullptr; }

void Loop::Spawn(std::function<void()> f) {
  auto fiber = std::make_unique<Fiber>();
  fiber->fn = std::move(f);
  fiber->loop = this;
  void* map = ::mmap(nullptr, kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                     -1, 0);
  if (map == MAP_FAILED) std::abort();
  fiber->map = static_cast<char*>(map);
  unpoison(map, kStack);
  ::mprotect(fiber->map, kGuard, PROT_NONE);
  // The first switch to it pops the words laid out here and returns into the entry: the
  // control words' defaults, six zero registers and the entry's address, 16-byte aligned as
  // a call would leave them.
  auto top = reinterpret_cast<uintptr_t>(fiber->map + kStack) & ~uintptr_t(15);
  auto* words = reinterpret_cast<uint64_t*>(top - 72);
  words[0] = 0x037F'00001F80ull;  // x87 control word above MXCSR, as fnstcw/stmxcsr store them
  for (int i = 1; i <= 6; ++i) words[i] = 0;
  words[7] = reinterpret_cast<uint64_t>(&Loop::entry);
  words[8] = 0;
  fiber->sp = words;
  ready_.push_back(fiber.get());
  fibers_.push_back(std::move(fiber));
  ++live_;
}

void Loop::entry() {
  Fiber* self = starting;
  Loop* loop = self->loop;
  finishSwitch(nullptr, &loop->main_->bottom, &loop->main_->size);
  // A fiber is a thread to the code it runs: what escapes it ends the program, as there.
  [&]() noexcept { self->fn(); }();
  self->fn = nullptr;
  self->done = true;
  // No fake stack to keep: this stack is never switched to again.
  startSwitch(nullptr, loop->main_->bottom, loop->main_->size);
  void* unused = nullptr;
  corvane_fiber_switch(&unused, loop->main_->sp);
  __builtin_unreachable();
}

void Loop::switchTo(Fiber* f) {
  running_ = f;
  currentFiber = f;
  starting = f;
  startSwitch(&main_->fake, f->map + kGuard, kStack - kGuard);
  corvane_fiber_switch(&main_->sp, f->sp);
  finishSwitch(main_->fake, nullptr, nullptr);
  currentFiber = nullptr;
  running_ = nullptr;
  if (f->done) {
    --live_;
    std::erase_if(fibers_, [f](const auto& p) { return p.get() == f; });
  }
}

void Loop::park() {
  Fiber* f = running_;
  startSwitch(&f->fake, main_->bottom, main_->size);
  corvane_fiber_switch(&f->sp, main_->sp);
  finishSwitch(f->fake, &main_->bottom, &main_->size);
}

void Loop::resume(Fiber* f) {
  // On the loop's own thread (a fiber, a timer, the poller) it is simply ready.
  if (currentLoop == this) {
    ready_.push_back(f);
    return;
  }
  {
    std::lock_guard lock(remoteMu_);
    remote_.push_back(f);
    hasRemote_.store(true, std::memory_order_release);
  }
  poller_->Wake();
}

uint64_t Loop::wakeAt(Clock::time_point t, Event* e) {
  uint64_t id = nextTimer_++;
  timers_.emplace(std::make_pair(t, id), e);
  return id;
}

void Loop::cancelWake(uint64_t id) {
  std::erase_if(timers_, [id](const auto& kv) { return kv.first.second == id; });
}

void Loop::Run() {
  Loop* outer = std::exchange(currentLoop, this);
  auto takeRemote = [&] {
    if (!hasRemote_.load(std::memory_order_acquire)) return;
    std::lock_guard lock(remoteMu_);
    ready_.insert(ready_.end(), remote_.begin(), remote_.end());
    remote_.clear();
    hasRemote_.store(false, std::memory_order_relaxed);
  };
  while (live_ > 0) {
    takeRemote();
    while (!ready_.empty()) {
      Fiber* f = ready_.front();
      ready_.pop_front();
      switchTo(f);
      takeRemote();
    }
    if (live_ == 0) break;
    auto now = Clock::now();
    while (!timers_.empty() && timers_.begin()->first.first <= now) {
      Event* e = timers_.begin()->second;
      timers_.erase(timers_.begin());
      if (e->expire()) ready_.push_back(e->fiber_);
    }
    if (!ready_.empty()) continue;
    std::optional<Clock::duration> timeout;
    if (!timers_.empty()) timeout = timers_.begin()->first.first - now;
    poller_->Poll(timeout);
  }
  currentLoop = outer;
}

void Event::Set() {
  uint32_t old = state_.exchange(kSet, std::memory_order_acq_rel);
  // A parked waiter stays parked, and its event alive, until it is resumed here.
  if (old == kParked) fiber_->loop->resume(fiber_);
  else if (old == kSleeping) futexWake(state_);
}

bool Event::expire() {
  uint32_t parked = kParked;
  return state_.compare_exchange_strong(parked, kClear, std::memory_order_acq_rel);
}

void Event::Wait() { wait(std::nullopt); }
bool Event::WaitUntil(Clock::time_point t) { return wait(t); }

bool Event::wait(std::optional<Clock::time_point> t) {
  if (IsSet()) return true;
  if (Loop* loop = Loop::Current()) {
    fiber_ = currentFiber;
    uint32_t clear = kClear;
    if (!state_.compare_exchange_strong(clear, kParked, std::memory_order_acq_rel)) return true;
    uint64_t timer = t ? loop->wakeAt(*t, this) : 0;
    loop->park();
    if (timer) loop->cancelWake(timer);
    return IsSet();
  }
  for (;;) {
    uint32_t clear = kClear;
    if (!state_.compare_exchange_strong(clear, kSleeping, std::memory_order_acq_rel) && clear == kSet) return true;
    timespec ts{}, *timeout = nullptr;
    if (t) {
      auto left = *t - Clock::now();
      if (left <= left.zero()) {
        uint32_t sleeping = kSleeping;
        return !state_.compare_exchange_strong(sleeping, kClear, std::memory_order_acq_rel);
      }
      auto sec = std::chrono::duration_cast<std::chrono::seconds>(left);
      ts.tv_sec = time_t(sec.count());
      ts.tv_nsec = long(std::chrono::duration_cast<std::chrono::nanoseconds>(left - sec).count());
      timeout = &ts;
    }
    futexWait(state_, kSleeping, timeout);
    if (IsSet()) return true;
  }
}

}  // namespace corvane::base
