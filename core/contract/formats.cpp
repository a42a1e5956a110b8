#include <re2/re2.h>

#include "core/base/timeutil.h"
#include "core/contract/internal.h"

namespace corvane::contract {

namespace {

bool uri(std::string_view s) {
  size_t colon = s.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  if (!std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  // Escapes must be well formed.
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    if (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool formatOK(std::string_view format, std::string_view s) {
  if (format == "uri") return uri(s);
  if (format == "date") return base::IsRFC3339Date(s);
  if (format == "date-time") return base::IsRFC3339DateTime(s);
  if (format == "uuid") {
    static const re2::RE2 re(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
    return re2::RE2::PartialMatch(s, re);
  }
  if (format == "email") {
    static const re2::RE2 re("^[^@\\s]+@[^@\\s]+$");
    return re2::RE2::PartialMatch(s, re);
  }
  return true;
}

}  // namespace corvane::contract
