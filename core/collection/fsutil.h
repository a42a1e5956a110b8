#pragma once
// File-system helpers shared by the reader, the writers and SafeJoin.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.h"

namespace corvane::collection::fsutil {

// dir and a relative path joined by "/" and cleaned.
std::string Join(std::string_view dir, std::string_view rel);

// The real location of path: links of its existing part followed, the rest kept as written.
// Empty when it cannot be worked out.
std::string RealLocation(const std::string& path);

// True when `real` is `root` or lies below it (both real locations).
bool Within(std::string_view root, std::string_view real);

// True when the real location of path stays inside the real location of dir (a dir that does
// not exist yet contains everything below it).
bool StaysInside(const std::string& dir, const std::string& path);

// The error for a path that no file can have (a NUL byte, an absolute collection path).
base::Error Invalid(std::string_view path);

// The error for a relative path that leads outside the collection.
base::Error Outside(std::string_view rel);

// Reads a whole file; errors carry the platform's text ("open <path>: ...").
base::Result<std::string> ReadFile(const std::string& path);

// Reads the first `window` bytes (fewer at the end of the file) and stops with nothing when
// skip says so; otherwise reads the rest too.
base::Result<std::optional<std::string>> ReadFileUnless(const std::string& path, size_t window,
                                                      const std::function<bool(std::string_view)>& skip);

}  // namespace corvane::collection::fsutil
