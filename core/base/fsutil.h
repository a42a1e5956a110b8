#pragma once
// Small file system helpers with the platform's own error texts.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.h"

namespace corvane::base {

// The error for an errno value: the platform's text, the kind NotFound, Permission or Exists
// where it applies, Generic otherwise. `path` is put in front of the text when not empty.
Error ErrnoError(int err, const std::string& path = {});
// As above with the operation in front as well: "open /x/y: No such file or directory".
Error ErrnoError(int err, std::string_view op, std::string_view path);

// The whole content of a file; a missing file fails with the kind NotFound. Errors read
// "open <path>: <reason>" or "read <path>: <reason>".
Result<std::string> ReadFile(const std::string& path);
// Reads the first `window` bytes (fewer at the end of the file) and stops with nothing when
// skip says so; otherwise reads the rest too. An empty skip reads the whole file.
Result<std::optional<std::string>> ReadFileUnless(const std::string& path, size_t window,
                                                  const std::function<bool(std::string_view)>& skip);
// ReadFile that refuses a symbolic link at path itself (the error carries ELOOP's text); links
// in the folders above it are followed.
Result<std::string> ReadFileNoFollow(const std::string& path);

// The real location of path: links of its existing part followed, the rest kept as written
// (cleaned). Empty when it cannot be worked out.
std::string RealLocation(const std::string& path);
// True when `real` is `root` or lies below it (both real locations, compared as text).
bool Within(std::string_view root, std::string_view real);
// True when the real location of path stays inside the real location of dir (a dir that does
// not exist yet contains everything below it). A link cannot lead out.
bool StaysInside(const std::string& dir, const std::string& path);

// The executable `name` on the search path (PATH; an empty entry is the current folder) as an
// absolute path; empty when no entry holds one.
std::string LookPath(std::string_view name);

// Creates the folder and any missing ancestors with mode (less the umask); existing ones are
// left as they are.
Status MakeDirs(const std::string& path, mode_t mode);

}  // namespace corvane::base
