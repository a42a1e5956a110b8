// The Git family's file views: a conflicted file with the field-level merge, its three
// resolutions, and changes described in words with a suggested commit message.

#include <utility>

#include "core/base/path.h"
#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/gitops.h"

namespace corvane::desktop {
namespace {

// Files described for a suggested commit message, at most.
constexpr size_t kMaxDescribed = 50;

// The field-level merge's own refusal of a file it does not merge (its text follows the
// current language).
base::Error notCollectionError() { return merge::File("", "", "", "").error(); }

}  // namespace

// Loads the versions of a conflicted file and, where possible, tries the field merge without
// choices, to show what merges by itself and what is left to decide. A file that cannot be merged
// by fields is no error here: the view comes back with AutoErr set and the file filled in, so a
// whole side or edited text can still be chosen.
base::Result<ConflictView> App::GitConflict(std::string path) {
  return onRepoValue<ConflictView>(*this, [&](const gitx::Repo& r) -> base::Result<ConflictView> {
    auto f = r.Conflict(ctx, path);
    if (!f) return base::Fail(f.error());
    ConflictView v;
    v.File = std::move(*f);
    std::string ext = base::ToLower(base::Ext(path));
    const std::string& rel = v.File.relPath;
    // The first reason that applies is the one shown. A notes.txt stops at its extension; a YAML
    // file outside the collection passes that but has an empty relPath; a request deleted on one
    // side passes the kind check too and stops at the missing side.
    if (ext != ".yaml" && ext != ".yml") {
      v.AutoErr = i18n::T("не YAML-файл");
    } else if (rel.empty()) {
      v.AutoErr = i18n::T("файл вне коллекции");
    } else if (merge::Kind(rel).empty()) {
      v.AutoErr = notCollectionError().message();
    } else if (v.File.hasOurs && v.File.hasTheirs) {
      auto m = merge::File(rel, v.File.base, v.File.ours, v.File.theirs);
      if (m) {
        v.Auto = std::move(*m);
      } else {
        v.AutoErr = m.error().message();
      }
    } else {
      v.AutoErr = i18n::T("файл удалён в одной из веток");
    }
    return v;
  });
}

// Choices map a field path to a side, as {"url": "theirs"}; a conflicting field left out takes
// ours. The conflict is read from git again, so the merge does not depend on the versions the page
// was shown earlier. The true asks onRepo to reload the collection, since its files change.
base::Status App::GitResolveFields(std::string path, std::map<std::string, std::string> choices) {
  return onRepo(*this, true, [&](const gitx::Repo& r) -> base::Status {
    auto f = r.Conflict(ctx, path);
    if (!f) return base::Fail(f.error());
    // An empty relPath means the file lies outside the collection, where there is no merge by
    // fields. GitResolveSide has no such check and works there as well.
    if (f->relPath.empty()) return base::Fail(notCollectionError());
    auto m = merge::File(f->relPath, f->base, f->ours, f->theirs, choices);
    if (!m) return base::Fail(m.error());
    // A merge that leaves no content took the side that deleted the file: the resolution is
    // the deletion, as when that whole side is chosen, not an empty file.
    bool remove = m->Content.empty() && (!f->hasOurs || !f->hasTheirs);
    return r.Resolve(ctx, path, m->Content, remove);
  });
}

// Any side other than "theirs" counts as ours. When the chosen side has no file, the last argument
// of Resolve turns the resolution into a deletion.
base::Status App::GitResolveSide(std::string path, std::string side) {
  return onRepo(*this, true, [&](const gitx::Repo& r) -> base::Status {
    auto f = r.Conflict(ctx, path);
    if (!f) return base::Fail(f.error());
    bool theirs = side == "theirs";
    const std::string& text = theirs ? f->theirs : f->ours;
    bool present = theirs ? f->hasTheirs : f->hasOurs;
    return r.Resolve(ctx, path, text, !present);
  });
}

base::Status App::GitResolveContent(std::string path, std::string content) {
  // Checked before the repository is opened, so a refusal leaves the file and its conflict as they
  // were.
  if (gitx::HasConflictMarkers(content)) {
    return base::Fail(i18n::Errorf("в файле остались маркеры конфликта <<<<<<< / ======= / >>>>>>>"));
  }
  return onRepo(*this, true, [&](const gitx::Repo& r) { return r.Resolve(ctx, path, content, false); });
}

semdiff::File App::describeDiff(const gitx::Repo& r, const gitx::FileDiff& d) {
  // With an empty Prefix the paths need no cutting before they are described.
  if (r.Prefix.empty()) return semdiff::Describe(d.path, d.old, d.new_);
  // The slash keeps sibling folders out. With Prefix "api", "api/users.yaml" is described as
  // "users.yaml", while "api2/users.yaml" does not match and is reported as changed without a look
  // at its content.
  std::string inside = r.Prefix + "/";
  if (!d.path.starts_with(inside)) return semdiff::File{.kind = "other", .title = d.path, .status = "changed", .changes = {}};
  return semdiff::Describe(std::string_view(d.path).substr(inside.size()), d.old, d.new_);
}

base::Result<semdiff::File> App::GitDescribe(std::string path, std::string hash) {
  return onRepoValue<semdiff::File>(*this, [&](const gitx::Repo& r) -> base::Result<semdiff::File> {
    // An empty hash selects the uncommitted change, any other the change made by that commit.
    auto d = hash.empty() ? r.Diff(ctx, path) : r.CommitDiff(ctx, hash, path);
    if (!d) return base::Fail(d.error());
    return describeDiff(r, *d);
  });
}

base::Result<std::string> App::GitSuggestMessage() {
  return onRepoValue<std::string>(*this, [&](const gitx::Repo& r) -> base::Result<std::string> {
    auto st = r.Status(ctx);
    if (!st) return base::Fail(st.error());
    std::vector<semdiff::File> files;
    for (const gitx::Change& c : st->changes) {
      // The limit counts described files, not changes: one whose diff fails is skipped and takes
      // no place, so the loop may look at more than 50 changes.
      if (files.size() == kMaxDescribed) break;
      auto d = r.Diff(ctx, c.path);
      if (d) files.push_back(describeDiff(r, *d));
    }
    return semdiff::Message(files);
  });
}

// The strings are the names callers use, so they have to stay the same when a method is renamed.
void bindGitFiles(Bridge& b, App& a) {
  b.Bind("GitConflict", a, &App::GitConflict);
  b.Bind("GitResolveFields", a, &App::GitResolveFields);
  b.Bind("GitResolveSide", a, &App::GitResolveSide);
  b.Bind("GitResolveContent", a, &App::GitResolveContent);
  b.Bind("GitDescribe", a, &App::GitDescribe);
  b.Bind("GitSuggestMessage", a, &App::GitSuggestMessage);
}

}  // namespace corvane::desktop
