#include <charconv>

#include "core/base/http.h"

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

bool matchFold(std::string_view s, size_t i, std::string_view word) {
  if (s.size() < i + word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    char a = s[i + k], b = word[k];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
    if (a != b) return false;
  }
  return true;
}

// Reads exactly `width` digits, or 1 to `width` when not fixed.
bool number(std::string_view s, size_t& i, int width, bool fixed, int& out) {
  size_t start = i;
  out = 0;
  while (i < s.size() && i - start < size_t(width) && s[i] >= '0' && s[i] <= '9') out = out * 10 + (s[i++] - '0');
  size_t n = i - start;
  return fixed ? n == size_t(width) : n >= 1;
}

// A time zone abbreviation (treated as UTC unless it is GMT with an hour offset), or a
// numeric offset; the offset in seconds east of UTC.
bool zone(std::string_view s, size_t& i, int& offset) {
  std::string_view z = s.substr(i);
  offset = 0;
  if (z.starts_with("UTC")) {
    i += 3;
    return true;
  }
  if (z.starts_with("GMT")) {
    i += 3;
    // "GMT+3", "GMT-10": an hour offset.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      int sign = s[i] == '-' ? -1 : 1;
      size_t j = i + 1;
      int hours = 0;
      if (number(s, j, 2, false, hours) && hours <= 23) {
        i = j;
        offset = sign * hours * 3600;
      }
    }
    return true;
  }
  if (z.starts_with("ChST") || z.starts_with("MeST")) {
    i += 4;
    return true;
  }
  if (!z.empty() && (z[0] == '+' || z[0] == '-')) {
    int sign = z[0] == '-' ? -1 : 1;
    size_t j = i + 1;
    int hh = 0, mm = 0;
    if (!number(s, j, 2, true, hh)) return false;
    if (j < s.size() && s[j] == ':') ++j;
    if (j < s.size() && s[j] >= '0' && s[j] <= '9' && !number(s, j, 2, true, mm)) return false;
    if (hh > 24 || mm > 59) return false;
    offset = sign * (hh * 3600 + mm * 60);
    i = j;
    return true;
  }
  size_t upper = 0;
  while (upper < 6 && upper < z.size() && z[upper] >= 'A' && z[upper] <= 'Z') ++upper;
  if (upper == 3 || (upper == 4 && (z[3] == 'T' || z.starts_with("WITA"))) || (upper == 5 && z[4] == 'T')) {
    i += upper;
    return true;
  }
  return false;
}

// "Mon, 02 Jan 2006 15:04:05 MST", with '-' between the date fields when dashes is set.
std::optional<std::chrono::sys_seconds> parseCookieDate(std::string_view s, bool dashes) {
  static constexpr std::string_view kDays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
  static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  size_t i = 0;
  bool day = false;
  for (auto d : kDays) day = day || matchFold(s, 0, d);
  if (!day) return std::nullopt;
  i = 3;
  auto lit = [&](std::string_view t) {
    if (s.substr(i, t.size()) != t) return false;
    i += t.size();
    return true;
  };
  char sep = dashes ? '-' : ' ';
  int dd = 0, mon = 0, yyyy = 0, hh = 0, mi = 0, ss = 0, offset = 0;
  if (!lit(", ") || !number(s, i, 2, true, dd) || !lit(std::string_view(&sep, 1))) return std::nullopt;
  for (int m = 0; m < 12 && mon == 0; ++m) {
    if (matchFold(s, i, kMonths[m])) mon = m + 1;
  }
  if (mon == 0) return std::nullopt;
  i += 3;
  if (!lit(std::string_view(&sep, 1)) || !number(s, i, 4, true, yyyy) || !lit(" ")) return std::nullopt;
  if (!number(s, i, 2, false, hh) || !lit(":") || !number(s, i, 2, true, mi) || !lit(":") ||
      !number(s, i, 2, true, ss)) {
    return std::nullopt;
  }
  // A fraction of a second is accepted and dropped.
  if (i + 1 < s.size() && (s[i] == '.' || s[i] == ',') && s[i + 1] >= '0' && s[i + 1] <= '9') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  }
  if (!lit(" ") || !zone(s, i, offset) || i != s.size()) return std::nullopt;
  if (hh > 23 || mi > 59 || ss > 59) return std::nullopt;
  using namespace std::chrono;
  year_month_day ymd{year(yyyy), month(unsigned(mon)), std::chrono::day(unsigned(dd))};
  if (!ymd.ok()) return std::nullopt;
  return sys_seconds(sys_days(ymd)) + hours(hh) + minutes(mi) + seconds(ss) - seconds(offset);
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
      c.expires = parseCookieDate(*val, false);
      if (!c.expires) c.expires = parseCookieDate(*val, true);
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
