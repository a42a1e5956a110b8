// Opening, closing and editing the collection, its items, settings, environments and style.

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/base/fsutil.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/collection/paths.h"
#include "core/i18n/i18n.h"
#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/methods.h"

namespace corvane::desktop {
namespace {

namespace wsp = corvane::workspace;

// stat follows symbolic links, so a link to a folder counts as one. Any failure of stat, such as a
// missing path or a parent that may not be searched, gives false.
bool isDir(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True for an entry of any kind, not just a folder; OpenCollection uses the difference to detect a
// file standing in the way. A link whose target is gone counts as absent.
bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// True when the folder holds at least one entry besides . and ..
bool hasEntries(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  // A folder that cannot be opened counts as empty. NewCollection depends on this for the usual
  // case where the folder is not there yet, and leaves other obstacles to MakeDirs.
  if (!d) return false;
  bool any = false;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") {
      any = true;
      break;
    }
  }
  ::closedir(d);
  return any;
}

// Turns a path and a status carried side by side into one Result, which the bridge can encode. Err
// is true on success despite its name, so !r.Err is the failing branch, and the path is dropped
// there.
base::Result<std::string> pathOf(wsp::PathResult r) {
  if (!r.Err) return base::Fail(r.Err.error());
  return std::move(r.Path);
}

}  // namespace

// The dialog gets the base folder as its starting point only if that folder exists now; otherwise
// the field stays empty. An error from the shell goes to the page unchanged.
base::Result<std::string> App::PickDirectory(std::string title) {
  std::string start = baseDir();
  return shell().PickFolder({.Title = std::move(title), .Folder = isDir(start) ? start : std::string()});
}

// Keeps the trimmed name for display and derives the folder from it with Slug. For example, "  Мой
// API v2  " is stored as "Мой  API v2" in the folder "мой-api-v2" under the base folder.
base::Result<CollectionInfo> App::NewCollection(std::string name) {
  std::string trimmed(base::TrimSpace(std::string_view(name)));
  if (trimmed.empty()) return base::Fail(i18n::Errorf("имя не может быть пустым"));
  std::string parent = baseDir();
  if (parent.empty()) {
    return base::Fail(i18n::Errorf("не удалось определить папку для новых коллекций: укажите её в настройках"));
  }
  std::string folder = base::Join({parent, collection::Slug(trimmed)});
  // An empty folder that already exists is accepted. Different names can lead to the same slug, so
  // this check also keeps a second collection out of the first one's folder.
  if (hasEntries(folder)) return base::Fail(i18n::Errorf("папка %s уже существует и не пуста", folder));
  if (auto s = base::MakeDirs(folder, 0755); !s) return base::Fail(s.error());
  if (auto s = wsp::Init(folder, trimmed); !s) return base::Fail(s.error());
  // Init has written the root file by now, so create can be false, and the new collection takes
  // the same way in as an existing one.
  return OpenCollection(folder, false);
}

// The codes DIR_NOT_FOUND and NOT_A_COLLECTION are plain and go out untranslated, so callers can
// compare them. With create set, a missing folder and a missing root file are both made first.
base::Result<CollectionInfo> App::OpenCollection(std::string folder, bool create) {
  const base::Error dirNotFound("DIR_NOT_FOUND", base::ErrorKind::NotFound);
  // stat reads the path as a C string and would stop at an embedded NUL, testing a shorter path
  // than the one given.
  if (folder.empty() || base::HasNul(folder)) return base::Fail(dirNotFound);
  if (!isDir(folder)) {
    // If something exists here, it is not a folder, so even create must refuse it.
    if (!create || exists(folder)) return base::Fail(dirNotFound);
    if (auto s = base::MakeDirs(folder, 0755); !s) return base::Fail(s.error());
  }
  // A folder that already holds other files may become a collection, but only with create. Init
  // gets an empty name, and the collection is then called after its folder.
  if (!exists(base::Join({folder, "corvane.yaml"}))) {
    if (!create) return base::Fail(base::Error("NOT_A_COLLECTION"));
    if (auto s = wsp::Init(folder, ""); !s) return base::Fail(s.error());
  }
  return openExisting(folder);
}

// Opens the new collection completely before touching the current one. A failure returns early,
// leaving the open collection, its activity and the recent list as they were.
base::Result<CollectionInfo> App::openExisting(const std::string& folder) {
  auto opened = Workspace::Open(folder, store, stateDir);
  if (!opened) return base::Fail(opened.error());
  std::shared_ptr<Workspace> next = *opened;
  stopActivity();
  {
    // The collection and the recent list change under one lock. The two network settings are
    // copied into next before it becomes ws, so nobody gets it from ws without them.
    std::lock_guard l(mu);
    next->AllowExternalFiles = cfg.Net.AllowExternalFiles;
    next->CookiesDisabled = cfg.Net.DisableCookies;
    ws = next;
    // The opened folder goes first, then the old entries in their order, skipping its earlier
    // entry. With c10, c9, c8, c7 and so on, reopening c8 gives c8, c10, c9, c7. The size is
    // tested before each push, so the list stays within kMaxRecent.
    std::vector<std::string> recent{next->Dir};
    if (cfg.Recent) {
      for (const std::string& r : *cfg.Recent) {
        if (recent.size() >= kMaxRecent) break;
        if (r != next->Dir) recent.push_back(r);
      }
    }
    cfg.Recent = std::move(recent);
    saveCfg();
  }
  setTitle(next->Name());
  return info();
}

// Activity is stopped while ws is still set, and the title changes after mu is released. Works
// with nothing open too.
void App::CloseCollection() {
  stopActivity();
  {
    std::lock_guard l(mu);
    ws.reset();
  }
  setTitle("");
}

// workspace() gives the open collection or an error, which is passed on as it is; with nothing
// open the page reads "no collection is open". The methods below begin the same way.
base::Result<CollectionInfo> App::Reload() {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  if (auto s = (*w)->Reload(); !s) return base::Fail(s.error());
  return info();
}

base::Result<CollectionInfo> App::Info() { return info(); }

base::Result<wsp::Node> App::Tree() {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  return (*w)->Tree();
}

base::Result<collection::Request> App::GetRequest(std::string relPath) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  return (*w)->Request(relPath);
}

// Once the save has succeeded, the mock server is refreshed so that it answers with the new
// examples. The request is then read back from the collection, so the page gets its stored form
// and not an echo of its argument.
base::Result<collection::Request> App::SaveRequest(collection::Request request) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  if (auto s = (*w)->SaveRequest(request); !s) return base::Fail(s.error());
  refreshMock();
  return (*w)->Request(request.RelPath);
}

base::Result<collection::Request> App::CreateRequest(std::string folder, std::string name, std::string method) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  return (*w)->CreateRequest(folder, name, method);
}

base::Result<collection::Request> App::CreateRequestFrom(std::string folder, collection::Request draft) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  return (*w)->CreateRequestFrom(folder, std::move(draft));
}

base::Result<std::string> App::CreateFolder(std::string parent, std::string name) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  return pathOf((*w)->CreateFolder(parent, name));
}

// The item's path can change with its name, so callers must go on with the returned path. The same
// holds for the moves below.
base::Result<std::string> App::Rename(std::string relPath, std::string name) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  return pathOf((*w)->Rename(relPath, name));
}

base::Result<collection::Request> App::DuplicateRequest(std::string relPath) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  return (*w)->DuplicateRequest(relPath);
}

base::Result<std::string> App::MoveItem(std::string relPath, std::string folder, int64_t index) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  // The outcome is kept so that the mock server can be refreshed before returning; this happens
  // whether or not the move succeeded.
  auto moved = pathOf((*w)->MoveItem(relPath, folder, index));
  refreshMock();
  return moved;
}

base::Result<std::string> App::MoveItemBefore(std::string relPath, std::string folder, std::string before) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  auto moved = pathOf((*w)->MoveItemBefore(relPath, folder, before));
  refreshMock();
  return moved;
}

base::Status App::Delete(std::string relPath) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  return (*w)->Delete(relPath);
}

base::Result<CollectionInfo> App::SaveSettings(wsp::Settings settings) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  if (auto s = (*w)->SaveSettings(settings); !s) return base::Fail(s.error());
  // The name is one of the settings, so the window title has to follow it.
  setTitle((*w)->Name());
  return info();
}

base::Result<CollectionInfo> App::SaveEnvironment(collection::Environment env) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  if (auto s = (*w)->SaveEnvironment(std::move(env)); !s) return base::Fail(s.error());
  return info();
}

base::Result<CollectionInfo> App::DeleteEnvironment(std::string fileName) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  if (auto s = (*w)->DeleteEnvironment(fileName); !s) return base::Fail(s.error());
  {
    std::lock_guard l(mu);
    // LastEnv maps a collection's folder to its chosen environment file. The entry goes only if it
    // names the deleted file; a choice of another environment stays. The key comes from w and not
    // from ws, since another collection may have been opened before the lock was taken.
    if (cfg.LastEnv) {
      if (auto it = cfg.LastEnv->find((*w)->Dir); it != cfg.LastEnv->end() && it->second == fileName) {
        cfg.LastEnv->erase(it);
        saveCfg();
      }
    }
  }
  return info();
}

// Remembers the choice per collection folder, so it survives switching between collections. With
// nothing open there is no key to store it under, and the call succeeds without any effect.
void App::SetActiveEnv(std::string fileName) {
  std::lock_guard l(mu);
  if (!ws) return;
  if (!cfg.LastEnv) cfg.LastEnv.emplace();
  (*cfg.LastEnv)[ws->Dir] = std::move(fileName);
  saveCfg();
}

base::Result<std::vector<std::string>> App::FormatCollection() {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  // FormatAll reports the changed files and a status together, as it can fail after rewriting some
  // of them. The mock server is therefore refreshed before the status is looked at.
  auto [changed, st] = (*w)->FormatAll();
  if (!changed.empty()) refreshMock();
  if (!st) return base::Fail(st.error());
  return changed;
}

base::Result<std::vector<style::Issue>> App::CheckStyle() {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  return (*w)->CheckStyle();
}

base::Result<std::string> App::FormatJSON(std::string text) {
  std::string unit;
  // A missing collection is no error here: its style is used if there is one, and an empty unit
  // falls back to two spaces.
  if (auto w = workspace()) unit = style::IndentOf((*w)->Settings().Style);
  if (unit.empty()) unit = "  ";
  auto [out, ok] = style::JSON(text, unit);
  if (!ok) return base::Fail(i18n::Errorf("Тело не является корректным JSON"));
  return out;
}

// The strings are the names the page calls, and each must still be free in the table. Bind keeps a
// reference to a, so the App must outlive every call made through b.
void bindCollections(Bridge& b, App& a) {
  b.Bind("PickDirectory", a, &App::PickDirectory);
  b.Bind("NewCollection", a, &App::NewCollection);
  b.Bind("OpenCollection", a, &App::OpenCollection);
  b.Bind("CloseCollection", a, &App::CloseCollection);
  b.Bind("Reload", a, &App::Reload);
  b.Bind("Info", a, &App::Info);
  b.Bind("Tree", a, &App::Tree);
  b.Bind("GetRequest", a, &App::GetRequest);
  b.Bind("SaveRequest", a, &App::SaveRequest);
  b.Bind("CreateRequest", a, &App::CreateRequest);
  b.Bind("CreateRequestFrom", a, &App::CreateRequestFrom);
  b.Bind("CreateFolder", a, &App::CreateFolder);
  b.Bind("Rename", a, &App::Rename);
  b.Bind("DuplicateRequest", a, &App::DuplicateRequest);
  b.Bind("MoveItem", a, &App::MoveItem);
  b.Bind("MoveItemBefore", a, &App::MoveItemBefore);
  b.Bind("Delete", a, &App::Delete);
  b.Bind("SaveSettings", a, &App::SaveSettings);
  b.Bind("SaveEnvironment", a, &App::SaveEnvironment);
  b.Bind("DeleteEnvironment", a, &App::DeleteEnvironment);
  b.Bind("SetActiveEnv", a, &App::SetActiveEnv);
  b.Bind("FormatCollection", a, &App::FormatCollection);
  b.Bind("CheckStyle", a, &App::CheckStyle);
  b.Bind("FormatJSON", a, &App::FormatJSON);
}

}  // namespace corvane::desktop
