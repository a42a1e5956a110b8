// Conflicted files and their resolution, work-tree diffs and discarding changes.
//
// Collections come from other people's clones, so a work-tree path is never followed through
// a symbolic link: reading a link gives its text (as Git stores it), and a write or delete
// whose folders pass through a link is refused.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <re2/re2.h>

#include "core/base/atomicfile.h"
#include "core/base/fsutil.h"
#include "core/base/path.h"
#include "core/gitx/gitx.h"
#include "core/gitx/internal.h"
#include "core/i18n/i18n.h"

namespace corvane::gitx {

using internal::fromRun;

namespace {

base::Error badPath(std::string_view path) { return i18n::Errorf("недопустимый путь %q", path); }

std::vector<std::string_view> parts(std::string_view path) { return internal::split(path, '/'); }

// True when a folder on the way from root to the path's parent is a symbolic link.
bool throughLink(const std::string& root, std::string_view path) {
  auto p = parts(path);
  std::string cur = root;
  // The last part is left out: for api/linked/x the loop tests api and api/linked, and callers
  // deal with x themselves.
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    if (p[i].empty()) continue;
    cur += "/";
    cur += p[i];
    struct stat st{};
    if (::lstat(cur.c_str(), &st) != 0) return false;  // missing from here on
    if (S_ISLNK(st.st_mode)) return true;
  }
  return false;
}

// The work-tree text of a path: a file's content, a link's own text, else nothing.
std::optional<std::string> readWorkTree(const std::string& root, std::string_view path) {
  if (throughLink(root, path)) return std::nullopt;
  std::string full = root + "/" + std::string(path);
  struct stat st{};
  if (::lstat(full.c_str(), &st) != 0) return std::nullopt;
  if (S_ISLNK(st.st_mode)) {
    // readlink writes no terminator, so its count sets the length: 10 bytes read into an 11-byte
    // buffer leave a text of 10.
    std::string target(size_t(st.st_size) + 1, '\0');
    ssize_t n = ::readlink(full.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    target.resize(size_t(n));
    return target;
  }
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  // O_NOFOLLOW makes the open fail if a link took the file's place after the lstat.
  int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  ::close(fd);
  if (n < 0) return std::nullopt;
  return out;
}

std::string relOf(const Repo& r, const std::string& path) {
  auto [rel, inside] = r.InCollection(path);
  return inside ? rel : std::string();
}

// Runs git show for a spec such as HEAD:a.yaml or :2:a.yaml. A failure gives empty text, so ok is
// the way to tell a missing file from an empty one.
std::string show(const Repo& r, const base::Context& ctx, const std::string& spec, bool* ok) {
  auto res = r.local(ctx, {"show", spec});
  if (ok) *ok = !res.err;
  return res.err ? std::string() : res.out;
}

}  // namespace

bool HasConflictMarkers(std::string_view text) {
  // Exactly seven characters count: "<<<<<<< HEAD" matches, eight of them do not. The ======= line
  // must stand alone, though a carriage return may end it.
  static const RE2 re("(?m)^(<{7}|>{7}|\\|{7})( |\\r?$)|^={7}\\r?$");
  return RE2::PartialMatch(text, re);
}

// Refuses an empty path, a NUL that would cut the path short in C calls, an absolute path and a ..
// part. Whole parts are compared, so ..a/b passes.
base::Status Repo::checkPath(std::string_view path) const {
  if (path.empty() || path.find('\0') != path.npos || path.starts_with("/"))
    return base::Fail(badPath(path));
  for (const auto& p : parts(path)) {
    if (p == "..") return base::Fail(badPath(path));
  }
  return base::Ok();
}

base::Result<ConflictFile> Repo::Conflict(const base::Context& ctx, const std::string& path) const {
  if (auto c = checkPath(path); !c) return base::Fail(c.error());
  ConflictFile f;
  f.path = path;
  f.relPath = relOf(*this, path);
  // Git keeps a conflicted file in three index stages: 1 base, 2 ours, 3 theirs. If theirs deleted
  // it, stage 3 is missing and hasTheirs is false.
  f.base = show(*this, ctx, ":1:" + path, &f.hasBase);
  f.ours = show(*this, ctx, ":2:" + path, &f.hasOurs);
  f.theirs = show(*this, ctx, ":3:" + path, &f.hasTheirs);
  f.working = readWorkTree(Root, path).value_or("");
  return f;
}

base::Status Repo::Resolve(const base::Context& ctx, const std::string& path,
                           std::string_view content, bool remove) const {
  if (auto c = checkPath(path); !c) return c;
  if (remove) return fromRun(local(ctx, {"rm", "-f", "--quiet", "--", path}));
  if (throughLink(Root, path)) return base::Fail(badPath(path));
  std::string full = Root + "/" + path;
  // Folders are created after the link check, or they could appear at the far side of a link.
  if (auto m = base::MakeDirs(base::Dir(full), 0755); !m) return m;
  mode_t mode = 0644;
  struct stat st{};
  if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  if (auto w = base::WriteFileAtomic(full, content, mode); !w) return w;
  // Staging comes last: it records the text just written and clears the conflict stages.
  return fromRun(local(ctx, {"add", "--", path}));
}

// Empty both for a path without changes and when reading the changes fails; callers then treat the
// path as not renamed.
std::optional<Change> Repo::change(const base::Context& ctx, const std::string& path) const {
  // The status command alone says whether the path is a rename; the rest of Status is not needed.
  auto st = changes(ctx);
  if (!st) return std::nullopt;
  for (const auto& list : {&st->changes, &st->conflicts}) {
    for (const auto& c : *list) {
      if (c.path == path) return c;
    }
  }
  return std::nullopt;
}

base::Result<FileDiff> Repo::Diff(const base::Context& ctx, const std::string& path) const {
  if (auto c = checkPath(path); !c) return base::Fail(c.error());
  FileDiff d;
  d.path = path;
  d.oldName = "HEAD";
  std::string oldPath = path;
  if (auto c = change(ctx, path); c && !c->origPath.empty()) {
    // HEAD knows a renamed file by its former name, so the old side is read from there.
    oldPath = c->origPath;
    d.oldPath = oldPath;
  }
  d.old = show(*this, ctx, "HEAD:" + oldPath, nullptr);
  d.new_ = readWorkTree(Root, path).value_or("");
  return d;
}

base::Status Repo::Discard(const base::Context& ctx, const std::string& path) const {
  if (auto c = checkPath(path); !c) return c;
  std::string orig;
  // Look up the rename first: once the new name is discarded, git no longer links it to the old
  // one. For old.yaml renamed to new.yaml, new.yaml is removed and old.yaml restored.
  if (auto c = change(ctx, path)) orig = c->origPath;
  if (auto s = discardOne(ctx, path); !s) return s;
  if (!orig.empty() && orig != path) return discardOne(ctx, orig);
  return base::Ok();
}

base::Status Repo::discardOne(const base::Context& ctx, const std::string& path) const {
  if (auto c = checkPath(path); !c) return c;
  if (throughLink(Root, path)) return base::Fail(badPath(path));
  // When HEAD has no such path (added, untracked, or no commit yet) there is nothing to restore:
  // the index entry goes, then the file. --ignore-unmatch accepts a path the index lacks.
  if (local(ctx, {"cat-file", "-e", "HEAD:" + path}).err) {
    local(ctx, {"rm", "-f", "--cached", "--quiet", "--ignore-unmatch", "--", path});
    std::string full = Root + "/" + path;
    // unlink removes a link itself, never what it points to.
    if (::unlink(full.c_str()) != 0 && errno != ENOENT) return base::Fail(base::ErrnoError(errno, full));
    return base::Ok();
  }
  return fromRun(local(ctx, {"restore", "--source=HEAD", "--staged", "--worktree", "--", path}));
}

base::Status Repo::DiscardAll(const base::Context& ctx) const {
  if (has(ctx, "MERGE_HEAD")) return base::Fail(Err(errMerging));
  // Before the first commit there is no HEAD to restore from; unstaging turns the files into
  // untracked ones that clean then deletes.
  if (has(ctx, "HEAD")) {
    auto r = local(ctx, {"restore", "--source=HEAD", "--staged", "--worktree", "--", pathspec()});
    // HEAD may hold nothing under the folder; that is no failure here, as clean still has to run.
    if (r.err && r.err->message().find("did not match any") == std::string::npos)
      return base::Fail(*r.err);
  } else {
    auto r = local(ctx, {"rm", "-r", "-q", "--cached", "--ignore-unmatch", "--", pathspec()});
    if (r.err) return base::Fail(*r.err);
  }
  // Without -x, clean leaves ignored files in place.
  return fromRun(local(ctx, {"clean", "-f", "-d", "-q", "--", pathspec()}));
}

}  // namespace corvane::gitx
