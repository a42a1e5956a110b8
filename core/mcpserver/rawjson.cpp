/*
 * Slices JSON text by scanning for quotes, brackets and commas instead of parsing it, so numbers,
 * escapes and spacing stay as received. The object and array readers share two scanners, one that
 * finds the end of a string and one that finds the end of a value, and step from one end to the
 * next separator. Only member names go through the real parser.
 */
#include "core/mcpserver/rawjson.h"

#include <nlohmann/json.hpp>

#include "core/base/json.h"

namespace corvane::mcpserver {
namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t skipSpace(std::string_view s, size_t i) {
  while (i < s.size() && space(s[i])) ++i;
  return i;
}

// The end of the string token that starts at i (just past its closing quote).
size_t stringEnd(std::string_view s, size_t i) {
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\') {
      // Skipping the escaped character keeps \" from ending the string: in "a\"b" the scan passes
      // index 3 and returns 6.
      ++i;
    } else if (s[i] == '"') {
      return i + 1;
    }
  }
  return s.size();
}

// The end of the value that starts at i. Depth is counted, not recursed, so deep nesting
// costs no stack.
size_t valueEnd(std::string_view s, size_t i) {
  size_t depth = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      i = stringEnd(s, i);
    } else if (c == '{' || c == '[') {
      ++depth;
      ++i;
    } else if (c == '}' || c == ']') {
      // At depth 0 this bracket belongs to the enclosing container and ends a bare number or
      // literal, so it is left for the caller.
      if (depth == 0) return i;
      --depth;
      ++i;
    } else if (c == ',' || space(c)) {
      if (depth == 0) return i;
      ++i;
    } else {
      ++i;
    }
    if (depth == 0 && (c == '"' || c == '}' || c == ']')) return i;
  }
  return i;
}

std::string decodeName(std::string_view token) {
  auto v = base::ParseJSON(token);
  return v && v->is_string() ? v->get<std::string>() : std::string(token);
}

}  // namespace

// The value views point into s, so its text must outlive the result. Duplicate names are kept, in
// text order.
std::vector<std::pair<std::string, std::string_view>> rawMembers(std::string_view s) {
  std::vector<std::pair<std::string, std::string_view>> out;
  size_t i = skipSpace(s, 0);
  if (i >= s.size() || s[i] != '{') return out;
  i = skipSpace(s, i + 1);
  while (i < s.size() && s[i] == '"') {
    size_t nameEnd = stringEnd(s, i);
    std::string name = decodeName(s.substr(i, nameEnd - i));
    i = skipSpace(s, nameEnd);
    if (i >= s.size() || s[i] != ':') break;
    i = skipSpace(s, i + 1);
    size_t end = valueEnd(s, i);
    out.emplace_back(std::move(name), s.substr(i, end - i));
    i = skipSpace(s, end);
    if (i < s.size() && s[i] == ',') i = skipSpace(s, i + 1);
  }
  return out;
}

std::vector<std::string_view> rawElements(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = skipSpace(s, 0);
  if (i >= s.size() || s[i] != '[') return out;
  i = skipSpace(s, i + 1);
  while (i < s.size() && s[i] != ']') {
    size_t end = valueEnd(s, i);
    // An empty value means no progress; without this break the loop would never end.
    if (end == i) break;
    out.push_back(s.substr(i, end - i));
    i = skipSpace(s, end);
    if (i < s.size() && s[i] == ',') i = skipSpace(s, i + 1);
  }
  return out;
}

std::string compactJSON(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    // Strings are copied whole, so {"a b": 1} becomes {"a b":1} and keeps its inner space.
    if (s[i] == '"') {
      size_t end = stringEnd(s, i);
      out.append(s.substr(i, end - i));
      i = end;
    } else {
      if (!space(s[i])) out.push_back(s[i]);
      ++i;
    }
  }
  return out;
}

}  // namespace corvane::mcpserver
