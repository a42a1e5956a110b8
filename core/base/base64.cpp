/*
 * Converts bytes to base64 text and back, with one encoder and one decoder serving all four forms.
 * Each form is reduced to two choices, the alphabet and whether padding is used. Both directions
 * work on groups of 24 bits, three bytes against four characters, and treat a short last group
 * apart. The decoder looks characters up in reverse tables built at compile time and stops at the
 * first input it can't accept.
 */
#include "core/base/base64.h"

#include <array>

#include "core/base/format.h"

namespace corvane::base {
namespace {

constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kURL[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

bool isURL(Base64 e) { return e == Base64::URL || e == Base64::RawURL; }
bool isPadded(Base64 e) { return e == Base64::Std || e == Base64::URL; }

// Maps a byte to its 6-bit value, or to -1 outside the alphabet. With 256 entries, an unsigned
// byte can index it without a range check.
constexpr std::array<signed char, 256> decodeTable(const char* alphabet) {
  std::array<signed char, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i)
    t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
  return t;
}
constexpr auto kStdDecode = decodeTable(kStd);
constexpr auto kURLDecode = decodeTable(kURL);

}  // namespace

std::string Base64Encode(std::string_view bytes, Base64 enc) {
  const char* a = isURL(enc) ? kURL : kStd;
  const bool pad = isPadded(enc);
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size(), i = 0;
  for (; i + 3 <= n; i += 3) {
    // "foo" is 0x666f6f, which splits into 25, 38, 61 and 47 and gives "Zm9v".
    uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
    out += {a[v >> 18], a[(v >> 12) & 63], a[(v >> 6) & 63], a[v & 63]};
  }
  if (size_t rest = n - i; rest > 0) {
    // Absent bytes count as zero bits: one byte left over gives two characters, two bytes give
    // three.
    uint32_t v = uint32_t(p[i]) << 16 | (rest == 2 ? uint32_t(p[i + 1]) << 8 : 0);
    out += a[v >> 18];
    out += a[(v >> 12) & 63];
    if (rest == 2) out += a[(v >> 6) & 63];
    if (pad) out.append(3 - rest, '=');
  }
  return out;
}

Result<std::string> Base64Decode(std::string_view text, Base64 enc) {
  const auto& table = isURL(enc) ? kURLDecode : kStdDecode;
  const bool pad = isPadded(enc);
  // Positions in errors count the bytes of the text as given, line breaks included.
  auto fail = [&](size_t pos) {
    return Fail(Format("illegal base64 data at input byte %d", pos), ErrorKind::InvalidInput);
  };
  auto skipBreaks = [&](size_t i) {
    while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
    return i;
  };
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  // Breaks are skipped here and after each character, so a group never starts on trailing breaks
  // and holds at least one character.
  size_t i = skipBreaks(0);
  while (i < text.size()) {
    uint32_t quantum = 0;
    int have = 0;
    bool padded = false;
    while (have < 4 && i < text.size()) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      // In the raw forms '=' goes on to the table lookup, which rejects it like any other foreign
      // character.
      if (c == '=' && pad) {
        // Fewer than two characters hold less than 8 bits, so there is no byte to pad yet.
        if (have < 2) return fail(i);
        i = skipBreaks(i + 1);
        if (have == 2) {
          if (i >= text.size()) return fail(text.size());
          if (text[i] != '=') return fail(i);
          i = skipBreaks(i + 1);
        }
        if (i < text.size()) return fail(i);
        padded = true;
        break;
      }
      signed char v = table[c];
      if (v < 0) return fail(i);
      quantum = quantum << 6 | static_cast<uint32_t>(v);
      ++have;
      i = skipBreaks(i + 1);
    }
    if (have == 4) {
      out += static_cast<char>(quantum >> 16);
      out += static_cast<char>(quantum >> 8);
      out += static_cast<char>(quantum);
      continue;
    }
    // A short final group: padded forms need the padding, and one character holds no byte.
    if ((pad && !padded) || have == 1) return fail(text.size());
    // Lines the bits up as in a full group: "Zm8" has 18 bits and moves up by 6, "Zg" has 12 and
    // moves up by 12.
    quantum <<= 6 * (4 - have);
    out += static_cast<char>(quantum >> 16);
    if (have == 3) out += static_cast<char>(quantum >> 8);
  }
  return out;
}

}  // namespace corvane::base
