// The five save functions: canonical YAML through the atomic writer.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/base/atomicfile.h"
#include "core/base/format.h"
#include "core/base/path.h"
#include "core/collection/collection.h"
#include "core/collection/fsutil.h"

namespace corvane::collection {
namespace {

// Creates path and its missing ancestors with mode 0755.
base::Status MakeDirs(const std::string& path) { return base::MakeDirs(path, 0755); }

base::Status WriteBelow(const std::string& dir, std::string_view rel, const base::Result<std::string>& bytes) {
  if (!bytes) return base::Fail(bytes.error());
  // A NUL byte would silently cut the path short at the system call.
  if (base::HasNul(dir) || base::HasNul(rel)) return base::Fail(fsutil::Invalid(rel));
  std::string target = fsutil::Join(dir, rel);
  std::string parent = base::Dir(target);
  // Collections come from Git, which stores links: never create a folder or file through a
  // link that leads out of the collection.
  if (!fsutil::StaysInside(dir, parent)) return base::Fail(fsutil::Outside(rel));
  if (auto s = MakeDirs(parent); !s) return s;
  return base::WriteFileAtomic(target, *bytes, 0600);
}

}  // namespace

base::Status SaveRoot(const std::string& dir, Collection& c) {
  if (c.Version == 0) c.Version = 1;
  return WriteBelow(dir, "corvane.yaml", Marshal(c));
}

base::Status SaveRequest(const std::string& dir, const Request& r) {
  return WriteBelow(dir, r.RelPath, Marshal(r));
}

base::Status SaveFolder(const std::string& dir, std::string_view relPath, const Folder& f) {
  return WriteBelow(dir, base::Join({relPath, "folder.yaml"}), Marshal(f));
}

base::Status SaveEnvironment(const std::string& dir, std::string_view fileName, std::string_view name,
                             std::string_view color, const std::vector<Variable>& variables) {
  Environment e;
  e.Name = std::string(name);
  e.Color = std::string(color);
  e.Variables = variables;
  // Secret values live only in the secret store.
  for (Variable& v : e.Variables) {
    if (v.Secret) v.Value.clear();
  }
  return WriteBelow(dir, "environments/" + std::string(fileName), Marshal(e));
}

base::Status SaveScenario(const std::string& dir, const Scenario& s) {
  return WriteBelow(dir, s.RelPath, Marshal(s));
}

}  // namespace corvane::collection
