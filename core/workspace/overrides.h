#pragma once
// Current values: per scope ("env:<file>", "collection", "globals"), the variable values that
// scripts changed while requests were sent, kept apart from the collection's files.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "core/base/error.h"

namespace corvane::workspace {

using Values = std::map<std::string, std::string>;

// One store per open workspace. Its lock guards the data and every write of the file, so any
// number of tasks may share it; Get and All hand out copies.
class Overrides {
 public:
  // An empty path keeps everything in memory; otherwise the file's scopes are read now (a
  // missing, unreadable or undecodable file, or one that is not a JSON object, gives none).
  explicit Overrides(std::string path);
  Overrides(const Overrides&) = delete;
  Overrides& operator=(const Overrides&) = delete;

  const std::string& Path() const { return path; }

  // A copy of one scope (memory-only values included); empty when the scope is absent.
  Values Get(std::string_view scope) const;
  std::map<std::string, Values> All() const;
  // Replaces the scope's values (an empty map removes the scope) and saves. Names in
  // memoryOnly are kept here but never written to the file (secret environment values).
  // A failed save leaves the change in memory for the next save to write.
  base::Status Set(std::string_view scope, Values values, std::set<std::string> memoryOnly = {});
  // Removes one scope, or every scope when scope is empty, and saves.
  base::Status Clear(std::string_view scope);

 private:
  base::Status save();

  std::string path;
  mutable std::mutex mu;
  std::map<std::string, Values> data;
  std::map<std::string, std::set<std::string>> memoryOnly;
};

std::shared_ptr<Overrides> NewOverrides(std::string path);

}  // namespace corvane::workspace
