#pragma once
// The JSON reader built on the library's own event parser, behind the same options and
// results as ParseJSON. ParseJSON runs a faster reader of its own and comes here whenever
// that one meets anything it does not accept, so every error message is this reader's; tests
// and benchmarks hold the two side by side.

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "core/base/json.h"

namespace corvane::base {

Result<nlohmann::json> ParseJSONByLibrary(std::string_view text, JSONParseOptions opts = {});
Result<nlohmann::ordered_json> ParseOrderedJSONByLibrary(std::string_view text,
                                                          JSONParseOptions opts = {});

}  // namespace corvane::base
