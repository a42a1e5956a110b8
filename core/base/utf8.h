#pragma once
// UTF-8 decoding where an invalid byte reads as U+FFFD of length one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::base {

inline constexpr char32_t kReplacementChar = 0xFFFD;

struct Rune {
  char32_t cp;
  size_t len;     // bytes consumed, at least 1 unless at the end
  bool invalid;   // the byte at the position did not start a valid sequence
};

// Decodes the code point at byte position `i` (i < s.size()).
Rune DecodeRune(std::string_view s, size_t i);
// Appends the UTF-8 encoding of cp (surrogates and out-of-range values as U+FFFD).
void AppendRune(std::string& out, char32_t cp);
bool ValidUTF8(std::string_view s);
// Replaces every invalid byte by U+FFFD.
std::string ToValidUTF8(std::string_view s);
// Number of code points, each invalid byte counting as one.
size_t RuneCount(std::string_view s);

}  // namespace corvane::base
