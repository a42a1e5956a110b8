#pragma once
// The desktop program's state folder seen from outside it: the folder's path, a read-only
// view of its settings file config.json, and a Git handle built from those settings.

#include <memory>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/gitx/gitx.h"
#include "core/secrets/secrets.h"

namespace corvane::appstate {

struct GitCred {
  std::string host;
  std::string user;
};

struct NetConfig {
  std::string proxyMode;
  std::string proxyUrl;
  std::string proxyBypass;
};

// The keys of config.json that other programs read; the rest of the file is ignored.
struct Config {
  std::vector<std::string> recent;
  std::vector<GitCred> gitCreds;
  NetConfig net;
};

// The user configuration folder: XDG_CONFIG_HOME when it is absolute, else ~/.config when
// that variable is unset or empty; empty when it cannot be determined (a relative
// XDG_CONFIG_HOME, or no HOME).
std::string ConfigHome();

// <user configuration folder>/corvane; without a usable configuration folder, <TMPDIR or
// /tmp>/corvane. A shared-temporary folder that belongs to another user or that others may
// write is refused: the result is then empty (no state folder).
std::string Dir();

// The desktop's settings file in the state folder dir: dir/config.json.
std::string ConfigPath(const std::string& dir);

// config.json in dir; a missing or unreadable file gives an empty Config, and a malformed one
// whatever could be read.
Config Load(const std::string& dir);

// The Git host of the GitHub service, for which a stored GitHub token is the credential (the
// build setting CORVANE_GITHUB_HOST, github.com unless the build says otherwise).
std::string GitHubHost();

// The proxy variables for git child processes: only a manual proxy with an address gives any,
// HTTPS_PROXY and HTTP_PROXY, then NO_PROXY when the bypass list is set. No lower-case forms.
std::vector<std::string> GitProxyEnv(const NetConfig& net);

// The git program with the settings' manual proxy in its environment and, when a store is
// given, a credentials callback: the stored GitHub token first, then every gitCreds login
// whose secret the store holds. Fails only when git is not installed.
base::Result<gitx::Git> Git(const std::string& dir, std::shared_ptr<const secrets::Store> store);

}  // namespace corvane::appstate
