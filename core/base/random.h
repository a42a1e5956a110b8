#pragma once
// The system's cryptographic random source. Safe for concurrent use.

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane::base {

// Fills buf with n secure random bytes. Aborts the process when the kernel cannot supply
// them: continuing with predictable values would be worse than stopping.
void RandomFill(void* buf, size_t n);
// n secure random bytes.
std::string RandomBytes(size_t n);
uint32_t RandomUint32();
uint64_t RandomUint64();
// A number uniform over 0 .. n-1 (no modulo bias); 0 when n is 0.
uint64_t RandomBelow(uint64_t n);
// n random decimal digits ("0".."9", each uniform).
std::string RandomDigits(size_t n);
// `bytes` random bytes as 2*bytes lower-case hexadecimal digits.
std::string RandomHex(size_t bytes);

}  // namespace corvane::base
