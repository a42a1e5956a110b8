#pragma once
// File-system helpers shared by the reader, the writers and SafeJoin.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/base/fsutil.h"

namespace corvane::collection::fsutil {

// dir and a relative path joined by "/" and cleaned.
std::string Join(std::string_view dir, std::string_view rel);

// The real-path checks and file readers live in base.
using base::RealLocation;
using base::StaysInside;
using base::Within;

// The error for a path that no file can have (a NUL byte, an absolute collection path).
base::Error Invalid(std::string_view path);

// The error for a relative path that leads outside the collection.
base::Error Outside(std::string_view rel);

using base::ReadFile;
using base::ReadFileUnless;

}  // namespace corvane::collection::fsutil
