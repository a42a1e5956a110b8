// Storing an import result as a new collection or as a new folder of an existing one.

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "core/base/atomicfile.h"
#include "core/base/fsutil.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/importer/internal.h"

namespace corvane::importer {
namespace {

// The highest suffix freeRel tries, so the search ends with an error after name-9999.
constexpr int kMaxCandidates = 9999;

// An empty parent gives the bare name with no leading slash; freeRel relies on that when it
// compares a root entry with the reserved names.
std::string childRel(std::string_view parent, std::string_view name) {
  if (parent.empty()) return std::string(name);
  return std::string(parent) + "/" + std::string(name);
}

base::Status makeDir(const std::string& path) { return base::MakeDirs(path, 0755); }

// True when the folder can be listed and holds an entry whose name does not begin with ".".
bool hasVisibleEntry(const std::string& dir) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
  // A missing folder counts as empty, which lets WriteNew go on and create it.
  if (!d) return false;
  while (dirent* e = ::readdir(d.get())) {
    if (e->d_name[0] != '.') return true;
  }
  return false;
}

// Uses lstat, so a symbolic link whose target is missing still counts as existing.
bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// The two Git files of a new collection; failures do not stop the import.
void writeGitFiles(const std::string& dir) {
  std::string attrs = base::Join({dir, ".gitattributes"});
  if (!exists(attrs)) (void)base::WriteFileAtomic(attrs, "*.yaml text eol=lf\n*.yml text eol=lf\n", 0644);

  std::string ignore = base::Join({dir, ".gitignore"});
  auto old = base::ReadFile(ignore);
  if (!old) {
    // Only a file that is really absent is created. After any other read error the contents are
    // unknown, so the file is left alone.
    if (old.error().Is(base::ErrorKind::NotFound)) (void)base::WriteFileAtomic(ignore, ".corvane/\n", 0644);
    return;
  }
  if (old->find(".corvane/") != std::string::npos) return;
  std::string text = *old;
  // Without this line break the new entry would join the last one: "build/" must become "build/"
  // and ".corvane/" on two lines, not "build/.corvane/".
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += ".corvane/\n";
  (void)base::WriteFileAtomic(ignore, text, 0644);
}

std::string joinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

// The comparison is exact, case included, unlike the matching of environment names in WriteInto.
bool hasName(const std::vector<collection::Variable>& vars, std::string_view name) {
  for (const auto& v : vars) {
    if (v.Name == name) return true;
  }
  return false;
}

}  // namespace

// Trims both scripts and ends each non-blank one with a single line break. When both are blank the
// result is nullopt, so a script block of mere whitespace is dropped; when one is blank, it stays
// empty beside the other.
std::optional<collection::Scripts> normScripts(const std::optional<collection::Scripts>& s) {
  if (!s) return std::nullopt;
  std::string_view pre = base::TrimSpace(s->Pre), post = base::TrimSpace(s->Post);
  if (pre.empty() && post.empty()) return std::nullopt;
  collection::Scripts out;
  if (!pre.empty()) out.Pre = std::string(pre) + "\n";
  if (!post.empty()) out.Post = std::string(post) + "\n";
  return out;
}

// Finds a name not yet taken under root/parent by trying base, base-2, base-3 and so on, with ext
// after the suffix. The result is relative to root. Nothing is reserved on disk, so a caller must
// create the entry before asking for the next name, or two items with one slug would get the same
// path.
base::Result<std::string> freeRel(const std::string& root, std::string_view parent, std::string_view base,
                                  std::string_view ext) {
  for (int n = 1; n <= kMaxCandidates; ++n) {
    std::string name = std::string(base) + (n == 1 ? "" : "-" + std::to_string(n)) + std::string(ext);
    std::string rel = childRel(parent, name);
    // These names have a meaning of their own at the collection root only, so "sub/environments"
    // is allowed while "environments" becomes "environments-2".
    if (parent.empty() && (rel == "environments" || rel == "corvane.yaml" || rel == "folder.yaml")) continue;
    // In any folder this file holds the folder's own record, so a request called "Folder" is
    // stored as folder-2.yaml.
    if (name == "folder.yaml") continue;
    struct stat st{};
    // Only ENOENT means free. Any other lstat error moves on to the next candidate, and a dangling
    // link counts as taken.
    if (::lstat(base::Join({root, rel}).c_str(), &st) != 0 && errno == ENOENT) return rel;
  }
  return base::Fail(i18n::Errorf("не удалось подобрать свободное имя"));
}

base::Status writeYAML(const std::string& path, const collection::Folder& record) {
  auto bytes = collection::Marshal(record);
  if (!bytes) return base::Fail(bytes.error());
  return base::WriteFileAtomic(path, *bytes, 0644);
}

// Writes one level of the tree and calls itself for each subfolder. Folders come first and
// requests after them, and numbering starts again at 1 on every level. The first error ends the
// walk and leaves what is already on disk.
base::Status writeFolderContents(const std::string& root, const std::string& rel, const collection::Folder& folder) {
  int64_t number = 0;
  for (const auto& sub : folder.Folders) {
    ++number;
    auto path = freeRel(root, rel, collection::Slug(sub->Name), "");
    if (!path) return base::Fail(path.error());
    std::string abs = base::Join({root, *path});
    // The directory must exist before the next sibling is named, so that freeRel sees the name as
    // taken.
    if (auto st = makeDir(abs); !st) return st;
    collection::Folder record;
    record.Name = sub->Name;
    // The counter also moves past folders with their own Seq: in a list where only the second has
    // one, 7, the numbers are 1, 7, 3.
    record.Seq = sub->Seq != 0 ? sub->Seq : number;
    record.Auth = sub->Auth;
    record.Scripts = normScripts(sub->Scripts);
    record.Variables = sub->Variables;
    if (auto st = writeYAML(base::Join({abs, "folder.yaml"}), record); !st) return st;
    if (auto st = writeFolderContents(root, *path, *sub); !st) return st;
  }
  // Requests without a Seq continue after the folders: with two folders the first request gets 2 +
  // 0 + 1 = 3.
  const auto folders = static_cast<int64_t>(folder.Folders.size());
  int64_t index = 0;
  for (const auto& req : folder.Requests) {
    auto path = freeRel(root, rel, collection::Slug(req->Name), ".yaml");
    if (!path) return base::Fail(path.error());
    collection::Request copy = *req;
    copy.RelPath = *path;
    if (copy.Type.empty()) copy.Type = "http";
    if (copy.Seq == 0) copy.Seq = folders + index + 1;
    copy.Method = base::ToUpper(copy.Method);
    copy.Scripts = normScripts(copy.Scripts);
    ++index;
    if (auto st = collection::SaveRequest(root, copy); !st) return st;
  }
  return base::Ok();
}

// Writes each environment to its own file, even when two share a name. Secrets go to the saver
// before the file is written, so a failing saver leaves no file for that environment, while
// earlier ones stay.
base::Status writeEnvs(const std::string& root, const std::vector<collection::Environment>& envs,
                       const SecretSaver& saver) {
  for (const auto& env : envs) {
    auto rel = freeRel(root, "environments", collection::Slug(env.Name), ".yaml");
    if (!rel) return base::Fail(rel.error());
    // The saver and SaveEnvironment take the bare file name, such as dev.yaml, without the
    // environments folder.
    std::string fileName = base::Base(*rel);
    for (const auto& v : env.Variables) {
      if (!v.Secret || v.Value.empty() || !saver) continue;
      if (auto st = saver(fileName, v.Name, v.Value); !st) return st;
    }
    if (auto st = collection::SaveEnvironment(root, fileName, env.Name, env.Color, env.Variables); !st) return st;
  }
  return base::Ok();
}

base::Status WriteNew(const std::string& dir, const Result& r, const SecretSaver& saver) {
  // Checked first because the C calls below would cut the path at the NUL and work on a different
  // folder.
  if (base::HasNul(dir)) return base::Fail(i18n::Errorf("недопустимый путь %q", dir));
  if (hasVisibleEntry(dir)) return base::Fail(i18n::Errorf("папка %s не пуста", dir));
  if (auto st = makeDir(dir); !st) return st;
  collection::Collection c;
  c.Name = r.Name;
  c.Variables = r.Variables;
  c.Auth = r.Auth;
  c.Scripts = normScripts(r.Scripts);
  if (auto st = collection::SaveRoot(dir, c); !st) return st;
  writeGitFiles(dir);
  if (auto st = writeFolderContents(dir, "", r.Root); !st) return st;
  return writeEnvs(dir, r.Environments, saver);
}

// Adds an import to an existing collection: checks first, then the new folder, collection
// variables, merged environments and finally new environments. Values already present win over
// imported ones and are listed in Skipped. An error after the checks leaves the earlier steps on
// disk.
base::Result<Report> WriteInto(const std::string& dir, std::string_view parentArg, const Result& r,
                               const SecretSaver& saver) {
  auto loaded = collection::Load(dir);
  if (!loaded) return base::Fail(loaded.error());
  collection::Collection& c = *loaded;
  Report rep;

  // The chosen parent comes from outside: it must name a place inside the collection and
  // not the environments folder, whose files are read as environments.
  if (auto joined = collection::SafeJoin(dir, parentArg); !joined) return base::Fail(joined.error());
  std::string parent = parentArg.empty() ? std::string() : base::Clean(parentArg);
  // A "." parent would make paths like "./environments", which freeRel's reserved names would not
  // match.
  if (parent == ".") parent.clear();
  if (parent == "environments" || parent.starts_with("environments/")) {
    return base::Fail(i18n::Errorf("недопустимый путь %q", parentArg));
  }

  // Adding variables rewrites the root file from what was read of it: when it could not be
  // read whole, that would replace the user's file with the fragment, so nothing is written.
  for (const auto& p : c.Problems) {
    if (p.RelPath != "corvane.yaml") continue;
    for (const auto& v : r.Variables) {
      if (!hasName(c.Variables, v.Name)) return base::Fail(p.Error);
    }
  }

  auto rel = freeRel(dir, parent, collection::Slug(r.Name), "");
  if (!rel) return base::Fail(rel.error());
  // An import with only variables or environments creates no folder, and rep.Folder stays empty.
  if (!r.Root.Requests.empty() || !r.Root.Folders.empty() || r.Auth || r.Scripts) {
    std::string abs = base::Join({dir, *rel});
    if (auto st = makeDir(abs); !st) return base::Fail(st.error());
    collection::Folder record;
    record.Name = r.Name;
    record.Auth = r.Auth;
    record.Scripts = normScripts(r.Scripts);
    if (auto st = writeYAML(base::Join({abs, "folder.yaml"}), record); !st) return base::Fail(st.error());
    if (auto st = writeFolderContents(dir, *rel, r.Root); !st) return base::Fail(st.error());
    rep.Folder = *rel;
    auto stats = r.Stats();
    rep.Requests = stats.Requests;
    rep.Folders = stats.Folders;
  }

  std::vector<std::string> kept;
  for (const auto& v : r.Variables) {
    // c.Variables grows during the loop, so a name repeated within the import counts as present
    // the second time: the first value is stored and the second reported as kept.
    if (hasName(c.Variables, v.Name)) {
      kept.push_back(v.Name);
      continue;
    }
    c.Variables.push_back(v);
    ++rep.Variables;
  }
  if (rep.Variables > 0) {
    if (auto st = collection::SaveRoot(dir, c); !st) return base::Fail(st.error());
  }
  if (!kept.empty()) {
    rep.Skipped.push_back(i18n::Tf("Переменные коллекции уже есть, оставлены текущие значения: %s", joinNames(kept)));
  }

  // Merges are made into a working copy of each existing environment, so a second imported
  // environment of the same name adds to what the first one wrote instead of replacing it.
  std::vector<collection::Environment>& existing = c.Environments;
  std::vector<collection::Environment> fresh;
  for (const auto& imp : r.Environments) {
    std::string_view name = base::TrimSpace(imp.Name);
    collection::Environment* target = nullptr;
    for (auto& e : existing) {
      if (base::EqualFold(base::TrimSpace(e.Name), name)) {
        target = &e;
        break;
      }
    }
    if (!target) {
      fresh.push_back(imp);
      continue;
    }
    // Names are checked against this snapshot and not the growing copy, so two new variables of
    // one name in a single environment are both added.
    const std::vector<collection::Variable> before = target->Variables;
    collection::Environment copy = *target;
    std::vector<std::string> keptHere;
    bool added = false;
    for (const auto& v : imp.Variables) {
      if (hasName(before, v.Name)) {
        keptHere.push_back(v.Name);
        continue;
      }
      if (v.Secret && !v.Value.empty() && saver) {
        if (auto st = saver(target->FileName, v.Name, v.Value); !st) return base::Fail(st.error());
      }
      copy.Variables.push_back(v);
      added = true;
    }
    // When nothing was added the file is not rewritten and keeps its exact bytes.
    if (added) {
      if (auto st = collection::SaveEnvironment(dir, target->FileName, target->Name, target->Color, copy.Variables);
          !st) {
        return base::Fail(st.error());
      }
      *target = std::move(copy);
    }
    rep.MergedEnvironments.push_back(target->Name);
    if (!keptHere.empty()) {
      rep.Skipped.push_back(i18n::Tf("Окружение «%s» уже есть, оставлены текущие значения: %s", target->Name,
                                     joinNames(keptHere)));
    }
  }
  if (auto st = writeEnvs(dir, fresh, saver); !st) return base::Fail(st.error());
  rep.Environments = static_cast<int64_t>(fresh.size());
  return rep;
}

}  // namespace corvane::importer
