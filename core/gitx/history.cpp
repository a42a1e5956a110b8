// One page of the branch's history and the files and texts of one commit.

#include <charconv>

#include "core/base/format.h"
#include "core/base/text.h"
#include "core/gitx/gitx.h"
#include "core/gitx/internal.h"
#include "core/i18n/i18n.h"

namespace corvane::gitx {

using internal::split;
using internal::trim;

namespace {

// An empty result means the path lies outside the collection folder, so relPath also tells callers
// whether the file belongs to the collection.
std::string relOf(const Repo& r, const std::string& path) {
  auto [rel, inside] = r.InCollection(path);
  return inside ? rel : std::string();
}

}  // namespace

// Fields are separated by NUL and records end with the 0x1e character, so spaces or quotes in
// names and subjects need no escaping. A limit of zero or less means 50, and a negative skip means
// 0.
base::Result<std::vector<gitx::Commit>> Repo::Log(const base::Context& ctx, int limit,
                                                  int skip) const {
  std::vector<gitx::Commit> out;
  // Without a first commit git log would fail, so an empty history is returned as a success.
  if (!has(ctx, "HEAD")) return out;
  int count = limit > 0 ? limit : 50;
  int from = skip > 0 ? skip : 0;
  auto r = local(ctx, {"log", "-n", std::to_string(count), "--skip=" + std::to_string(from),
                       "--format=%H%x00%h%x00%an%x00%ae%x00%at%x00%s%x1e", "HEAD"});
  if (r.err) return base::Fail(*r.err);
  for (auto piece : split(r.out, '\x1e')) {
    // Git puts a line feed after each record, so every piece but the first begins with one. The
    // last piece is only that line feed; it trims to nothing, splits into fewer than six fields
    // and is skipped.
    std::string t = trim(piece);
    auto f = split(t, '\0');
    if (f.size() < 6) continue;
    gitx::Commit c;
    c.hash = std::string(f[0]);
    c.short_ = std::string(f[1]);
    c.author = std::string(f[2]);
    c.email = std::string(f[3]);
    int64_t when = 0;
    // A time that does not parse leaves the field at 0 and keeps the commit.
    if (std::from_chars(f[4].data(), f[4].data() + f[4].size(), when).ec == std::errc()) c.time = when;
    c.subject = std::string(f[5]);
    out.push_back(std::move(c));
  }
  return out;
}

base::Result<std::pair<std::string, std::string>> Repo::commitParent(const base::Context& ctx,
                                                                     std::string_view rev) const {
  std::string r = trim(rev);
  auto notFound = [&] { return base::Fail(i18n::Errorf("коммит %q не найден", r)); };
  // A leading dash would make git read the revision as an option.
  if (r.empty() || r.starts_with("-")) return notFound();
  // The ^{commit} suffix resolves a tag to its commit, and the closing "--" keeps the name from
  // being taken for a path.
  auto res = local(ctx, {"rev-list", "--parents", "-n", "1", r + "^{commit}", "--"});
  if (res.err || trim(res.out).empty()) return notFound();
  auto f = base::Fields(res.out);
  // The output is the commit followed by its parents. For a merge, "C P1 P2" gives {C, P1}, so
  // merges are compared with their first parent.
  return std::pair{std::string(f[0]), f.size() > 1 ? std::string(f[1]) : std::string()};
}

base::Result<std::vector<FileChange>> Repo::CommitFiles(const base::Context& ctx,
                                                        std::string_view rev) const {
  auto cp = commitParent(ctx, rev);
  if (!cp) return base::Fail(cp.error());
  std::vector<std::string> args = {"diff-tree", "-r", "-z", "-M", "--name-status", "--no-commit-id"};
  // A first commit has no parent to compare with; --root lists its files as added.
  if (cp->second.empty()) {
    args.push_back("--root");
  } else {
    args.push_back(cp->second);
  }
  args.push_back(cp->first);
  auto r = local(ctx, args);
  if (r.err) return base::Fail(*r.err);
  std::vector<std::string_view> tokens;
  for (auto t : split(r.out, '\0')) {
    if (!t.empty()) tokens.push_back(t);
  }
  std::vector<FileChange> out;
  for (size_t i = 0; i < tokens.size();) {
    // Renames carry a score, so only the first letter counts: "R100", "old", "new" uses three
    // tokens, while "M", "a.txt" uses two. A record cut short ends the loop and keeps what was
    // read.
    char letter = tokens[i][0];
    FileChange c;
    if (letter == 'C' || letter == 'R') {
      if (i + 2 >= tokens.size()) break;
      c.origPath = std::string(tokens[i + 1]);
      c.path = std::string(tokens[i + 2]);
      c.status = "R";
      i += 3;
    } else {
      if (i + 1 >= tokens.size()) break;
      c.path = std::string(tokens[i + 1]);
      c.status = std::string(1, letter);
      i += 2;
    }
    c.relPath = relOf(*this, c.path);
    out.push_back(std::move(c));
  }
  return out;
}

base::Result<FileDiff> Repo::CommitDiff(const base::Context& ctx, std::string_view rev,
                                        const std::string& path) const {
  if (auto c = checkPath(path); !c) return base::Fail(c.error());
  auto cp = commitParent(ctx, rev);
  if (!cp) return base::Fail(cp.error());
  FileDiff d;
  d.path = path;
  d.newName = cp->first.substr(0, 8);
  std::string oldPath = path;
  // Needed to read a renamed file's earlier text under its earlier name. If the list fails, the
  // diff goes on with the same path on both sides.
  if (auto files = CommitFiles(ctx, cp->first)) {
    for (const auto& f : *files) {
      if (f.path == path && !f.origPath.empty()) {
        oldPath = f.origPath;
        d.oldPath = oldPath;
      }
    }
  }
  // A failed show gives an empty text, which is how the absent side of an added or deleted file
  // appears.
  auto show = [&](const std::string& spec) {
    auto r = local(ctx, {"show", spec});
    return r.err ? std::string() : r.out;
  };
  if (!cp->second.empty()) {
    d.oldName = cp->second.substr(0, 8);
    d.old = show(cp->second + ":" + oldPath);
  }
  d.new_ = show(cp->first + ":" + path);
  return d;
}

}  // namespace corvane::gitx
