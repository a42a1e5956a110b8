#pragma once
// Small file system helpers with the platform's own error texts.

#include <sys/types.h>

#include <string>

#include "core/base/error.h"

namespace corvane::base {

// The error for an errno value: the platform's text, the kind NotFound, Permission or Exists
// where it applies, Generic otherwise. `path` is put in front of the text when not empty.
Error ErrnoError(int err, const std::string& path = {});

// The whole content of a file; a missing file fails with the kind NotFound.
Result<std::string> ReadFile(const std::string& path);

// Creates the folder and any missing ancestors with mode (less the umask); existing ones are
// left as they are.
Status MakeDirs(const std::string& path, mode_t mode);

}  // namespace corvane::base
