#pragma once
// Signed JSON Web Tokens made from a request's JWT settings on every send.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/error.h"

namespace corvane::jwtauth {

// A compact token: header and claims from the JSON object texts (numbers kept as written,
// members sorted), `alg` and `typ` set, `iat`/`exp` added when expiresIn > 0.
// algorithm: HS256..ES512 (empty: HS256); secret: the HMAC secret or a PEM private key.
base::Result<std::string> Sign(std::chrono::system_clock::time_point now,
                               std::string_view algorithm, std::string_view secret,
                               bool secretBase64, std::string_view payload,
                               std::string_view headers, int64_t expiresIn);

}  // namespace corvane::jwtauth
