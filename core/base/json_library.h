#pragma once
// The JSON reader built on the library's own event parser, behind the same options and
// results as ParseJSON. ParseJSON runs a faster reader of its own and comes here whenever
// that one meets anything it does not accept, so every error message is this reader's; tests
// and benchmarks hold the two side by side.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "core/base/json.h"

namespace corvane::base {

Result<nlohmann::json> ParseJSONByLibrary(std::string_view text, JSONParseOptions opts = {});
Result<nlohmann::ordered_json> ParseOrderedJSONByLibrary(std::string_view text,
                                                          JSONParseOptions opts = {});

// How two documents of the two readers differ, unlike operator==, which lets 1 equal 1.0,
// 0.0 equal -0.0 and ignores member order: the first two values that differ in type or value,
// written out, or "" when the documents are the same.
std::string FirstDifference(const nlohmann::json& a, const nlohmann::json& b);
std::string FirstDifference(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b);

}  // namespace corvane::base
