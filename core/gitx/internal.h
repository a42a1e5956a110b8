#pragma once
// What the package's files share and callers must not touch.

#include <string>
#include <string_view>

#include "core/base/text.h"

#include "core/gitx/gitx.h"

namespace corvane::gitx::internal {

// Unicode white space trimmed, as an owned text.
inline std::string trim(std::string_view s) { return std::string(base::TrimSpace(s)); }

std::string_view hintKey(std::string_view msg);
base::Error commandError(Error detail);
base::Error authError(AuthError detail);
base::Error untrustedError(UntrustedError u);
// The error of a finished command, as a status.
base::Status fromRun(const Git::RunResult& r);
bool folderExists(const std::string& p);

}  // namespace corvane::gitx::internal
