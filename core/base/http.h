#pragma once
// HTTP helpers: header name canonical form, reason phrases, media types, the MIME table by
// file extension, Set-Cookie lines and content sniffing.

#include <chrono>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"

namespace corvane::base {

// A token byte of RFC 7230 (header names, cookie names, media type parts).
bool IsTokenByte(unsigned char c);

// "x-api-key" -> "X-Api-Key": the first letter and each letter after '-' upper-case, the rest
// lower-case. A name holding a byte that is not a token byte (a space, say) stays as written.
std::string CanonicalHeaderKey(std::string_view name);

// The standard reason phrase ("Not Found" for 404), or empty for a code without one.
std::string_view StatusText(int code);

struct MediaType {
  std::string type;                           // "text/html", lower-cased
  std::map<std::string, std::string> params;  // names lower-cased, values unquoted
};
// Parses a Content-Type or Content-Disposition value (RFC 2045, 2183, 2231 continuations).
Result<MediaType> ParseMediaType(std::string_view value);

// The MIME type of a file extension with its dot (".json"), letter case ignored; text types
// carry "; charset=utf-8". Empty when the extension is unknown.
std::string_view TypeByExtension(std::string_view ext);

enum class SameSite { Unset, Lax, Strict, None };

// One cookie as a Set-Cookie line sets it.
struct SetCookie {
  std::string name;
  std::string value;
  std::string domain;  // as written, possibly with a leading dot
  std::string path;
  // Read by the cookie date rules of RFC 6265 (any usual HTTP date form, taken as UTC);
  // absent when the line has no Expires attribute or its date does not parse.
  std::optional<std::chrono::sys_seconds> expires;
  // 0: no Max-Age; > 0: seconds; < 0: delete at once (Max-Age 0 or negative).
  int maxAge = 0;
  bool secure = false;
  bool httpOnly = false;
  SameSite sameSite = SameSite::Unset;  // Unset also for an unknown value
};

// Parses one Set-Cookie header value; an unknown or malformed attribute is ignored.
Result<SetCookie> ParseSetCookie(std::string_view line);
// The cookies of several Set-Cookie lines; a line that does not parse is skipped.
std::vector<SetCookie> ReadSetCookies(std::span<const std::string> lines);

// The content type of data by the MIME sniffing rules, looking at its first 512 bytes;
// "application/octet-stream" when nothing fits.
std::string_view DetectContentType(std::string_view data);

}  // namespace corvane::base
