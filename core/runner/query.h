#pragma once
// The query list of a built address: pairs in address order, then in the order rows were
// added, each with the exact text it puts on the wire.

#include <string>
#include <string_view>
#include <vector>

namespace corvane::runner {

struct QueryPair {
  std::string key;  // decoded name, for matching
  std::string raw;  // encoded text as sent, normally name=value
};

class QueryList {
 public:
  // Splits a raw query text; clean pieces are kept byte for byte, the others re-encoded.
  static QueryList Parse(std::string_view raw);
  void Add(std::string_view name, std::string_view value);
  // Replaces the first pair with this key in place and drops the later ones; else appends.
  void Set(std::string_view name, std::string_view value);
  std::string Encode() const;
  const std::vector<QueryPair>& Pairs() const { return pairs_; }

 private:
  std::vector<QueryPair> pairs_;
};

// True when a query piece holds a byte that must not go on the wire as it is.
bool NeedsEscape(std::string_view s);

}  // namespace corvane::runner
