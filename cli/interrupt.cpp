#include "cli/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "core/base/error.h"

namespace corvane::cli {
namespace {

std::atomic<int> gWriteFd{-1};

void onSigint(int) {
  int saved = errno;
  int fd = gWriteFd.load();
  if (fd >= 0) {
    char b = 'i';
    [[maybe_unused]] auto n = write(fd, &b, 1);
  }
  errno = saved;
}

}  // namespace

Interrupt::Interrupt(base::Canceller cancel) {
  if (pipe2(fds_, O_CLOEXEC) != 0) return;
  gWriteFd.store(fds_[1]);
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
  struct sigaction sa {};
  sa.sa_handler = onSigint;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
}

Interrupt::~Interrupt() {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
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
