/*
 * Replaces a file by building the new content in a temporary file in the same folder and renaming
 * it into place. Create opens that file, Write and Append fill it through a small buffer, and
 * Commit sets the mode, syncs, closes and renames. An fd_ of -1 marks an object with nothing left
 * to write or remove, which moves, the destructor and Commit rely on.
 */
#include "core/base/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/base/format.h"
#include "core/base/fsutil.h"
#include "core/base/random.h"

namespace corvane::base {
namespace {

Error OsError(std::string_view op, std::string_view path, int err) { return ErrnoError(err, op, path); }

// write may take fewer bytes than asked, so the loop drops what was taken and goes on with the
// rest. The name serves only for error text.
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

namespace {

// "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Pieces are gathered up to this size before they are written.
constexpr size_t kBuffer = size_t{64} << 10;

}  // namespace

Result<AtomicFile> AtomicFile::Create(const std::string& path) {
  std::string dir = folderOf(path);
  std::string prefix = dir == "/" ? "/.tmp-" : dir + "/.tmp-";
  AtomicFile f;
  f.path_ = path;
  for (int attempt = 0; attempt < 100 && f.fd_ < 0; ++attempt) {
    f.tmp_ = prefix + RandomDigits(10);
    // O_EXCL makes a name already in use fail with EEXIST, which leads to another random name.
    // Read access is needed because Append reads this file back.
    f.fd_ = ::open(f.tmp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (f.fd_ < 0 && errno != EEXIST) return Fail(OsError("open", path, errno));
  }
  if (f.fd_ < 0) return Fail(OsError("open", path, EEXIST));
  return f;
}

// The source is left with fd_ at -1, so its destructor neither closes the descriptor nor removes
// the file that now belongs here.
AtomicFile::AtomicFile(AtomicFile&& o) noexcept
    : path_(std::move(o.path_)), tmp_(std::move(o.tmp_)), buf_(std::move(o.buf_)), fd_(std::exchange(o.fd_, -1)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& o) noexcept {
  if (this != &o) {
    // The file held so far is dropped first; otherwise its descriptor and temporary file would be
    // left behind.
    abandon();
    path_ = std::move(o.path_);
    tmp_ = std::move(o.tmp_);
    buf_ = std::move(o.buf_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

AtomicFile::~AtomicFile() { abandon(); }

void AtomicFile::abandon() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(tmp_.c_str());
}

Status AtomicFile::flush() {
  if (buf_.empty()) return Ok();
  auto st = WriteAll(fd_, buf_, path_);
  buf_.clear();
  return st;
}

Status AtomicFile::Write(std::string_view data) {
  if (fd_ < 0) return Fail(OsError("write", path_, EBADF));
  // With 60000 bytes waiting, 5000 more stay in memory (65000 is below 65536), while 6000 more
  // flush the buffer and are then written directly, which keeps the order.
  if (buf_.size() + data.size() < kBuffer) {
    buf_.append(data);
    return Ok();
  }
  if (auto st = flush(); !st) return st;
  return WriteAll(fd_, data, path_);
}

Status AtomicFile::Append(AtomicFile& other) {
  if (fd_ < 0 || other.fd_ < 0) return Fail(OsError("write", path_, EBADF));
  // Pieces still in other's buffer would be missed by pread, and this file's own must reach the
  // disk file before the appended ones.
  if (auto st = other.flush(); !st) return st;
  if (auto st = flush(); !st) return st;
  std::string buf(kBuffer, '\0');
  char* chunk = buf.data();
  for (off_t at = 0;;) {
    // pread takes its own offset and leaves other's file position alone, so later writes to other
    // still go to its end.
    ssize_t n = ::pread(other.fd_, chunk, buf.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(OsError("read", other.path_, errno));
    }
    if (n == 0) return Ok();
    if (auto st = WriteAll(fd_, std::string_view(chunk, size_t(n)), path_); !st) return st;
    at += n;
  }
}

Status AtomicFile::Commit(mode_t mode) {
  if (fd_ < 0) return Fail(OsError("write", path_, EBADF));
  auto fail = [&](Error e) {
    abandon();
    return Fail(std::move(e));
  };
  if (auto st = flush(); !st) return fail(st.error());
  if (::fchmod(fd_, mode) != 0) return fail(OsError("chmod", path_, errno));
  // Without this a rename can land before the data and leave an empty file after a crash.
  if (::fsync(fd_) != 0) return fail(OsError("sync", path_, errno));
  // fd_ becomes -1 before the rename, so the destructor will not unlink; the failure paths below
  // remove the temporary file themselves.
  int closed = ::close(std::exchange(fd_, -1));
  if (closed != 0) {
    ::unlink(tmp_.c_str());
    return Fail(OsError("close", path_, errno));
  }
  if (::rename(tmp_.c_str(), path_.c_str()) != 0) {
    // The error is built before unlink, which could change errno.
    Error e = OsError("rename", path_, errno);
    ::unlink(tmp_.c_str());
    return Fail(std::move(e));
  }
  // The rename itself lives in the folder; flush it too.
  std::string dir = folderOf(path_);
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return Fail(OsError("open", dir, errno));
  int synced = ::fsync(dfd);
  int err = errno;
  ::close(dfd);
  // fsync gives EINVAL for a descriptor that does not support syncing, so that is not counted as a
  // failure.
  if (synced != 0 && err != EINVAL) return Fail(OsError("sync", dir, err));
  return Ok();
}

Status WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode) {
  auto f = AtomicFile::Create(path);
  if (!f) return Fail(f.error());
  // On an early return the destructor of f removes the temporary file.
  if (auto st = f->Write(data); !st) return st;
  return f->Commit(mode);
}

}  // namespace corvane::base
