#pragma once
// The standard reason phrases of HTTP status codes.

#include <string_view>

namespace corvane::base {

// The standard reason phrase ("Not Found" for 404), or empty for a code without one.
std::string_view StatusText(int code);

}  // namespace corvane::base
