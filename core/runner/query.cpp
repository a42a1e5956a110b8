/*
 * Holds a query string as a list of pairs, each with a decoded name for matching and the text that
 * is sent. Parse fills the list, Add and Set change it, and Encode joins the stored texts without
 * escaping them again. That works because each text is made fit to send when its pair is stored.
 */
#include "core/runner/query.h"

#include "core/base/url.h"

namespace corvane::runner {
namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool NeedsEscape(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    // Catches spaces, control bytes, DEL and all bytes of non-ASCII characters.
    if (c < '!' || c > '~') return true;
    switch (c) {
      case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}': case '#':
        return true;
      case '%':
        // A "%" needs two hex digits after it: in "q=%2" the index is 2 and the size 4, so the
        // escape is cut short.
        if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return true;
        break;
      default: break;
    }
  }
  return false;
}

QueryList QueryList::Parse(std::string_view raw) {
  QueryList q;
  while (!raw.empty()) {
    size_t amp = raw.find('&');
    std::string_view piece = raw.substr(0, amp);
    raw = amp == std::string_view::npos ? std::string_view{} : raw.substr(amp + 1);
    if (piece.empty()) continue;
    size_t eq = piece.find('=');
    std::string name = base::QueryUnescapeLoose(piece.substr(0, eq));
    QueryPair p{name, std::string(piece)};
    if (NeedsEscape(piece)) {
      // Decoding first keeps valid escapes from being escaped twice, while the broken "%zz" comes
      // out as "%25zz".
      p.raw = base::QueryEscape(name);
      if (eq != std::string_view::npos) p.raw += "=" + base::QueryEscape(base::QueryUnescapeLoose(piece.substr(eq + 1)));
    }
    q.pairs_.push_back(std::move(p));
  }
  return q;
}

void QueryList::Add(std::string_view name, std::string_view value) {
  pairs_.push_back({std::string(name), base::QueryEscape(name) + "=" + base::QueryEscape(value)});
}

void QueryList::Set(std::string_view name, std::string_view value) {
  QueryPair p{std::string(name), base::QueryEscape(name) + "=" + base::QueryEscape(value)};
  bool placed = false;
  std::vector<QueryPair> out;
  out.reserve(pairs_.size() + 1);
  for (auto& old : pairs_) {
    if (old.key != name) {
      out.push_back(std::move(old));
    } else if (!placed) {
      out.push_back(p);
      placed = true;
    }
  }
  if (!placed) out.push_back(std::move(p));
  pairs_ = std::move(out);
}

std::string QueryList::Encode() const {
  std::string out;
  for (const auto& p : pairs_) {
    // An empty result means the first pair, since no stored text is empty: Parse skips empty
    // pieces, and Add and Set write at least "=".
    if (!out.empty()) out += '&';
    out += p.raw;
  }
  return out;
}

}  // namespace corvane::runner
