// Picking free names and positions, writing folder.yaml and keeping scenario steps pointing
// at requests that moved.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "core/base/path.h"
#include "core/i18n/i18n.h"
#include "core/base/atomicfile.h"
#include "core/base/fsutil.h"
#include "core/workspace/internal.h"
#include "core/workspace/workspace.h"

namespace corvane::workspace {

// Tries stem, then stem-2 up to stem-999, and returns the first path that doesn't exist. It
// reserves nothing: the callers in move.cpp hold createMu until the file is in place.
base::Result<std::string> Workspace::freeName(std::string_view parent, std::string_view stem,
                                              std::string_view ext) const {
  for (int i = 1; i <= 999; ++i) {
    std::string candidate(stem);
    if (i > 1) candidate += "-" + std::to_string(i);
    candidate += ext;
    std::string rel = base::Join({parent, candidate});
    // These names are taken only at the top level, where a folder called environments is tried as
    // environments-2 next.
    if (parent.empty() && (rel == "environments" || rel == "corvane.yaml" || rel.starts_with("."))) {
      continue;
    }
    auto abs = collection::SafeJoin(Dir, rel);
    if (!abs) return base::Fail(abs.error());
    // lstat doesn't follow links, so a dangling link counts as taken.
    struct stat st{};
    // Only a definite absence is free: any other failure may hide an existing file.
    if (::lstat(abs->c_str(), &st) != 0 && errno == ENOENT) return rel;
  }
  return base::Fail(i18n::Errorf("не удалось подобрать свободное имя"));
}

// Locks mu, so the caller must not hold it. An unknown or empty folder gives 1.
int64_t Workspace::nextSeq(std::string_view folder) const {
  std::lock_guard lock(mu);
  auto f = col->FindFolder(folder);
  if (!f) return 1;
  int64_t top = 0;
  for (const auto& r : f->Requests) top = std::max(top, r->Seq);
  for (const auto& s : f->Folders) top = std::max(top, s->Seq);
  return top + 1;
}

base::Status Workspace::writeFolderMeta(const std::string& dir, const collection::Folder& folder) const {
  auto bytes = collection::Marshal(folder);
  if (!bytes) return base::Fail(bytes.error());
  return internal::writeAtomic(dir + "/folder.yaml", *bytes, 0644);
}

base::Status internal::writeAtomic(const std::string& path, std::string_view bytes, mode_t mode) {
  if (auto s = base::MakeDirs(base::Dir(path), 0755); !s) return s;
  return base::WriteFileAtomic(path, bytes, mode);
}

// Rewrites the scenario steps that name the moved request or, for a moved folder, something below
// it. It changes files only, so the caller reloads. A failed save stops the loop and leaves the
// scenarios before it saved.
base::Status Workspace::retargetScenarios(std::string_view oldPath, std::string_view newPath) {
  if (oldPath == newPath || oldPath.empty()) return base::Ok();
  auto snap = snapshot();
  std::string prefix = std::string(oldPath) + "/";
  // By value: the steps are edited in a copy, not in the shared snapshot.
  for (collection::Scenario s : snap->Scenarios) {
    bool changed = false;
    for (collection::Step& step : s.Steps) {
      if (step.Request == oldPath) {
        step.Request = std::string(newPath);
        changed = true;
      } else if (step.Request.starts_with(prefix)) {
        // From a to ab/a, the step a/x.yaml keeps "/x.yaml" and becomes ab/a/x.yaml.
        step.Request = std::string(newPath) + step.Request.substr(oldPath.size());
        changed = true;
      }
    }
    if (changed) {
      if (auto st = collection::SaveScenario(Dir, s); !st) return st;
    }
  }
  return base::Ok();
}

}  // namespace corvane::workspace
