// Remotes, linking a repository to a new origin, and hosting web addresses.

#include <re2/re2.h>

#include "core/base/text.h"
#include "core/base/url.h"
#include "core/gitx/gitx.h"
#include "core/gitx/internal.h"
#include "core/i18n/i18n.h"

namespace corvane::gitx {

using internal::fromRun;

namespace {

constexpr std::string_view kBitbucketHost = "bitbucket.org";
constexpr std::string_view kCodebergHost = "codeberg.org";

bool contains(std::string_view s, std::string_view part) { return s.find(part) != s.npos; }

}  // namespace

std::string WebURL(std::string_view address) {
  static const RE2 shortSSH("^(?:[^@/\\s]+@)?([^:/\\s]+):(.+)$");
  std::string a = internal::trim(address);
  if (a.empty()) return {};
  std::string scheme, host, path;
  if (!contains(a, "://")) {
    if (!RE2::FullMatch(a, shortSSH, &host, &path)) return {};
    if (host.size() < 2) return {};  // a drive letter, not a host
    scheme = "https";
  } else {
    auto u = base::ParseURL(a);
    if (!u) return {};
    std::string s = base::ToLower(u->scheme);
    if (s == "http" || s == "https") {
      scheme = s;
      host = u->host;
    } else if (s == "git" || s == "ssh" || s == "git+ssh" || s == "ssh+git") {
      // The port of these schemes belongs to SSH or the Git protocol, not to a web server, so it
      // is dropped; an http or https address keeps its port.
      scheme = "https";
      host = u->Hostname();
    } else {
      return {};
    }
    path = u->path;
  }
  // Slashes must go first: "/scm/team/r.git/" neither starts with "scm/" nor ends in ".git" until
  // they are cut, and then leaves "team/r".
  std::string_view p = base::Trim(std::string_view(path), "/");
  p = base::TrimSuffix(p, ".git");
  p = base::TrimPrefix(p, "scm/");
  if (host.empty() || p.empty()) return {};
  return scheme + "://" + base::ToLower(host) + "/" + std::string(p);
}

// Escapes a ref segment by segment so that its slashes stay separators: "a b/c@d" becomes
// "a%20b/c@d".
std::string escapeRef(std::string_view name) {
  std::string out;
  size_t start = 0;
  while (true) {
    size_t slash = name.find('/', start);
    out += base::PathEscape(name.substr(start, slash == name.npos ? name.npos : slash - start));
    if (slash == name.npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

// The suffix is appended to web as it stands, so web should have no trailing slash, which is the
// form WebURL returns. A host with no known address form gives an empty string.
std::string PullRequestURL(std::string_view web, std::string_view branch, std::string_view base) {
  if (web.empty() || branch.empty()) return {};
  auto u = base::ParseURL(web);
  if (!u) return {};
  std::string b = base.empty() ? "master" : std::string(base);
  std::string host = base::ToLower(u->Hostname());
  std::string w(web);
  // Matching a part of the name also takes in self-hosted servers such as gitlab.corp.example. The
  // tests run from the top, so a host that holds two of these words gets the first form.
  if (contains(host, "github"))
    return w + "/compare/" + escapeRef(b) + "..." + escapeRef(branch) + "?expand=1";
  // In a query the slash is escaped too, so feat/x becomes feat%2Fx; the compare paths keep it
  // through escapeRef.
  if (contains(host, "gitlab"))
    return w + "/-/merge_requests/new?merge_request[source_branch]=" + base::QueryEscape(branch) +
           "&merge_request[target_branch]=" + base::QueryEscape(b);
  if (host == kBitbucketHost)
    return w + "/pull-requests/new?source=" + base::QueryEscape(branch) +
           "&dest=" + base::QueryEscape(b);
  if (contains(host, "gitea") || contains(host, "forgejo") || host == kCodebergHost)
    return w + "/compare/" + escapeRef(b) + "..." + escapeRef(branch);
  return {};
}

// The first character must be a letter or digit, so "-x" can't reach Git as an option. The name
// also becomes part of refs/remotes/, and Git refuses ".." and a ".lock" ending in refs.
base::Status validRemoteName(std::string_view name) {
  static const RE2 re("^[A-Za-z0-9][A-Za-z0-9._-]*$");
  if (!RE2::FullMatch(name, re) || name.ends_with(".lock") || contains(name, ".."))
    return base::Fail(i18n::Errorf(
        "недопустимое имя удалённого репозитория %q: латиница, цифры, «-», «_», «.»", name));
  return base::Ok();
}

base::Result<std::string> validRemoteURL(std::string_view address) {
  std::string a = internal::trim(address);
  // The length 3 is needed: without it the view would end before the NUL, and that byte would go
  // unchecked.
  if (a.empty() || a.starts_with("-") || a.find_first_of(std::string_view("\n\r\0", 3)) != a.npos)
    return base::Fail(base::Error(i18n::T("укажите URL удалённого репозитория")));
  return a;
}

// Runs one listing, then one get-url for each name. A failed listing looks the same as having no
// remotes; a failed get-url keeps the remote with an empty url and webUrl.
std::vector<Remote> Repo::Remotes(const base::Context& ctx) const {
  std::vector<Remote> out;
  auto r = local(ctx, {"remote"});
  if (r.err) return out;
  for (auto name : base::Fields(r.out)) {
    Remote rm;
    rm.name = std::string(name);
    if (auto u = local(ctx, {"remote", "get-url", rm.name}); !u.err) rm.url = internal::trim(u.out);
    rm.webUrl = WebURL(rm.url);
    // mainRemote falls back to the first entry, so this order decides which remote is used by
    // default.
    if (rm.name == "origin") {
      out.insert(out.begin(), std::move(rm));
    } else {
      out.push_back(std::move(rm));
    }
  }
  return out;
}

// Prefers the remote configured for the current branch, but only if it is in the list: Git writes
// "." there for a branch that follows a local one. A detached HEAD has no branch and takes the
// first remote.
std::string Repo::mainRemote(const base::Context& ctx) const {
  auto remotes = Remotes(ctx);
  if (remotes.empty()) return {};
  std::string branch = currentBranch(ctx);
  if (branch.empty()) return remotes.front().name;
  std::string set = config(ctx, "branch." + branch + ".remote");
  for (const auto& r : remotes) {
    if (r.name == set) return set;
  }
  return remotes.front().name;
}

std::string Repo::PullRequestURL(const base::Context& ctx, const std::string& branch) const {
  auto r = local(ctx, {"remote", "get-url", mainRemote(ctx)});
  if (r.err) return {};
  // The gitx:: prefix is needed, since the plain name would find this member instead of the free
  // function.
  return gitx::PullRequestURL(WebURL(internal::trim(r.out)), branch, DefaultBranch(ctx));
}

namespace {
bool hasRemote(const std::vector<Remote>& list, std::string_view name) {
  for (const auto& r : list) {
    if (r.name == name) return true;
  }
  return false;
}
}  // namespace

// git remote add fails on a name that exists and set-url on one that doesn't, so the current list
// decides between them. Both values are checked before Git changes anything.
base::Status Repo::SetRemote(const base::Context& ctx, const std::string& name,
                             std::string_view address) const {
  if (auto v = validRemoteName(name); !v) return v;
  auto a = validRemoteURL(address);
  if (!a) return base::Fail(a.error());
  if (!hasRemote(Remotes(ctx), name)) return fromRun(local(ctx, {"remote", "add", name, *a}));
  return fromRun(local(ctx, {"remote", "set-url", name, *a}));
}

base::Status Repo::RenameRemote(const base::Context& ctx, const std::string& oldName,
                                const std::string& newName) const {
  auto list = Remotes(ctx);
  if (!hasRemote(list, oldName))
    return base::Fail(i18n::Errorf("удалённый репозиторий %q не найден", oldName));
  if (auto v = validRemoteName(newName); !v) return v;
  // This must precede the next test, which would find the unchanged name in the list and refuse it
  // as taken.
  if (newName == oldName) return base::Ok();
  if (hasRemote(list, newName))
    return base::Fail(i18n::Errorf("удалённый репозиторий %q уже есть", newName));
  return fromRun(local(ctx, {"remote", "rename", oldName, newName}));
}

// Only a name found in the list goes on to the command, so its form needs no check of its own;
// FetchRemote works the same way.
base::Status Repo::RemoveRemote(const base::Context& ctx, const std::string& name) const {
  if (!hasRemote(Remotes(ctx), name))
    return base::Fail(i18n::Errorf("удалённый репозиторий %q не найден", name));
  return fromRun(local(ctx, {"remote", "remove", name}));
}

base::Status Repo::FetchRemote(const base::Context& ctx, const std::string& name) const {
  if (!hasRemote(Remotes(ctx), name))
    return base::Fail(i18n::Errorf("удалённый репозиторий %q не найден", name));
  return fromRun(network(ctx, {"fetch", "--prune", "--quiet", name}));
}

base::Status Repo::AddRemote(const base::Context& ctx, std::string_view address) const {
  return SetRemote(ctx, "origin", address);
}

// Ties the current branch to origin, which must already be set. A branch with commits gets an
// upstream and perhaps a new name, but nothing is merged; a repository without commits takes over
// the remote branch and its files.
base::Status Repo::LinkRemote(const base::Context& ctx) const {
  if (auto r = network(ctx, {"fetch", "--quiet", "--prune", "origin"}); r.err)
    return base::Fail(*r.err);
  // Asks the server for its default branch and records it as origin/HEAD. The result is dropped,
  // so a failure here doesn't stop the linking.
  network(ctx, {"remote", "set-head", "origin", "--auto"});

  std::string branch = currentBranch(ctx);
  if (branch.empty()) return base::Ok();
  bool hasCommits = has(ctx, "HEAD");

  if (!has(ctx, "refs/remotes/origin/" + branch)) {
    std::string d = DefaultBranch(ctx);
    if (hasCommits) {
      // Renames only when the target exists on origin and is free locally. With commits on master
      // and only main on origin, master becomes main; a branch called topic is left as it is,
      // without an upstream.
      if ((branch == "master" || branch == "main") && !d.empty() && d != branch &&
          has(ctx, "refs/remotes/origin/" + d) && !has(ctx, "refs/heads/" + d)) {
        if (auto r = local(ctx, {"branch", "-m", branch, d}); r.err) return base::Fail(*r.err);
        return fromRun(local(ctx, {"branch", "--set-upstream-to=origin/" + d, d}));
      }
      return base::Ok();
    }
    if (d.empty() || !has(ctx, "refs/remotes/origin/" + d)) return base::Ok();
    // With no commits yet, HEAD can simply be pointed at another unborn branch; there is nothing
    // to move.
    if (auto r = local(ctx, {"symbolic-ref", "HEAD", "refs/heads/" + d}); r.err)
      return base::Fail(*r.err);
    branch = d;
  }

  if (!hasCommits) {
    // A mixed reset sets the branch and the index to origin's commit but leaves the working files
    // alone. Files absent from disk then count as deleted, and checking out just those keeps local
    // files with the same names.
    if (auto r = local(ctx, {"reset", "--quiet", "--mixed", "origin/" + branch}); r.err)
      return base::Fail(*r.err);
    auto del = local(ctx, {"ls-files", "--deleted", "-z"});
    if (!del.err && !del.out.empty()) {
      std::string names;
      size_t start = 0;
      while (start < del.out.size()) {
        size_t z = del.out.find('\0', start);
        if (z == std::string::npos) z = del.out.size();
        if (z > start) names.append(del.out, start, z - start).push_back('\0');
        start = z + 1;
      }
      if (!names.empty()) {
        // The names go on standard input: a large remote would overflow the argument list.
        auto r = local(ctx, {"checkout", "--pathspec-from-file=-", "--pathspec-file-nul"}, names);
        if (r.err) return base::Fail(*r.err);
      }
    }
  }

  // An upstream that already resolves is kept, whichever remote it belongs to.
  if (local(ctx, {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{u}"}).err)
    return fromRun(local(ctx, {"branch", "--set-upstream-to=origin/" + branch, branch}));
  return base::Ok();
}

}  // namespace corvane::gitx
