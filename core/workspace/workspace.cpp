// Opening a collection, making a folder one, re-reading it and the read operations.

#include "core/workspace/workspace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/base/atomicfile.h"
#include "core/base/fsutil.h"
#include "core/base/hash.h"
#include "core/base/hex.h"
#include "core/base/path.h"
#include "core/i18n/i18n.h"

namespace corvane::workspace {
namespace {

// With eol=lf git checks these files out with LF line ends on every platform.
constexpr std::string_view kGitAttributes = "*.yaml text eol=lf\n*.yml text eol=lf\n";
constexpr std::string_view kIgnoreEntry = ".corvane/";

bool Exists(const std::string& path) {
  // lstat does not follow links, so a dangling link counts as existing and is left in place.
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

base::Result<std::string> Absolute(const std::string& dir) {
  // A NUL would cut the path short in the system calls that take C strings.
  if (base::HasNul(dir)) return base::Fail(i18n::Errorf("недопустимый путь %q", dir));
  if (base::IsAbs(dir)) return base::Clean(dir);
  std::string cwd(4096, '\0');
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    // ERANGE means the buffer is too small, so it is doubled and the call repeated; other errors
    // end the attempt.
    if (errno != ERANGE) return base::Fail(base::ErrnoError(errno, "getcwd"));
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(cwd.find('\0'));
  return base::Clean(cwd + "/" + dir);
}

std::string StateKey(std::string_view dir) {
  // The key depends on the spelling of the path, so dir must already have the form Absolute gives,
  // or one folder would get several keys.
  return base::HexEncode(base::Digest(base::HashAlg::SHA256, dir).substr(0, 8));
}

base::Status Init(const std::string& dir, std::string_view name) {
  struct stat st{};
  // With a root file in place nothing else is touched, the git files included.
  if (::stat((dir + "/corvane.yaml").c_str(), &st) == 0) return base::Ok();

  collection::Collection root;
  root.Name = std::string(name);
  if (root.Name.empty()) {
    auto abs = Absolute(dir);
    // The path is made absolute first so that "." also yields a name: in /srv/shop it gives shop.
    root.Name = base::Base(abs ? *abs : dir);
  }
  collection::Style style;
  style.Indent = 2;
  root.Style = style;
  if (auto s = collection::SaveRoot(dir, root); !s) return s;

  // Both files belong to the user's repository; failing to write them must not stop a new
  // collection.
  std::string attributes = dir + "/.gitattributes";
  if (!Exists(attributes)) (void)base::WriteFileAtomic(attributes, kGitAttributes, 0644);

  std::string ignorePath = dir + "/.gitignore";
  std::string ignore;
  mode_t mode = 0644;
  if (auto text = base::ReadFile(ignorePath)) ignore = std::move(*text);
  if (ignore.find(kIgnoreEntry) != std::string::npos) return base::Ok();
  // The write below replaces the file, so its present permission bits are passed on; the mask
  // drops the file type bits.
  if (::stat(ignorePath.c_str(), &st) == 0) mode = st.st_mode & 07777;
  // Without this, a last line "build" would merge with the entry into "build.corvane/".
  if (!ignore.empty() && ignore.back() != '\n') ignore += '\n';
  ignore += kIgnoreEntry;
  ignore += '\n';
  return base::WriteFileAtomic(ignorePath, ignore, mode);
}

Workspace::Workspace(std::string dir, std::shared_ptr<const secrets::Store> store)
    : Dir(std::move(dir)), secrets(std::move(store)) {}

base::Result<std::shared_ptr<Workspace>> Workspace::Open(const std::string& dir,
                                                         std::shared_ptr<const secrets::Store> store,
                                                         const std::string& stateDir) {
  auto abs = Absolute(dir);
  if (!abs) return base::Fail(abs.error());
  // The constructor is private, so make_shared could not call it.
  std::shared_ptr<Workspace> ws(new Workspace(*abs, std::move(store)));
  // col is null until the first load, and the readers dereference it unchecked, so no workspace is
  // returned when loading fails.
  if (auto s = ws->Reload(); !s) return base::Fail(s.error());
  std::string key = StateKey(ws->Dir);
  // Gives each kind of state its own file named after the key, or an empty path when there is no
  // state folder.
  auto file = [&](std::string_view kind) {
    return stateDir.empty() ? std::string() : base::Join({stateDir, kind, key + ".json"});
  };
  ws->History = history::Open(file("history"));
  ws->Current = NewOverrides(file("current"));
  ws->Tokens = oauth2::NewStore(file("tokens"));
  ws->Cookies = cookies::Jar::Open(file("cookies"));
  return ws;
}

std::shared_ptr<const collection::Collection> Workspace::snapshot() const {
  std::lock_guard lock(mu);
  return col;
}

void Workspace::store(collection::Collection c) {
  // The new snapshot is built before the lock is taken, leaving only the pointer swap under it.
  auto next = std::make_shared<const collection::Collection>(std::move(c));
  std::lock_guard lock(mu);
  col = std::move(next);
}

base::Status Workspace::Reload() {
  auto c = collection::Load(Dir);
  // Returning before store() keeps the previous snapshot in use when the load fails.
  if (!c) return base::Fail(c.error());
  store(std::move(*c));
  return base::Ok();
}

std::vector<collection::Problem> Workspace::Problems() const {
  std::lock_guard lock(mu);
  return col->Problems;
}

std::string Workspace::Name() const {
  std::lock_guard lock(mu);
  return col->Name;
}

base::Result<collection::Request> Workspace::Request(std::string_view relPath) const {
  std::lock_guard lock(mu);
  auto found = col->FindRequest(relPath);
  if (!found.Request) return base::Fail(i18n::Errorf("запрос %q не найден", relPath));
  // A damaged file yields its recorded read error in place of a record. If no problem is listed
  // for the path, the record is returned as it is.
  if (found.Request->Type == "invalid") {
    for (const collection::Problem& p : col->Problems) {
      if (p.RelPath == relPath) return base::Fail(i18n::Errorf("файл %s повреждён: %s", relPath, p.Error));
    }
  }
  return *found.Request;
}

base::Result<FolderSettings> Workspace::Folder(std::string_view relPath) const {
  std::lock_guard lock(mu);
  // An empty path is refused without a lookup; the collection's own settings come from Settings().
  auto f = relPath.empty() ? nullptr : col->FindFolder(relPath);
  if (!f) return base::Fail(i18n::Errorf("папка %q не найдена", relPath));
  return FolderSettings{f->Name, f->Auth, f->Scripts, f->Variables};
}

Settings Workspace::Settings() const {
  std::lock_guard lock(mu);
  // Inside the class the plain name Settings finds this method, so the type needs its namespace.
  return workspace::Settings{col->Name, col->Variables, col->Auth, col->Scripts, col->Style, col->OpenAPI};
}

}  // namespace corvane::workspace
