#pragma once
// Message digests and HMAC over them (OpenSSL). Bytes travel as std::string.

#include <string>
#include <string_view>

struct evp_md_st;  // OpenSSL's EVP_MD

namespace corvane::base {

enum class HashAlg { MD5, SHA1, SHA256, SHA384, SHA512 };

// Digest length in bytes.
size_t DigestSize(HashAlg alg);
// The OpenSSL digest for alg, for code that signs or verifies with it.
const evp_md_st* EvpMD(HashAlg alg);
// The raw digest of data.
std::string Digest(HashAlg alg, std::string_view data);
// The digest as lower-case hexadecimal.
std::string DigestHex(HashAlg alg, std::string_view data);
// HMAC of data under key.
std::string Hmac(HashAlg alg, std::string_view key, std::string_view data);
std::string HmacHex(HashAlg alg, std::string_view key, std::string_view data);

}  // namespace corvane::base
