#pragma once
// Which files a request may read: the collection folder, and outside it only by permission.

#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"

namespace corvane::runner {

// A child context that carries the files permission for Build and ResolveFile.
base::Context WithFiles(const base::Context& ctx, std::string base, bool allowOutside);

// The absolute, cleaned path of a file named in a request, when it may be read.
base::Result<std::string> ResolveFile(const base::Context& ctx, std::string_view path);

// Like ResolveFile, but the real path (links followed) that was checked, which is the one
// to open, so the read is of the file that the check allowed.
base::Result<std::string> ResolveRealFile(const base::Context& ctx, std::string_view path);

}  // namespace corvane::runner
