// The import result: warnings, collection variables, counts and the JSON forms.

#include <algorithm>

#include "core/base/json.h"
#include "core/collection/jsonform.h"
#include "core/importer/importer.h"

namespace corvane::importer {
namespace {

// Adds to s, which the caller must start at zero. The folder passed in is not counted itself: a
// root with one subfolder gives Folders 1.
void countFolder(const collection::Folder& f, importer::Stats& s) {
  s.Requests += static_cast<int64_t>(f.Requests.size());
  for (const auto& sub : f.Folders) {
    ++s.Folders;
    countFolder(*sub, s);
  }
}

void writeStrings(base::JSONWriter& w, const std::vector<std::string>& list) {
  w.BeginArray();
  for (const auto& s : list) w.String(s);
  w.EndArray();
}

}  // namespace

// The return type is qualified because inside the class the name Stats means this method.
importer::Stats Result::Stats() const {
  importer::Stats s;
  countFolder(Root, s);
  return s;
}

// Once kMaxWarnings texts are held, further ones are dropped without notice. An exact repeat is
// dropped too, so the order is that of first appearance.
void Result::addWarning(std::string text) {
  if (Warnings.size() >= kMaxWarnings) return;
  if (std::find(Warnings.begin(), Warnings.end(), text) != Warnings.end()) return;
  Warnings.push_back(std::move(text));
}

// The first value wins: adding "v" as 1 and then as 2 leaves 1.
void Result::addVar(std::string_view name, std::string_view value) {
  for (const auto& v : Variables) {
    if (v.Name == name) return;
  }
  Variables.push_back({std::string(name), std::string(value), false});
}

// The tree under Root is not written, only what surrounds it.
std::string ToJSON(const Result& r, int indent) {
  base::JSONWriter w(indent);
  w.BeginObject();
  w.Key("format").String(r.Format);
  w.Key("name").String(r.Name);
  w.Key("variables").BeginArray();
  for (const auto& v : r.Variables) collection::WriteJSON(w, v);
  w.EndArray();
  // Auth and scripts that are unset are written as null, so their keys are present in the output
  // either way.
  w.Key("auth");
  if (r.Auth) {
    collection::WriteJSON(w, *r.Auth);
  } else {
    w.Null();
  }
  w.Key("scripts");
  if (r.Scripts) {
    w.BeginObject().Key("pre").String(r.Scripts->Pre).Key("post").String(r.Scripts->Post).EndObject();
  } else {
    w.Null();
  }
  w.Key("environments").BeginArray();
  for (const auto& e : r.Environments) collection::WriteJSON(w, e);
  w.EndArray();
  w.Key("warnings");
  writeStrings(w, r.Warnings);
  w.EndObject();
  return w.Take();
}

// Here "environments" and "variables" are counts, while the form above has lists under the same
// keys.
std::string ToJSON(const Report& r, int indent) {
  base::JSONWriter w(indent);
  w.BeginObject();
  w.Key("folder").String(r.Folder);
  w.Key("requests").Int(r.Requests);
  w.Key("folders").Int(r.Folders);
  w.Key("environments").Int(r.Environments);
  w.Key("mergedEnvironments");
  writeStrings(w, r.MergedEnvironments);
  w.Key("variables").Int(r.Variables);
  w.Key("skipped");
  writeStrings(w, r.Skipped);
  w.EndObject();
  return w.Take();
}

}  // namespace corvane::importer
