// Saving, creating, renaming and deleting requests and folders, and the folder and
// collection settings.

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "core/base/fsutil.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "core/workspace/internal.h"
#include "core/workspace/workspace.h"

namespace corvane::workspace {
namespace {

using internal::Parent;

bool Blank(std::string_view s) { return base::TrimSpace(s).empty(); }

}  // namespace

// Changes r itself: normalizing and formatting happen in place, so the caller ends up with what
// was written. The file goes first and the collection in memory follows, so a failed write leaves
// the latter as it was.
base::Status Workspace::SaveRequest(collection::Request& r) {
  if (!r.RelPath.ends_with(".yaml") && !r.RelPath.ends_with(".yml")) {
    return base::Fail(i18n::Errorf("некорректный путь запроса"));
  }
  // Only the check is used here; the write below takes Dir and the relative path again.
  if (auto abs = collection::SafeJoin(Dir, r.RelPath); !abs) return base::Fail(abs.error());
  Normalize(r);
  std::optional<collection::Style> house;
  {
    // The style is copied under the lock so that formatting and writing can run without holding
    // it.
    std::lock_guard lock(mu);
    house = col->Style;
  }
  style::Format(&r, house);
  if (auto s = collection::SaveRequest(Dir, r); !s) return s;
  {
    std::lock_guard lock(mu);
    auto [next, ok] = col->WithRequest(r);
    if (ok) {
      // The loaded collection is const, so an updated copy takes its place, and whoever still
      // holds the old pointer keeps a consistent view. If the request can't be put in this way,
      // the lock is released and everything is read again.
      col = std::make_shared<const collection::Collection>(std::move(next));
      return base::Ok();
    }
  }
  return Reload();
}

base::Status Workspace::saveNew(std::string_view folder, collection::Request& r) {
  // Held from the choice of the name until the file is written; otherwise two parallel calls could
  // pick the same free path and one would overwrite the other. SaveRequest takes mu inside, so
  // code that holds mu must not wait for createMu.
  std::lock_guard create(createMu);
  auto path = freeName(folder, collection::Slug(r.Name), ".yaml");
  if (!path) return base::Fail(path.error());
  r.RelPath = *path;
  r.Seq = nextSeq(folder);
  return SaveRequest(r);
}

base::Result<collection::Request> Workspace::CreateRequest(std::string_view folder, std::string_view name,
                                                           std::string_view method) {
  collection::Request r;
  r.Type = "http";
  r.Name = Blank(name) ? i18n::T("Новый запрос") : std::string(name);
  r.Method = method.empty() ? "GET" : std::string(method);
  // saveNew fills in the path and the position, so the r returned below is complete.
  if (auto s = saveNew(folder, r); !s) return base::Fail(s.error());
  return r;
}

base::Result<collection::Request> Workspace::CreateRequestFrom(std::string_view folder, collection::Request r) {
  if (Blank(r.Name)) r.Name = i18n::T("Новый запрос");
  if (r.Type.empty()) r.Type = "http";
  // Only these two types get a default method. graphql is set to POST even if the caller chose
  // something else, and the remaining types may keep an empty method.
  if (r.Method.empty() && (r.Type == "http" || r.Type == "sse")) r.Method = "GET";
  if (r.Type == "graphql") {
    r.Method = "POST";
    // A block supplied by the caller is kept; the starter text is only for a request without one.
    if (!r.GraphQL) {
      r.GraphQL.emplace();
      r.GraphQL->Query = "query {\n  \n}\n";
    }
  }
  if (r.Type == "grpc" && !r.GRPC) {
    r.GRPC.emplace();
    r.GRPC->Message = "{}";
  }
  if (auto s = saveNew(folder, r); !s) return base::Fail(s.error());
  // Answers with the request as the workspace now has it, looked up by the path that saveNew
  // assigned.
  return Request(r.RelPath);
}

PathResult Workspace::CreateFolder(std::string_view parent, std::string_view name) {
  collection::Folder f;
  f.Name = Blank(name) ? i18n::T("Новая папка") : std::string(name);
  std::string rel;
  {
    // Covers the free name, the directory and the position, so a parallel create in the same
    // parent can't take either of the chosen values. The block ends before Reload.
    std::lock_guard create(createMu);
    auto path = freeName(parent, collection::Slug(f.Name), "");
    if (!path) return {{}, base::Fail(path.error())};
    rel = *path;
    auto abs = collection::SafeJoin(Dir, rel);
    if (!abs) return {{}, base::Fail(abs.error())};
    if (auto s = base::MakeDirs(*abs, 0755); !s) return {{}, s};
    f.Seq = nextSeq(parent);
    if (auto s = writeFolderMeta(*abs, f); !s) return {{}, s};
  }
  // The folder exists by now, so its path is returned even if the reload fails.
  return {rel, Reload()};
}

PathResult Workspace::Rename(std::string_view relPath, std::string_view newName) {
  std::string name(base::TrimSpace(newName));
  if (name.empty()) return {{}, base::Fail(i18n::Errorf("имя не может быть пустым"))};
  // The root is renamed through the collection settings, never as a folder.
  if (relPath.empty()) return {{}, base::Fail(i18n::Errorf("папка %q не найдена", relPath))};
  auto abs = collection::SafeJoin(Dir, relPath);
  if (!abs) return {{}, base::Fail(abs.error())};
  struct stat st{};
  // The disk decides whether this is a folder or a request. stat follows links, so a link to a
  // directory counts as a folder.
  if (::stat(abs->c_str(), &st) != 0) return {{}, base::Fail(base::ErrnoError(errno, *abs))};
  return S_ISDIR(st.st_mode) ? renameFolder(relPath, *abs, std::move(name))
                             : renameRequest(relPath, std::move(name));
}

// Takes the folder's settings from memory, moves the directory if needed, writes the settings with
// the new name, then updates the scenarios and reloads. The settings have to be written after the
// move, because they go to the new location.
PathResult Workspace::renameFolder(std::string_view relPath, const std::string& abs, std::string name) {
  collection::Folder rec;
  {
    std::lock_guard lock(mu);
    auto f = col->FindFolder(relPath);
    if (!f) return {{}, base::Fail(i18n::Errorf("папка %q не найдена", relPath))};
    // Copied while mu is held, so the later steps need nothing from the loaded collection.
    rec = internal::FolderMeta(*f, f->Seq);
    rec.Name = name;
  }
  std::string newPath(relPath);
  std::string newAbs = abs;
  bool moved = false;
  std::string slug = collection::Slug(name);
  // If the new name gives the same slug, the directory stays where it is and only the stored name
  // changes.
  if (slug != base::Base(relPath)) {
    std::lock_guard create(createMu);
    auto path = freeName(Parent(relPath), slug, "");
    if (!path) return {{}, base::Fail(path.error())};
    auto target = collection::SafeJoin(Dir, *path);
    if (!target) return {{}, base::Fail(target.error())};
    if (auto s = internal::RenamePath(abs, *target); !s) return {{}, s};
    newPath = *path;
    newAbs = *target;
    moved = true;
  }
  // Once the directory has moved the caller must learn where it is, even on failure.
  if (auto s = writeFolderMeta(newAbs, rec); !s) return {moved ? newPath : std::string(), s};
  if (auto s = retargetScenarios(relPath, newPath); !s) return {newPath, s};
  return {newPath, Reload()};
}

// The new file is written before the old one is removed, so a failure in between leaves two copies
// rather than none. From the moment the new file exists, errors are returned together with its
// path.
PathResult Workspace::renameRequest(std::string_view relPath, std::string name) {
  auto r = Request(relPath);
  if (!r) return {{}, base::Fail(r.error())};
  r->Name = name;
  std::string base = base::Base(relPath);
  std::string ext = base::Ext(base);
  std::string slug = collection::Slug(name);
  // The file name stays the same, so saving in place is enough. The extension is carried over: a
  // .yml file does not turn into .yaml.
  if (slug + ext == base) return {std::string(relPath), SaveRequest(*r)};
  {
    std::lock_guard create(createMu);
    auto path = freeName(Parent(relPath), slug, ext);
    if (!path) return {{}, base::Fail(path.error())};
    r->RelPath = *path;
    Normalize(*r);
    // This function writes the file without touching the collection in memory. The Reload at the
    // end then takes in the new file and the removal of the old one together.
    if (auto s = collection::SaveRequest(Dir, *r); !s) return {{}, s};
  }
  auto old = collection::SafeJoin(Dir, relPath);
  if (!old) return {r->RelPath, base::Fail(old.error())};
  // An old file that is already gone is the result wanted here, so ENOENT is no failure.
  if (::unlink(old->c_str()) != 0 && errno != ENOENT) return {r->RelPath, base::Fail(base::ErrnoError(errno, *old))};
  if (auto s = retargetScenarios(relPath, r->RelPath); !s) return {r->RelPath, s};
  return {r->RelPath, Reload()};
}

base::Status Workspace::Delete(std::string_view relPath) {
  auto abs = collection::SafeJoin(Dir, relPath);
  if (!abs) return base::Fail(abs.error());
  std::string rel = base::Clean(relPath);
  // These are the collection itself, its settings file and the environments folder as a whole; a
  // single file inside environments is not held back by this line.
  bool reserved = rel == "." || rel == "corvane.yaml" || rel == "environments";
  // Dot elements are Git's and the state folder's, never collection items.
  for (size_t start = 0; start < rel.size() && !reserved;) {
    // Takes the path element by element: in a/.git/x the second element sets reserved and ends the
    // loop. After the last element start lies past the end, which stops it too.
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    std::string_view elem(rel.data() + start, end - start);
    if (elem.starts_with('.') && elem != ".") reserved = true;
    start = end + 1;
  }
  if (reserved) return base::Fail(i18n::Errorf("этот элемент нельзя удалить"));
  std::error_code ec;
  // Removes a single file or a whole tree. A path that doesn't exist is no error for remove_all,
  // so the reload still runs.
  std::filesystem::remove_all(*abs, ec);
  if (ec) return base::Fail(base::ErrnoError(ec.value(), *abs));
  return Reload();
}

base::Status Workspace::SaveFolder(std::string_view relPath, const FolderSettings& settings) {
  if (relPath.empty()) return base::Fail(i18n::Errorf("некорректная папка"));
  auto abs = collection::SafeJoin(Dir, relPath);
  if (!abs) return base::Fail(i18n::Errorf("некорректная папка"));
  // Starts from an empty record and takes only the name and position from the loaded folder.
  // Variables, auth and scripts are replaced as a whole, so what settings leaves out is gone after
  // the save.
  collection::Folder rec;
  {
    std::lock_guard lock(mu);
    auto f = col->FindFolder(relPath);
    if (!f) return base::Fail(i18n::Errorf("папка %q не найдена", relPath));
    rec.Name = f->Name;
    rec.Seq = f->Seq;
  }
  rec.Variables = cleanVars(settings.Variables);
  // Folder variables are plain values; secrets live in environments.
  for (collection::Variable& v : rec.Variables) v.Secret = false;
  // Folders use the Request level here, whereas the collection's own settings below use the
  // Collection level.
  rec.Auth = normAuth(settings.Auth, AuthLevel::Request);
  rec.Scripts = normScripts(settings.Scripts);
  if (auto s = writeFolderMeta(*abs, rec); !s) return s;
  return Reload();
}

base::Status Workspace::SaveSettings(const workspace::Settings& settings) {
  // The root record is built anew, with only the version carried over from the loaded collection.
  // A field added to the root later must be filled in here as well, or saving the settings would
  // drop it.
  collection::Collection root;
  {
    std::lock_guard lock(mu);
    root.Version = col->Version;
  }
  root.Name = std::string(base::TrimSpace(settings.Name));
  // Checked after trimming and before the write, so a name of spaces leaves the file untouched.
  if (root.Name.empty()) return base::Fail(i18n::Errorf("имя не может быть пустым"));
  root.Variables = cleanVars(settings.Variables);
  root.Auth = normAuth(settings.Auth, AuthLevel::Collection);
  root.Scripts = normScripts(settings.Scripts);
  root.Style = NormStyle(settings.Style);
  root.OpenAPI = std::string(base::TrimSpace(settings.OpenAPI));
  if (auto s = collection::SaveRoot(Dir, root); !s) return s;
  return Reload();
}

}  // namespace corvane::workspace
