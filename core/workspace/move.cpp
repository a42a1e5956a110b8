// Duplicating requests, moving items between folders and reordering a folder.

#include <algorithm>

#include "core/base/path.h"
#include "core/i18n/i18n.h"
#include "core/workspace/internal.h"
#include "core/workspace/workspace.h"

namespace corvane::workspace {
namespace {

using internal::Parent;

const std::string& PathOf(const collection::Item& it) {
  return it.Folder ? it.Folder->RelPath : it.Request->RelPath;
}

int64_t SeqOf(const collection::Item& it) { return it.Folder ? it.Folder->Seq : it.Request->Seq; }

// The root itself, its file and the environments can't be moved. Clean turns "" into ".", so an
// empty path is caught as the root.
bool Reserved(std::string_view relPath) {
  std::string rel = base::Clean(relPath);
  return rel == "." || rel == "corvane.yaml" || rel == "environments" || rel.starts_with("environments/");
}

}  // namespace

base::Result<collection::Request> Workspace::DuplicateRequest(std::string_view relPath) {
  auto copy = Request(relPath);
  if (!copy) return base::Fail(copy.error());
  std::string parent = Parent(relPath);
  copy->Name = i18n::Tf("%s (копия)", copy->Name);
  {
    // createMu covers both the choice of the name and the save, so another creator that takes it
    // can't pick the same name in between. nextSeq locks mu inside it, so the order is createMu
    // first, then mu.
    std::lock_guard create(createMu);
    auto path = freeName(parent, collection::Slug(copy->Name), base::Ext(base::Base(relPath)));
    if (!path) return base::Fail(path.error());
    copy->RelPath = *path;
    copy->Seq = nextSeq(parent);
    if (auto s = collection::SaveRequest(Dir, *copy); !s) return base::Fail(s.error());
  }
  if (auto s = Reload(); !s) return base::Fail(s.error());
  return Request(copy->RelPath);
}

// index is matched against the Seq of the items, not counted as a place in the list. With a, b, c,
// d at 1 to 4, moving a to index 3 gives b, a, c, d. A negative index matches nothing, which means
// the end.
PathResult Workspace::MoveItem(std::string_view relPath, std::string_view folder, int64_t index) {
  return move(relPath, folder, [index](const collection::Item& it) { return index >= 0 && SeqOf(it) == index; });
}

// An empty beforePath, or the item's own path, matches nothing and puts the item last.
PathResult Workspace::MoveItemBefore(std::string_view relPath, std::string_view folder,
                                     std::string_view beforePath) {
  return move(relPath, folder,
              [beforePath](const collection::Item& it) { return !beforePath.empty() && PathOf(it) == beforePath; });
}

// Renames the item into the folder if it isn't there yet, then renumbers that folder from 1 around
// the item. A failure up to the rename returns an empty path; a later one returns the item's path,
// since the file is already there.
PathResult Workspace::move(std::string_view relPath, std::string_view folder,
                           const std::function<bool(const collection::Item&)>& rule) {
  if (Reserved(relPath)) return {{}, base::Fail(i18n::Errorf("этот элемент нельзя переместить"))};
  auto abs = collection::SafeJoin(Dir, relPath);
  if (!abs) return {{}, base::Fail(abs.error())};
  if (auto target = collection::SafeJoin(Dir, folder); !target) return {{}, base::Fail(target.error())};

  collection::FolderPtr target, asFolder;
  collection::RequestPtr asRequest;
  {
    std::lock_guard lock(mu);
    target = col->FindFolder(folder);
    asFolder = col->FindFolder(relPath);
    asRequest = col->FindRequest(relPath).Request;
  }
  if (!target) return {{}, base::Fail(i18n::Errorf("папка %q не найдена", folder))};
  if (asFolder) {
    // The added slash keeps siblings apart: a may go into ab but not into a/sub.
    if (folder == relPath || folder.starts_with(std::string(relPath) + "/")) {
      return {{}, base::Fail(i18n::Errorf("нельзя переместить папку внутрь самой себя"))};
    }
  } else if (!asRequest) {
    return {{}, base::Fail(i18n::Errorf("запрос %q не найден", relPath))};
  }

  std::string path(relPath);
  if (Parent(relPath) != folder) {
    std::string last = base::Base(relPath);
    // A folder name has no extension: on a clash v1.2 becomes v1.2-2, not v1-2.2.
    std::string ext = asFolder ? std::string() : base::Ext(last);
    std::string stem = last.substr(0, last.size() - ext.size());
    {
      std::lock_guard create(createMu);
      auto next = freeName(folder, stem, ext);
      if (!next) return {{}, base::Fail(next.error())};
      auto to = collection::SafeJoin(Dir, *next);
      if (!to) return {{}, base::Fail(to.error())};
      if (auto s = internal::RenamePath(*abs, *to); !s) return {{}, s};
      path = *next;
    }
    // Saved before Reload, so that the reload picks up the new step paths along with the moved
    // file.
    if (auto s = retargetScenarios(relPath, path); !s) return {path, s};
    if (auto s = Reload(); !s) return {path, s};
  }

  std::vector<collection::Item> items;
  {
    std::lock_guard lock(mu);
    if (auto f = col->FindFolder(folder)) items = f->Items();
  }
  auto self = std::find_if(items.begin(), items.end(), [&](const auto& it) { return PathOf(it) == path; });
  if (self != items.end()) {
    collection::Item moved = *self;
    // The item leaves the list before the rule is tried, so it can't be placed before itself; no
    // match gives end(), and insert appends.
    items.erase(self);
    auto before = std::find_if(items.begin(), items.end(), rule);
    items.insert(before, moved);
    for (size_t i = 0; i < items.size(); ++i) {
      int64_t seq = int64_t(i) + 1;
      // Files already at their number aren't rewritten.
      if (SeqOf(items[i]) == seq) continue;
      if (auto s = writeSeq(items[i], seq); !s) return {path, s};
    }
  }
  return {path, Reload()};
}

// A folder gets its folder.yaml written from its loaded settings, so one without that file has it
// afterwards.
base::Status Workspace::writeSeq(const collection::Item& item, int64_t seq) const {
  if (item.Folder) {
    const collection::Folder& f = *item.Folder;
    auto abs = collection::SafeJoin(Dir, f.RelPath);
    if (!abs) return base::Fail(abs.error());
    return writeFolderMeta(*abs, internal::FolderMeta(f, seq));
  }
  // A damaged file keeps its content: rewriting it would lose what could not be read.
  if (item.Request->Type == "invalid") return base::Ok();
  collection::Request r = *item.Request;
  r.Seq = seq;
  return collection::SaveRequest(Dir, r);
}

}  // namespace corvane::workspace
