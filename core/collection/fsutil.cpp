#include "core/collection/fsutil.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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

base::Error Invalid(std::string_view path) { return i18n::Errorf("недопустимый путь %q", path); }

base::Error Outside(std::string_view rel) { return i18n::Errorf("путь %q ведёт за пределы коллекции", rel); }

base::Result<std::optional<std::string>> ReadFileUnless(const std::string& path, size_t window,
                                                      const std::function<bool(std::string_view)>& skip) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    return base::Fail(base::Format("open %s: %s", path, std::strerror(err)),
                      err == ENOENT ? base::ErrorKind::NotFound : base::ErrorKind::Generic);
  }
  std::string out;
  bool checked = !skip;
  char buf[65536];
  for (;;) {
    size_t want = sizeof buf;
    if (!checked) want = std::min(want, window - out.size());
    ssize_t n = want ? ::read(fd, buf, want) : 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return base::Fail(base::Format("read %s: %s", path, std::strerror(err)));
    }
    out.append(buf, static_cast<size_t>(n));
    if (!checked && (n == 0 || out.size() >= window)) {
      checked = true;
      if (skip(out)) {
        ::close(fd);
        return std::optional<std::string>();
      }
    }
    if (n == 0) break;
  }
  ::close(fd);
  return std::optional<std::string>(std::move(out));
}

base::Result<std::string> ReadFile(const std::string& path) {
  auto r = ReadFileUnless(path, 0, {});
  if (!r) return base::Fail(r.error());
  return std::move(**r);
}

}  // namespace corvane::collection::fsutil
