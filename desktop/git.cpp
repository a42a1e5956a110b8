// The Git family: the handle and the repository of the open collection, the reload after an
// operation, the panel's snapshot, branches, commits, exchange with remotes, merges, stashes,
// diffs, discards and history.
//
// Every call builds a fresh handle (changed proxy settings and logins apply at once) and runs
// its git commands without holding any lock of the App. Remote addresses may carry a login or
// a token; the page only ever sees them redacted, in results and in error texts alike.

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

#include "core/base/redact.h"
#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/gitops.h"
#include "desktop/methods.h"

namespace corvane::desktop {

// Replaces the error only when redaction changes its text. An untouched error comes back as it is,
// so a caller can still find its concrete type with As. A rewritten one keeps just the text and
// the kind, so code that needs the type (UntrustedError, AuthError) must look for it before the
// error gets here.
base::Error shownError(const base::Error& e) {
  std::string text = base::RedactURLs(e.message());
  if (text == e.message()) return e;
  return base::Error(std::move(text), e.kind());
}

// Success passes through untouched; a failure goes through shownError. Applying it twice does no
// harm to an error whose text has nothing left to redact.
base::Status shown(base::Status s) {
  if (!s) return base::Fail(shownError(s.error()));
  return s;
}

namespace {

// Bounds the fetch of GitFetch, the one after a remote is saved, and the linking in GitAddRemote.
// Pull and push get the App's own ctx without this limit.
constexpr auto kFetchDeadline = std::chrono::seconds(120);

// Works in place, on both the single remote and the list. It has to run before the status is moved
// into a snapshot, because GitState hands the result to the page.
void redactRemotes(gitx::Status& st) {
  st.remote = base::RedactURL(st.remote);
  for (gitx::Remote& r : st.remotes) r.url = base::RedactURL(r.url);
}

// The stored address of a remote, when the page hands back its redacted form (the remote
// dialog is prefilled with it): the login stays as it was.
std::string storedUnlessChanged(const gitx::Repo& r, const base::Context& ctx, const std::string& name,
                                const std::string& address) {
  std::string typed(base::TrimSpace(std::string_view(address)));
  for (const gitx::Remote& rm : r.Remotes(ctx)) {
    if (rm.name == name && rm.url != typed && base::RedactURL(rm.url) == typed) return rm.url;
  }
  return address;
}

}  // namespace

// ---- the handle, the repository and the reload

base::Result<gitx::Git> App::git() {
  // The environment and the login source are set on each new handle. The login callback captures
  // this, so a handle must not outlive the App.
  auto g = gitx::Find();
  if (!g) return g;
  g->Env = gitEnv();
  g->Creds = [this] { return gitCreds(); };
  return g;
}

base::Result<gitx::Repo> App::repo() {
  // The collection is asked for before git is looked up, so with neither present the caller learns
  // that no collection is open.
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  auto g = git();
  if (!g) return base::Fail(g.error());
  return g->Open(ctx, (*w)->Dir);
}

base::Status App::afterGit(base::Status op) {
  auto w = workspace();
  if (!w) return op;
  // The reload runs even when the operation failed, since a failed command may already have
  // changed files on disk. The operation's own error then wins over a reload error; the reload
  // error is reported only after a successful operation, which is not undone.
  base::Status reloaded = (*w)->Reload();
  if (!op) return op;
  if (!reloaded) return base::Fail(i18n::Errorf("коллекция не читается после операции Git: %w", reloaded.error()));
  return base::Ok();
}

// The common path of the calls that need an open repository: open it, run op, reload the
// collection if asked, redact the error. The op runs before this returns, which is why the lambdas
// may capture parameters by reference. Pass reload when op can change the collection's files. If
// the repository does not open, neither op nor the reload happens.
base::Status onRepo(App& a, bool reload, const std::function<base::Status(const gitx::Repo&)>& op) {
  auto r = a.repo();
  if (!r) return shown(base::Fail(r.error()));
  base::Status s = op(*r);
  return shown(reload ? a.afterGit(std::move(s)) : std::move(s));
}

// ---- the panel's snapshot

base::Result<desktop::GitState> App::GitState() {
  desktop::GitState st;
  // Read before git is looked up, so the answer is right even when git is missing.
  st.HasToken = !store->Get("github", "token").value_or("").empty();
  auto g = git();
  if (!g) return st;
  st.Available = true;
  st.Version = g->Version(ctx).value_or("");
  auto w = workspace();
  if (!w) return st;
  // Opened here step by step instead of through repo(), because a missing program, a missing
  // collection and a folder that does not open each leave a different snapshot.
  auto r = g->Open(ctx, (*w)->Dir);
  if (!r) {
    // The concrete type is read from the original error, before shownError may replace it. A
    // folder that is simply no repository leaves RepoError empty: that is a normal state, not a
    // fault to show.
    if (auto* u = r.error().As<gitx::UntrustedError>()) st.UntrustedDir = u->Dir;
    if (!gitx::Is(r.error(), gitx::ErrNotARepo)) st.RepoError = shownError(r.error()).message();
    return st;
  }
  st.IsRepo = true;
  auto status = r->Status(ctx);
  if (!status) {
    // Taken back: a repository that opens but whose status cannot be read is shown as unusable,
    // with the reason.
    st.IsRepo = false;
    st.RepoError = shownError(status.error()).message();
    return st;
  }
  redactRemotes(*status);
  st.Status = std::move(*status);
  auto branches = r->Branches(ctx);
  if (!branches) return base::Fail(shownError(branches.error()));
  st.Branches = std::move(*branches);
  return st;
}

base::Result<desktop::GitState> App::GitFetch() {
  // No reload, as a fetch updates remote branches and leaves the working files alone. The error is
  // already redacted by onRepo; on success the page gets a fresh snapshot with the new counts.
  auto s = onRepo(*this, false, [this](const gitx::Repo& r) {
    auto [c, cancel] = base::WithTimeout(ctx, kFetchDeadline);
    base::Status f = r.Fetch(c);
    cancel();
    return f;
  });
  if (!s) return base::Fail(s.error());
  return GitState();
}

void App::GitTrust(std::string folder) {
  // Takes effect for the running process first; the list in the configuration keeps it for later.
  // The lock covers both the change of cfg and the save, and a folder already listed is not added
  // again.
  gitx::Trust(folder);
  std::lock_guard l(mu);
  if (!cfg.TrustedDirs) cfg.TrustedDirs.emplace();
  std::vector<std::string>& dirs = *cfg.TrustedDirs;
  if (std::find(dirs.begin(), dirs.end(), folder) == dirs.end()) dirs.push_back(folder);
  saveCfg();
}

base::Status App::GitInit() {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  auto g = git();
  if (!g) return base::Fail(g.error());
  // Cannot go through onRepo, which would fail on a folder that is not yet a repository. Opening
  // it straight after the init reports a repository that was created but cannot be used.
  if (auto s = g->Init(ctx, (*w)->Dir); !s) return shown(s);
  auto r = g->Open(ctx, (*w)->Dir);
  if (!r) return shown(base::Fail(r.error()));
  return base::Ok();
}

// ---- identity and branches

base::Status App::GitSetIdentity(std::string name, std::string email) {
  return onRepo(*this, false, [&](const gitx::Repo& r) { return r.SetIdentity(ctx, name, email); });
}

base::Status App::GitCheckout(std::string branch) {
  // Reloads because a checkout replaces files. If the branch holds a collection that cannot be
  // read, the call fails although the branch has been switched.
  return onRepo(*this, true, [&](const gitx::Repo& r) { return r.Checkout(ctx, branch); });
}

base::Status App::GitCreateBranch(std::string name, std::string from) {
  // Only the new branch's name is trimmed; from goes on as given.
  std::string trimmed(base::TrimSpace(std::string_view(name)));
  return onRepo(*this, true, [&](const gitx::Repo& r) { return r.CreateBranch(ctx, trimmed, from); });
}

base::Status App::GitDeleteBranch(std::string name, bool force) {
  return onRepo(*this, false, [&](const gitx::Repo& r) { return r.DeleteBranch(ctx, name, force); });
}

// ---- commits and exchange

base::Status App::GitCommit(std::string message, bool push) {
  return onRepo(*this, false, [&](const gitx::Repo& r) -> base::Status {
    base::Status c = r.Commit(ctx, message);
    if (!c) {
      // Without push, or for any other error, a failed commit ends the call here. With push,
      // "nothing to commit" is not yet final.
      if (!push || !gitx::Is(c.error(), gitx::errNothingToCommit)) return c;
      // Nothing new, but commits may still wait to be pushed (or the branch to be published).
      auto st = r.changes(ctx);
      // Gives the original error back when there is nothing to push: an unreadable status, no
      // commit at all, or an upstream with ahead at 0. With an upstream and ahead 2, or with no
      // upstream, it falls through to the push.
      if (!st || st->initial || (!st->upstream.empty() && st->ahead == 0)) return c;
    }
    if (!push) return base::Ok();
    return r.PushTo(ctx, "");
  });
}

base::Status App::GitPull() {
  return onRepo(*this, true, [&](const gitx::Repo& r) { return r.Pull(ctx); });
}

base::Status App::GitPush() {
  return onRepo(*this, false, [&](const gitx::Repo& r) { return r.PushTo(ctx, ""); });
}

base::Status App::GitPushTo(std::string remote) {
  // "*" stands for all remotes; any other value is passed on as the name of one.
  return onRepo(*this, true, [&](const gitx::Repo& r) { return remote == "*" ? r.PushAll(ctx) : r.PushTo(ctx, remote); });
}

base::Status App::GitSetRemote(std::string name, std::string address) {
  return onRepo(*this, false, [&](const gitx::Repo& r) -> base::Status {
    // The address is saved before the fetch and stays saved if the fetch fails, so the user need
    // not type it again after entering a login.
    if (auto s = r.SetRemote(ctx, name, storedUnlessChanged(r, ctx, name, address)); !s) return s;
    auto [c, cancel] = base::WithTimeout(ctx, kFetchDeadline);
    base::Status f = r.FetchRemote(c, name);
    cancel();
    // Reloads by itself, hence the false given to onRepo. The fetch result f is copied, not moved,
    // because it is tested again just below.
    base::Status done = afterGit(f);
    // A login error leaves as it is, so its text still begins with the marker the page can act on.
    // Other fetch errors are wrapped in a message saying that the remote was saved.
    if (f || done.error().As<gitx::AuthError>()) return done;
    return base::Fail(
        i18n::Errorf("Удалённый репозиторий %s сохранён, но получить его ветки не удалось: %v", name, f.error()));
  });
}

base::Status App::GitAddRemote(std::string address) {
  return onRepo(*this, false, [&](const gitx::Repo& r) -> base::Status {
    // Works on the fixed name "origin". As in GitSetRemote, the address is saved first and a later
    // failure does not take it back.
    if (auto s = r.SetRemote(ctx, "origin", storedUnlessChanged(r, ctx, "origin", address)); !s) return s;
    auto [c, cancel] = base::WithTimeout(ctx, kFetchDeadline);
    base::Status linked = r.LinkRemote(c);
    cancel();
    base::Status done = afterGit(linked);
    if (linked || done.error().As<gitx::AuthError>()) return done;
    return base::Fail(i18n::Errorf(
        "Сервер подключён, но ветку не удалось связать с ним: %v. Нажмите «Получить», когда сервер будет доступен.",
        linked.error()));
  });
}

base::Status App::GitRenameRemote(std::string oldName, std::string newName) {
  return onRepo(*this, true, [&](const gitx::Repo& r) { return r.RenameRemote(ctx, oldName, newName); });
}

base::Status App::GitRemoveRemote(std::string name) {
  return onRepo(*this, true, [&](const gitx::Repo& r) { return r.RemoveRemote(ctx, name); });
}

std::string App::GitPullRequestURL(std::string branch) {
  auto r = repo();
  // A failure gives an empty string, not an error: no collection, no git or no repository just
  // means no link.
  if (!r) return {};
  return r->PullRequestURL(ctx, branch);
}

// ---- merges and stashes

base::Status App::GitUpdateFrom(std::string branch) {
  return onRepo(*this, true, [&](const gitx::Repo& r) { return r.UpdateFrom(ctx, branch); });
}

base::Result<bool> App::GitMergeInto(std::string target) {
  // Carried out of the lambda by reference, since onRepo returns only a status. Conflicts count as
  // success here, so the collection is reloaded and the caller gets true.
  bool conflicts = false;
  auto s = onRepo(*this, true, [&](const gitx::Repo& r) -> base::Status {
    auto m = r.MergeInto(ctx, target);
    if (!m) return base::Fail(m.error());
    conflicts = *m;
    return base::Ok();
  });
  if (!s) return base::Fail(s.error());
  return conflicts;
}

base::Status App::GitAbortMerge() {
  return onRepo(*this, true, [&](const gitx::Repo& r) { return r.AbortMerge(ctx); });
}

base::Status App::GitContinueMerge() {
  return onRepo(*this, true, [&](const gitx::Repo& r) { return r.ContinueMerge(ctx); });
}

base::Status App::GitStash(std::string message) {
  return onRepo(*this, true, [&](const gitx::Repo& r) { return r.Stash(ctx, message); });
}

base::Status App::GitStashPop() {
  return onRepo(*this, true, [&](const gitx::Repo& r) { return r.StashPop(ctx); });
}

// ---- diffs, discards and history

base::Result<gitx::FileDiff> App::GitDiff(std::string path) {
  return onRepoValue<gitx::FileDiff>(*this, [&](const gitx::Repo& r) { return r.Diff(ctx, path); });
}

base::Status App::GitDiscard(std::string path) {
  return onRepo(*this, true, [&](const gitx::Repo& r) { return r.Discard(ctx, path); });
}

base::Status App::GitDiscardAll() {
  return onRepo(*this, true, [&](const gitx::Repo& r) -> base::Status {
    // Git's clean of a folder that holds nothing committed removes the folder itself, the
    // collection's root file with it: refuse instead of destroying the collection.
    bool committed = r.has(ctx, "HEAD") &&
                     !base::TrimSpace(r.local(ctx, {"ls-tree", "-r", "--name-only", "HEAD", "--", r.pathspec()}).out)
                          .empty();
    if (!committed) {
      return base::Fail(i18n::Errorf("в коллекции ещё нет закоммиченных файлов — отменять изменения не к чему, файлы оставлены как есть"));
    }
    return r.DiscardAll(ctx);
  });
}

base::Result<std::vector<gitx::Commit>> App::GitLog(int limit, int skip) {
  return onRepoValue<std::vector<gitx::Commit>>(*this, [&](const gitx::Repo& r) { return r.Log(ctx, limit, skip); });
}

base::Result<std::vector<gitx::FileChange>> App::GitCommitFiles(std::string hash) {
  return onRepoValue<std::vector<gitx::FileChange>>(*this, [&](const gitx::Repo& r) { return r.CommitFiles(ctx, hash); });
}

base::Result<gitx::FileDiff> App::GitCommitDiff(std::string hash, std::string path) {
  return onRepoValue<gitx::FileDiff>(*this, [&](const gitx::Repo& r) { return r.CommitDiff(ctx, hash, path); });
}

// The page calls the methods by these names, with arguments in the order of the C++ parameters. A
// renamed entry or a changed parameter order therefore changes what callers must send. The last
// three calls add the bindings kept in the other git files.
void bindGit(Bridge& b, App& a) {
  b.Bind("GitState", a, &App::GitState);
  b.Bind("GitFetch", a, &App::GitFetch);
  b.Bind("GitTrust", a, &App::GitTrust);
  b.Bind("GitInit", a, &App::GitInit);
  b.Bind("GitSetIdentity", a, &App::GitSetIdentity);
  b.Bind("GitCheckout", a, &App::GitCheckout);
  b.Bind("GitCreateBranch", a, &App::GitCreateBranch);
  b.Bind("GitDeleteBranch", a, &App::GitDeleteBranch);
  b.Bind("GitCommit", a, &App::GitCommit);
  b.Bind("GitPull", a, &App::GitPull);
  b.Bind("GitPush", a, &App::GitPush);
  b.Bind("GitPushTo", a, &App::GitPushTo);
  b.Bind("GitSetRemote", a, &App::GitSetRemote);
  b.Bind("GitAddRemote", a, &App::GitAddRemote);
  b.Bind("GitRenameRemote", a, &App::GitRenameRemote);
  b.Bind("GitRemoveRemote", a, &App::GitRemoveRemote);
  b.Bind("GitPullRequestURL", a, &App::GitPullRequestURL);
  b.Bind("GitUpdateFrom", a, &App::GitUpdateFrom);
  b.Bind("GitMergeInto", a, &App::GitMergeInto);
  b.Bind("GitAbortMerge", a, &App::GitAbortMerge);
  b.Bind("GitContinueMerge", a, &App::GitContinueMerge);
  b.Bind("GitStash", a, &App::GitStash);
  b.Bind("GitStashPop", a, &App::GitStashPop);
  b.Bind("GitDiff", a, &App::GitDiff);
  b.Bind("GitDiscard", a, &App::GitDiscard);
  b.Bind("GitDiscardAll", a, &App::GitDiscardAll);
  b.Bind("GitLog", a, &App::GitLog);
  b.Bind("GitCommitFiles", a, &App::GitCommitFiles);
  b.Bind("GitCommitDiff", a, &App::GitCommitDiff);
  bindGitFiles(b, a);
  bindGitClone(b, a);
  bindGitCreds(b, a);
}

}  // namespace corvane::desktop
