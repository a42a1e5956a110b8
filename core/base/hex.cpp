/*
 * Writes each byte as two digits, high half first, into a string sized beforehand: byte 0x0A gives
 * "0a".
 */
#include "core/base/hex.h"

namespace corvane::base {

std::string HexEncode(std::string_view bytes, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out(bytes.size() * 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Made unsigned because a negative char would give a negative index.
    auto b = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = digits[b >> 4];
    out[2 * i + 1] = digits[b & 0xF];
  }
  return out;
}

}  // namespace corvane::base
