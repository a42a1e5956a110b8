#pragma once
// Set-Cookie lines as RFC 6265 reads them, and the cookie store an HTTP client talks to.

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"

namespace corvane::base {

struct URL;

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

// The cookie store an HTTP client asks for the Cookie line of each request (redirect hops and
// handshake legs included) and hands the cookies each response set. Implementations do their
// own locking: one store may serve many clients at once.
class CookieJar {
 public:
  virtual ~CookieJar() = default;
  // The Cookie header value for a request to u ("" when none).
  virtual std::string Header(const URL& u) = 0;
  // Stores the cookies that a response to u set.
  virtual void SetCookies(const URL& u, std::span<const SetCookie> cookies) = 0;
};

}  // namespace corvane::base
