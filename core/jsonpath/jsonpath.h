#pragma once
// A small dotted path language over decoded JSON: $.items[0].name, $['a.b'], $.list.length.
// No wildcards, filters, recursive descent or slices.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.h"

namespace corvane::jsonpath {

// The value at path, or nullopt when the path leads nowhere; an error only for a path that
// does not parse. A found JSON null is a value (found), not nullopt.
base::Result<std::optional<nlohmann::json>> Get(const nlohmann::json& document,
                                                std::string_view path);

// The text form: strings bare, numbers in plain decimal, containers as compact JSON with
// sorted keys. Integers are exact, also beyond 64 bits when the document was parsed with
// base::ParseJSON keeping number literals.
std::string Text(const nlohmann::json& value);

}  // namespace corvane::jsonpath
