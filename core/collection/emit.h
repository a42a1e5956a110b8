#pragma once
// The canonical YAML emitter: a small output tree and its printer.

#include <string>
#include <string_view>
#include <vector>

namespace corvane::collection::emit {

struct Entry;

struct Out {
  enum class Kind { Text, Raw, Map, Seq };
  Kind kind = Kind::Map;
  std::string text;  // Text: a text value; Raw: a number or flag written as it stands
  // A named struct, not a std::pair: a pair of Out inside Out needs Out complete there.
  std::vector<Entry> pairs;
  std::vector<Out> items;
};

// One mapping entry: its key and value.
struct Entry {
  std::string_view key;
  Out value;
};

// The document for a top-level mapping, ending with a line break.
std::string Print(const Out& root);

// A one-line form of a text that reads back as exactly that text: plain, single- or
// double-quoted. Exposed for tests.
std::string InlineScalar(std::string_view text);

}  // namespace corvane::collection::emit
