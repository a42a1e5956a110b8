// Digests, HMAC, random bytes and base64 for the signers.

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstdlib>

#include "core/httpauth/internal.h"

namespace corvane::httpauth {
namespace {

const EVP_MD* md(Hash h) {
  switch (h) {
    case Hash::MD5: return EVP_md5();
    case Hash::SHA1: return EVP_sha1();
    case Hash::SHA256: return EVP_sha256();
    case Hash::SHA384: return EVP_sha384();
    case Hash::SHA512: return EVP_sha512();
  }
  // Reached by a value that has no case above; it is then hashed with SHA-256.
  return EVP_sha256();
}

}  // namespace

// Returns raw bytes, with the length reported by OpenSSL: 16 for MD5, 32 for SHA-256.
std::string digest(Hash h, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), out, &n, md(h), nullptr);
  return std::string(reinterpret_cast<char*>(out), n);
}

std::string hmac(Hash h, std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // An empty view may carry a null pointer. This byte gives HMAC a real address to go with length
  // 0.
  static const char kEmpty = 0;
  HMAC(md(h), key.empty() ? &kEmpty : key.data(), int(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &n);
  return std::string(reinterpret_cast<char*>(out), n);
}

std::string hexLower(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned type keeps the shift within 0 to 15 for bytes above 127, so 0xAF gives "af".
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string randomBytes(size_t n) {
  std::string out(n, '\0');
  // A failed generator ends the process, so the zero-filled buffer is never returned as random.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(n)) != 1) std::abort();
  return out;
}

std::string base64Std(std::string_view bytes) {
  // The extra byte holds the NUL that EVP_EncodeBlock appends; n leaves it out. Five bytes need 4
  // * 2 + 1 = 9 and end as 8 characters.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
  out.resize(size_t(n));
  return out;
}

}  // namespace corvane::httpauth
