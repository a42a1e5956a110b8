#pragma once
// Unicode-aware text helpers: white space, case per code point, letter and script tests.
// Invalid UTF-8 bytes are never white space or letters and pass through unchanged.

#include <concepts>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::base {

// Unicode White_Space: ASCII \t \n \v \f \r and space, U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool IsSpace(char32_t c);
// General category L.
bool IsLetter(char32_t c);
// General category Lu.
bool IsUpper(char32_t c);
// Script property Cyrillic.
bool IsCyrillic(char32_t c);

// Simple (one to one) case mapping of a code point.
char32_t ToLowerRune(char32_t c);
char32_t ToUpperRune(char32_t c);

// Views into s without leading and/or trailing white space.
std::string_view TrimSpace(std::string_view s);
std::string_view TrimLeftSpace(std::string_view s);
std::string_view TrimRightSpace(std::string_view s);

// Without leading and/or trailing code points that occur in cutset.
std::string_view Trim(std::string_view s, std::string_view cutset);
std::string_view TrimLeft(std::string_view s, std::string_view cutset);
std::string_view TrimRight(std::string_view s, std::string_view cutset);

// Without one leading prefix / trailing suffix when present.
std::string_view TrimPrefix(std::string_view s, std::string_view prefix);
std::string_view TrimSuffix(std::string_view s, std::string_view suffix);

// The runs of non-white-space text, in order; empty for blank text.
std::vector<std::string_view> Fields(std::string_view s);

// The trims above return views into their argument; these keep a temporary string's result
// alive by returning a copy, so `auto t = TrimSpace(make())` does not dangle.
template <class S>
  requires std::same_as<S, std::string>
std::string TrimSpace(S&& s) {
  return std::string(TrimSpace(std::string_view(s)));
}
template <class S>
  requires std::same_as<S, std::string>
std::string TrimLeftSpace(S&& s) {
  return std::string(TrimLeftSpace(std::string_view(s)));
}
template <class S>
  requires std::same_as<S, std::string>
std::string TrimRightSpace(S&& s) {
  return std::string(TrimRightSpace(std::string_view(s)));
}
template <class S>
  requires std::same_as<S, std::string>
std::string Trim(S&& s, std::string_view cutset) {
  return std::string(Trim(std::string_view(s), cutset));
}
template <class S>
  requires std::same_as<S, std::string>
std::string TrimPrefix(S&& s, std::string_view prefix) {
  return std::string(TrimPrefix(std::string_view(s), prefix));
}
template <class S>
  requires std::same_as<S, std::string>
std::string TrimSuffix(S&& s, std::string_view suffix) {
  return std::string(TrimSuffix(std::string_view(s), suffix));
}

// Case change per code point (no language rules, lengths may change in bytes).
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);

// Equal under simple Unicode case folding (so "Straße" != "STRASSE", but "Ёж" == "ёЖ").
bool EqualFold(std::string_view a, std::string_view b);

// s with every occurrence of from (not empty) written as to, left to right.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

}  // namespace corvane::base
