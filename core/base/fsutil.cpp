#include "core/base/fsutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace corvane::base {

Error ErrnoError(int err, const std::string& path) {
  ErrorKind kind = ErrorKind::Generic;
  if (err == ENOENT || err == ENOTDIR) kind = ErrorKind::NotFound;
  if (err == EACCES || err == EPERM) kind = ErrorKind::Permission;
  if (err == EEXIST) kind = ErrorKind::Exists;
  std::string text = std::system_category().message(err);
  return Error(path.empty() ? text : path + ": " + text, kind);
}

Result<std::string> ReadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(ErrnoError(errno, path));
  std::string out;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return Fail(ErrnoError(err, path));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

Status MakeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return Ok();
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return Fail(ErrnoError(ENOTDIR, path));
  }
  std::string::size_type slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    std::string parent = path.substr(0, slash);
    while (!parent.empty() && parent.back() == '/') parent.pop_back();
    if (!parent.empty()) {
      if (auto s = MakeDirs(parent, mode); !s) return s;
    }
  }
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return Fail(ErrnoError(errno, path));
  return Ok();
}

}  // namespace corvane::base
