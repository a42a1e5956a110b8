#include <re2/re2.h>

#include "core/base/url.h"
#include "core/contract/internal.h"

namespace corvane::contract {

namespace {

bool digits(std::string_view s, size_t at, size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

int daysIn(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// YYYY-MM-DD at the start of s; the length is exactly 10 when whole is set.
bool dateAt(std::string_view s) {
  int y, m, d;
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
  if (!digits(s, 0, 4, y) || !digits(s, 5, 2, m) || !digits(s, 8, 2, d)) return false;
  return m >= 1 && m <= 12 && d >= 1 && d <= daysIn(y, m);
}

bool dateTime(std::string in) {
  if (auto sp = in.find(' '); sp != std::string::npos) in[sp] = 'T';
  for (char& c : in) c = char(std::toupper(static_cast<unsigned char>(c)));
  std::string_view s = in;
  if (!dateAt(s) || s.size() < 20 || s[10] != 'T' || s[13] != ':' || s[16] != ':') return false;
  int h, mi, se;
  if (!digits(s, 11, 2, h) || !digits(s, 14, 2, mi) || !digits(s, 17, 2, se)) return false;
  if (h > 23 || mi > 59 || se > 59) return false;
  size_t i = 19;
  if (s[i] == '.') {
    size_t j = i + 1;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j == i + 1) return false;
    i = j;
  }
  if (i >= s.size()) return false;
  if (s[i] == 'Z') return i + 1 == s.size();
  if (s[i] != '+' && s[i] != '-') return false;
  int oh, om;
  if (s.size() != i + 6 || s[i + 3] != ':' || !digits(s, i + 1, 2, oh) || !digits(s, i + 4, 2, om)) {
    return false;
  }
  return oh <= 23 && om <= 59;
}

// A URI with a scheme, as the URL parser reads it: a blank in the host, a port that is not a
// number or an unclosed IPv6 bracket is refused like a control character or a broken escape.
bool uri(std::string_view s) {
  auto u = base::ParseURL(s);
  return u && !u->scheme.empty();
}

}  // namespace

bool formatOK(std::string_view format, std::string_view s) {
  if (format == "uri") return uri(s);
  if (format == "date") return s.size() == 10 && dateAt(s);
  if (format == "date-time") return dateTime(std::string(s));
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
