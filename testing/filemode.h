#pragma once
// The permission bits of a file, for tests of owner-only files.

#include <sys/stat.h>

#include <filesystem>

namespace corvane::testing {

// The mode's permission bits (0777 mask), 0 when the file cannot be examined.
inline mode_t ModeOf(const std::filesystem::path& p) {
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

}  // namespace corvane::testing
