// The read-only secret view agents get.
#include <cstdlib>

#include "core/mcpserver/mcpserver.h"

namespace corvane::mcpserver {

std::string EnvKey(std::string_view name) {
  std::string out = "CORVANE_VAR_";
  bool inRun = false;
  for (char c : name) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum) {
      out.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
      inRun = false;
    } else if (!inRun) {
      out.push_back('_');
      inRun = true;
    }
  }
  return out;
}

std::optional<std::string> AgentSecrets::Get(std::string_view scope, std::string_view name) const {
  // The GitHub token and the Git logins are the desktop program's; an environment variable
  // named like them must not stand in for them.
  if (!scope.starts_with("github") && scope != "git-cred") {
    if (const char* v = std::getenv(EnvKey(name).c_str())) return std::string(v);
  }
  std::call_once(once_, [this] {
    // Without a state folder there is no secrets file to fall back to: the keyring only.
    store_ = StateDir.empty() ? secrets::NewKeychain() : secrets::New(StateDir);
  });
  return store_ ? store_->Get(scope, name) : std::nullopt;
}

base::Status AgentSecrets::Set(std::string_view, std::string_view, std::string_view) const {
  return base::Ok();
}

base::Status AgentSecrets::Delete(std::string_view, std::string_view) const { return base::Ok(); }

}  // namespace corvane::mcpserver
