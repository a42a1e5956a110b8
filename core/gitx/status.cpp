// The repository's state as one record, identity, and the branch operations.

#include <charconv>
#include <cstdio>

#include "core/base/fsutil.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/gitx/gitx.h"
#include "core/gitx/internal.h"
#include "core/i18n/i18n.h"

namespace corvane::gitx {

namespace {

// Splits at single blanks into at most n fields; the last keeps the rest (a path may hold blanks).
std::vector<std::string_view> splitN(std::string_view s, size_t n) {
  // Stops one field short of n and leaves the rest whole: "a b c d" with n = 3 gives "a", "b" and
  // "c d". Too few blanks give fewer fields, so callers check the size. The fields point into s.
  std::vector<std::string_view> out;
  size_t start = 0;
  while (out.size() + 1 < n) {
    size_t sp = s.find(' ', start);
    if (sp == s.npos) break;
    out.push_back(s.substr(start, sp - start));
    start = sp + 1;
  }
  out.push_back(s.substr(start));
  return out;
}

std::string statusLetter(std::string_view xy) {
  // The working tree column is looked at before the index column, so "AM" gives M, "AD" gives D
  // and "A." gives A. A copy counts as a rename and a type change as a modification; anything
  // unknown ends as M.
  for (char c : {xy.size() > 1 ? xy[1] : '.', xy.empty() ? '.' : xy[0]}) {
    switch (c) {
      case 'A': return "A";
      case 'C':
      case 'R': return "R";
      case 'D': return "D";
      case 'M':
      case 'T': return "M";
      default: break;
    }
  }
  return "M";
}

}  // namespace

// Gets branch, upstream and files from a single Git call, so they all describe the same moment.
// With -z, paths arrive unquoted and end in NUL, and --untracked-files=all names each new file
// instead of only its folder.
base::Result<gitx::Status> Repo::changes(const base::Context& ctx) const {
  auto r = local(ctx, {"status", "--porcelain=v2", "--branch", "-z", "--untracked-files=all"});
  if (r.err) return base::Fail(*r.err);
  gitx::Status st;
  st.repoRoot = Root;
  st.prefix = Prefix;

  // Git reports paths from the repository root. Those inside the collection are listed with their
  // relative path, the others are only counted.
  auto place = [&](Change c) {
    auto [rel, inside] = InCollection(c.path);
    if (inside) {
      c.relPath = rel;
      st.changes.push_back(std::move(c));
    } else {
      ++st.otherDirty;
    }
  };

  auto records = internal::split(r.out, '\0');
  // An index loop, because a rename takes up two records. The empty piece after the last NUL
  // matches no prefix and is passed over.
  for (size_t i = 0; i < records.size(); ++i) {
    std::string_view rec = records[i];
    if (rec.starts_with("# branch.oid ")) {
      st.initial = rec.ends_with("(initial)");
    } else if (rec.starts_with("# branch.head ")) {
      st.branch = std::string(rec.substr(14));
      st.detached = st.branch == "(detached)";
    } else if (rec.starts_with("# branch.upstream ")) {
      st.upstream = std::string(rec.substr(18));
    } else if (rec.starts_with("# branch.ab ")) {
      // Copied because sscanf needs a terminated string. "+2 -1" sets ahead to 2 and behind to 1;
      // Git leaves the line out when there is no upstream to compare with, and the counts keep
      // their defaults.
      std::string rest(rec.substr(12));
      std::sscanf(rest.c_str(), "+%d -%d", &st.ahead, &st.behind);
    } else if (rec.starts_with("1 ") || rec.starts_with("2 ")) {
      bool rename = rec[0] == '2';
      // Eight fields stand before the path of an ordinary entry, and a rename has its score as one
      // more. Splitting to exactly 9 or 10 therefore keeps a path such as "my file.txt" whole.
      auto f = splitN(rec, rename ? 10 : 9);
      if (f.size() < (rename ? 10u : 9u)) continue;
      Change c;
      c.path = std::string(f.back());
      std::string_view xy = f[1];
      // The first column is the index, with '.' for unchanged: "M." and "MM" count as staged, ".M"
      // does not.
      c.staged = !xy.empty() && xy[0] != '.';
      c.status = statusLetter(xy);
      // The old path follows as a record of its own and must be consumed here, or the loop would
      // try to read it as an entry. R is set outright because "RM" would have given M.
      if (rename && i + 1 < records.size()) {
        c.origPath = std::string(records[++i]);
        c.status = "R";
      }
      place(std::move(c));
    } else if (rec.starts_with("u ")) {
      auto f = splitN(rec, 11);
      if (f.size() < 11) continue;
      Change c;
      c.path = std::string(f[10]);
      c.status = "U";
      // A conflict outside the collection keeps an empty relPath, by which it can be told apart.
      auto [rel, inside] = InCollection(c.path);
      if (inside) c.relPath = rel;
      // Conflicts anywhere in the repository block a merge, so all are listed.
      st.conflicts.push_back(std::move(c));
    } else if (rec.starts_with("? ")) {
      Change c;
      c.path = std::string(rec.substr(2));
      c.status = "?";
      place(std::move(c));
    }
  }

  return st;
}

// Only the status call itself can fail this method. Each later lookup that finds nothing leaves
// its field at the default, so a repository without remotes, stashes or identity still gives a
// full record.
base::Result<gitx::Status> Repo::Status(const base::Context& ctx) const {
  auto parsed = changes(ctx);
  if (!parsed) return parsed;
  gitx::Status st = std::move(*parsed);
  if (has(ctx, "MERGE_HEAD")) {
    st.merging = true;
    if (auto msg = base::ReadFile(base::Join({GitDir, "MERGE_MSG"}))) {
      std::string t = internal::trim(*msg);
      // Only the first line is kept; without a line break find gives npos and substr takes it all.
      st.mergeMsg = t.substr(0, t.find('\n'));
    }
  }
  // Git keeps a stopped rebase in one of these two folders, depending on how it was started.
  st.rebasing = internal::folderExists(base::Join({GitDir, "rebase-merge"})) ||
                internal::folderExists(base::Join({GitDir, "rebase-apply"}));

  st.remotes = Remotes(ctx);
  std::string main = mainRemote(ctx);
  for (const auto& rm : st.remotes) {
    // Without a main remote these three fields stay empty. UpdateFrom, MergeInto and ContinueMerge
    // take an empty remote as working offline.
    if (rm.name == main) {
      st.remoteName = rm.name;
      st.remote = rm.url;
      st.webUrl = rm.webUrl;
      break;
    }
  }
  // The note counts only while its target is checked out. One left over for another branch is not
  // reported, yet stays on disk.
  if (auto mi = loadMergeInto(); mi && !st.detached && mi->target == st.branch) st.mergeInto = mi;

  if (auto s = local(ctx, {"stash", "list", "--format=%gd"}); !s.err) {
    size_t start = 0;
    while (start < s.out.size()) {
      size_t nl = s.out.find('\n', start);
      if (nl == std::string::npos) nl = s.out.size();
      if (!internal::trim(std::string_view(s.out).substr(start, nl - start)).empty()) ++st.stashes;
      start = nl + 1;
    }
  }
  st.userName = config(ctx, "user.name");
  st.userEmail = config(ctx, "user.email");
  return st;
}

// Both values are checked before either is written. Without --global they go to this repository's
// own configuration, and the e-mail only has to contain '@'.
base::Status Repo::SetIdentity(const base::Context& ctx, std::string_view name,
                               std::string_view email) const {
  std::string n = internal::trim(name), e = internal::trim(email);
  if (n.empty() || email.find('@') == std::string_view::npos)
    return base::Fail(base::Error(i18n::T("укажите имя и e-mail")));
  if (auto r = local(ctx, {"config", "user.name", n}); r.err) return base::Fail(*r.err);
  if (auto r = local(ctx, {"config", "user.email", e}); r.err) return base::Fail(*r.err);
  return base::Ok();
}

base::Result<std::vector<Branch>> Repo::Branches(const base::Context& ctx) const {
  // NUL separates the fields and a line break the refs; neither can occur in a ref name. The last
  // field is '*' for the branch that is checked out.
  auto r = local(ctx, {"for-each-ref",
                       "--format=%(refname)%00%(refname:short)%00%(upstream:short)%00"
                       "%(objectname:short)%00%(committerdate:unix)%00%(HEAD)",
                       "refs/heads", "refs/remotes"});
  if (r.err) return base::Fail(*r.err);
  std::vector<Branch> out;
  std::string text = internal::trim(r.out);
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::string_view line = std::string_view(text).substr(start, nl - start);
    start = nl + 1;
    auto f = internal::split(line, '\0');
    // refs/remotes/origin/HEAD only points at the default branch and is no branch itself. The test
    // needs the full name, because the short form can drop the "/HEAD".
    if (f.size() < 6 || f[0].ends_with("/HEAD")) continue;
    Branch b;
    b.name = std::string(f[1]);
    b.upstream = std::string(f[2]);
    b.commit = std::string(f[3]);
    int64_t t = 0;
    if (std::from_chars(f[4].data(), f[4].data() + f[4].size(), t).ec == std::errc()) b.time = t;
    // Decided by the full name, since a local branch may itself be called "origin/x".
    b.remote = f[0].starts_with("refs/remotes/");
    b.current = f[5] == "*";
    out.push_back(std::move(b));
  }
  return out;
}

// The leading dash is refused here first, because Git would read such a name as an option. The
// methods that take a branch name to switch to, create, delete or merge into call this before
// anything else.
base::Status Repo::validBranch(const base::Context& ctx, const std::string& name) const {
  if (name.empty() || name.starts_with("-") ||
      local(ctx, {"check-ref-format", "--branch", name}).err)
    return base::Fail(i18n::Errorf("недопустимое имя ветки %q", name));
  return base::Ok();
}

using internal::fromRun;

// Tries a local branch first, then the name as a remote branch with its remote in front, and last
// as a bare name on the main remote. Nothing is fetched, so only remote branches already known are
// found.
base::Status Repo::Checkout(const base::Context& ctx, const std::string& name) const {
  if (auto v = validBranch(ctx, name); !v) return v;
  if (has(ctx, "refs/heads/" + name)) return fromRun(local(ctx, {"switch", name}));
  if (has(ctx, "refs/remotes/" + name)) {
    // Drops the remote's name: "origin/feature/x" becomes "feature/x".
    std::string localName = name.substr(name.find('/') + 1);
    // An existing local branch is used as it stands, because "switch -c" fails when the name is
    // taken.
    if (has(ctx, "refs/heads/" + localName)) return fromRun(local(ctx, {"switch", localName}));
    return fromRun(local(ctx, {"switch", "-c", localName, "--track", name}));
  }
  std::string main = mainRemote(ctx);
  if (!main.empty() && has(ctx, "refs/remotes/" + main + "/" + name))
    return fromRun(local(ctx, {"switch", "-c", name, "--track", main + "/" + name}));
  return base::Fail(i18n::Errorf("ветка %q не найдена", name));
}

base::Status Repo::CreateBranch(const base::Context& ctx, const std::string& name,
                                const std::string& from) const {
  if (auto v = validBranch(ctx, name); !v) return v;
  // The start point may be any revision, so it is not held to the rules for branch names, only
  // kept from being read as an option.
  if (from.starts_with("-")) return base::Fail(i18n::Errorf("ветка %q не найдена", from));
  std::vector<std::string> args = {"switch", "-c", name};
  if (!from.empty()) {
    // Starting from "origin/main" would by default make that the upstream of the new branch, and
    // PushTo would then take it for a branch that already has its place on the server.
    args.push_back("--no-track");
    args.push_back(from);
  }
  return fromRun(local(ctx, args));
}

// Answers from local refs alone and never with an empty name; "origin" stands in when there is no
// main remote.
std::string Repo::DefaultBranch(const base::Context& ctx) const {
  std::string remote = mainRemote(ctx);
  if (remote.empty()) remote = "origin";
  if (auto r = local(ctx, {"symbolic-ref", "-q", "--short", "refs/remotes/" + remote + "/HEAD"});
      !r.err) {
    // The answer comes as "origin/main" and loses its prefix.
    std::string rest = base::TrimPrefix(internal::trim(r.out), remote + "/");
    if (!rest.empty()) return rest;
  }
  // Each name is tried on the remote and locally before the next, so a local master wins over a
  // remote main.
  for (const char* cand : {"master", "main"}) {
    if (has(ctx, "refs/remotes/" + remote + "/" + cand) || has(ctx, std::string("refs/heads/") + cand))
      return cand;
  }
  return "master";
}

base::Status Repo::DeleteBranch(const base::Context& ctx, const std::string& name,
                                bool force) const {
  if (auto v = validBranch(ctx, name); !v) return v;
  if (!has(ctx, "refs/heads/" + name)) return base::Fail(i18n::Errorf("ветка %q не найдена", name));
  if (name == currentBranch(ctx))
    return base::Fail(
        i18n::Errorf("нельзя удалить текущую ветку %q — сначала переключитесь на другую", name));
  // Both usual names are protected even when the default branch is a third one. force does not
  // lift this.
  if (name == DefaultBranch(ctx) || name == "master" || name == "main")
    return base::Fail(i18n::Errorf("нельзя удалить основную ветку %q", name));
  // -d makes Git refuse a branch whose commits are not merged yet; -D deletes it regardless.
  return fromRun(local(ctx, {"branch", force ? "-D" : "-d", name}));
}

}  // namespace corvane::gitx
