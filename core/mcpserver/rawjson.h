#pragma once
// Raw views into JSON text that a parser has already accepted: the members of an object and
// the elements of an array as the exact text that was received.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::mcpserver {

// The members of a valid JSON object text: decoded name and raw value text.
std::vector<std::pair<std::string, std::string_view>> rawMembers(std::string_view object);
// The elements of a valid JSON array text, raw.
std::vector<std::string_view> rawElements(std::string_view array);
// Valid JSON text without the white space between its tokens.
std::string compactJSON(std::string_view text);

}  // namespace corvane::mcpserver
