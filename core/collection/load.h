#pragma once
// Loading a collection folder into its tree.

#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/collection/records.h"

namespace corvane::collection {

// Reading (the folder reader).
base::Result<Collection> Load(const std::string& dir);
bool IsScenarioFile(std::string_view name);

}  // namespace corvane::collection
