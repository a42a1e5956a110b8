#pragma once
// Lexical operations on slash-separated paths; the file system is never consulted.

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/base/error.h"

namespace corvane::base {

// The shortest equivalent path: repeated slashes folded, "." elements dropped, ".." elements
// removing the element before them (never climbing above "/"), no trailing slash.
// "" becomes ".".
std::string Clean(std::string_view path);
// True when the path holds a NUL byte, which no system call can take.
bool HasNul(std::string_view path);
bool IsAbs(std::string_view path);
// The non-empty elements joined with "/" and cleaned; "" when all are empty.
std::string Join(std::initializer_list<std::string_view> elems);
// A relative path that joined to base gives target, by text alone. Fails when one is
// absolute and the other not, or when base has ".." elements that cannot be undone.
Result<std::string> Rel(std::string_view base, std::string_view target);
// The last element, trailing slashes ignored: "." for "", "/" for "/".
std::string Base(std::string_view path);
// All but the last element, cleaned: "." when there is no slash.
std::string Dir(std::string_view path);
// The suffix from the last "." of the last element ("" when it has none).
std::string Ext(std::string_view path);

}  // namespace corvane::base
