#pragma once
// Base64 (RFC 4648) in the standard and URL-safe alphabets, padded or raw.

#include <string>
#include <string_view>

#include "core/base/error.h"

namespace corvane::base {

enum class Base64 {
  Std,     // A-Z a-z 0-9 + /, padded with =
  URL,     // A-Z a-z 0-9 - _, padded with =
  RawStd,  // standard alphabet, no padding
  RawURL,  // URL alphabet, no padding
};

std::string Base64Encode(std::string_view bytes, Base64 enc = Base64::Std);
// CR and LF anywhere are skipped. Anything else outside the alphabet, missing or misplaced
// padding (or any padding in the raw forms) fails with InvalidInput.
Result<std::string> Base64Decode(std::string_view text, Base64 enc = Base64::Std);

}  // namespace corvane::base
