#pragma once
// The compact JSON texts the prelude reads and writes for the run's records.

#include <optional>
#include <string>
#include <string_view>

#include "core/script/script.h"

namespace corvane::script::internal {

std::string RequestJSON(const Request& r);
// Every text of the request is valid UTF-8, so its JSON text holds it unaltered.
bool ValidRequest(const Request& r);
std::string ResponseJSON(const Response& r);
std::string InfoJSON(const Info& i);
std::string MapJSON(const Map& m);

// The request the prelude's data object holds; nullopt when the text is no such record.
std::optional<Request> DecodeRequest(std::string_view json);

// The legacy tests as [name, flag] pairs in the interpreter's key order.
std::optional<std::vector<std::pair<std::string, bool>>> DecodeLegacyTests(std::string_view json);

}  // namespace corvane::script::internal
