#pragma once
// Drives the system's own git program for a collection's repository.
//
// Every command goes through Git::run: a child in its own session (no terminal, so ssh and
// credential helpers cannot prompt), standard input from the caller or /dev/null, both outputs
// read at once, literal path specs, and the whole process group terminated when the context
// ends. A Repo is a plain value made per operation; the only shared state is the trusted
// folder list, guarded by its own mutex and never held while a child runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"

namespace corvane::base {
class JSONWriter;
}

namespace corvane::gitx {

// ---- errors -------------------------------------------------------------------------------

// A git command that failed; found on a base::Error with As<gitx::Error>().
struct Error : base::ErrorDetail {
  std::vector<std::string> Args;  // without the program path
  std::string Msg;                // the failure text
  std::string Out;                // standard output
  bool Forbidden = false;         // HTTP 403 although a credential for the host is stored

  // The short explanation put before Git's own message; empty when none applies.
  std::string Hint() const;
  // The hint, a blank line and Msg; Msg alone without a hint.
  std::string Text() const;
};

// A network command that needs credentials for Host. Text: "GIT_AUTH_REQUIRED|host|msg".
struct AuthError : base::ErrorDetail {
  std::string Host;  // lower case
  std::string Msg;
  std::string Text() const;
};

// Git refuses a repository that belongs to another user.
struct UntrustedError : base::ErrorDetail {
  std::string Dir;  // as Git names it
  std::string Msg;  // the whole error text
};

// A fixed message or plain code, compared by identity: Is(err, errTimeout).
struct Code : base::ErrorDetail {
  explicit Code(std::string_view k, bool translate) : key(k), translated(translate) {}
  std::string_view key;  // a catalogue key, or the plain code text
  bool translated;       // false for the plain codes
};
using CodeRef = const Code*;

// Fixed messages; their text is translated when read.
extern const CodeRef errTimeout, errDirty, errMerging, errRebasing, errDetached,
    errNothingToCommit, errNoOrigin, errNoCommits, errUnresolved, errNoMerge,
    errNothingToStash, errNoStash;
// Plain codes with untranslated texts.
extern const CodeRef ErrGitNotFound, ErrNotARepo, ErrIdentityMissing;

// The error value carrying a code.
base::Error Err(CodeRef code);
// True when err or a cause it wraps carries the code.
bool Is(const base::Error& err, CodeRef code);

// ---- the git program ----------------------------------------------------------------------

struct HostCred {
  std::string Host;  // as stored, possibly with a port
  std::string User;  // may be empty
  std::string Secret;
};

class Repo;

struct Git {
  std::string Bin;                                            // absolute path of git
  std::function<std::vector<HostCred>()> Creds{};             // asked before each network command
  std::vector<std::pair<std::string, std::string>> Config{};  // extra configuration, passed first
  std::vector<std::string> Env{};                             // extra "NAME=value" entries

  base::Result<std::string> Version(const base::Context& ctx) const;

  base::Result<Repo> Open(const base::Context& ctx, const std::string& dir) const;
  base::Status Init(const base::Context& ctx, const std::string& dir) const;
  base::Status Clone(const base::Context& ctx, const std::string& address,
                     const std::string& dir) const;

  // Runs one git command. The standard output is returned beside the error too.
  struct RunResult {
    std::string out;
    std::optional<base::Error> err;
  };
  RunResult run(const base::Context& ctx, const std::string& dir,
                const std::optional<std::string>& stdinBytes, bool network,
                const std::vector<std::string>& args) const;

  bool hasCred(std::string_view host) const;

  // The child's environment for one command (exposed for tests).
  std::vector<std::string> childEnv(bool network) const;
};

// Looks git up on the executable search path; fails only with ErrGitNotFound.
base::Result<Git> Find();

// Adds a folder to the process-wide trusted folder list.
void Trust(std::string_view dir);

std::optional<UntrustedError> untrusted(const base::Error& err);
bool isAuthFailure(std::string_view lowerText);
std::string hint(std::string_view msg);
std::string cleanAuthMsg(std::string_view msg);
std::string authHost(std::string_view msg);
std::string credHost(std::string_view address);

// ---- records ------------------------------------------------------------------------------

struct Change {
  std::string path;
  std::string relPath;
  std::string origPath;  // omitted from JSON when empty
  std::string status;    // A R D M U ?
  bool staged = false;
};

struct Remote {
  std::string name;
  std::string url;
  std::string webUrl;
};

struct MergeIntoState {
  std::string target;
  std::string back;
};

struct Status {
  std::string branch;
  bool detached = false;
  bool initial = false;
  std::string upstream;
  int ahead = 0;
  int behind = 0;
  std::vector<Change> changes;
  std::vector<Change> conflicts;
  bool merging = false;
  std::string mergeMsg;
  bool rebasing = false;
  std::string remote;
  std::string remoteName;
  std::string webUrl;
  std::vector<Remote> remotes;
  std::string userName;
  std::string userEmail;
  std::string repoRoot;
  std::string prefix;
  int otherDirty = 0;
  int stashes = 0;
  std::optional<MergeIntoState> mergeInto;
};

struct Branch {
  std::string name;
  bool remote = false;
  std::string upstream;
  bool current = false;
  std::string commit;
  int64_t time = 0;
};

struct ConflictFile {
  std::string path;
  std::string relPath;
  std::string base, ours, theirs;
  bool hasBase = false, hasOurs = false, hasTheirs = false;
  std::string working;
};

struct FileDiff {
  std::string path;
  std::string old;
  std::string new_;     // JSON key "new"
  std::string oldName;
  std::string newName;  // omitted from JSON when empty
  std::string oldPath;  // omitted from JSON when empty
};

struct Commit {
  std::string hash;
  std::string short_;  // JSON key "short"
  std::string author;
  std::string email;
  int64_t time = 0;
  std::string subject;
};

struct FileChange {
  std::string path;
  std::string relPath;
  std::string origPath;  // omitted from JSON when empty
  std::string status;
};

// A line that opens, separates or closes a conflict block.
bool HasConflictMarkers(std::string_view text);

// The JSON forms (each record alone, written into a document being built, or as a text).
void WriteJSON(base::JSONWriter& w, const Change& c);
void WriteJSON(base::JSONWriter& w, const Remote& r);
void WriteJSON(base::JSONWriter& w, const Status& s);
void WriteJSON(base::JSONWriter& w, const Branch& b);
void WriteJSON(base::JSONWriter& w, const ConflictFile& c);
void WriteJSON(base::JSONWriter& w, const FileDiff& d);
void WriteJSON(base::JSONWriter& w, const Commit& c);
void WriteJSON(base::JSONWriter& w, const FileChange& c);
std::string ToJSON(const Status& s, int indent = 2);
std::string ToJSON(const ConflictFile& c, int indent = 2);
std::string ToJSON(const FileDiff& d, int indent = 2);
std::string ToJSON(const std::vector<Commit>& list, int indent = 2);
std::string ToJSON(const std::vector<FileChange>& list, int indent = 2);
std::string ToJSON(const std::vector<Branch>& b, int indent = 2);
std::string ToJSON(const Remote& r, int indent = 2);

// ---- repository ---------------------------------------------------------------------------

class Repo {
 public:
  std::string Root;    // top of the work tree, links resolved
  std::string Prefix;  // collection folder relative to Root, "/"-separated; empty at the top
  std::string GitDir;

  const Git& git() const { return git_; }
  // Prefix, or "." at the top.
  std::string pathspec() const { return Prefix.empty() ? "." : Prefix; }

  // Queries.
  bool has(const base::Context& ctx, const std::string& name) const;
  bool isAncestor(const base::Context& ctx, const std::string& a, const std::string& b) const;
  std::vector<std::string> unmerged(const base::Context& ctx) const;
  std::string currentBranch(const base::Context& ctx) const;
  std::string config(const base::Context& ctx, const std::string& key) const;
  std::pair<std::string, bool> InCollection(std::string_view path) const;

  // Status and branches.
  base::Result<gitx::Status> Status(const base::Context& ctx) const;
  // Only what the status command itself reports: branch, ahead/behind, changes, conflicts.
  base::Result<gitx::Status> changes(const base::Context& ctx) const;
  base::Status SetIdentity(const base::Context& ctx, std::string_view name,
                           std::string_view email) const;
  base::Result<std::vector<Branch>> Branches(const base::Context& ctx) const;
  base::Status validBranch(const base::Context& ctx, const std::string& name) const;
  base::Status Checkout(const base::Context& ctx, const std::string& name) const;
  base::Status CreateBranch(const base::Context& ctx, const std::string& name,
                            const std::string& from) const;
  std::string DefaultBranch(const base::Context& ctx) const;
  base::Status DeleteBranch(const base::Context& ctx, const std::string& name, bool force) const;

  // Remotes.
  std::vector<Remote> Remotes(const base::Context& ctx) const;
  std::string mainRemote(const base::Context& ctx) const;
  std::string PullRequestURL(const base::Context& ctx, const std::string& branch) const;
  base::Status SetRemote(const base::Context& ctx, const std::string& name,
                         std::string_view address) const;
  base::Status RenameRemote(const base::Context& ctx, const std::string& oldName,
                            const std::string& newName) const;
  base::Status RemoveRemote(const base::Context& ctx, const std::string& name) const;
  base::Status FetchRemote(const base::Context& ctx, const std::string& name) const;
  base::Status LinkRemote(const base::Context& ctx) const;
  base::Status AddRemote(const base::Context& ctx, std::string_view address) const;

  // History and exchange. A merge that stops with conflicts succeeds: Status shows it.
  base::Status Commit(const base::Context& ctx, std::string_view message) const;
  base::Status Fetch(const base::Context& ctx) const;
  base::Status Pull(const base::Context& ctx) const;
  base::Status PushTo(const base::Context& ctx, const std::string& remote) const;
  base::Status PushAll(const base::Context& ctx) const;
  base::Status Push(const base::Context& ctx) const;
  base::Status Merge(const base::Context& ctx, const std::string& ref) const;
  base::Status UpdateFrom(const base::Context& ctx, const std::string& branch) const;
  // Merges the current branch into target and comes back; true when it stopped in conflicts.
  base::Result<bool> MergeInto(const base::Context& ctx, const std::string& target) const;
  base::Status AbortMerge(const base::Context& ctx) const;
  base::Status ContinueMerge(const base::Context& ctx) const;
  base::Status Stash(const base::Context& ctx, std::string_view message) const;
  base::Status StashPop(const base::Context& ctx) const;

  // Steps of the operations above.
  base::Status beforeMerge(const base::Context& ctx) const;
  base::Status mergeErr(const base::Context& ctx, const base::Status& s) const;
  base::Result<bool> mergeRef(const base::Context& ctx, const std::string& ref) const;
  base::Result<bool> finishMergeInto(const base::Context& ctx, const std::string& target,
                                     const std::string& back, bool online) const;
  base::Status backTo(const base::Context& ctx, const std::string& branch) const;
  base::Status pushBranch(const base::Context& ctx, const std::string& branch) const;

  // Conflicts, diffs, discards and history. Paths are relative to Root. Work-tree files are
  // never reached through a symbolic link: a link's text is what is read, and writes or
  // deletes whose folders pass through a link are refused.
  base::Status checkPath(std::string_view path) const;
  base::Result<ConflictFile> Conflict(const base::Context& ctx, const std::string& path) const;
  base::Status Resolve(const base::Context& ctx, const std::string& path, std::string_view content,
                       bool remove) const;
  std::optional<Change> change(const base::Context& ctx, const std::string& path) const;
  base::Result<FileDiff> Diff(const base::Context& ctx, const std::string& path) const;
  base::Status Discard(const base::Context& ctx, const std::string& path) const;
  base::Status discardOne(const base::Context& ctx, const std::string& path) const;
  base::Status DiscardAll(const base::Context& ctx) const;
  base::Result<std::vector<gitx::Commit>> Log(const base::Context& ctx, int limit, int skip) const;
  // The commit's hash and its parent's (empty for a first commit).
  base::Result<std::pair<std::string, std::string>> commitParent(const base::Context& ctx,
                                                                 std::string_view rev) const;
  base::Result<std::vector<FileChange>> CommitFiles(const base::Context& ctx,
                                                    std::string_view rev) const;
  base::Result<FileDiff> CommitDiff(const base::Context& ctx, std::string_view rev,
                                    const std::string& path) const;

  // The interrupted merge-into, if its state file is readable and complete.
  std::optional<MergeIntoState> loadMergeInto() const;
  // Replaces the state file: compact, 0644, no final line feed.
  base::Status saveMergeInto(const std::string& target, const std::string& back) const;
  void clearMergeInto() const;

  // Runs a local command in Root.
  Git::RunResult local(const base::Context& ctx, const std::vector<std::string>& args,
                       const std::optional<std::string>& stdinBytes = std::nullopt) const;
  // Runs a network command in Root.
  Git::RunResult network(const base::Context& ctx, const std::vector<std::string>& args) const;

 private:
  friend struct Git;
  Git git_;
};

// ---- hosting addresses ---------------------------------------------------------------------

std::string WebURL(std::string_view address);
std::string PullRequestURL(std::string_view web, std::string_view branch, std::string_view base);
std::string escapeRef(std::string_view name);
base::Status validRemoteName(std::string_view name);
base::Result<std::string> validRemoteURL(std::string_view address);

}  // namespace corvane::gitx
