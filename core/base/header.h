#pragma once
// Header names and header rows: the canonical name form, the token test, and the one ordered
// list of (name, value) rows that requests, responses and traces carry.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::base {

class JSONWriter;

// A token byte of RFC 7230 (header names, cookie names, media type parts).
bool IsTokenByte(unsigned char c);
// A non-empty run of token bytes: what a method or a header name may be.
bool IsToken(std::string_view s);

// "x-api-key" -> "X-Api-Key": the first letter and each letter after '-' upper-case, the rest
// lower-case. A name holding a byte that is not a token byte (a space, say) stays as written.
std::string CanonicalHeaderKey(std::string_view name);

// One header line of a record: a name and one of its values. The records' header lists
// (response headers, sent headers, trace lines) are lists of these, with one JSON form
// ({"name": ..., "value": ...}, WriteHeaders below).
struct Header {
  std::string Name{};
  std::string Value{};
  bool operator==(const Header&) const = default;
};

// One header row on its way to or from the wire: (name, value).
using HeaderRow = std::pair<std::string, std::string>;

// Header rows in order, one row per value; names compare without regard to letter case. It is
// a vector of (name, value) pairs, so rows can be braced, pushed, emplaced, indexed, read
// as .first and .second, and taken apart with `auto& [name, value]`.
class HeaderList : public std::vector<HeaderRow> {
 public:
  using std::vector<HeaderRow>::vector;
  HeaderList() = default;
  HeaderList(std::vector<HeaderRow> rows) : std::vector<HeaderRow>(std::move(rows)) {}

  // The first value of the name, empty when absent.
  std::string Get(std::string_view name) const;
  bool Has(std::string_view name) const;
  // Every value of the name, in order.
  std::vector<std::string> Values(std::string_view name) const;
  void Add(std::string name, std::string value) { emplace_back(std::move(name), std::move(value)); }
  // Replaces the rows of the name by one row, where the first one stood (else at the end).
  void Set(std::string_view name, std::string value);
  void Del(std::string_view name);
  // The rows as record lines, in order.
  std::vector<Header> Records() const;
};

// A header list as [{"name": ..., "value": ...}, ...]; an empty list is null when
// emptyAsNull is set, else [].
void WriteHeaders(JSONWriter& w, std::span<const Header> headers, bool emptyAsNull);

}  // namespace corvane::base
