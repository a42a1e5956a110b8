#pragma once
// The field-level merge of one conflicted collection file: base, ours and theirs are read as
// YAML trees and merged key by key; every field both sides changed differently is a
// conflict with a path, decided by the side chosen for that path (ours by default). Pure:
// no files, no state between calls.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"

namespace corvane::merge {

// "theirs" takes the incoming version; anything else, "ours" included, the current one.
using Side = std::string;

struct Conflict {
  std::string Path;  // "url", "headers[Accept].value", or "(файл целиком)" for the whole file
  std::string Base, Ours, Theirs;  // snippets; empty where that version has no value

  bool operator==(const Conflict&) const = default;
};

struct Result {
  std::string Content;              // the merged file; empty when it has no content
  std::vector<Conflict> Conflicts;  // every conflict found, whatever side was chosen
};

// The kind of a collection-relative path: "root", "folder", "request", "environment", or
// empty when the file is not merged field by field.
std::string Kind(std::string_view path);

// Merges the three versions of the file at the collection-relative path; an empty text is a
// missing version. sides maps conflict paths to the chosen Side.
base::Result<Result> File(std::string_view path, std::string_view base, std::string_view ours,
                          std::string_view theirs, const std::map<std::string, Side>& sides = {});

// The error File gives for a file that is not merged field by field; callers test for it
// with IsNotCollection.
struct NotCollectionError : base::ErrorDetail {};
bool IsNotCollection(const base::Error& err);

// {"content": ..., "conflicts": [{"path", "base", "ours", "theirs"}...]} for the interface.
std::string ToJSON(const Result& r);

}  // namespace corvane::merge
