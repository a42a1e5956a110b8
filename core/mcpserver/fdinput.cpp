/*
 * Refills an empty buffer by waiting in poll for the input or, if given, the wake descriptor, then
 * reading one chunk. Both a wake-up and the end of input return eof with failed() still false. A
 * poll or read error also sets error(), and later refills then return eof at once.
 */
#include "core/mcpserver/fdinput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "core/base/fsutil.h"

namespace corvane::mcpserver {

fdInput::fdInput(int fd, int wakeFd, size_t bufferSize) : fd_(fd), wake_(wakeFd), buf_(bufferSize) {
  setg(buf_.data(), buf_.data(), buf_.data());
}

fdInput::int_type fdInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (failed_) return traits_type::eof();
  while (true) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    int n = ::poll(fds, wake_ >= 0 ? 2 : 1, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      err_ = base::ErrnoError(errno, "read standard input");
      return traits_type::eof();
    }
    // Tested before the input, so a wake-up wins even when data is waiting.
    if (wake_ >= 0 && (fds[1].revents & POLLIN)) return traits_type::eof();
    if (fds[0].revents == 0) continue;
    ssize_t got = ::read(fd_, buf_.data(), buf_.size());
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      failed_ = true;
      err_ = base::ErrnoError(errno, "read standard input");
      return traits_type::eof();
    }
    if (got == 0) return traits_type::eof();
    setg(buf_.data(), buf_.data(), buf_.data() + got);
    return traits_type::to_int_type(*gptr());
  }
}

}  // namespace corvane::mcpserver
