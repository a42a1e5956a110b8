#pragma once
// Shared by the readers and the writer of this package; not for callers outside it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/collection/collection.h"
#include "core/importer/importer.h"
#include "core/importer/value.h"

namespace corvane::importer {

// ---- Routines every reader uses ----

// A loose value as text: null empty, text itself, booleans true/false, integral numbers in
// the signed 64-bit range in decimal, other numbers in the shortest form that reads back
// (exponent form outside 1e-4 .. 1e5, "NaN", "+Inf", "-Inf"), lists and mappings as compact
// JSON with sorted keys (empty when a number inside has no JSON form).
std::string str(const Value& v);
// The same for a member that may be absent.
std::string str(const Value* v);

struct SplitURL {
  std::string base;               // without query and fragment
  std::vector<collection::KV> query;  // in order, duplicates kept, names and values decoded
};
// Cuts the fragment, then the query into pairs (empty pieces skipped).
SplitURL splitURL(std::string_view address);
// A query component decoded ('+' a space); a text that does not decode is kept as it is.
std::string unescape(std::string_view text);

// Trimmed, the text begins with "{" and ends with "}", or with "[" and "]". No parsing.
bool looksJSON(std::string_view text);
// Two script texts, trimmed, joined by a blank line; either may be empty.
std::string joinCode(std::string_view first, std::string_view second);

// ---- Writer steps ----

std::optional<collection::Scripts> normScripts(const std::optional<collection::Scripts>& s);
// A collection-relative path below parent, named base plus ext, that nothing occupies yet.
base::Result<std::string> freeRel(const std::string& root, std::string_view parent, std::string_view base,
                                  std::string_view ext);
base::Status writeYAML(const std::string& path, const collection::Folder& record);
base::Status writeFolderContents(const std::string& root, const std::string& rel, const collection::Folder& folder);
base::Status writeEnvs(const std::string& root, const std::vector<collection::Environment>& envs,
                       const SecretSaver& saver);

// ---- cURL reader steps ----

std::string normalizeCurl(std::string_view text);
base::Result<std::vector<std::string>> shellSplit(std::string_view text);
std::string curlName(std::string_view address);
bool looksForm(std::string_view text);
std::vector<collection::KV> dropHeader(const std::vector<collection::KV>& headers, std::string_view name);

}  // namespace corvane::importer
