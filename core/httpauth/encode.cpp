// Percent-encoding, lenient query decoding and header helpers shared by the signers.

#include <algorithm>

#include "core/base/text.h"
#include "core/httpauth/internal.h"

namespace corvane::httpauth {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == '~';
}

int hexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percentEncode(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() + s.size() / 2);
  for (unsigned char c : s) {
    if (unreserved(c)) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string unesc(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      int hi = i + 1 < s.size() ? hexVal(s[i + 1]) : -1;
      int lo = i + 2 < s.size() ? hexVal(s[i + 2]) : -1;
      if (hi < 0 || lo < 0) return std::string(s);
      out += char(hi << 4 | lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<QueryPiece> splitQuery(std::string_view raw) {
  std::vector<QueryPiece> out;
  size_t start = 0;
  while (start <= raw.size()) {
    size_t amp = raw.find('&', start);
    if (amp == std::string_view::npos) amp = raw.size();
    std::string_view piece = raw.substr(start, amp - start);
    start = amp + 1;
    if (piece.empty()) continue;
    QueryPiece p;
    size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      p.name = piece;
    } else {
      p.name = piece.substr(0, eq);
      p.value = piece.substr(eq + 1);
      p.hasEq = true;
    }
    out.push_back(std::move(p));
  }
  return out;
}

void delHeader(Headers& h, std::string_view name) {
  std::erase_if(h, [&](const Header& x) { return base::EqualFold(x.Name, name); });
}

void setHeader(Headers& h, std::string_view name, std::string value) {
  delHeader(h, name);
  h.push_back({std::string(name), std::move(value)});
}

}  // namespace corvane::httpauth
