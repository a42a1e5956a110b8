#pragma once
// Helpers shared by the workspace's own files; not for callers.

#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/base/fsutil.h"

#include "core/base/path.h"
#include "core/collection/collection.h"

namespace corvane::workspace::internal {

// The folder part of a collection-relative path; "" at the top level.
inline std::string Parent(std::string_view relPath) {
  std::string d = base::Dir(relPath);
  return d == "." ? std::string() : d;
}

// What folder.yaml holds for f: its name and settings with the given seq, no children.
inline collection::Folder FolderMeta(const collection::Folder& f, int64_t seq) {
  collection::Folder m;
  m.Name = f.Name;
  m.Seq = seq;
  m.Auth = f.Auth;
  m.Scripts = f.Scripts;
  m.Variables = f.Variables;
  return m;
}

// Writes bytes to path through a ".tmp-" file in its folder (created with missing ancestors,
// 0755), flushed before the rename, with the given mode.
base::Status writeAtomic(const std::string& path, std::string_view bytes, mode_t mode);

// Moves a file or folder; the error names the source.
inline base::Status RenamePath(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return base::Fail(base::ErrnoError(errno, from));
  return base::Ok();
}

}  // namespace corvane::workspace::internal
