#include <charconv>

#include "core/base/setcookie.h"
#include "core/base/header.h"

namespace corvane::base {
namespace {

// HTTP trims only ASCII white space around header parts.
std::string_view trimASCII(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

bool validValueByte(unsigned char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != ';' && c != '\\'; }

// The value without surrounding double quotes (when allowed), or none when a byte is invalid.
std::optional<std::string_view> cookieValue(std::string_view raw, bool allowQuotes) {
  if (allowQuotes && raw.size() > 1 && raw.front() == '"' && raw.back() == '"') {
    raw = raw.substr(1, raw.size() - 2);
  }
  for (char c : raw) {
    if (!validValueByte(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return raw;
}

std::string asciiLower(std::string_view s, bool* ascii) {
  std::string out(s);
  *ascii = true;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) *ascii = false;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Leading digits of tok (between min and max of them) followed by the end or a non-digit.
std::optional<int> leadingNumber(std::string_view tok, size_t min, size_t max, size_t* used = nullptr) {
  size_t n = 0;
  int v = 0;
  while (n < tok.size() && isDigit(tok[n])) {
    if (++n > max) return std::nullopt;
    v = v * 10 + (tok[n - 1] - '0');
  }
  if (n < min) return std::nullopt;
  if (used) *used = n;
  return v;
}

// hh:mm:ss with one or two digits each, then the end or a non-digit.
bool timeToken(std::string_view tok, int& h, int& m, int& sec) {
  size_t used = 0;
  auto a = leadingNumber(tok, 1, 2, &used);
  if (!a || used >= tok.size() || tok[used] != ':') return false;
  tok.remove_prefix(used + 1);
  auto b = leadingNumber(tok, 1, 2, &used);
  if (!b || used >= tok.size() || tok[used] != ':') return false;
  tok.remove_prefix(used + 1);
  auto c = leadingNumber(tok, 1, 2);
  if (!c) return false;
  h = *a, m = *b, sec = *c;
  return true;
}

// 1 to 12 for a token that begins with a month's three-letter name in any case.
std::optional<int> monthOf(std::string_view tok) {
  static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  if (tok.size() < 3) return std::nullopt;
  std::string head(tok.substr(0, 3));
  for (char& c : head) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  for (int m = 0; m < 12; ++m) {
    if (head == kMonths[m]) return m + 1;
  }
  return std::nullopt;
}

// The cookie date algorithm of RFC 6265 section 5.1.1: it reads the usual HTTP date forms
// (RFC 1123, RFC 850 with two-digit years, asctime) and the variants servers send. The time
// is taken as UTC.
std::optional<std::chrono::sys_seconds> parseCookieDate(std::string_view s) {
  auto delimiter = [](unsigned char c) {
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
  };
  std::optional<int> day, month, year;
  bool haveTime = false;
  int hh = 0, mi = 0, ss = 0;
  for (size_t i = 0; i < s.size();) {
    while (i < s.size() && delimiter(static_cast<unsigned char>(s[i]))) ++i;
    size_t start = i;
    while (i < s.size() && !delimiter(static_cast<unsigned char>(s[i]))) ++i;
    std::string_view tok = s.substr(start, i - start);
    if (tok.empty()) continue;
    if (!haveTime && timeToken(tok, hh, mi, ss)) {
      haveTime = true;
      continue;
    }
    if (!day) {
      if ((day = leadingNumber(tok, 1, 2))) continue;
    }
    if (!month) {
      if ((month = monthOf(tok))) continue;
    }
    if (!year) year = leadingNumber(tok, 2, 4);
  }
  if (!haveTime || !day || !month || !year) return std::nullopt;
  int y = *year;
  if (y >= 70 && y <= 99) y += 1900;
  if (y >= 0 && y <= 69) y += 2000;
  if (*day < 1 || *day > 31 || y < 1601 || hh > 23 || mi > 59 || ss > 59) return std::nullopt;
  using namespace std::chrono;
  year_month_day ymd{std::chrono::year(y), std::chrono::month(unsigned(*month)), std::chrono::day(unsigned(*day))};
  if (!ymd.ok()) return std::nullopt;
  return sys_seconds(sys_days(ymd)) + hours(hh) + minutes(mi) + seconds(ss);
}

}  // namespace

Result<SetCookie> ParseSetCookie(std::string_view line) {
  line = trimASCII(line);
  if (line.empty()) return Fail("http: blank cookie", ErrorKind::InvalidInput);
  size_t semi = line.find(';');
  std::string_view first = trimASCII(line.substr(0, semi));
  size_t eq = first.find('=');
  if (eq == std::string_view::npos) return Fail("http: '=' not found in cookie", ErrorKind::InvalidInput);
  SetCookie c;
  std::string_view name = trimASCII(first.substr(0, eq));
  if (name.empty()) return Fail("http: invalid cookie name", ErrorKind::InvalidInput);
  for (char ch : name) {
    if (!IsTokenByte(static_cast<unsigned char>(ch))) return Fail("http: invalid cookie name", ErrorKind::InvalidInput);
  }
  auto value = cookieValue(first.substr(eq + 1), true);
  if (!value) return Fail("http: invalid cookie value", ErrorKind::InvalidInput);
  c.name.assign(name);
  c.value.assign(*value);

  std::string_view rest = semi == std::string_view::npos ? std::string_view{} : line.substr(semi + 1);
  while (semi != std::string_view::npos) {
    semi = rest.find(';');
    std::string_view part = trimASCII(rest.substr(0, semi));
    if (semi != std::string_view::npos) rest = rest.substr(semi + 1);
    if (part.empty()) continue;
    size_t aeq = part.find('=');
    bool ascii = true;
    std::string attr = asciiLower(part.substr(0, aeq), &ascii);
    if (!ascii) continue;
    auto val = cookieValue(aeq == std::string_view::npos ? std::string_view{} : part.substr(aeq + 1), false);
    if (!val) continue;
    if (attr == "samesite") {
      bool valAscii = true;
      std::string v = asciiLower(*val, &valAscii);
      c.sameSite = !valAscii         ? SameSite::Unset
                   : v == "lax"    ? SameSite::Lax
                   : v == "strict" ? SameSite::Strict
                   : v == "none"   ? SameSite::None
                                   : SameSite::Unset;
    } else if (attr == "secure") {
      c.secure = true;
    } else if (attr == "httponly") {
      c.httpOnly = true;
    } else if (attr == "domain") {
      c.domain.assign(*val);
    } else if (attr == "path") {
      c.path.assign(*val);
    } else if (attr == "max-age") {
      std::string_view v = *val;
      int secs = 0;
      if (v.starts_with("+-")) continue;
      const char* b = v.data() + (v.starts_with('+') ? 1 : 0);
      auto [end, ec] = std::from_chars(b, v.data() + v.size(), secs);
      // Digits only, with no leading zero unless the number is zero.
      if (ec != std::errc() || end != v.data() + v.size() || (secs != 0 && v[0] == '0')) continue;
      c.maxAge = secs <= 0 ? -1 : secs;
    } else if (attr == "expires") {
      c.expires = parseCookieDate(*val);
    }
  }
  return c;
}

std::vector<SetCookie> ReadSetCookies(std::span<const std::string> lines) {
  std::vector<SetCookie> out;
  for (const auto& line : lines) {
    if (auto c = ParseSetCookie(line)) out.push_back(std::move(*c));
  }
  return out;
}

}  // namespace corvane::base
