/*
 * Wraps POSIX and standard library calls for reading whole files, searching PATH, comparing real
 * locations and creating directories. The readers share one loop, and their failures, like those
 * of MakeDirs, become an Error built from errno; the path lookups answer with an empty string
 * instead.
 */
#include "core/base/fsutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/base/path.h"

namespace corvane::base {

Error ErrnoError(int err, const std::string& path) {
  ErrorKind kind = ErrorKind::Generic;
  if (err == ENOENT || err == ENOTDIR) kind = ErrorKind::NotFound;
  if (err == EACCES || err == EPERM || err == EROFS) kind = ErrorKind::Permission;
  if (err == EEXIST) kind = ErrorKind::Exists;
  std::string text = std::system_category().message(err);
  return Error(path.empty() ? text : path + ": " + text, kind);
}

// Joins the operation and the path into one prefix, so a failed open reads "open /x: " and then
// the system's message.
Error ErrnoError(int err, std::string_view op, std::string_view path) {
  std::string where(op);
  if (!path.empty()) where += where.empty() ? std::string(path) : " " + std::string(path);
  return ErrnoError(err, where);
}

namespace {

// An empty optional means skip turned the file down; an empty file gives an empty string instead.
Result<std::optional<std::string>> readFrom(const std::string& path, int flags, size_t window,
                                            const std::function<bool(std::string_view)>& skip) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return Fail(ErrnoError(errno, "open", path));
  std::string out;
  bool checked = !skip;
  char buf[1 << 16];
  for (;;) {
    size_t want = sizeof buf;
    // Until skip has been asked, reads stop at the window: with 100000 bytes, 65536 and then at
    // most 34464.
    if (!checked) want = std::min(want, window - out.size());
    ssize_t n = want ? ::read(fd, buf, want) : 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, since close may overwrite errno.
      int err = errno;
      ::close(fd);
      return Fail(ErrnoError(err, "read", path));
    }
    out.append(buf, static_cast<size_t>(n));
    // A file shorter than the window is judged at its end, on all it holds.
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

}  // namespace

Result<std::optional<std::string>> ReadFileUnless(const std::string& path, size_t window,
                                                  const std::function<bool(std::string_view)>& skip) {
  return readFrom(path, 0, window, skip);
}

Result<std::string> ReadFile(const std::string& path) {
  // Without a skip the optional is always filled on success, which the double dereference relies
  // on.
  auto r = readFrom(path, 0, 0, {});
  if (!r) return Fail(r.error());
  return std::move(**r);
}

Result<std::string> ReadFileNoFollow(const std::string& path) {
  // The flag concerns the last component only; links in parent directories are still followed.
  auto r = readFrom(path, O_NOFOLLOW, 0, {});
  if (!r) return Fail(r.error());
  return std::move(**r);
}

std::string LookPath(std::string_view name) {
  const char* env = std::getenv("PATH");
  std::string_view list = env ? env : "";
  size_t start = 0;
  // Equality lets a trailing colon count as an empty entry: "/bin:" searches /bin and then the
  // current directory.
  while (start <= list.size()) {
    size_t colon = list.find(':', start);
    std::string dir(list.substr(start, colon == list.npos ? list.npos : colon - start));
    if (dir.empty()) dir = ".";
    std::string cand = Join({dir, name});
    struct stat st{};
    // Directories are ruled out separately because they usually have execute permission too.
    if (::stat(cand.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::access(cand.c_str(), X_OK) == 0) {
      if (!IsAbs(cand)) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) cand = Join({cwd, cand});
      }
      return cand;
    }
    if (colon == list.npos) break;
    start = colon + 1;
  }
  return {};
}

std::string RealLocation(const std::string& path) {
  // The path need not exist in full: links are resolved in the part that does, and the rest is
  // only normalized.
  std::error_code ec;
  auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  return ec ? std::string() : p.string();
}

bool Within(std::string_view root, std::string_view real) {
  if (root.empty() || real.empty()) return false;
  if (real == root || root == "/") return true;
  // The slash check makes "/a/b" contain "/a/b/c" but not "/a/bc".
  return real.size() > root.size() && real.starts_with(root) && real[root.size()] == '/';
}

bool StaysInside(const std::string& dir, const std::string& path) {
  return Within(RealLocation(dir), RealLocation(path));
}

Status MakeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return Ok();
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return Fail(ErrnoError(ENOTDIR, "mkdir", path));
  }
  std::string::size_type slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    std::string parent = path.substr(0, slash);
    while (!parent.empty() && parent.back() == '/') parent.pop_back();
    if (!parent.empty()) {
      if (auto s = MakeDirs(parent, mode); !s) return s;
    }
  }
  // EEXIST is accepted because another process may have made the directory since the stat, or the
  // recursion did when the path ends in a slash.
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return Fail(ErrnoError(errno, "mkdir", path));
  return Ok();
}

}  // namespace corvane::base
