#include "core/base/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/base/hex.h"

namespace corvane::base {

void RandomFill(void* buf, size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::perror("getrandom");
      std::abort();
    }
    p += got;
    n -= static_cast<size_t>(got);
  }
}

std::string RandomBytes(size_t n) {
  std::string out(n, '\0');
  RandomFill(out.data(), n);
  return out;
}

uint32_t RandomUint32() {
  uint32_t v;
  RandomFill(&v, sizeof v);
  return v;
}

uint64_t RandomUint64() {
  uint64_t v;
  RandomFill(&v, sizeof v);
  return v;
}

uint64_t RandomBelow(uint64_t n) {
  if (n == 0) return 0;
  // Values below 2^64 mod n would be drawn once more often than the rest; redraw them.
  uint64_t threshold = (0 - n) % n;
  for (;;) {
    uint64_t r = RandomUint64();
    if (r >= threshold) return r % n;
  }
}

std::string RandomDigits(size_t n) {
  std::string out(n, '0');
  // One random byte per digit, redrawing bytes of 250 and up keeps each digit uniform.
  unsigned char buf[64];
  size_t have = 0, pos = 0;
  for (size_t i = 0; i < n;) {
    if (pos == have) {
      RandomFill(buf, sizeof buf);
      have = sizeof buf;
      pos = 0;
    }
    unsigned char b = buf[pos++];
    if (b < 250) out[i++] = static_cast<char>('0' + b % 10);
  }
  return out;
}

std::string RandomHex(size_t bytes) { return HexEncode(RandomBytes(bytes)); }

}  // namespace corvane::base
