#pragma once
// Message digests and HMAC over them (OpenSSL). Bytes travel as std::string.

#include <string>
#include <string_view>

namespace corvane::base {

enum class HashAlg { MD5, SHA1, SHA256, SHA384, SHA512 };

// Digest length in bytes.
size_t DigestSize(HashAlg alg);
// The raw digest of data.
std::string Digest(HashAlg alg, std::string_view data);
// The digest as lower-case hexadecimal.
std::string DigestHex(HashAlg alg, std::string_view data);
// HMAC of data under key.
std::string Hmac(HashAlg alg, std::string_view key, std::string_view data);
std::string HmacHex(HashAlg alg, std::string_view key, std::string_view data);

}  // namespace corvane::base
