#pragma once
// Atomic file replacement: readers see the old file or the new one, never a part, and the new
// one survives a power failure once this returns.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "core/base/error.h"

namespace corvane::base {

// Writes data to a new ".tmp-<digits>" file beside path (created exclusively, 0600), sets
// `mode`, flushes it to disk, renames it over path and flushes the folder. On failure the
// temporary file is removed and path is untouched. Errors name path, never the temporary
// file the caller did not ask for, and carry the platform's own text.
Status WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode = 0600);

// The same, for a file written piece by piece (a report as its items come): the pieces go to
// the temporary file, Commit puts it in place. Dropped uncommitted, the temporary file is
// removed and path stays as it was.
class AtomicFile {
 public:
  static Result<AtomicFile> Create(const std::string& path);
  AtomicFile(AtomicFile&& o) noexcept;
  AtomicFile& operator=(AtomicFile&& o) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  Status Write(std::string_view data);
  // Everything written to other so far, appended here (other stays as it is).
  Status Append(AtomicFile& other);
  Status Commit(mode_t mode = 0600);

 private:
  AtomicFile() = default;
  Status flush();
  void abandon();
  std::string path_, tmp_, buf_;
  int fd_ = -1;
};

}  // namespace corvane::base
