// The send loop on epoll: libcurl names the sockets it waits on and its next time-out, the
// loop waits for them all at once and hands libcurl what became ready, so a transfer's socket
// is never polled on its own.
#include "core/netcfg/loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdlib>

#include "core/netcfg/loopparts.h"

namespace corvane::netcfg {

namespace {

constexpr uintptr_t kKnown = uintptr_t(1) << 40;

// The events a socket is in the epoll set for ride along with it in libcurl (the socket's
// pointer), so only a change costs a system call.
int onSocket(CURL*, curl_socket_t s, int what, void* user, void* known) {
  auto* impl = static_cast<SendLoop::Impl*>(user);
  if (what == CURL_POLL_REMOVE) {
    epoll_ctl(impl->epoll, EPOLL_CTL_DEL, s, nullptr);
    return 0;
  }
  epoll_event ev{};
  ev.data.fd = s;
  if (what & CURL_POLL_IN) ev.events |= EPOLLIN;
  if (what & CURL_POLL_OUT) ev.events |= EPOLLOUT;
  // Stored with a bit set, so that a socket waiting for nothing is still told from a new one.
  auto mark = reinterpret_cast<void*>(uintptr_t(ev.events) | kKnown);
  if (known == mark) return 0;
  if (epoll_ctl(impl->epoll, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, s, &ev) != 0 && errno == EEXIST) {
    epoll_ctl(impl->epoll, EPOLL_CTL_MOD, s, &ev);
  }
  curl_multi_assign(impl->multi, s, mark);
  return 0;
}

int onTimer(CURLM*, long ms, void* user) {
  auto* impl = static_cast<SendLoop::Impl*>(user);
  if (ms < 0) impl->timer.reset();
  else impl->timer = base::Clock::now() + std::chrono::milliseconds(ms);
  return 0;
}

// Hands every finished transfer its outcome; the number of them.
int drain(CURLM* multi) {
  int done = 0, left = 0;
  while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
    if (m->msg != CURLMSG_DONE) continue;
    char* priv = nullptr;
    curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &priv);
    CURLcode code = m->data.result;
    curl_multi_remove_handle(multi, m->easy_handle);
    if (auto* t = reinterpret_cast<LoopTransfer*>(priv)) {
      t->code = code;
      t->finished = true;
      t->done.Set();
    }
    ++done;
  }
  return done;
}

}  // namespace

SendLoop::SendLoop(int maxConns) : impl_(std::make_unique<Impl>()) {
  Impl& i = *impl_;
  i.epoll = epoll_create1(EPOLL_CLOEXEC);
  i.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (i.epoll < 0 || i.wake < 0) std::abort();
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = i.wake;
  epoll_ctl(i.epoll, EPOLL_CTL_ADD, i.wake, &ev);
  i.multi = curl_multi_init();
  curl_multi_setopt(i.multi, CURLMOPT_MAXCONNECTS, long(std::max(1, maxConns)));
  curl_multi_setopt(i.multi, CURLMOPT_SOCKETFUNCTION, onSocket);
  curl_multi_setopt(i.multi, CURLMOPT_SOCKETDATA, &i);
  curl_multi_setopt(i.multi, CURLMOPT_TIMERFUNCTION, onTimer);
  curl_multi_setopt(i.multi, CURLMOPT_TIMERDATA, &i);
}

SendLoop::~SendLoop() {
  curl_multi_cleanup(impl_->multi);
  ::close(impl_->wake);
  ::close(impl_->epoll);
}

SendLoop* SendLoop::Current() {
  base::Loop* loop = base::Loop::Current();
  return loop ? dynamic_cast<SendLoop*>(loop->poller()) : nullptr;
}

void SendLoop::Poll(std::optional<base::Clock::duration> timeout) {
  Impl& i = *impl_;
  int running = 0;
  // libcurl's own time-outs first: transfers added since the last poll start this way.
  auto due = [&] { return i.timer && *i.timer <= base::Clock::now(); };
  if (due()) {
    i.timer.reset();
    curl_multi_socket_action(i.multi, CURL_SOCKET_TIMEOUT, 0, &running);
    if (drain(i.multi) > 0) return;
  }
  auto until = base::Clock::now() + std::chrono::seconds(1);
  if (timeout) until = std::min(until, base::Clock::now() + *timeout);
  if (i.timer) until = std::min(until, *i.timer);
  auto left = std::chrono::ceil<std::chrono::milliseconds>(until - base::Clock::now()).count();
  constexpr int kEvents = 256;
  epoll_event evs[kEvents];
  int n = epoll_wait(i.epoll, evs, kEvents, int(std::clamp<long long>(left, 0, 1000)));
  for (int k = 0; k < n; ++k) {
    int fd = evs[k].data.fd;
    if (fd == i.wake) {
      uint64_t v;
      while (::read(i.wake, &v, sizeof v) > 0) {
      }
      continue;
    }
    int mask = 0;
    if (evs[k].events & EPOLLIN) mask |= CURL_CSELECT_IN;
    if (evs[k].events & EPOLLOUT) mask |= CURL_CSELECT_OUT;
    if (evs[k].events & (EPOLLERR | EPOLLHUP)) mask |= CURL_CSELECT_ERR;
    curl_multi_socket_action(i.multi, fd, mask, &running);
  }
  if (due()) {
    i.timer.reset();
    curl_multi_socket_action(i.multi, CURL_SOCKET_TIMEOUT, 0, &running);
  }
  drain(i.multi);
}

void SendLoop::Wake() {
  uint64_t one = 1;
  (void)!::write(impl_->wake, &one, sizeof one);
}

}  // namespace corvane::netcfg
