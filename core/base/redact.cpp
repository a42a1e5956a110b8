#include "core/base/redact.h"

#include "core/base/text.h"

namespace corvane::base {
namespace {

bool schemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// Characters that end an address inside a text.
bool endsAddress(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\'' || c == '"' || c == '<' ||
         c == '>' || c == '`';
}

// The length of the user information (with its '@') that starts at authority, or 0.
size_t userinfoLength(std::string_view text, size_t authority) {
  size_t at = std::string_view::npos;
  for (size_t i = authority; i < text.size(); ++i) {
    char c = text[i];
    if (c == '/' || c == '?' || c == '#' || endsAddress(c)) break;
    if (c == '@') at = i;  // the last '@' before the path: passwords may hold an escaped one
  }
  return at == std::string_view::npos ? 0 : at + 1 - authority;
}

// What stays of the user information (with its '@') of an address of this scheme.
std::string_view keptUserinfo(std::string_view scheme, std::string_view userinfo) {
  std::string lower = ToLower(scheme);
  if (userinfo.empty() || lower == "http" || lower == "https") return {};
  size_t colon = userinfo.find(':');
  if (colon == std::string_view::npos) return userinfo;
  return userinfo.substr(0, colon);  // the '@' is added back by the caller
}

// Appends the authority's user information as it may be shown.
void appendUserinfo(std::string& out, std::string_view scheme, std::string_view userinfo) {
  std::string_view kept = keptUserinfo(scheme, userinfo);
  if (kept.empty()) return;
  out.append(kept);
  if (!kept.ends_with('@')) out.push_back('@');
}

}  // namespace

std::string RedactURLs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t sep = text.find("://", i);
    if (sep == std::string_view::npos) break;
    size_t start = sep;
    while (start > i && schemeChar(text[start - 1])) --start;
    size_t authority = sep + 3;
    out.append(text.substr(i, authority - i));
    i = authority;
    if (start == sep) continue;  // no scheme in front: not an address
    size_t n = userinfoLength(text, authority);
    appendUserinfo(out, text.substr(start, sep - start), text.substr(authority, n));
    i += n;
  }
  out.append(text.substr(i));
  return out;
}

std::string RedactURL(std::string_view address) {
  size_t sep = address.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::string(address);
  for (size_t k = 0; k < sep; ++k) {
    if (!schemeChar(address[k])) return std::string(address);
  }
  size_t n = userinfoLength(address, sep + 3);
  std::string out(address.substr(0, sep + 3));
  appendUserinfo(out, address.substr(0, sep), address.substr(sep + 3, n));
  out.append(address.substr(sep + 3 + n));
  return out;
}

}  // namespace corvane::base
