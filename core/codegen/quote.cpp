// String literals of the snippet languages.

#include "core/base/format.h"
#include "core/base/json.h"
#include "core/codegen/internal.h"

namespace corvane::codegen {
namespace {

// s with every occurrence of from written as to.
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0;;) {
    size_t j = s.find(from, i);
    if (j == std::string_view::npos) {
      out.append(s.substr(i));
      return out;
    }
    out.append(s.substr(i, j - i));
    out.append(to);
    i = j + from.size();
  }
}

}  // namespace

std::string sq(std::string_view s) { return "'" + replaceAll(s, "'", "'\\''") + "'"; }

std::string psStr(std::string_view s) { return "'" + replaceAll(s, "'", "''") + "'"; }

std::string phpStr(std::string_view s) {
  return "'" + replaceAll(replaceAll(s, "\\", "\\\\"), "'", "\\'") + "'";
}

std::string csStr(std::string_view s) { return "@\"" + replaceAll(s, "\"", "\"\"") + "\""; }

std::string dq(std::string_view s) { return base::Quote(s); }

std::string jsStr(std::string_view s) { return base::QuoteJSON(s); }

std::string pyStr(std::string_view s) {
  if (s.find('\n') == std::string_view::npos) return jsStr(s);
  return "\"\"\"" + replaceAll(replaceAll(s, "\\", "\\\\"), "\"\"\"", "\\\"\\\"\\\"") + "\"\"\"";
}

}  // namespace corvane::codegen
