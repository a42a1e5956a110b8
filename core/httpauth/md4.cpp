// MD4 (RFC 1320), needed only for the NTLM password hash; OpenSSL keeps it in its legacy
// provider, which a machine may lack.

#include <array>
#include <cstdint>

#include "core/httpauth/internal.h"

namespace corvane::httpauth {
namespace {

// The count s must lie between 1 and 31: a shift by 32 on a 32-bit value is undefined. The shift
// tables below use 3 to 19.
uint32_t rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// Folds one 64-byte block into the running state st; p must have 64 readable bytes.
void block(std::array<uint32_t, 4>& st, const unsigned char* p) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    // Words are read low byte first, whatever the machine's byte order. Each byte is widened
    // before its shift, so a high top byte cannot run into the sign bit of an int.
    x[i] = uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
           uint32_t(p[4 * i + 3]) << 24;
  }
  uint32_t a = st[0], b = st[1], c = st[2], d = st[3];
  auto F = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); };
  auto G = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); };
  auto H = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };
  static constexpr int s1[4] = {3, 7, 11, 19}, s2[4] = {3, 5, 9, 13}, s3[4] = {3, 9, 11, 15};
  static constexpr int k2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  static constexpr int k3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  // Each step updates one of a, d, c, b in turn.
  auto step = [&](int i, uint32_t f, uint32_t add, int s) {
    switch (i & 3) {
      case 0:
        a = rotl(a + f + add, s);
        break;
      case 1:
        d = rotl(d + f + add, s);
        break;
      case 2:
        c = rotl(c + f + add, s);
        break;
      default:
        b = rotl(b + f + add, s);
        break;
    }
  };
  // Passes the three registers that this step does not change, in the order that follows the
  // target: step 1 updates d and so reads a, b, c.
  auto fn = [&](int i, auto f) {
    switch (i & 3) {
      case 0:
        return f(b, c, d);
      case 1:
        return f(a, b, c);
      case 2:
        return f(d, a, b);
      default:
        return f(c, d, a);
    }
  };
  for (int i = 0; i < 16; ++i) step(i, fn(i, F), x[i], s1[i & 3]);
  for (int i = 0; i < 16; ++i) step(i, fn(i, G), x[k2[i]] + 0x5A827999u, s2[i & 3]);
  for (int i = 0; i < 16; ++i) step(i, fn(i, H), x[k3[i]] + 0x6ED9EBA1u, s3[i & 3]);
  // The registers are added to the old state, not stored over it, so each block depends on the
  // ones before.
  st[0] += a;
  st[1] += b;
  st[2] += c;
  st[3] += d;
}

}  // namespace

std::string md4(std::string_view data) {
  std::array<uint32_t, 4> st = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
  std::string msg(data);
  uint64_t bits = uint64_t(data.size()) * 8;
  // One 0x80 byte, then zeros up to 56 mod 64, leaves exactly 8 bytes for the length. A 56-byte
  // input therefore grows to 120 and, with the length, to two blocks.
  msg += char(0x80);
  while (msg.size() % 64 != 56) msg += '\0';
  // Length in bits before padding, low byte first.
  for (int i = 0; i < 8; ++i) msg += char(bits >> (8 * i));
  for (size_t off = 0; off < msg.size(); off += 64) {
    block(st, reinterpret_cast<const unsigned char*>(msg.data()) + off);
  }
  std::string out;
  for (uint32_t w : st) {
    for (int i = 0; i < 4; ++i) out += char(w >> (8 * i));
  }
  return out;
}

}  // namespace corvane::httpauth
