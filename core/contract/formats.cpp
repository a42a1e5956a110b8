#include <re2/re2.h>

#include <array>

#include "core/base/timeutil.h"
#include "core/base/url.h"
#include "core/contract/internal.h"

namespace corvane::contract {

namespace {

bool uri(std::string_view s) {
  auto u = base::ParseURL(s);
  return u && !u->scheme.empty();
}

bool date(std::string_view s) { return base::IsRFC3339Date(s); }
bool dateTime(std::string_view s) { return base::IsRFC3339DateTime(s); }

// Eight, four, four, four and twelve hexadecimal digits joined by hyphens.
bool uuid(std::string_view s) {
  static constexpr auto kHex = [] {
    std::array<bool, 256> t{};
    for (char c : std::string_view("0123456789abcdefABCDEF")) t[static_cast<unsigned char>(c)] = true;
    return t;
  }();
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
  bool ok = true;
  for (size_t i = 0; i < s.size(); ++i) {
    ok &= kHex[static_cast<unsigned char>(s[i])] || i == 8 || i == 13 || i == 18 || i == 23;
  }
  return ok;
}

// One "@" with text on both sides and no white space. A text with other than ASCII letters is
// left to the expression, which reads it as UTF-8.
bool email(std::string_view s) {
  size_t at = std::string_view::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      static const re2::RE2 re("^[^@\\s]+@[^@\\s]+$");
      return re2::RE2::PartialMatch(s, re);
    }
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') return false;
    if (c == '@') {
      if (at != std::string_view::npos) return false;
      at = i;
    }
  }
  return at != std::string_view::npos && at > 0 && at + 1 < s.size();
}

}  // namespace

formatCheck formatFor(std::string_view format) {
  if (format == "uri") return uri;
  if (format == "date") return date;
  if (format == "date-time") return dateTime;
  if (format == "uuid") return uuid;
  if (format == "email") return email;
  return nullptr;
}

}  // namespace corvane::contract
