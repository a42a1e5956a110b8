#pragma once
// Media types: parsing Content-Type values and the MIME table by file extension.

#include <map>
#include <string>
#include <string_view>

#include "core/base/error.h"

namespace corvane::base {

struct MediaType {
  std::string type;                           // "text/html", lower-cased
  std::map<std::string, std::string> params;  // names lower-cased, values unquoted
};
// Parses a Content-Type or Content-Disposition value (RFC 2045, 2183, 2231 continuations).
Result<MediaType> ParseMediaType(std::string_view value);

// The MIME type of a file extension with its dot (".json"), letter case ignored; text types
// carry "; charset=utf-8". Empty when the extension is unknown.
std::string_view TypeByExtension(std::string_view ext);

}  // namespace corvane::base
