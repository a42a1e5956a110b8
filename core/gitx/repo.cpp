// Opening, creating and cloning repositories, the shared queries and the merge-into state.

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "core/base/fsutil.h"
#include <nlohmann/json.hpp>

#include "core/base/json.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/gitx/gitx.h"
#include "core/gitx/internal.h"
#include "core/i18n/i18n.h"

namespace corvane::gitx {

namespace {

// Links are left unresolved here. If the current folder can't be read, the cleaned path comes back
// still relative.
std::string absolute(const std::string& p) {
  if (base::IsAbs(p)) return base::Clean(p);
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return base::Clean(p);
  return base::Join({cwd, p});
}

// The path with links resolved, or the path itself when that fails.
std::string resolved(const std::string& p) {
  std::string real = base::RealLocation(p);
  return real.empty() ? p : real;
}

// stat follows links, so a link to a folder counts as a folder; a missing or unreadable path
// counts as none.
bool isDir(const std::string& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Asks Git for the top folder and the Git folder, then works out where dir lies below the top. If
// link points to ours/api, opening link/users gives ours as Root and "api/users" as Prefix.
base::Result<Repo> Git::Open(const base::Context& ctx, const std::string& dir) const {
  auto r = run(ctx, dir, std::nullopt, false, {"rev-parse", "--show-toplevel", "--git-dir"});
  if (r.err) {
    if (auto u = untrusted(*r.err)) return base::Fail(internal::untrustedError(*u));
    if (base::ToLower(r.err->message()).find("not a git repository") != std::string::npos)
      return base::Fail(Err(ErrNotARepo));
    return base::Fail(*r.err);
  }
  // The output has two lines, the top folder and then the Git folder. Without a second line gitDir
  // stays empty, and GitDir falls back to .git under Root.
  std::string out = internal::trim(r.out);
  auto nl = out.find('\n');
  std::string top = base::Clean(internal::trim(std::string_view(out).substr(0, nl)));
  std::string gitDir;
  if (nl != std::string::npos) {
    gitDir = internal::trim(std::string_view(out).substr(nl + 1));
    if (!gitDir.empty()) {
      // Git may answer with just ".git", which counts from dir and not from the folder of this
      // process.
      if (!base::IsAbs(gitDir)) gitDir = base::Join({dir, gitDir});
      gitDir = absolute(gitDir);
    }
  }
  // Both paths must have their links resolved before they are compared, or a folder reached
  // through a link would seem to lie outside the repository.
  std::string root = resolved(top);
  std::string absDir = resolved(absolute(dir));
  auto rel = base::Rel(root, absDir);
  // Outside means a first element "..": a folder named "..x" is inside.
  if (!rel || *rel == ".." || rel->starts_with("../")) {
    return base::Fail(i18n::Errorf("коллекция находится вне репозитория %s", root));
  }
  Repo repo;
  // The Repo holds its own copy of this Git, so settings changed on the original later don't reach
  // it.
  repo.git_ = *this;
  repo.Root = root;
  repo.Prefix = *rel == "." ? "" : *rel;
  repo.GitDir = gitDir.empty() ? base::Join({root, ".git"}) : gitDir;
  return repo;
}

// If init with -b fails, a plain init is tried and HEAD is then pointed at master, which works
// because no commit exists yet. An error comes from the second attempt, not the first.
base::Status Git::Init(const base::Context& ctx, const std::string& dir) const {
  if (!run(ctx, dir, std::nullopt, false, {"init", "-b", "master"}).err) return base::Ok();
  if (auto r = run(ctx, dir, std::nullopt, false, {"init"}); r.err) return base::Fail(*r.err);
  if (auto r = run(ctx, dir, std::nullopt, false, {"symbolic-ref", "HEAD", "refs/heads/master"});
      r.err)
    return base::Fail(*r.err);
  return base::Ok();
}

// The "--" ends the options, so an address that begins with a dash is read as an address.
base::Status Git::Clone(const base::Context& ctx, const std::string& address,
                        const std::string& dir) const {
  std::string parent = base::Dir(absolute(dir));
  // Quiet: a failure reads as Git's error alone, without the "Cloning into" line before it.
  auto r = run(ctx, parent, std::nullopt, true, {"clone", "--quiet", "--", address, dir});
  if (r.err) return base::Fail(*r.err);
  return base::Ok();
}

// Runs at Root, not in the collection, so paths given to Git and read from it count from the top.
// It differs from network in the fourth argument of run, which is true there and in Clone.
Git::RunResult Repo::local(const base::Context& ctx, const std::vector<std::string>& args,
                           const std::optional<std::string>& stdinBytes) const {
  return git_.run(ctx, Root, stdinBytes, false, args);
}

Git::RunResult Repo::network(const base::Context& ctx, const std::vector<std::string>& args) const {
  return git_.run(ctx, Root, std::nullopt, true, args);
}

// Any failure counts as absent. In a repository without commits HEAD doesn't resolve, which is how
// LinkRemote recognises one.
bool Repo::has(const base::Context& ctx, const std::string& name) const {
  return !local(ctx, {"rev-parse", "-q", "--verify", name}).err;
}

// A commit counts as its own ancestor. Git's plain no and an error such as an unknown name both
// give false.
bool Repo::isAncestor(const base::Context& ctx, const std::string& a, const std::string& b) const {
  return !local(ctx, {"merge-base", "--is-ancestor", a, b}).err;
}

// Covers the whole tree, including files outside Prefix. With -z names arrive unquoted and end in
// NUL, so spaces and non-Latin letters survive. A failed command gives an empty list, just as
// having no conflicts does.
std::vector<std::string> Repo::unmerged(const base::Context& ctx) const {
  auto r = local(ctx, {"diff", "--name-only", "-z", "--diff-filter=U"});
  std::vector<std::string> out;
  if (r.err) return out;
  size_t start = 0;
  while (start < r.out.size()) {
    size_t z = r.out.find('\0', start);
    if (z == std::string::npos) z = r.out.size();
    if (z > start) out.push_back(r.out.substr(start, z - start));
    start = z + 1;
  }
  return out;
}

// Reading the symbolic ref also works before the first commit. A detached HEAD makes it fail,
// hence the empty string.
std::string Repo::currentBranch(const base::Context& ctx) const {
  auto r = local(ctx, {"symbolic-ref", "-q", "--short", "HEAD"});
  return r.err ? std::string() : internal::trim(r.out);
}

std::string Repo::config(const base::Context& ctx, const std::string& key) const {
  auto r = local(ctx, {"config", "--get", key});
  return r.err ? std::string() : internal::trim(r.out);
}

// With Prefix "api", "api/a.yaml" gives "a.yaml". "apis/a.yaml" is outside because a slash must
// follow the prefix, and so is "api" itself.
std::pair<std::string, bool> Repo::InCollection(std::string_view path) const {
  if (Prefix.empty()) return {std::string(path), true};
  if (path.size() > Prefix.size() && path.starts_with(Prefix) && path[Prefix.size()] == '/')
    return {std::string(path.substr(Prefix.size() + 1)), true};
  return {{}, false};
}

// Callers get both names or nothing: a missing file, broken JSON, or an absent, empty or
// non-string field all count as no merge in progress.
std::optional<MergeIntoState> Repo::loadMergeInto() const {
  auto text = base::ReadFile(base::Join({GitDir, "corvane-merge-into.json"}));
  if (!text) return std::nullopt;
  auto doc = base::ParseJSON(*text);
  if (!doc || !doc->is_object()) return std::nullopt;
  auto field = [&](const char* k) -> std::string {
    auto it = doc->find(k);
    return it != doc->end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  MergeIntoState s{.target = field("target"), .back = field("back")};
  if (s.target.empty() || s.back.empty()) return std::nullopt;
  return s;
}

namespace internal {
bool folderExists(const std::string& p) { return isDir(p); }

// The pieces point into s, which must outlive them. Empty pieces are kept: "a,,b" split at the
// comma gives three, and an empty string gives one.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == s.npos ? s.npos : at - start));
    if (at == s.npos) break;
    start = at + 1;
  }
  return out;
}

base::Status fromRun(const Git::RunResult& r) {
  if (r.err) return base::Fail(*r.err);
  return base::Ok();
}
}  // namespace internal

}  // namespace corvane::gitx
