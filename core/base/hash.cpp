/*
 * Computes digests and HMACs by turning a HashAlg into OpenSSL's EVP_MD, a step every function
 * here goes through directly or by way of Digest and Hmac. Raw results are strings that may hold
 * zero bytes; the Hex variants pass them to HexEncode. A failed digest or HMAC call aborts the
 * process, so callers have no error to check.
 */
#include "core/base/hash.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>

#include "core/base/hex.h"

namespace corvane::base {

const EVP_MD* EvpMD(HashAlg alg) {
  switch (alg) {
    case HashAlg::MD5:
      return EVP_md5();
    case HashAlg::SHA1:
      return EVP_sha1();
    case HashAlg::SHA256:
      return EVP_sha256();
    case HashAlg::SHA384:
      return EVP_sha384();
    case HashAlg::SHA512:
      return EVP_sha512();
  }
  // Reached only with a value outside the enumeration, such as one cast from an integer.
  std::abort();
}

size_t DigestSize(HashAlg alg) { return static_cast<size_t>(EVP_MD_get_size(EvpMD(alg))); }

std::string Digest(HashAlg alg, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // Only fails on allocation failure or a missing default provider: nothing to recover.
  if (EVP_Digest(data.data(), data.size(), out, &len, EvpMD(alg), nullptr) != 1) std::abort();
  // out has room for the largest digest and len says how much was filled, 20 bytes for SHA1.
  return std::string(reinterpret_cast<const char*>(out), len);
}

std::string DigestHex(HashAlg alg, std::string_view data) { return HexEncode(Digest(alg, data)); }

std::string Hmac(HashAlg alg, std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // A null key pointer means "no key" to OpenSSL even with length 0; pass a real buffer.
  static const unsigned char empty = 0;
  const void* k = key.empty() ? static_cast<const void*>(&empty) : key.data();
  if (!::HMAC(EvpMD(alg), k, static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len)) {
    std::abort();
  }
  return std::string(reinterpret_cast<const char*>(out), len);
}

std::string HmacHex(HashAlg alg, std::string_view key, std::string_view data) {
  return HexEncode(Hmac(alg, key, data));
}

}  // namespace corvane::base
