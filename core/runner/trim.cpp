// Cutting a kept body: an incomplete UTF-8 sequence at the end is dropped.

#include "core/runner/response.h"

namespace corvane::runner {

std::string_view TrimPartialRune(std::string_view b) {
  if (b.empty()) return b;
  size_t n = b.size();
  size_t lead = n;
  for (size_t i = n; i > 0 && n - i < 4; --i) {
    auto c = static_cast<unsigned char>(b[i - 1]);
    if (c < 0x80 || c > 0xBF) {
      lead = i - 1;
      break;
    }
  }
  if (lead == n) return b;
  auto c = static_cast<unsigned char>(b[lead]);
  size_t want;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
  if (c < 0x80) return b;
  if (c >= 0xC2 && c <= 0xDF) {
    want = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    want = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    want = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return b;  // not a lead byte
  }
  size_t have = n - lead;
  if (have >= want) return b;
  for (size_t i = lead + 1; i < n; ++i) {
    auto cc = static_cast<unsigned char>(b[i]);
    unsigned char l = i == lead + 1 ? lo : 0x80, h = i == lead + 1 ? hi : 0xBF;
    if (cc < l || cc > h) return b;
  }
  return b.substr(0, lead);
}

}  // namespace corvane::runner
