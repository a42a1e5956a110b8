// The JSON forms of the workspace's own records.

#include "core/base/json.h"
#include "core/collection/jsonform.h"
#include "core/workspace/workspace.h"

namespace corvane::workspace {
namespace {

// Writes the key even when there is no value, as null, so a reader finds it in either case.
template <class T>
void Optional(base::JSONWriter& w, std::string_view key, const std::optional<T>& v) {
  w.Key(key);
  if (v) {
    collection::WriteJSON(w, *v);
  } else {
    w.Null();
  }
}

// An empty list gives an empty array here; the Node writer checks for that first and leaves the
// key out.
void Vars(base::JSONWriter& w, const std::vector<collection::Variable>& vars) {
  w.Key("variables").BeginArray();
  for (const collection::Variable& v : vars) collection::WriteJSON(w, v);
  w.EndArray();
}

}  // namespace

// Writes the node and, by calling itself, its subtree. Kind, seq, relPath and name are written
// even when empty or zero; the other keys appear only when they hold something, so a missing
// "invalid" means false.
void WriteJSON(base::JSONWriter& w, const Node& n) {
  w.BeginObject();
  w.Key("kind").String(n.Kind);
  w.Key("seq").Int(n.Seq);
  w.Key("relPath").String(n.RelPath);
  w.Key("name").String(n.Name);
  if (!n.Method.empty()) w.Key("method").String(n.Method);
  if (!n.Type.empty()) w.Key("type").String(n.Type);
  if (n.Invalid) w.Key("invalid").Bool(true);
  if (!n.Children.empty()) {
    w.Key("children").BeginArray();
    for (const Node& c : n.Children) WriteJSON(w, c);
    w.EndArray();
  }
  if (!n.Variables.empty()) Vars(w, n.Variables);
  if (!n.Examples.empty()) {
    w.Key("examples").BeginArray();
    for (const ExampleRef& e : n.Examples) {
      w.BeginObject().Key("name").String(e.Name).Key("status").Int(e.Status).EndObject();
    }
    w.EndArray();
  }
  w.EndObject();
}

std::string ToJSON(const Node& n, int indent) {
  base::JSONWriter w(indent);
  WriteJSON(w, n);
  return w.Take();
}

void WriteJSON(base::JSONWriter& w, const FolderSettings& s) {
  w.BeginObject().Key("name").String(s.Name);
  Optional(w, "auth", s.Auth);
  Optional(w, "scripts", s.Scripts);
  Vars(w, s.Variables);
  w.EndObject();
}

std::string ToJSON(const FolderSettings& s, int indent) {
  base::JSONWriter w(indent);
  WriteJSON(w, s);
  return w.Take();
}

void WriteJSON(base::JSONWriter& w, const Settings& s) {
  w.BeginObject().Key("name").String(s.Name);
  Vars(w, s.Variables);
  Optional(w, "auth", s.Auth);
  Optional(w, "scripts", s.Scripts);
  Optional(w, "style", s.Style);
  w.Key("openapi").String(s.OpenAPI);
  w.EndObject();
}

std::string ToJSON(const Settings& s, int indent) {
  base::JSONWriter w(indent);
  WriteJSON(w, s);
  return w.Take();
}

// Fills a folder record with the current settings, lets the collection's reader apply the JSON to
// it and moves four fields back. s is assigned only after the reader succeeds, so a failed read
// leaves it as it was.
base::Status FromJSONValue(const nlohmann::json& json, FolderSettings& s) {
  // The folder settings are the folder file's own keys.
  collection::Folder f;
  f.Name = s.Name;
  f.Auth = s.Auth;
  f.Scripts = s.Scripts;
  f.Variables = s.Variables;
  if (auto st = collection::FromJSONValue(json, f); !st) return st;
  // Positional: the order must follow the fields of FolderSettings, where Auth and Scripts come
  // before Variables.
  s = {std::move(f.Name), std::move(f.Auth), std::move(f.Scripts), std::move(f.Variables)};
  return base::Ok();
}

// Works like the FolderSettings overload, with the root record in between: s stays untouched when
// the reader fails.
base::Status FromJSONValue(const nlohmann::json& json, Settings& s) {
  // The settings are the root file's own keys, so the root record's reader reads them.
  collection::Collection c;
  c.Name = s.Name;
  c.Variables = s.Variables;
  c.Auth = s.Auth;
  c.Scripts = s.Scripts;
  c.Style = s.Style;
  c.OpenAPI = s.OpenAPI;
  if (auto st = collection::FromJSONValue(json, c); !st) return st;
  // Also positional, but here Variables come before Auth, so the two lists can't be swapped for
  // each other.
  s = {std::move(c.Name), std::move(c.Variables), std::move(c.Auth), std::move(c.Scripts), std::move(c.Style),
       std::move(c.OpenAPI)};
  return base::Ok();
}

}  // namespace corvane::workspace
