#pragma once
// Hexadecimal text of bytes.

#include <string>
#include <string_view>

namespace corvane::base {

// Two hexadecimal digits per byte, lower-case unless `upper`.
std::string HexEncode(std::string_view bytes, bool upper = false);

}  // namespace corvane::base
