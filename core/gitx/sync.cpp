// Commit, fetch, pull, push, merges, "merge into" across two branches, and the stash.

#include <unistd.h>

#include <cstdio>

#include "core/base/atomicfile.h"
#include "core/base/json.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/gitx/gitx.h"
#include "core/gitx/internal.h"
#include "core/i18n/i18n.h"

namespace corvane::gitx {

using internal::fromRun;
using internal::trim;

namespace {

// The exit status is the answer. A detached HEAD has no upstream either and gives false.
bool hasUpstream(const Repo& r, const base::Context& ctx) {
  return !r.local(ctx, {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{u}"}).err;
}

// Lying in the Git folder, the note never shows up as a change in the status.
std::string mergeIntoPath(const Repo& r) { return base::Join({r.GitDir, "corvane-merge-into.json"}); }

}  // namespace

// Stages the collection's files and then commits the whole index, so files staged earlier outside
// the collection go in too.
base::Status Repo::Commit(const base::Context& ctx, std::string_view message) const {
  if (trim(message).empty()) return base::Fail(base::Error(i18n::T("введите сообщение коммита")));
  if (config(ctx, "user.email").empty() || config(ctx, "user.name").empty())
    return base::Fail(Err(ErrIdentityMissing));
  // Has to come before the add, which would mark conflicted files as resolved.
  if (!unmerged(ctx).empty()) return base::Fail(Err(errUnresolved));
  if (auto r = local(ctx, {"add", "-A", "--", pathspec()}); r.err) return base::Fail(*r.err);
  // With --quiet the diff fails when something is staged, so an error here means there is work to
  // commit. A merge needs its commit even if the resolved files equal HEAD. The message goes
  // through standard input, where a leading dash or many lines do no harm.
  if (local(ctx, {"diff", "--cached", "--quiet"}).err || has(ctx, "MERGE_HEAD"))
    return fromRun(local(ctx, {"commit", "-F", "-"}, std::string(message)));
  return base::Fail(Err(errNothingToCommit));
}

base::Status Repo::Fetch(const base::Context& ctx) const {
  auto r = local(ctx, {"remote"});
  // Without remotes there is nothing to fetch, and that counts as success.
  if (!r.err && trim(r.out).empty()) return base::Ok();
  // --prune removes the refs of branches deleted on the server, so later tests on refs/remotes do
  // not find them.
  return fromRun(network(ctx, {"fetch", "--prune", "--quiet", "--all"}));
}

base::Status Repo::beforeMerge(const base::Context& ctx) const {
  if (has(ctx, "MERGE_HEAD")) return base::Fail(Err(errMerging));
  if (config(ctx, "user.email").empty()) return base::Fail(Err(ErrIdentityMissing));
  return base::Ok();
}

// Turns a merge that stopped on conflicts into success, since the conflicts then show in Status. A
// failure that left no merge, or a merge without unmerged files, stays a failure.
base::Status Repo::mergeErr(const base::Context& ctx, const base::Status& s) const {
  if (s) return s;
  if (has(ctx, "MERGE_HEAD") && !unmerged(ctx).empty()) return base::Ok();
  return s;
}

// Returns true when the merge stopped on conflicts and false when it is complete; an error means
// that it did not get that far.
base::Result<bool> Repo::mergeRef(const base::Context& ctx, const std::string& ref) const {
  if (ref.starts_with("-")) return base::Fail(i18n::Errorf("ветка %q не найдена", ref));
  auto s = fromRun(local(ctx, {"merge", "--no-edit", ref}));
  if (s) return false;
  if (mergeErr(ctx, s)) return true;
  return base::Fail(s.error());
}

base::Status Repo::Merge(const base::Context& ctx, const std::string& ref) const {
  if (auto b = beforeMerge(ctx); !b) return b;
  auto r = mergeRef(ctx, ref);
  if (!r) return base::Fail(r.error());
  return base::Ok();
}

base::Status Repo::Pull(const base::Context& ctx) const {
  if (auto b = beforeMerge(ctx); !b) return b;
  // Links the branch to its namesake on the main remote, so that pull knows what to merge. The
  // result is not looked at, because the pull reports its own failure.
  if (!hasUpstream(*this, ctx)) {
    std::string branch = currentBranch(ctx), remote = mainRemote(ctx);
    if (!branch.empty() && !remote.empty() && has(ctx, "refs/remotes/" + remote + "/" + branch))
      local(ctx, {"branch", "--set-upstream-to=" + remote + "/" + branch, branch});
  }
  auto r = network(ctx, {"pull", "--no-rebase", "--no-edit"});
  // By the time Git complains of unrelated histories the fetch is done, so only the merge is
  // repeated, locally. The phrase is matched in English, which relies on the C locale set by
  // childEnv.
  if (r.err && base::ToLower(r.err->message()).find("unrelated histories") != std::string::npos)
    r = local(ctx, {"merge", "--no-edit", "--allow-unrelated-histories", "@{u}"});
  return mergeErr(ctx, fromRun(r));
}

base::Status Repo::PushTo(const base::Context& ctx, const std::string& remote) const {
  std::string branch = currentBranch(ctx);
  if (branch.empty()) return base::Fail(Err(errDetached));
  if (!has(ctx, "HEAD")) return base::Fail(Err(errNoCommits));
  bool upstream = hasUpstream(*this, ctx);
  std::string upRemote = upstream ? config(ctx, "branch." + branch + ".remote") : "";
  std::string target = remote;
  // No remote named, or the one the branch already follows: the configured push is used. With
  // upstream "origin", a target of "backup" takes the other path, and so does any named remote
  // when no upstream is set.
  if (target.empty() || (!upRemote.empty() && target == upRemote)) {
    if (upstream) return fromRun(network(ctx, {"push"}));
    target = mainRemote(ctx);
    if (target.empty()) return base::Fail(Err(errNoOrigin));
  } else {
    bool known = false;
    // Only configured remotes are accepted, so an address or an option cannot slip in as the
    // target.
    for (const auto& r : Remotes(ctx)) known = known || r.name == target;
    if (!known) return base::Fail(i18n::Errorf("удалённый репозиторий %q не найден", target));
  }
  std::vector<std::string> args = {"push"};
  // The first push records its remote as the upstream; pushing to a further remote leaves the
  // existing upstream alone.
  if (!upstream) args.push_back("-u");
  args.push_back(target);
  args.push_back("HEAD");
  return fromRun(network(ctx, args));
}

base::Status Repo::Push(const base::Context& ctx) const { return PushTo(ctx, ""); }

base::Status Repo::PushAll(const base::Context& ctx) const {
  auto remotes = Remotes(ctx);
  if (remotes.empty()) return base::Fail(Err(errNoOrigin));
  std::string main = mainRemote(ctx);
  // The main remote goes first, so a branch without upstream gets it from there. If this push
  // fails the others are not tried.
  if (auto s = PushTo(ctx, main); !s) return s;
  std::vector<base::Error> kept;
  for (const auto& r : remotes) {
    if (r.name == main) continue;
    auto s = PushTo(ctx, r.name);
    if (s) continue;
    // Returned at once and unwrapped, so the caller can ask for that host's credentials. Failures
    // of other kinds are collected while the remaining remotes are tried.
    if (s.error().As<AuthError>()) return s;
    kept.push_back(i18n::Errorf("%s: %w", r.name, s.error()));
  }
  if (kept.empty()) return base::Ok();
  if (kept.size() == 1) return base::Fail(kept.front());
  std::string text;
  for (const auto& e : kept) {
    if (!text.empty()) text += '\n';
    text += e.message();
  }
  // The text lists all the failures, but only the first is wrapped, so tests for the kind of error
  // see that one.
  return base::Fail(base::Error(text).Wrapping(kept.front()));
}

base::Status Repo::UpdateFrom(const base::Context& ctx, const std::string& branch) const {
  if (auto v = validBranch(ctx, branch); !v) return v;
  auto st = Status(ctx);
  if (!st) return base::Fail(st.error());
  if (st->merging) return base::Fail(Err(errMerging));
  if (st->rebasing) return base::Fail(Err(errRebasing));
  // changes holds the collection's files only; edits elsewhere do not stop the update here and are
  // left to Git's own check.
  if (!st->changes.empty()) return base::Fail(Err(errDirty));
  std::string ref = branch;
  if (!st->remote.empty()) {
    if (auto f = Fetch(ctx); !f) return f;
    // A name that already includes its remote is used as given. A bare "dev" becomes "origin/dev"
    // after the fetch, even if a local dev exists, so that the server's newest state is merged.
    if (!has(ctx, "refs/remotes/" + branch) &&
        has(ctx, "refs/remotes/" + st->remoteName + "/" + branch))
      ref = st->remoteName + "/" + branch;
  }
  return Merge(ctx, ref);
}

// Remembers across restarts which branch is being merged into and where to return. The atomic
// write means a reader finds a whole note or none.
base::Status Repo::saveMergeInto(const std::string& target, const std::string& back) const {
  base::JSONWriter w;
  w.BeginObject().Key("target").String(target).Key("back").String(back).EndObject();
  return base::WriteFileAtomic(mergeIntoPath(*this), w.str(), 0644);
}

void Repo::clearMergeInto() const { ::unlink(mergeIntoPath(*this).c_str()); }

base::Status Repo::backTo(const base::Context& ctx, const std::string& branch) const {
  if (currentBranch(ctx) == branch) return base::Ok();
  return fromRun(local(ctx, {"switch", branch}));
}

base::Status Repo::pushBranch(const base::Context& ctx, const std::string& branch) const {
  std::string remote = mainRemote(ctx);
  std::string set = config(ctx, "branch." + branch + ".remote");
  // The branch's own remote is used only while it is still configured; otherwise the main remote
  // stays.
  for (const auto& r : Remotes(ctx)) {
    if (!set.empty() && r.name == set) remote = set;
  }
  // If the remote copy already contains the branch there is nothing to send. The copy is as of the
  // last fetch.
  if (has(ctx, "refs/remotes/" + remote + "/" + branch) &&
      isAncestor(ctx, "refs/heads/" + branch, "refs/remotes/" + remote + "/" + branch))
    return base::Ok();
  // Both sides are named in full, so the branch need not be checked out.
  return fromRun(
      network(ctx, {"push", "-u", remote, "refs/heads/" + branch + ":refs/heads/" + branch}));
}

// Expects target to be checked out with no merge in progress. It brings in the remote copy first,
// then back, and finally returns and pushes. Ancestry tests skip whatever is already done, so
// ContinueMerge can call it again from the top after conflicts. True means it stopped on conflicts
// and the note stays for that next call.
base::Result<bool> Repo::finishMergeInto(const base::Context& ctx, const std::string& target,
                                         const std::string& back, bool online) const {
  auto abandon = [&](const base::Error& e) -> base::Result<bool> {
    // The merge is aborted before the switch because Git does not change branches in the middle of
    // one. The caller gets the original error, whatever the clean-up does.
    if (has(ctx, "MERGE_HEAD")) local(ctx, {"merge", "--abort"});
    clearMergeInto();
    backTo(ctx, back);
    return base::Fail(e);
  };
  std::string main = mainRemote(ctx);
  std::string remoteCopy = "refs/remotes/" + main + "/" + target;
  if (online && has(ctx, remoteCopy) && !isAncestor(ctx, remoteCopy, "HEAD")) {
    // If target has no commits of its own, moving it forward is enough: target at A and the remote
    // at A-B gives A-B. Only when both sides have moved is a merge needed.
    if (isAncestor(ctx, "HEAD", remoteCopy)) {
      if (auto r = local(ctx, {"merge", "--ff-only", remoteCopy}); r.err) return abandon(*r.err);
    } else {
      auto m = mergeRef(ctx, main + "/" + target);
      if (!m) return abandon(m.error());
      if (*m) return true;
    }
  }
  if (!isAncestor(ctx, "refs/heads/" + back, "HEAD")) {
    auto m = mergeRef(ctx, back);
    if (!m) return abandon(m.error());
    if (*m) return true;
  }
  // The merging is over here, so the note goes before the push. If the push fails, a second
  // MergeInto finds back already contained in target and goes straight to pushBranch.
  clearMergeInto();
  if (auto b = backTo(ctx, back); !b) return base::Fail(b.error());
  if (!online) return false;
  if (auto p = pushBranch(ctx, target); !p) return base::Fail(p.error());
  return false;
}

base::Result<bool> Repo::MergeInto(const base::Context& ctx, const std::string& target) const {
  if (auto v = validBranch(ctx, target); !v) return base::Fail(v.error());
  auto st = Status(ctx);
  if (!st) return base::Fail(st.error());
  if (st->detached) return base::Fail(Err(errDetached));
  if (st->initial) return base::Fail(Err(errNoCommits));
  if (st->rebasing) return base::Fail(Err(errRebasing));
  bool online = !st->remote.empty();

  if (target == st->branch) {
    // Being on the target already makes sense only when an earlier run was interrupted there,
    // which the note proves.
    auto state = loadMergeInto();
    if (!state || state->target != target)
      return base::Fail(i18n::Errorf("вы уже на ветке %s", target));
    // An open merge is left to ContinueMerge, which checks for remaining conflicts and commits
    // before going on.
    if (st->merging) return base::Fail(Err(errMerging));
    if (online) {
      if (auto f = Fetch(ctx); !f) return base::Fail(f.error());
    }
    return finishMergeInto(ctx, state->target, state->back, online);
  }

  if (st->merging) return base::Fail(Err(errMerging));
  if (!st->changes.empty()) return base::Fail(Err(errDirty));
  if (config(ctx, "user.email").empty() || config(ctx, "user.name").empty())
    return base::Fail(Err(ErrIdentityMissing));
  std::string back = st->branch;
  if (online) {
    if (auto f = Fetch(ctx); !f) return base::Fail(f.error());
  }
  // Looked up after the fetch, so a branch that has just appeared on the server counts.
  bool isLocal = has(ctx, "refs/heads/" + target);
  std::string remoteCopy = "refs/remotes/" + st->remoteName + "/" + target;
  bool onRemote = online && has(ctx, remoteCopy);
  if (!isLocal && !onRemote) return base::Fail(i18n::Errorf("ветка %q не найдена", target));
  // Target already holds everything from back and from its remote copy, so no switching is needed
  // and at most a push remains.
  if (isLocal && isAncestor(ctx, back, "refs/heads/" + target) &&
      (!onRemote || isAncestor(ctx, remoteCopy, "refs/heads/" + target))) {
    if (!online) return false;
    if (auto p = pushBranch(ctx, target); !p) return base::Fail(p.error());
    return false;
  }
  // Written before the switch, so that an interruption after it still leaves a record of the way
  // back.
  if (auto s = saveMergeInto(target, back); !s) return base::Fail(s.error());
  // Creates the local branch when target exists only on the remote. On failure the note is removed
  // and the old branch restored.
  if (auto c = Checkout(ctx, target); !c) {
    clearMergeInto();
    backTo(ctx, back);
    return base::Fail(c.error());
  }
  return finishMergeInto(ctx, target, back, online);
}

// Also works with a note alone, for instance when the merge was already aborted by hand but target
// is still checked out.
base::Status Repo::AbortMerge(const base::Context& ctx) const {
  auto state = loadMergeInto();
  if (has(ctx, "MERGE_HEAD")) {
    if (auto r = local(ctx, {"merge", "--abort"}); r.err) return base::Fail(*r.err);
  } else if (!state) {
    return base::Fail(Err(errNoMerge));
  }
  if (state) {
    clearMergeInto();
    // Goes back only from target; a user who has moved to another branch stays there.
    if (currentBranch(ctx) == state->target) return backTo(ctx, state->back);
  }
  return base::Ok();
}

base::Status Repo::ContinueMerge(const base::Context& ctx) const {
  auto st = Status(ctx);
  if (!st) return base::Fail(st.error());
  auto state = loadMergeInto();
  // A note for another branch does not belong to this merge, which is then committed as an
  // ordinary one.
  if (state && state->target != st->branch) state.reset();
  bool online = !st->remote.empty();
  auto finish = [&]() -> base::Status {
    auto f = finishMergeInto(ctx, state->target, state->back, online);
    if (!f) return base::Fail(f.error());
    return base::Ok();
  };
  if (st->merging) {
    if (!st->conflicts.empty() || !unmerged(ctx).empty())
      return base::Fail(
          i18n::Errorf("осталось неразрешённых конфликтов: %d", int(st->conflicts.size())));
    if (auto r = local(ctx, {"add", "-A", "--", pathspec()}); r.err) return base::Fail(*r.err);
    // Takes the message Git prepared for the merge.
    if (auto r = local(ctx, {"commit", "--no-edit"}); r.err) return base::Fail(*r.err);
    if (!state) return base::Ok();
    return finish();
  }
  // The merge was committed by other means, so only the remaining steps are run.
  if (state) return finish();
  return base::Fail(Err(errNoMerge));
}

base::Status Repo::Stash(const base::Context& ctx, std::string_view message) const {
  if (has(ctx, "MERGE_HEAD")) return base::Fail(Err(errMerging));
  if (!has(ctx, "HEAD")) return base::Fail(Err(errNoCommits));
  // -u takes new files along; the path spec at the end limits the stash to the collection.
  std::vector<std::string> args = {"stash", "push", "-u"};
  if (std::string m = trim(message); !m.empty()) {
    args.push_back("-m");
    args.push_back(m);
  }
  args.push_back("--");
  args.push_back(pathspec());
  auto r = local(ctx, args);
  if (r.err) return base::Fail(*r.err);
  // Git reports this case with exit status 0, so only the text gives it away; it is English thanks
  // to the C locale.
  if (r.out.find("No local changes to save") != std::string::npos)
    return base::Fail(Err(errNothingToStash));
  return base::Ok();
}

base::Status Repo::StashPop(const base::Context& ctx) const {
  if (has(ctx, "MERGE_HEAD")) return base::Fail(Err(errMerging));
  if (!has(ctx, "refs/stash")) return base::Fail(Err(errNoStash));
  auto r = local(ctx, {"stash", "pop"});
  if (!r.err) return base::Ok();
  // Without unmerged files the pop was refused and Git's own message explains why. With them the
  // changes were applied with conflicts, and Git keeps the stash entry.
  if (unmerged(ctx).empty()) return base::Fail(*r.err);
  return base::Fail(base::Error(i18n::T(
      "сохранённые изменения применены с конфликтами — разрешите их; копия осталась в списке "
      "сохранённых (stash)")));
}

}  // namespace corvane::gitx
