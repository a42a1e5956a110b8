#pragma once
// Steps of the token builder, for its tests.

#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/base/pkey.h"

namespace corvane::jwtauth {

bool known(std::string_view algorithm);
base::Result<std::string> sign(std::string_view algorithm, std::string_view input,
                               std::string_view secret, bool secretBase64);
base::Result<base::PrivateKey> privateKey(std::string_view text);
std::string b64(std::string_view bytes);

}  // namespace corvane::jwtauth
