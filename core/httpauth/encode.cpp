// Percent-encoding, lenient query decoding and header helpers shared by the signers.

#include <algorithm>

#include "core/base/text.h"
#include "core/base/url.h"
#include "core/httpauth/internal.h"

namespace corvane::httpauth {
// Splits query text at '&' into still-encoded pieces, appends escaped name=value pairs to existing
// text, and finds, drops or replaces header rows by a name compared without regard to case.
std::vector<QueryPiece> splitQuery(std::string_view raw) {
  std::vector<QueryPiece> out;
  size_t start = 0;
  while (start <= raw.size()) {
    size_t amp = raw.find('&', start);
    if (amp == std::string_view::npos) amp = raw.size();
    std::string_view piece = raw.substr(start, amp - start);
    // Stepping past '&' also ends the loop after the last piece; "a=1&&b" gives a=1 and b.
    start = amp + 1;
    if (piece.empty()) continue;
    QueryPiece p;
    size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      p.name = piece;
    } else {
      p.name = piece.substr(0, eq);
      p.value = piece.substr(eq + 1);
      // Keeps "flag" distinct from "flag=", whose value is empty too.
      p.hasEq = true;
    }
    out.push_back(std::move(p));
  }
  return out;
}

std::string joinParams(std::string_view text, const Pairs& pairs) {
  std::string out(text);
  for (const auto& p : pairs) {
    if (!out.empty()) out += '&';
    out += base::QueryEscape(p.Name);
    out += '=';
    out += base::QueryEscape(p.Value);
  }
  return out;
}

const std::string* findHeader(const Headers& h, std::string_view name) {
  for (const auto& x : h) {
    // The pointer aims into the vector, so a later setHeader or delHeader can leave it dangling.
    if (base::EqualFold(x.Name, name)) return &x.Value;
  }
  return nullptr;
}

void delHeader(Headers& h, std::string_view name) {
  std::erase_if(h, [&](const Header& x) { return base::EqualFold(x.Name, name); });
}

void setHeader(Headers& h, std::string_view name, std::string value) {
  delHeader(h, name);
  h.push_back({std::string(name), std::move(value)});
}

}  // namespace corvane::httpauth
