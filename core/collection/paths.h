#pragma once
// Tree and address helpers: folder variables, path variables, queries, safe names and paths.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/collection/records.h"

namespace corvane::collection {

// Tree and address helpers.
std::optional<std::map<std::string, std::string>> FolderVars(const std::vector<FolderPtr>& chain);
std::vector<std::string> PathVarNames(std::string_view url);
std::string ApplyPathVars(std::string_view url, const std::vector<KV>& pathVars,
                          const std::function<std::string(std::string_view)>& resolve = {});
std::vector<KV> SyncPathVars(std::string_view url, const std::vector<KV>& pathVars);
std::string URLWithQuery(std::string_view url, const std::vector<KV>& params);
// name as a file name stem: lower case, runs of other than letters and digits made one "-",
// at most kMaxSlugBytes bytes (cut between characters); "untitled" when nothing is left.
inline constexpr size_t kMaxSlugBytes = 200;
std::string Slug(std::string_view name);
// dir joined with a collection-relative path; refuses absolute paths, NUL bytes, ".." and
// paths whose real location (following links) leaves dir.
base::Result<std::string> SafeJoin(const std::string& dir, std::string_view rel);

}  // namespace corvane::collection
