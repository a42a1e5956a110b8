#pragma once
// Parsing of description documents.

#include <string>
#include <string_view>

#include "core/contract/contract.h"

namespace corvane::contract {

// JSON when the text looks like it and parses, else YAML.
base::Result<Value> parseDoc(std::string_view text);
// A YAML document as a document value: non-text keys printed, integers as floats, and
// date-looking plain scalars kept as texts.
base::Result<Value> parseYAML(std::string_view text);

}  // namespace corvane::contract
