#pragma once
// The package's inner steps, named so that tests can reach them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/collection/collection.h"

namespace corvane::style {

// JSON: {{...}} spans outside strings replaced by placeholder strings, and the spans in order.
struct Hidden {
  std::string text;
  std::vector<std::string_view> spans;  // views into the input
};
Hidden hideVars(std::string_view text);
// The placeholder string of index n, quotes included: "__corvane_var_<n>__".
std::string placeholder(size_t n);
// result with one newline added when input ended with one.
std::string keepNewline(std::string_view input, std::string result);

// Indentation grows with the square of the nesting depth, so a deeply nested text could ask
// for more memory than there is: output beyond this size is given up and the text left as it was.
inline size_t outputLimit(size_t inputSize) { return (size_t(64) << 20) + 16 * inputSize; }

// Appends unit `depth` times, from a run of units kept between calls.
inline void appendIndent(std::string& out, std::string& run, std::string_view unit, size_t depth) {
  while (run.size() < depth * unit.size()) run.append(unit);
  out.append(run, 0, depth * unit.size());
}

// One token of an XML text.
struct xtok {
  int kind = 0;  // 0 text or CDATA, 1 opening tag, 2 closing tag, 3 self-closing tag,
                 // 4 comment, processing instruction or declaration
  std::string_view s;     // the token's bytes
  std::string_view name;  // element name of opening and closing tags
};
// The tokens of a trimmed text that begins with "<"; false when it is not well nested.
std::pair<std::vector<xtok>, bool> xmlTokens(std::string_view text);
// The position of the ">" that ends the tag opened at `open`, skipping quoted attribute
// values; npos when there is none.
size_t tagEnd(std::string_view text, size_t open);

// A body re-indented by unit: the changed copy, or nullopt when nothing changed.
std::optional<collection::Body> formatBody(const std::optional<collection::Body>& body,
                                           std::string_view unit);
// The lower-cased value of the first Content-Type header, empty when none.
std::string contentType(const std::vector<collection::KV>& headers);

// Naming checks.
std::pair<int64_t, int64_t> cyrillicShare(std::string_view text);  // (Cyrillic letters, letters)
bool inLanguage(std::string_view text, std::string_view code);
std::vector<std::string_view> plainWords(std::string_view text);
bool upperFirst(std::string_view word);
std::string nameCase(std::string_view name, std::string_view rule);
std::vector<std::string> headings(std::string_view markdown);
std::string stripCode(std::string_view markdown);

}  // namespace corvane::style
