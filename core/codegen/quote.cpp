// String literals of the snippet languages.

#include "core/base/format.h"
#include "core/base/json.h"
#include "core/base/text.h"
#include "core/codegen/internal.h"

namespace corvane::codegen {

// Nothing can be escaped inside shell single quotes, so each quote closes the string, adds an
// escaped quote and opens it again.
std::string sq(std::string_view s) { return "'" + base::ReplaceAll(s, "'", "'\\''") + "'"; }

std::string psStr(std::string_view s) { return "'" + base::ReplaceAll(s, "'", "''") + "'"; }

std::string phpStr(std::string_view s) {
  // Backslashes go first; in the other order the one added before a quote would be doubled too.
  return "'" + base::ReplaceAll(base::ReplaceAll(s, "\\", "\\\\"), "'", "\\'") + "'";
}

std::string csStr(std::string_view s) { return "@\"" + base::ReplaceAll(s, "\"", "\"\"") + "\""; }

std::string dq(std::string_view s) { return base::Quote(s); }

std::string jsStr(std::string_view s) { return base::QuoteJSON(s); }

std::string pyStr(std::string_view s) {
  if (s.find('\n') == std::string_view::npos) return jsStr(s);
  // Only runs of three quotes are escaped: of four, the last stays bare.
  return "\"\"\"" + base::ReplaceAll(base::ReplaceAll(s, "\\", "\\\\"), "\"\"\"", "\\\"\\\"\\\"") + "\"\"\"";
}

}  // namespace corvane::codegen
