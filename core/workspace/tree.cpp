// The display tree.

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
  // The root's variables stay out of the tree; Settings() returns them.
  if (!root) n.Variables = f.Variables;
  auto items = f.Items();
  n.Children.reserve(items.size());
  // An item without a folder must hold a request, as it is dereferenced unchecked. Children keep
  // the order of Items().
  for (const collection::Item& it : items) {
    n.Children.push_back(it.Folder ? FolderNode(*it.Folder, false) : RequestNode(*it.Request));
  }
  return n;
}

}  // namespace

Node Workspace::Tree() const {
  // Held for the whole walk, which reads col directly; the returned nodes are copies and need no
  // lock.
  std::lock_guard lock(mu);
  Node n = FolderNode(*col->Root, true);
  n.Name = col->Name;
  n.RelPath.clear();
  return n;
}

}  // namespace corvane::workspace
