#include "cli/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "core/base/error.h"

namespace corvane::cli {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

std::atomic<int> gWriteFd{-1};
std::atomic<int> gReceived{0};

void onSignal(int sig) {
  int saved = errno;
  if (gReceived.fetch_add(1) > 0) {
    // The second signal: the default action, which ends the process.
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    raise(sig);  // pending until this handler returns
    errno = saved;
    return;
  }
  int fd = gWriteFd.load();
  if (fd >= 0) {
    char b = 'i';
    [[maybe_unused]] auto n = write(fd, &b, 1);
  }
  errno = saved;
}

void setAction(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // Either signal waits while the handler runs for the other, so a pair always counts as two.
  for (int s : kSignals) sigaddset(&sa.sa_mask, s);
  sa.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART;
  for (int s : kSignals) sigaction(s, &sa, nullptr);
}

}  // namespace

Interrupt::Interrupt(base::Canceller cancel) {
  if (pipe2(fds_, O_CLOEXEC) != 0) return;
  gWriteFd.store(fds_[1]);
  gReceived.store(0);
  watcher_ = std::jthread([this, cancel] {
    char b = 0;
    while (true) {
      ssize_t n = read(fds_[0], &b, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || b == 'q') return;
      received_.store(true);
      cancel.Cancel(base::CancelledError());
    }
  });
  setAction(onSignal);
}

Interrupt::~Interrupt() {
  setAction(SIG_DFL);
  gWriteFd.store(-1);
  if (fds_[1] >= 0) {
    char q = 'q';
    [[maybe_unused]] auto n = write(fds_[1], &q, 1);
  }
  if (watcher_.joinable()) watcher_.join();
  for (int fd : fds_)
    if (fd >= 0) close(fd);
}

}  // namespace corvane::cli
