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

}  // namespace corvane::base
