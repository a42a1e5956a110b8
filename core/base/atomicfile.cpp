#include "core/base/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/format.h"
#include "core/base/fsutil.h"
#include "core/base/random.h"

namespace corvane::base {
namespace {

Error OsError(std::string_view op, std::string_view path, int err) { return ErrnoError(err, op, path); }

Status WriteAll(int fd, std::string_view data, const std::string& name) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(OsError("write", name, errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Ok();
}

}  // namespace

Status WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode) {
  std::string dir;
  if (auto slash = path.rfind('/'); slash == std::string::npos) {
    dir = ".";
  } else {
    dir = slash == 0 ? "/" : path.substr(0, slash);
  }
  std::string prefix = dir == "/" ? "/.tmp-" : dir + "/.tmp-";

  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = prefix + RandomDigits(10);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return Fail(OsError("open", path, errno));
  }
  if (fd < 0) return Fail(OsError("open", path, EEXIST));

  auto abandon = [&](Error e) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    return Fail(std::move(e));
  };
  if (auto st = WriteAll(fd, data, path); !st) return abandon(st.error());
  if (::fchmod(fd, mode) != 0) return abandon(OsError("chmod", path, errno));
  // Without this a rename can land before the data and leave an empty file after a crash.
  if (::fsync(fd) != 0) return abandon(OsError("sync", path, errno));
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return abandon(OsError("close", path, errno));
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    return abandon(OsError("rename", path, errno));
  }

  // The rename itself lives in the folder; flush it too.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return Fail(OsError("open", dir, errno));
  int synced = ::fsync(dfd);
  int err = errno;
  ::close(dfd);
  if (synced != 0 && err != EINVAL) return Fail(OsError("sync", dir, err));
  return Ok();
}

}  // namespace corvane::base
