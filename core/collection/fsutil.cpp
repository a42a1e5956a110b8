#include "core/collection/fsutil.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/base/format.h"
#include "core/base/path.h"
#include "core/i18n/i18n.h"

namespace corvane::collection::fsutil {

std::string Join(std::string_view dir, std::string_view rel) { return base::Join({dir, rel}); }

std::string RealLocation(const std::string& path) {
  std::error_code ec;
  auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  return ec ? std::string() : p.string();
}

bool Within(std::string_view root, std::string_view real) {
  if (root.empty() || real.empty()) return false;
  if (real == root) return true;
  if (root == "/") return true;
  return real.size() > root.size() && real.starts_with(root) && real[root.size()] == '/';
}

bool StaysInside(const std::string& dir, const std::string& path) {
  return Within(RealLocation(dir), RealLocation(path));
}

base::Error Outside(std::string_view rel) { return i18n::Errorf("путь %q ведёт за пределы коллекции", rel); }

base::Result<std::string> ReadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    return base::Fail(base::Format("open %s: %s", path, std::strerror(err)),
                      err == ENOENT ? base::ErrorKind::NotFound : base::ErrorKind::Generic);
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return base::Fail(base::Format("read %s: %s", path, std::strerror(err)));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace corvane::collection::fsutil
