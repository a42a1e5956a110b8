#pragma once
// The records of the Git family (git*.cpp): the panel's snapshot, the view of one conflicted
// file, and the per-host logins; with the helpers the family shares.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/gitx/gitx.h"
#include "core/merge/merge.h"
#include "desktop/config.h"
#include "desktop/fields.h"

namespace corvane::desktop {

// The Git panel's snapshot. Remote addresses in status are shown without credentials.
struct GitState {
  std::string RepoError{};     // why the collection folder is not usable as a repository
  std::string UntrustedDir{};  // the folder Git refuses because another user owns it
  bool Available = false;      // the git program was found
  std::string Version{};
  bool IsRepo = false;
  std::optional<gitx::Status> Status{};
  std::vector<gitx::Branch> Branches{};
  bool HasToken = false;  // a GitHub token is stored
};

// One conflicted file with the field-level merge when it can be made.
struct ConflictView {
  gitx::ConflictFile File{};
  std::optional<merge::Result> Auto{};
  std::string AutoErr{};  // why there is no automatic result; empty when there is one
};

// A Git host with a saved login (the secret itself is in the secret store).
using GitCredInfo = GitCred;

// The host of a typed server or address: lower-cased and trimmed, without scheme, path, query,
// fragment and user ("https://Me@Git.Example:8443/x" gives "git.example:8443").
std::string normGitHost(std::string_view host);

// The folder of the first collection root file found in a fresh clone, walking depth first
// in byte order of names, at most three folder levels below target, skipping ".git",
// "node_modules" and unreadable folders and following no symbolic link; empty when none.
std::string findCollection(const std::string& target);

// The folder a clone of the address gets below its parent: the address's last path element
// without ".git", after the last ":" of the short SSH form; "repo" when that leaves nothing,
// "." or "..".
std::string cloneName(std::string_view address);

template <>
struct Fields<GitState> {
  template <class V, class R>
  static void Describe(V& v, R& r) {
    v(r.RepoError, "repoError", kOmitEmpty);
    v(r.UntrustedDir, "untrustedDir", kOmitEmpty);
    v(r.Available, "available");
    v(r.Version, "version");
    v(r.IsRepo, "isRepo");
    v(r.Status, "status");
    v(r.Branches, "branches");
    v(r.HasToken, "hasToken");
  }
};

template <>
struct Fields<ConflictView> {
  template <class V, class R>
  static void Describe(V& v, R& r) {
    v(r.File, "file");
    v(r.Auto, "auto");
    v(r.AutoErr, "autoErr");
  }
};

}  // namespace corvane::desktop
