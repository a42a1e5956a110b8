#pragma once
// The writers of a collection folder.

#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/collection/records.h"

namespace corvane::collection {

// Writers: each replaces one file atomically below the collection folder dir.
base::Status SaveRoot(const std::string& dir, Collection& c);
base::Status SaveRequest(const std::string& dir, const Request& r);
base::Status SaveFolder(const std::string& dir, std::string_view relPath, const Folder& f);
base::Status SaveEnvironment(const std::string& dir, std::string_view fileName, std::string_view name,
                             std::string_view color, const std::vector<Variable>& variables);
base::Status SaveScenario(const std::string& dir, const Scenario& s);

}  // namespace corvane::collection
