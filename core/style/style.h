#pragma once
// The house style of a collection: re-indenting request bodies, and checking names and
// documentation against the style's rules.
//
// Formatting never breaks a body that holds {{name}} placeholders outside JSON strings and
// never changes a body it cannot fully read: such text comes back unchanged with false.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/collection/collection.h"

namespace corvane::style {

// The indentation unit of a style: one tab, 1 to 8 spaces, or empty (formatting off).
std::string IndentOf(const collection::Style* style);
inline std::string IndentOf(const std::optional<collection::Style>& style) {
  return IndentOf(style ? &*style : nullptr);
}

// JSON text re-indented by unit, strings and numbers copied byte for byte; {{name}} outside
// strings kept. The input unchanged and false when it cannot be formatted.
std::pair<std::string, bool> JSON(std::string_view text, std::string_view unit);

// XML text re-indented by unit, leaf elements on one line; mixed content is refused.
std::pair<std::string, bool> XML(std::string_view text, std::string_view unit);

// Formats a request in place: its body, GraphQL variables, gRPC message and the bodies of its
// examples. Only the fields that change are replaced. True when anything changed.
bool Format(collection::Request* request, const collection::Style* style);
inline bool Format(collection::Request* request, const std::optional<collection::Style>& style) {
  return Format(request, style ? &*style : nullptr);
}

// One finding of the naming and documentation checks.
struct Issue {
  std::string Path;     // JSON "path": the request's RelPath
  std::string Message;  // JSON "message": translated when the check ran

  bool operator==(const Issue&) const = default;
};

// The style issues of one request, in rule order; none for a missing style or request or a
// request whose file failed to load.
std::vector<Issue> Check(const collection::Request* request, const collection::Style* style);
inline std::vector<Issue> Check(const collection::Request* request,
                                const std::optional<collection::Style>& style) {
  return Check(request, style ? &*style : nullptr);
}

// The display name of a language code (en, ky, ru); any other code unchanged.
std::string LanguageName(std::string_view code);

}  // namespace corvane::style
