/*
 * Works out the desktop's state folder from the environment, reads its config.json leniently into
 * a Config, and builds a Git handle from the result. Git calls Load, turns the proxy settings into
 * child environment entries and hands the saved logins to a credentials callback. Nothing is
 * cached here: each Dir call looks at the environment again and each Load reads the file again.
 */
#include "core/appstate/appstate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core/base/fsutil.h"
#include "core/base/json.h"
#include "core/base/path.h"

namespace corvane::appstate {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A shared-temporary state folder is usable when it does not exist yet, or when it is a real
// folder of this user that nobody else may write.
bool safeShared(const std::string& dir) {
  struct stat st{};
  // lstat does not follow links, so a symlink fails the folder test below whatever it points to.
  // An error other than ENOENT refuses the folder.
  if (::lstat(dir.c_str(), &st) != 0) return errno == ENOENT;
  // 022 is the group and other write bits: mode 0755 passes, 0775 leaves 020 and is refused.
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

std::string text(const nlohmann::json& v, const char* key) {
  auto it = v.find(key);
  return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string ConfigHome() {
  std::string config = env("XDG_CONFIG_HOME");
  // A relative value ends the search here without trying HOME, and Dir then turns to the temporary
  // folder.
  if (!config.empty()) return base::IsAbs(config) ? config : std::string();
  return env("HOME").empty() ? std::string() : env("HOME") + "/.config";
}

std::string Dir() {
  if (std::string config = ConfigHome(); !config.empty()) return base::Join({config, "corvane"});
  std::string tmp = env("TMPDIR");
  std::string dir = base::Join({tmp.empty() ? "/tmp" : tmp, "corvane"});
  return safeShared(dir) ? dir : std::string();
}

std::string ConfigPath(const std::string& dir) { return base::Join({dir, "config.json"}); }

Config Load(const std::string& dir) {
  Config c;
  if (dir.empty()) return c;
  auto data = base::ReadFile(ConfigPath(dir));
  if (!data) return c;
  auto doc = base::ParseJSON(*data, {.keepNumbers = true});
  if (!doc || !doc->is_object()) return c;
  if (auto it = doc->find("recent"); it != doc->end() && it->is_array()) {
    for (const auto& v : *it) {
      if (v.is_string()) c.recent.push_back(v.get<std::string>());
    }
  }
  if (auto it = doc->find("gitCreds"); it != doc->end() && it->is_array()) {
    for (const auto& v : *it) {
      // An object without a host or user is still kept, with an empty string in that place.
      if (v.is_object()) c.gitCreds.push_back({text(v, "host"), text(v, "user")});
    }
  }
  if (auto it = doc->find("net"); it != doc->end() && it->is_object()) {
    c.net = {text(*it, "proxyMode"), text(*it, "proxyUrl"), text(*it, "proxyBypass")};
  }
  return c;
}

std::string GitHubHost() { return CORVANE_GITHUB_HOST; }

std::vector<std::string> GitProxyEnv(const NetConfig& net) {
  std::vector<std::string> env;
  if (net.proxyMode != "manual" || net.proxyUrl.empty()) return env;
  env.push_back("HTTPS_PROXY=" + net.proxyUrl);
  env.push_back("HTTP_PROXY=" + net.proxyUrl);
  if (!net.proxyBypass.empty()) env.push_back("NO_PROXY=" + net.proxyBypass);
  return env;
}

base::Result<gitx::Git> Git(const std::string& dir, std::shared_ptr<const secrets::Store> store) {
  auto git = gitx::Find();
  if (!git) return git;
  Config cfg = Load(dir);
  git->Env = GitProxyEnv(cfg.net);
  if (store) {
    // The callback owns a share of the store and a copy of the logins, so it can outlive this
    // call. The logins are fixed now, but secrets are looked up each time it runs.
    git->Creds = [store, creds = cfg.gitCreds] {
      std::vector<gitx::HostCred> out;
      if (auto token = store->Get("github", "token"); token && !token->empty()) {
        out.push_back({GitHubHost(), "x-access-token", *token});
      }
      for (const auto& c : creds) {
        if (auto secret = store->Get("git-cred", c.host); secret && !secret->empty()) {
          out.push_back({c.host, c.user, *secret});
        }
      }
      return out;
    };
  }
  return git;
}

}  // namespace corvane::appstate
