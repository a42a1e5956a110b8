// Lookups in the loaded tree and the path-copying replacement of one request.

#include <algorithm>

#include "core/collection/collection.h"

namespace corvane::collection {
namespace {

// "none" is deliberately not covered: it is a decision of its own that stops inheritance.
bool NoOwnAuth(const std::string& type) { return type.empty() || type == "inherit"; }

// Depth-first search with backtracking: a folder joins the chain on entry and leaves it only when
// nothing below it matches. On success the chain is therefore the exact path from the start folder
// to the request's own, and on failure it is as it was before the call.
bool FindIn(const FolderPtr& f, std::string_view rel, std::vector<FolderPtr>& chain, RequestPtr& out) {
  chain.push_back(f);
  for (const RequestPtr& r : f->Requests) {
    if (r->RelPath == rel) {
      out = r;
      return true;
    }
  }
  for (const FolderPtr& sub : f->Folders) {
    if (FindIn(sub, rel, chain, out)) return true;
  }
  chain.pop_back();
  return false;
}

// Tests the folder itself before its children and visits them without comparing path prefixes, so
// a lookup may walk the whole tree. With equal paths the first in depth-first order wins.
FolderPtr FindFolderIn(const FolderPtr& f, std::string_view rel) {
  if (f->RelPath == rel) return f;
  for (const FolderPtr& sub : f->Folders) {
    if (FolderPtr hit = FindFolderIn(sub, rel)) return hit;
  }
  return nullptr;
}

// Adds a folder's own requests before those of its sub-folders, in stored order rather than the
// display order of Items.
void Collect(const FolderPtr& f, std::vector<RequestPtr>& out) {
  out.insert(out.end(), f->Requests.begin(), f->Requests.end());
  for (const FolderPtr& sub : f->Folders) Collect(sub, out);
}

}  // namespace

std::vector<Item> Folder::Items() const {
  std::vector<Item> items;
  items.reserve(Folders.size() + Requests.size());
  for (const FolderPtr& f : Folders) items.push_back({f, nullptr});
  for (const RequestPtr& r : Requests) items.push_back({nullptr, r});
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    int64_t sa = a.Folder ? a.Folder->Seq : a.Request->Seq;
    int64_t sb = b.Folder ? b.Folder->Seq : b.Request->Seq;
    // Numbered entries come first in ascending order, and 0 sorts last: 1 against 0 gives true, 0
    // against 1 gives false, 2 against 1 gives false.
    if (sa != sb) return sa != 0 && (sb == 0 || sa < sb);
    if (bool(a.Folder) != bool(b.Folder)) return bool(a.Folder);
    const std::string& na = a.Folder ? a.Folder->Name : a.Request->Name;
    const std::string& nb = b.Folder ? b.Folder->Name : b.Request->Name;
    // Compares bytes, so "B" comes before "a". Full ties keep their stored order thanks to the
    // stable sort.
    return na < nb;
  });
  return items;
}

Found Collection::FindRequest(std::string_view relPath) const {
  Found found;
  if (!Root || !FindIn(Root, relPath, found.Folders, found.Request)) return {};
  return found;
}

FolderPtr Collection::FindFolder(std::string_view relPath) const {
  return Root ? FindFolderIn(Root, relPath) : nullptr;
}

std::vector<FolderPtr> Collection::FolderChain(std::string_view relPath) const {
  std::vector<FolderPtr> chain;
  if (Root) chain.push_back(Root);
  auto slash = relPath.rfind('/');
  if (slash == std::string_view::npos) return chain;
  std::string_view parent = relPath.substr(0, slash);
  // Looks up each longer prefix of the parent path. For "users/admin/x.yaml" these are "users" and
  // then "users/admin"; a prefix without a folder is skipped and the longer ones are still tried.
  for (size_t pos = 0;;) {
    size_t next = parent.find('/', pos);
    if (FolderPtr f = FindFolder(parent.substr(0, next))) chain.push_back(f);
    if (next == std::string_view::npos) break;
    pos = next + 1;
  }
  return chain;
}

std::optional<collection::Auth> Collection::EffectiveAuth(const std::optional<collection::Auth>& own,
                                                          const std::vector<FolderPtr>& chain) const {
  if (own && !NoOwnAuth(own->Type)) {
    if (own->Type == "none") return std::nullopt;
    return own;
  }
  // Goes from the nearest folder outwards and stops before index 0: a chain of three visits 2 and
  // 1. An empty chain does not enter the loop.
  for (size_t i = chain.size(); i-- > 1;) {
    const auto& a = chain[i]->Auth;
    if (!a || NoOwnAuth(a->Type)) continue;
    if (a->Type == "none") return std::nullopt;
    return a;
  }
  // NoOwnAuth does not fit here, since a collection block with an empty Type is returned as it is.
  if (!Auth || Auth->Type == "none" || Auth->Type == "inherit") return std::nullopt;
  return Auth;
}

std::optional<std::map<std::string, std::string>> FolderVars(const std::vector<FolderPtr>& chain) {
  std::optional<std::map<std::string, std::string>> vars;
  for (size_t i = 0; i < chain.size(); ++i) {
    if (i == 0 && chain[i]->RelPath.empty()) continue;
    // The chain runs from the root down, so a deeper folder overwrites a variable of the same name
    // set further up.
    for (const Variable& v : chain[i]->Variables) {
      if (v.Name.empty()) continue;
      if (!vars) vars.emplace();
      (*vars)[v.Name] = v.Value;
    }
  }
  return vars;
}

std::vector<RequestPtr> Collection::AllRequests() const {
  std::vector<RequestPtr> out;
  if (Root) Collect(Root, out);
  return out;
}

std::pair<Collection, bool> Collection::WithRequest(Request request) const {
  Found found = FindRequest(request.RelPath);
  // The type of the stored request is checked, not that of the new one. The returned copy still
  // shares Root with this collection.
  if (!found.Request || found.Request->Type == "invalid") return {*this, false};

  // Copy the folders from the request's own up to the root; everything else is shared.
  auto own = std::make_shared<Folder>(*found.Folders.back());
  auto replacement = std::make_shared<const Request>(std::move(request));
  // Matches by pointer, not by content, so an equal request elsewhere in the list stays.
  std::replace(own->Requests.begin(), own->Requests.end(), found.Request, RequestPtr(replacement));
  FolderPtr child = own;
  // Starts at the parent of the request's folder: with three folders it handles 1 and then 0. For
  // a request directly in the root it does not run, and the copied root is already the new Root.
  for (size_t i = found.Folders.size() - 1; i-- > 0;) {
    auto parent = std::make_shared<Folder>(*found.Folders[i]);
    std::replace(parent->Folders.begin(), parent->Folders.end(), found.Folders[i + 1], child);
    child = parent;
  }
  Collection copy = *this;
  copy.Root = child;
  return {std::move(copy), true};
}

}  // namespace corvane::collection
