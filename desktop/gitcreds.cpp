// Git logins per host, the credential callback of every git handle, and the GitHub token
// with its check against GitHub's REST API.

#include <chrono>
#include <utility>

#include "core/appstate/appstate.h"
#include "core/base/json.h"
#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "core/netcfg/netcfg.h"
#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/gitops.h"

namespace corvane::desktop {
namespace {

// Splits a git login in two: the host and user go into the configuration list, the secret into the
// secret store under the normalised host, and gitCreds joins the halves again. Setting and
// deleting both normalise the host first, so different spellings of one server share one entry.
// The list is read and changed under mu, while the calls to the store run outside it. A GitHub
// token takes its own path and is stored after the API has answered 200 within this deadline.
constexpr auto kTokenCheckDeadline = std::chrono::seconds(15);

}  // namespace

std::string normGitHost(std::string_view host) {
  std::string h = base::ToLower(base::TrimSpace(host));
  if (size_t scheme = h.find("://"); scheme != std::string::npos) h.erase(0, scheme + 3);
  if (size_t end = h.find_first_of("/?#"); end != std::string::npos) h.resize(end);
  if (size_t at = h.rfind('@'); at != std::string::npos) h.erase(0, at + 1);
  return h;
}

std::vector<GitCredInfo> App::GitCredentials() {
  std::lock_guard l(mu);
  return cfg.GitCreds.value_or(std::vector<GitCredInfo>{});
}

base::Status App::GitSetCredential(std::string host, std::string user, std::string secret) {
  std::string h = normGitHost(host);
  std::string s(base::TrimSpace(std::string_view(secret)));
  if (h.empty() || s.empty()) return base::Fail(i18n::Errorf("укажите сервер и токен (пароль)"));
  // The secret is stored before the list changes, so a store failure returns with the
  // configuration untouched.
  if (auto st = store->Set("git-cred", h, s); !st) return st;
  std::lock_guard l(mu);
  // The new entry goes first and replaces an old one for the same host: setting b in [a, b] gives
  // [b, a].
  std::vector<GitCredInfo> creds{{h, std::string(base::TrimSpace(std::string_view(user)))}};
  if (cfg.GitCreds) {
    for (GitCredInfo& c : *cfg.GitCreds) {
      if (c.host != h) creds.push_back(std::move(c));
    }
  }
  cfg.GitCreds = std::move(creds);
  saveCfg();
  return base::Ok();
}

void App::GitDeleteCredential(std::string host) {
  std::string h = normGitHost(host);
  (void)store->Delete("git-cred", h);
  std::lock_guard l(mu);
  if (cfg.GitCreds) std::erase_if(*cfg.GitCreds, [&](const GitCredInfo& c) { return c.host == h; });
  saveCfg();
}

std::vector<gitx::HostCred> App::gitCreds() {
  std::vector<gitx::HostCred> out;
  if (std::string token = store->Get("github", "token").value_or(""); !token.empty()) {
    out.push_back({opts_.GitHubHost.empty() ? appstate::GitHubHost() : opts_.GitHubHost, "x-access-token", token});
  }
  // GitCredentials returns a copy taken under mu, so the store is read below without holding it. A
  // login whose secret is missing or unreadable is left out.
  std::vector<GitCredInfo> creds = GitCredentials();
  for (const GitCredInfo& c : creds) {
    if (std::string secret = store->Get("git-cred", c.host).value_or(""); !secret.empty()) {
      out.push_back({c.host, c.user, secret});
    }
  }
  return out;
}

base::Result<std::string> App::SetGitHubToken(std::string token) {
  std::string t(base::TrimSpace(std::string_view(token)));
  // A blank token means removal, which needs no request.
  if (t.empty()) {
    if (auto s = store->Delete("github", "token"); !s) return base::Fail(s.error());
    return std::string();
  }
  // The plain client: the window's context carries no network settings, so the system's proxy
  // variables apply and none of the desktop's own.
  std::string url = opts_.GitHubUserURL.empty() ? std::string(CORVANE_GITHUB_USER_URL) : opts_.GitHubUserURL;
  netcfg::Request req;
  req.URL = url;
  req.Header.Add("Authorization", "Bearer " + t);
  req.Header.Add("Accept", "application/vnd.github+json");
  auto [c, cancel] = base::WithTimeout(ctx, kTokenCheckDeadline);
  auto res = netcfg::Client(c, url).Do(c, std::move(req));
  cancel();
  if (!res) return base::Fail(i18n::Errorf("не удалось проверить токен: %w", res.error()));
  if (res->Status != 200) return base::Fail(i18n::Errorf("GitHub отклонил токен (HTTP %d)", res->Status));
  std::string login;
  // The status alone decides acceptance: with a body that is not JSON or has no string login, the
  // token is still stored and the returned login is empty.
  if (auto doc = base::ParseJSON(res->Body); doc && doc->is_object()) {
    if (auto it = doc->find("login"); it != doc->end() && it->is_string()) login = it->get<std::string>();
  }
  if (auto s = store->Set("github", "token", t); !s) return base::Fail(s.error());
  return login;
}

void bindGitCreds(Bridge& b, App& a) {
  b.Bind("GitCredentials", a, &App::GitCredentials);
  b.Bind("GitSetCredential", a, &App::GitSetCredential);
  b.Bind("GitDeleteCredential", a, &App::GitDeleteCredential);
  b.Bind("SetGitHubToken", a, &App::SetGitHubToken);
}

}  // namespace corvane::desktop
