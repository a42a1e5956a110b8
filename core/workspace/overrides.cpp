// The current values store and its file.

#include "core/workspace/overrides.h"

#include <nlohmann/json.hpp>

#include "core/base/atomicfile.h"
#include "core/base/fsutil.h"
#include "core/base/json.h"
#include "core/base/path.h"

namespace corvane::workspace {

// Reading is lenient at each level: a scope that is not an object and a value that is not a string
// are skipped on their own, without rejecting the rest. {"a": 1, "b": {"x": 2}} therefore gives no
// scopes. Skipped entries are not remembered, so the next save leaves them out of the file.
Overrides::Overrides(std::string p) : path(std::move(p)) {
  if (path.empty()) return;
  auto text = base::ReadFile(path);
  if (!text) return;
  auto doc = base::ParseJSON(*text);
  if (!doc || !doc->is_object()) return;
  for (const auto& [scope, vars] : doc->items()) {
    if (!vars.is_object()) continue;
    Values values;
    for (const auto& [name, value] : vars.items()) {
      if (value.is_string()) values[name] = value.get<std::string>();
    }
    if (!values.empty()) data[scope] = std::move(values);
  }
}

Values Overrides::Get(std::string_view scope) const {
  std::lock_guard lock(mu);
  auto it = data.find(std::string(scope));
  return it == data.end() ? Values{} : it->second;
}

std::map<std::string, Values> Overrides::All() const {
  std::lock_guard lock(mu);
  return data;
}

base::Status Overrides::Set(std::string_view scope, Values values, std::set<std::string> memOnly) {
  // The lock is held through save, so files are written in the same order as the changes. save
  // must not lock mu itself: the mutex is not recursive.
  std::lock_guard lock(mu);
  std::string key(scope);
  if (values.empty()) {
    data.erase(key);
    memoryOnly.erase(key);
  } else {
    data[key] = std::move(values);
    // The marks are replaced together with the values, not merged. A call without names makes
    // every value of the scope writable to the file, including ones marked before.
    if (memOnly.empty()) {
      memoryOnly.erase(key);
    } else {
      memoryOnly[key] = std::move(memOnly);
    }
  }
  return save();
}

base::Status Overrides::Clear(std::string_view scope) {
  std::lock_guard lock(mu);
  if (scope.empty()) {
    data.clear();
    memoryOnly.clear();
  } else {
    data.erase(std::string(scope));
    memoryOnly.erase(std::string(scope));
  }
  return save();
}

// Called with mu held. The file is replaced whole: rewriting it in place would lose every
// value if the write stopped part way.
base::Status Overrides::save() {
  // A store without a path reports success, so callers need not treat it differently.
  if (path.empty()) return base::Ok();
  if (auto s = base::MakeDirs(base::Dir(path), 0700); !s) return s;
  base::JSONWriter w(2);
  w.BeginObject();
  for (const auto& [scope, values] : data) {
    auto hidden = memoryOnly.find(scope);
    bool any = false;
    for (const auto& [name, value] : values) {
      if (hidden != memoryOnly.end() && hidden->second.contains(name)) continue;
      // The scope's object is opened only at its first visible value, so a scope with nothing but
      // memory-only values leaves no trace, not even its name.
      if (!any) {
        w.Key(scope).BeginObject();
        any = true;
      }
      w.Key(name).String(value);
    }
    if (any) w.EndObject();
  }
  w.EndObject();
  std::string text = w.Take();
  text += '\n';
  return base::WriteFileAtomic(path, text, 0600);
}

std::shared_ptr<Overrides> NewOverrides(std::string path) {
  return std::make_shared<Overrides>(std::move(path));
}

}  // namespace corvane::workspace
