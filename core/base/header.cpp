/*
 * Holds the header name rules and the ordered row list. Names are tested byte by byte against a
 * table built at compile time. The list keeps names as they were given and finds rows by a linear
 * scan with EqualFold, so lookups need no canonical form. Records turns the rows into Header
 * values, the form WriteHeaders puts out as JSON.
 */
#include "core/base/header.h"

#include <algorithm>
#include <array>

#include "core/base/json.h"
#include "core/base/text.h"

namespace corvane::base {

namespace {

// Every header name of every exchange goes through this test: a table, not a search.
constexpr std::array<bool, 256> tokenBytes() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  for (char c : std::string_view("!#$%&'*+-.^_`|~")) t[static_cast<unsigned char>(c)] = true;
  return t;
}
constexpr std::array<bool, 256> kTokenBytes = tokenBytes();

}  // namespace

// An unsigned char cannot exceed 255, so the 256 entries need no range check. Bytes from 0x80 up
// are false, which keeps UTF-8 text out of tokens.
bool IsTokenByte(unsigned char c) { return kTokenBytes[c]; }

bool IsToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return IsTokenByte(static_cast<unsigned char>(c)); });
}

std::string CanonicalHeaderKey(std::string_view name) {
  // One pass over the name; a byte that is not a token byte gives the name back as written.
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    // Returns name, not out, which may be partly changed by now: at the space in "bad key" it
    // already reads "Bad key".
    if (!IsTokenByte(static_cast<unsigned char>(c))) return std::string(name);
    if (upper && c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 32);
    } else if (!upper && c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + 32);
    }
    // Any byte but '-' ends the upper-case position, digits included: "1a-b" becomes "1a-B", its
    // first letter left alone.
    upper = c == '-';
  }
  return out;
}

// A row with an empty value gives the same result as no row; Has tells them apart.
std::string HeaderList::Get(std::string_view name) const {
  for (const auto& [k, v] : *this) {
    if (EqualFold(k, name)) return v;
  }
  return {};
}

bool HeaderList::Has(std::string_view name) const {
  return std::any_of(begin(), end(), [name](const HeaderRow& r) { return EqualFold(r.first, name); });
}

std::vector<std::string> HeaderList::Values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : *this) {
    if (EqualFold(k, name)) out.push_back(v);
  }
  return out;
}

void HeaderList::Set(std::string_view name, std::string value) {
  auto it = std::find_if(begin(), end(), [name](const HeaderRow& r) { return EqualFold(r.first, name); });
  if (it == end()) {
    emplace_back(std::string(name), std::move(value));
    return;
  }
  // Only the value changes; the row keeps the spelling of its name.
  it->second = std::move(value);
  auto at = it - begin();
  // The scan starts after the kept row, which matches the name too and would otherwise go. With
  // matches at 0 and 2 of three rows, at is 0 and two rows remain.
  erase(std::remove_if(begin() + at + 1, end(), [name](const HeaderRow& r) { return EqualFold(r.first, name); }), end());
}

std::vector<Header> HeaderList::Records() const {
  std::vector<Header> out;
  out.reserve(size());
  for (const auto& [k, v] : *this) out.push_back({k, v});
  return out;
}

void HeaderList::Del(std::string_view name) {
  std::erase_if(*this, [name](const HeaderRow& r) { return EqualFold(r.first, name); });
}

void WriteHeaders(JSONWriter& w, std::span<const Header> headers, bool emptyAsNull) {
  if (headers.empty() && emptyAsNull) {
    w.Null();
    return;
  }
  w.BeginArray();
  for (const auto& h : headers) w.BeginObject().Key("name").String(h.Name).Key("value").String(h.Value).EndObject();
  w.EndArray();
}

}  // namespace corvane::base
