#pragma once
// What the package's files share and callers must not touch.

#include <string>
#include <string_view>
#include <vector>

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
// The pieces between separators, empty ones included.
std::vector<std::string_view> split(std::string_view s, char sep);

}  // namespace corvane::gitx::internal
