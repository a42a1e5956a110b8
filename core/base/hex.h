#pragma once
// Hexadecimal text of bytes.

#include <string>
#include <string_view>

namespace corvane::base {

// Two hexadecimal digits per byte, lower-case unless `upper`.
std::string HexEncode(std::string_view bytes, bool upper = false);
// The value of one hexadecimal digit of either case, or -1 for any other character.
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace corvane::base
