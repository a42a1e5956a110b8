#pragma once
// What the server offers beside its methods: the initialize instructions, the prompts and
// the collection-format guide.

#include <string>
#include <string_view>

#include "core/base/error.h"

namespace corvane::mcpserver {

// The initialize instructions: seven lines, no final line break.
std::string instructionsText();
// The collection-format guide served as corvane://guide.
const std::string& guideText();
// The prompts/list result as JSON text.
std::string promptsListJSON();
// The prompts/get result for its raw params; fails with "unknown prompt %q".
base::Result<std::string> promptGetJSON(std::string_view params);

}  // namespace corvane::mcpserver
