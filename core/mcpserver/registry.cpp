// Which collections an agent may use, and which folder a tool's collection argument means.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "core/appstate/appstate.h"
#include "core/base/atomicfile.h"
#include "core/base/format.h"
#include "core/base/fsutil.h"
#include "core/base/json.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/collection/collection.h"
#include "core/mcpserver/mcpserver.h"

namespace corvane::mcpserver {
namespace {

constexpr std::string_view kRegistryFile = "agent-collections.json";
// The id given to each collection folder, so that an id keeps naming its folder.
constexpr std::string_view kIdsFile = "agent-ids.json";

// Folder path to id, from the file's object; members that are not texts are skipped.
std::map<std::string, std::string> readIds(const std::string& file) {
  // A file that is absent, unreadable or not a JSON object gives an empty map, so it counts as no
  // ids given yet, not as an error.
  std::map<std::string, std::string> out;
  auto data = base::ReadFile(file);
  if (!data) return out;
  auto doc = base::ParseJSON(*data);
  if (!doc || !doc->is_object()) return out;
  for (const auto& [path, id] : doc->items()) {
    if (id.is_string() && !id.get<std::string>().empty()) out[path] = id.get<std::string>();
  }
  return out;
}

// Unlike the search below, this follows links, so the starting folder itself may be a link.
bool isDir(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Names are compared exactly and with case. Only folders found during the search are tested, so a
// starting folder called build is still searched.
bool skipped(std::string_view name) {
  return name.starts_with('.') || name == "node_modules" || name == "vendor" || name == "dist" ||
         name == "build" || name == "target";
}

// Folders below dir holding a root file, at most `levels` levels further down.
void walk(const std::string& dir, int levels, std::vector<std::string>& found) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  // All names are read and the handle is closed before descending, so the recursion holds one
  // directory open at a time.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    names.emplace_back(n);
  }
  ::closedir(d);
  // readdir promises no order; sorting makes the search repeatable.
  std::sort(names.begin(), names.end());
  for (const auto& n : names) {
    if (skipped(n)) continue;
    std::string sub = dir + "/" + n;
    // Links are not followed: a link in a cloned repository must not offer a folder elsewhere.
    struct stat st{};
    if (::lstat(sub.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    // A folder that is a collection is not searched further, so collections nested inside it are
    // not offered.
    if (hasRoot(sub)) {
      found.push_back(sub);
    } else if (levels > 1) {
      // Called with 3, the search tests a, a/b and a/b/c; at a/b/c levels is 1, so a/b/c/d is not
      // reached.
      walk(sub, levels - 1, found);
    }
  }
}

std::string lastElement(const std::string& dir) { return base::Base(dir); }

}  // namespace

// An absolute path is returned untouched. A relative one is joined to the project, or to the
// working directory when there is no project.
std::string projectPath(const std::string& project, std::string_view p) {
  if (p.starts_with('/')) return std::string(p);
  std::string base = project;
  if (base.empty()) {
    std::error_code ec;
    base = std::filesystem::current_path(ec).string();
  }
  return base::Join({base, p});
}

bool hasRoot(const std::string& dir) {
  struct stat st{};
  return ::stat((dir + "/corvane.yaml").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Gives one spelling per folder, which the registry uses as its key for duplicates and ids. A path
// that does not exist yet cannot be resolved by realpath and comes back absolute and cleaned
// instead.
std::string canon(const std::string& path) {
  std::string abs = path;
  if (!base::IsAbs(abs)) {
    std::error_code ec;
    auto wd = std::filesystem::current_path(ec);
    if (ec) return path;
    abs = base::Join({wd.string(), path});
  } else {
    abs = base::Clean(abs);
  }
  char buf[PATH_MAX];
  if (::realpath(abs.c_str(), buf)) return buf;
  return abs;
}

bool within(const std::string& base, const std::string& target) {
  auto rel = base::Rel(base, target);
  if (!rel) return false;
  // The slash in the test matters: a folder named ..data lies inside, while ../data does not. The
  // base folder itself counts as inside.
  return *rel != ".." && !rel->starts_with("../");
}

std::vector<std::string> Discover(const std::string& root) {
  std::vector<std::string> found;
  // A root that is itself a collection is the whole answer, spelled as it was passed in.
  if (hasRoot(root)) return {root};
  if (!isDir(root)) return found;
  walk(root, 3, found);
  // The search sorts names folder by folder, which differs from sorting whole paths: it finds a/x
  // before a-b, but '-' sorts before '/'.
  std::sort(found.begin(), found.end());
  return found;
}

// A failed parse is not reported: whatever name was filled in is used, and a blank or absent one
// gives way to the folder's name.
std::string collectionName(const std::string& dir) {
  auto data = base::ReadFile(dir + "/corvane.yaml");
  if (data) {
    collection::Collection c;
    (void)collection::Unmarshal(*data, c);
    if (!base::TrimSpace(std::string_view(c.Name)).empty()) return c.Name;
  }
  return lastElement(dir);
}

std::string ids(const std::vector<entry>& entries) {
  if (entries.empty()) return "(none: open_collection adds one)";
  std::string out;
  for (const auto& e : entries) {
    if (!out.empty()) out += ", ";
    out += e.id + " (" + e.path + ")";
  }
  return out;
}

// The caller holds idsMu_, as collections does. Without a state folder the ids last only as long
// as this server object.
std::map<std::string, std::string> Server::knownIds() const {
  if (StateDir.empty()) return ids_;
  return readIds(base::Join({StateDir, kIdsFile}));
}

// Must run under the same lock as the read of known, since it replaces ids_ or the file as a
// whole.
void Server::keepIds(const std::map<std::string, std::string>& known) const {
  if (StateDir.empty()) {
    ids_ = known;
    return;
  }
  // Another server may have given ids since they were read: its folders are kept too, as long
  // as their ids are not ours.
  std::string file = base::Join({StateDir, kIdsFile});
  std::map<std::string, std::string> merged = known;
  std::set<std::string> held;
  for (const auto& [path, id] : known) held.insert(id);
  for (const auto& [path, id] : readIds(file)) {
    // With ours {/a: api} and a file holding {/b: api, /c: docs}, /c is kept and /b is dropped, so
    // no id of ours names two folders.
    if (!merged.contains(path) && !held.contains(id)) merged[path] = id;
  }
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [path, id] : merged) doc[path] = id;
  // Failing to store the ids is not reported; the list being built is still returned.
  if (!base::MakeDirs(StateDir, 0700)) return;
  (void)base::WriteFileAtomic(file, base::WriteJSON(doc, 2), 0600);
}

// Gathers the folders from four sources in a fixed order: arguments, project, app, opened. A
// folder found twice keeps its first place and source, and resolve relies on that source when it
// picks a default.
std::vector<entry> Server::collections() const {
  std::vector<entry> out;
  // seen holds the paths handled and taken the ids used in this list; held below also covers ids
  // of folders not offered now.
  std::set<std::string> seen, taken;
  // Held from reading the ids to storing them, so two calls on this server cannot give the same
  // new id to different folders.
  std::lock_guard lock(idsMu_);
  std::map<std::string, std::string> known = knownIds();
  std::set<std::string> held;  // ids once given, to whichever folder
  for (const auto& [path, id] : known) held.insert(id);
  bool given = false;
  auto add = [&](const std::string& folder, const char* source) {
    std::string path = canon(folder);
    if (!seen.insert(path).second) return;
    bool exists = hasRoot(path);
    // Only an argument may name a folder without a root file. Remembered folders whose file is
    // gone drop out of the list but keep their ids.
    if (!exists && std::string_view(source) != "argument") return;
    entry e;
    e.name = exists ? collectionName(path) : lastElement(path);
    e.path = path;
    e.source = source;
    e.exists = exists;
    // The id file may give two folders the same id; the first one listed keeps it and the other
    // gets a new one.
    if (auto it = known.find(path); it != known.end() && !taken.contains(it->second)) {
      e.id = it->second;
    } else {
      // A new id: the slug, or the first of slug-2, slug-3 ... never given before.
      std::string slug = collection::Slug(e.name);
      e.id = slug;
      // With api and api-2 already held, a third collection named API tries both and ends with
      // api-3.
      for (int n = 2; taken.contains(e.id) || held.contains(e.id); ++n) {
        e.id = slug + "-" + std::to_string(n);
      }
      known[path] = e.id;
      held.insert(e.id);
      given = true;
    }
    taken.insert(e.id);
    out.push_back(std::move(e));
  };
  for (const auto& p : Paths) add(p, "argument");
  // Explicit paths replace the project search; they do not add to it.
  if (Paths.empty() && !Project.empty()) {
    for (const auto& p : Discover(Project)) add(p, "project");
  }
  if (App && !StateDir.empty()) {
    for (const auto& p : appstate::Load(StateDir).recent) add(p, "app");
  }
  for (const auto& o : loadOpened()) add(o.path, "opened");
  // The file is written only when an id is new, so repeated listings leave it alone.
  if (given) keepIds(known);
  return out;
}

// Turns a tool's argument into a folder path: by id, name or path if one is given, otherwise by
// the one obvious choice. An unclear case fails with a text listing what is available.
base::Result<std::string> Server::resolve(std::string_view argument) const {
  std::string arg(base::TrimSpace(argument));
  auto list = collections();
  if (!arg.empty()) {
    // Ids first: an id keeps naming its collection even when a newer one has the same name.
    for (const auto& e : list) {
      if (base::EqualFold(e.id, arg)) return e.path;
    }
    for (const auto& e : list) {
      if (base::EqualFold(e.name, arg)) return e.path;
    }
    std::string path = canon(projectPath(Project, arg));
    for (const auto& e : list) {
      if (e.path == path) return e.path;
    }
    // Tested before the project check, so a collection lying too deep for the search must be
    // opened first even when it is inside the project.
    if (hasRoot(path)) {
      return base::Fail(base::Format(
          "%s is not connected yet: call open_collection with this path first", path));
    }
    // A folder in the project with no collection yet is accepted, and it need not exist.
    if (!Project.empty() && within(canon(Project), path)) return path;
    return base::Fail(base::Format("unknown collection %q; available: %s", arg, ids(list)));
  }
  auto count = [&](std::string_view source) {
    return std::count_if(list.begin(), list.end(), [&](const entry& e) { return e.source == source; });
  };
  // Needs at least one entry of that source, since the result of the search is dereferenced
  // unchecked; both uses count first.
  auto first = [&](std::string_view source) {
    return std::find_if(list.begin(), list.end(), [&](const entry& e) { return e.source == source; })->path;
  };
  if (count("argument") == 1) return first("argument");
  if (count("argument") == 0 && count("project") == 1) return first("project");
  if (list.size() == 1) return list[0].path;
  // Arguments without a root file are in the list too, so the default can apply even when the list
  // is not empty.
  bool anyExists = std::any_of(list.begin(), list.end(), [](const entry& e) { return e.exists; });
  if (!anyExists && !Default.empty()) return Default;
  return base::Fail(base::Format(
      "several collections are available, pass collection (id or path): %s", ids(list)));
}

// Damaged input costs as little as possible: an entry that is no object or has no path is skipped,
// and the others still count.
std::vector<opened> Server::loadOpened() const {
  std::vector<opened> out;
  if (!StateDir.empty()) {
    if (auto data = base::ReadFile(base::Join({StateDir, kRegistryFile}))) {
      if (auto doc = base::ParseJSON(*data, {.keepNumbers = true}); doc && doc->is_array()) {
        for (const auto& v : *doc) {
          if (!v.is_object()) continue;
          opened o;
          auto str = [&](const char* k) {
            auto it = v.find(k);
            return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
          };
          o.path = str("path");
          o.url = str("url");
          o.branch = str("branch");
          if (!o.path.empty()) out.push_back(std::move(o));
        }
      }
    }
  }
  out.insert(out.end(), session_.begin(), session_.end());
  return out;
}

// In the file the newest record comes first and replaces an older one of the same path: [two, one]
// becomes [one, two] after one is opened again. In memory, records are appended and may repeat,
// which collections evens out.
void Server::remember(const std::string& path, const std::string& url, const std::string& branch) {
  if (StateDir.empty()) {
    session_.push_back({path, url, branch});
    return;
  }
  std::vector<opened> list = {{path, url, branch}};
  for (auto& o : loadOpened()) {
    if (o.path != path) list.push_back(std::move(o));
  }
  // The ordered type writes the keys as inserted, with path first; the plain one would sort them.
  nlohmann::ordered_json doc = nlohmann::ordered_json::array();
  for (const auto& o : list) {
    nlohmann::ordered_json r = {{"path", o.path}};
    if (!o.url.empty()) r["url"] = o.url;
    if (!o.branch.empty()) r["branch"] = o.branch;
    doc.push_back(std::move(r));
  }
  if (!base::MakeDirs(StateDir, 0700)) return;
  (void)base::WriteFileAtomic(base::Join({StateDir, kRegistryFile}), base::WriteJSON(doc, 2), 0600);
}

}  // namespace corvane::mcpserver
