// The display tree and its JSON form.

#include "core/base/json.h"
#include "core/collection/jsonform.h"
#include "core/workspace/workspace.h"

namespace corvane::workspace {
namespace {

Node RequestNode(const collection::Request& r) {
  Node n;
  n.Kind = "request";
  n.Seq = r.Seq;
  n.RelPath = r.RelPath;
  n.Name = r.Name;
  n.Method = r.Method;
  n.Type = r.Type;
  n.Invalid = r.Type == "invalid";
  n.Examples.reserve(r.Examples.size());
  for (const collection::Example& e : r.Examples) n.Examples.push_back({e.Name, e.Status});
  return n;
}

Node FolderNode(const collection::Folder& f, bool root) {
  Node n;
  n.Kind = "folder";
  n.Seq = f.Seq;
  n.RelPath = f.RelPath;
  n.Name = f.Name;
  if (!root) n.Variables = f.Variables;
  auto items = f.Items();
  n.Children.reserve(items.size());
  for (const collection::Item& it : items) {
    n.Children.push_back(it.Folder ? FolderNode(*it.Folder, false) : RequestNode(*it.Request));
  }
  return n;
}

}  // namespace

Node Workspace::Tree() const {
  std::lock_guard lock(mu);
  Node n = FolderNode(*col->Root, true);
  n.Name = col->Name;
  n.RelPath.clear();
  return n;
}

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
  if (!n.Variables.empty()) {
    w.Key("variables").BeginArray();
    for (const collection::Variable& v : n.Variables) collection::WriteJSON(w, v);
    w.EndArray();
  }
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

}  // namespace corvane::workspace
