// The two registry tools and the mapping of Git addresses to clone folders.
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <re2/re2.h>

#include "core/base/format.h"
#include "core/base/fsutil.h"
#include "core/base/json.h"
#include "core/base/path.h"
#include "core/base/redact.h"
#include "core/base/text.h"
#include "core/base/url.h"
#include "core/gitx/gitx.h"
#include "core/mcpserver/mcpserver.h"

namespace corvane::mcpserver {
namespace {

using ojson = nlohmann::ordered_json;

const RE2& treeLink() {
  static const RE2 re(R"(^(https?://[^/]+/.+?)(?:/-)?/tree/([^/]+)(?:/(.*))?$)");
  return re;
}

// Runs of characters outside [A-Za-z0-9._-] become one "_".
std::string sanitize(std::string_view s) {
  // A slash is replaced too, so the result is always a single path element: "feat/x y" becomes
  // "feat_x_y". Dots pass unchanged, which is why cloneDir still has to deal with "." and ".."
  // afterwards.
  std::string out;
  bool inRun = false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-';
    if (ok) {
      out.push_back(c);
      inRun = false;
    } else if (!inRun) {
      out.push_back('_');
      inRun = true;
    }
  }
  return out;
}

// Shared by both tools so that an entry looks the same in either answer. Branch and remote are
// left out when empty, as for a plain local folder.
ojson entryJSON(const entry& e) {
  ojson j = {{"id", e.id},         {"name", e.name},    {"path", e.path},
                      {"source", e.source}, {"exists", e.exists}};
  if (!e.branch.empty()) j["branch"] = e.branch;
  if (!e.remote.empty()) j["remote"] = e.remote;
  return j;
}

// Git's failures as an agent reads them: the plain codes the desktop program acts on become
// sentences, and addresses lose their credentials.
std::string errText(const base::Error& e) {
  std::string text = e.message();
  if (gitx::Is(e, gitx::ErrIdentityMissing)) {
    text = "Git has no user name and e-mail address for commits: set them with git config "
           "--global user.name and user.email";
  } else if (gitx::Is(e, gitx::ErrGitNotFound)) {
    text = "the git program was not found: install Git to use repositories";
  } else if (gitx::Is(e, gitx::ErrNotARepo)) {
    text = "the folder is not a Git repository";
  } else if (auto* auth = e.As<gitx::AuthError>(); auth && text == auth->Text()) {
    // Reworded only when the message is exactly the plain login code. An error that carries more
    // text around it keeps that text.
    text = base::Format("the Git server %s asks for a login: %s", auth->Host, auth->Msg);
  } else if (e.kind() == base::ErrorKind::Cancelled) {
    text = "cancelled";
  }
  // Runs on every path, since text that matched no case above may still quote an address with a
  // login in it.
  return base::RedactURLs(text);
}

// Whether the failure was the call's own end (an interrupt, a cancellation, the time limit)
// rather than anything about the repository or its login.
bool stopped(const base::Error& e) {
  // openCollection asks this to avoid suggesting a login when the clone merely ran out of time or
  // was cancelled.
  return e.Is(base::ErrorKind::Cancelled) || e.Is(base::ErrorKind::DeadlineExceeded);
}

}  // namespace

// An explicit branch or folder argument wins, then the "#branch" fragment, then what a tree link
// says. Text that is no tree link comes back as the repository without its outer spaces and
// fragment.
gitTarget parseGitURL(std::string_view url, std::string branch, std::string folder) {
  std::string address(base::TrimSpace(url));
  // The fragment is cut before the link is matched, otherwise "#feature" would end up inside the
  // link's branch or folder.
  if (auto hash = address.find('#'); hash != std::string::npos) {
    if (branch.empty()) branch = address.substr(hash + 1);
    address.resize(hash);
  }
  // The trimmed copy serves only the match. An address that is no tree link keeps its trailing
  // slash.
  std::string trimmed(base::TrimRight(std::string_view(address), "/"));
  std::string repo, linkBranch, linkFolder;
  if (RE2::FullMatch(trimmed, treeLink(), &repo, &linkBranch, &linkFolder)) {
    address = repo;
    if (branch.empty()) branch = linkBranch;
    // Only the folder taken from a link is percent-decoded: "a%20b" becomes "a b". A malformed
    // escape such as "a%zz" gives an empty folder, which means the repository root.
    if (folder.empty()) folder = base::PathUnescape(linkFolder).value_or("");
  }
  folder = std::string(base::Trim(std::string_view(folder), "/"));
  return {address, branch, folder};
}

// The result depends only on the arguments, so a later call with the same address and branch finds
// the earlier clone. The branch is part of the name, which gives each one its own working copy
// instead of switching a shared one.
std::string cloneDir(const std::string& stateDir, std::string_view repository,
                     std::string_view branch) {
  std::string rest;
  auto u = base::ParseURL(repository);
  if (u && !u->host.empty()) {
    std::string path(base::Trim(std::string_view(u->path), "/"));
    if (path.ends_with(".git")) path.resize(path.size() - 4);
    rest = u->host + "/" + path;
  } else if (auto at = repository.find('@'); at != std::string_view::npos) {
    rest = std::string(repository.substr(at + 1));
    if (rest.ends_with(".git")) rest.resize(rest.size() - 4);
    // The first colon separates host and path in this form: "git@host:group/repo.git" becomes
    // "host/group/repo".
    if (auto colon = rest.find(':'); colon != std::string::npos) rest[colon] = '/';
  } else {
    rest = std::string(repository);
  }
  std::vector<std::string> elems;
  size_t start = 0;
  // The bound includes rest.size() so that the last element, which has no slash after it, is
  // handled by the same loop; start then moves past the end and the loop stops.
  while (start <= rest.size()) {
    size_t slash = rest.find('/', start);
    if (slash == std::string::npos) slash = rest.size();
    std::string e = sanitize(std::string_view(rest).substr(start, slash - start));
    if (e == "..") e = "_";
    if (!e.empty() && e != ".") elems.push_back(e);
    start = slash + 1;
  }
  if (!branch.empty()) {
    // sanitize never lets an "@" through, so the one added here always marks the start of the
    // branch. A branch named ".." is harmless as a suffix: "x@..".
    std::string b = "@" + sanitize(branch);
    if (elems.empty()) {
      elems.push_back(b);
    } else {
      elems.back() += b;
    }
  }
  std::string dir = stateDir + "/repos";
  for (const auto& e : elems) dir += "/" + e;
  return dir;
}

// Git only adds detail here. Without it, or when a repository can't be opened or read in time, the
// entry is still listed with the branch and remote it already had.
base::Result<std::string> Server::listCollections(const base::Context& ctx, std::string_view) {
  auto list = collections();
  if (Git) {
    if (auto git = Git()) {
      for (auto& e : list) {
        if (!e.exists) continue;
        // The limit applies to each collection, so one slow repository does not use up the time of
        // the next.
        auto [c, cancel] = base::WithTimeout(ctx, std::chrono::seconds(5));
        auto repo = git->Open(c, e.path);
        auto st = repo ? repo->Status(c) : base::Result<gitx::Status>(base::Fail(repo.error()));
        // Called before the check below so that the timeout is ended on the failing path as well.
        cancel();
        if (!st) continue;
        e.branch = st->branch;
        e.remote = base::RedactURL(st->remote);
      }
    }
  }
  ojson out = ojson::object();  // keys written in sorted order
  // Stays null until there is a first entry, so an empty list is written as null and not as [].
  ojson arr = nullptr;
  for (const auto& e : list) {
    if (arr.is_null()) arr = ojson::array();
    arr.push_back(entryJSON(e));
  }
  out["collections"] = arr;
  // An empty id asks for the default. When resolve gives none, the default is an empty string and
  // the note tells the agent to name a collection.
  auto def = resolve("");
  out["default"] = def ? *def : std::string();
  if (!def) out["note"] = "pass collection (id) to the other tools";
  return base::WriteJSON(out, 2);
}

// When both are given, url wins and path is not looked at. Either way the result is one folder to
// search, and every collection found below it is remembered and returned.
base::Result<std::string> Server::openCollection(const base::Context& ctx, std::string_view args) {
  std::string path, url, branch, folder;
  if (auto s = parseArgs(args, {{"path", &path}, {"url", &url}, {"branch", &branch},
                                {"folder", &folder}});
      !s) {
    return base::Fail(s.error());
  }
  std::string search, remembered, rememberedBranch;
  // Stays null for a local folder; only the Git branch has something to report.
  ojson notes = nullptr;
  if (!url.empty()) {
    if (!Git || StateDir.empty()) return base::Fail("cloning is not available in this mode");
    gitTarget t = parseGitURL(url, branch, folder);
    auto git = Git();
    if (!git) return base::Fail(base::Error(errText(git.error())));
    std::string dir = cloneDir(StateDir, t.repository, t.branch);
    // One limit covers all the Git work of this call: clone and checkout, or fetch and pull.
    auto [c, cancel] = base::WithTimeout(ctx, std::chrono::minutes(10));
    std::string note;
    struct stat st{};
    // An existing .git entry means an earlier call made this clone, so it is updated rather than
    // cloned again.
    if (::lstat((dir + "/.git").c_str(), &st) != 0) {
      // The state folder itself stays owner-only; the folders below it are ordinary.
      if (auto s = base::MakeDirs(StateDir, 0700); !s) return base::Fail(s.error());
      // Only the parent is made here; the last folder is left to the clone.
      if (auto s = base::MakeDirs(base::Dir(dir), 0755); !s) return base::Fail(s.error());
      if (auto s = git->Clone(c, t.repository, dir); !s) {
        if (stopped(s.error())) return base::Fail(base::Format("git clone: %s", errText(s.error())));
        return base::Fail(base::Format(
            "git clone: %s (for a private repository add a login in the Corvane app: Settings → "
            "Git)",
            errText(s.error())));
      }
      note = "cloned into " + dir;
      if (!t.branch.empty()) {
        auto repo = git->Open(c, dir);
        base::Status switched = repo ? repo->Checkout(c, t.branch) : base::Fail(repo.error());
        if (!switched) {
          std::error_code ec;
          // Without the removal the next call would find .git, skip the checkout and serve the
          // wrong branch under this branch's name. A failure to remove is ignored so that the
          // checkout error is the one reported.
          std::filesystem::remove_all(dir, ec);
          return base::Fail(base::Format("branch %q: %s", t.branch, errText(switched.error())));
        }
      }
    } else {
      auto repo = git->Open(c, dir);
      if (!repo) return base::Fail(base::Error(errText(repo.error())));
      // From here on a failure is only a note: the local copy can still be used offline or after
      // the login has expired.
      if (auto f = repo->Fetch(c); !f) {
        note = "fetch failed, using the local copy: " + errText(f.error());
      } else if (auto p = repo->Pull(c); !p) {
        note = "could not update the local copy: " + errText(p.error());
      } else {
        note = "updated from the server";
      }
    }
    search = dir;
    if (!t.folder.empty()) {
      search = base::Join({dir, t.folder});
      // Checked on the real folders too: a link in the repository must not lead outside it.
      if (!within(dir, search) || !within(canon(dir), canon(search))) {
        return base::Fail("folder must be inside the repository");
      }
    }
    notes = ojson::array({note});
    // The login is stripped before the address is handed to remember.
    remembered = base::RedactURL(t.repository);
    rememberedBranch = t.branch;
  } else {
    if (path.empty()) {
      return base::Fail("pass path (a local folder) or url (a Git repository, optionally with branch)");
    }
    std::string abs = projectPath(Project, path);
    struct stat st{};
    if (::stat(abs.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return base::Fail(base::Format("%s is not a folder", abs));
    }
    search = abs;
  }
  auto found = Discover(search);
  if (found.empty()) return base::Fail(base::Format("no Corvane collection (corvane.yaml) in %s", search));
  std::vector<std::string> paths;
  for (const auto& f : found) {
    // Paths are made canonical because they are compared below with those of collections(), and
    // two spellings of one folder would not match.
    paths.push_back(canon(f));
    remember(paths.back(), remembered, rememberedBranch);
  }
  ojson list = ojson::array();
  // The list is read again after remembering, since the ids the agent needs come from these
  // entries. Only those opened by this call are kept.
  for (const auto& e : collections()) {
    if (std::find(paths.begin(), paths.end(), e.path) != paths.end()) list.push_back(entryJSON(e));
  }
  // Keys are written in sorted order by hand, because ordered_json keeps the order of insertion.
  ojson out = {
      {"hint",
       "pass the id as collection to the other tools; get_api_reference gives a compact "
       "description of the API"},
      {"notes", notes},
      {"opened", list}};
  return base::WriteJSON(out, 2);
}

}  // namespace corvane::mcpserver
