// The network family: the network log, the network settings with their check, certificate
// and body file dialogs, the open collection's cookie jar, server certificates and trusting
// them, and OAuth 2.0 tokens of the open collection.

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/appstate/appstate.h"
#include "core/base/atomicfile.h"
#include "core/base/fsutil.h"
#include "core/base/hash.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/collection/paths.h"
#include "core/i18n/i18n.h"
#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/methods.h"

namespace corvane::desktop {
namespace {

// A chosen path relative to the collection folder, unless it lies outside it (its first
// element is ".."; a name such as "..x" is inside) or no relative path can be made.
std::string relativeTo(const std::string& dir, const std::string& path) {
  // With the folder /w/c, /w/c/files/b.json gives files/b.json, while /w/o.json would give
  // ../o.json and so comes back unchanged.
  auto rel = base::Rel(dir, path);
  if (!rel || *rel == ".." || rel->starts_with("../")) return path;
  return *rel;
}

// The file of a trusted server certificate in certs/: the name made a file name, then the
// first four bytes of the text's SHA-256.
std::string certFileName(std::string_view name, std::string_view pem) {
  std::string slug = collection::Slug(name);
  // A name made of punctuation alone, such as "?!", leaves no usable slug, so the file is called
  // server- and its digits.
  if (slug.empty() || slug == "untitled") slug = "server";
  // The digits depend on the text alone: the same name and text lead to the same path again, while
  // another certificate under the same name gets a file of its own. "Staging API!" gives
  // staging-api-, eight hex digits and .pem.
  return slug + "-" + base::DigestHex(base::HashAlg::SHA256, pem).substr(0, 8) + ".pem";
}

constexpr std::string_view kEllipsis = "…";

}  // namespace

TokenInfo tokenInfo(const oauth2::Token& t) {
  TokenInfo ti;
  ti.Has = true;
  ti.Valid = t.Valid();
  ti.ExpiresAt = t.ExpiresAt;
  ti.Scope = t.Scope;
  ti.Refreshable = !t.RefreshToken.empty();
  const std::string& a = t.AccessToken;
  // A token of 17 bytes shows 8 + 6 and keeps 3 hidden; at 16 bytes or fewer the two ends would
  // reveal nearly all of it or overlap, so no part is shown.
  ti.Preview = a.size() > 16 ? a.substr(0, 8) + std::string(kEllipsis) + a.substr(a.size() - 6) : std::string(kEllipsis);
  return ti;
}

// Gives a copy made under netMu, so the caller can turn it into JSON while new exchanges are being
// logged.
std::vector<netcfg::TraceEntry> App::NetLog() {
  std::lock_guard l(netMu);
  return {netLog.begin(), netLog.end()};
}

// Removes the entries only. The numbering of entries is not reset here, so ids go on from where
// they were.
void App::NetLogClear() {
  std::lock_guard l(netMu);
  netLog.clear();
}

// Works on a copy: the lock covers only the copying, and the changes made for the page never reach
// cfg.
NetSettings App::GetNetSettings() {
  NetSettings s;
  {
    std::lock_guard l(mu);
    s = cfg.Net;
  }
  // An unset mode is shown as "system", while cfg keeps the empty string.
  if (s.ProxyMode.empty()) s.ProxyMode = "system";
  // The page learns from HasPassphrase that one is stored, but never gets the passphrase itself.
  if (s.ClientCerts) {
    for (ClientCertSetting& c : *s.ClientCerts) c.Passphrase.clear();
  }
  return s;
}

// Turns the page's settings into a netcfg::Config and lets its Validate decide about the rest. The
// first client certificate with a missing host or file ends the check. Nothing is stored, so
// testing and saving can share it.
base::Status App::validateNet(const NetSettings& s) {
  netcfg::Config c;
  c.ProxyMode = s.ProxyMode;
  c.ProxyURL = s.ProxyURL;
  c.ProxyBypass = s.ProxyBypass;
  if (s.CACerts) c.CACerts = *s.CACerts;
  if (s.ClientCerts) {
    for (const ClientCertSetting& e : *s.ClientCerts) {
      if (base::TrimSpace(std::string_view(e.Host)).empty()) {
        return base::Fail(i18n::Errorf("клиентский сертификат: укажите хост"));
      }
      // A PFX file is enough by itself; otherwise both the certificate and the key are needed.
      // With only CertFile = /c.pem the entry is refused.
      if (e.PFXFile.empty() && (e.CertFile.empty() || e.KeyFile.empty())) {
        return base::Fail(i18n::Errorf("клиентский сертификат %s: выберите PFX или пару сертификат + ключ", e.Host));
      }
      // A passphrase just typed wins. Settings that came from GetNetSettings have it blank with
      // HasPassphrase set, so the stored one is looked up; if none is found, the certificate is
      // checked with an empty passphrase.
      std::string pass = e.Passphrase;
      if (pass.empty() && e.HasPassphrase && store) pass = store->Get("client-cert", certKey(e)).value_or("");
      c.ClientCerts.push_back(
          {.Host = e.Host, .CertFile = e.CertFile, .KeyFile = e.KeyFile, .PFXFile = e.PFXFile, .Passphrase = pass});
    }
  }
  return c.Validate();
}

base::Status App::TestNetSettings(NetSettings s) { return validateNet(s); }

// The order matters: the check comes first, then the passphrases go to the secret store, and cfg
// changes last. Refused settings therefore touch neither the store nor cfg.
base::Status App::SaveNetSettings(NetSettings s) {
  if (auto v = validateNet(s); !v) return v;
  if (s.ClientCerts) {
    for (ClientCertSetting& e : *s.ClientCerts) {
      if (!e.Passphrase.empty()) {
        // A store that fails ends the save before cfg is changed, so cfg never claims a passphrase
        // that could not be kept. An entry without a new passphrase keeps its flag and its stored
        // secret.
        if (auto st = store->Set("client-cert", certKey(e), e.Passphrase); !st) return st;
        e.HasPassphrase = true;
      }
      // Blanked before cfg takes the settings, so that saveCfg has no passphrase to write.
      e.Passphrase.clear();
    }
  }
  std::shared_ptr<Workspace> w;
  {
    std::lock_guard l(mu);
    cfg.Net = s;
    saveCfg();
    // The shared pointer is copied under the same lock as the change to cfg; it keeps the
    // workspace alive for the two assignments made after the lock is released.
    w = ws;
  }
  // An open collection takes these two switches at once, without being opened again. With none
  // open only cfg changes.
  if (w) {
    w->CookiesDisabled = s.DisableCookies;
    w->AllowExternalFiles = s.AllowExternalFiles;
  }
  return base::Ok();
}

// Only the three proxy fields are handed over, copied under mu; the environment is built after the
// lock is released.
std::vector<std::string> App::gitEnv() {
  appstate::NetConfig net;
  {
    std::lock_guard l(mu);
    net = {cfg.Net.ProxyMode, cfg.Net.ProxyURL, cfg.Net.ProxyBypass};
  }
  return appstate::GitProxyEnv(net);
}

// The kind chooses nothing but the filter. An unknown kind is no error: it gets the dialog with
// "all files" alone.
base::Result<std::string> App::PickCertFile(std::string kind) {
  DialogOptions o;
  o.Title = i18n::T("Выберите файл");
  if (kind == "ca") {
    o.Filters.push_back({i18n::T("Сертификаты (*.pem, *.crt, *.cer)"), "*.pem;*.crt;*.cer"});
  } else if (kind == "cert") {
    o.Filters.push_back({i18n::T("Сертификат (*.pem, *.crt)"), "*.pem;*.crt;*.cer"});
  } else if (kind == "key") {
    o.Filters.push_back({i18n::T("Ключ (*.key, *.pem)"), "*.key;*.pem"});
  } else if (kind == "pfx") {
    o.Filters.push_back({"PKCS#12 (*.pfx, *.p12)", "*.pfx;*.p12"});
  }
  // Added last for each kind, so the specific filter comes first and a file with an unusual
  // extension can still be picked.
  o.Filters.push_back({i18n::T("Все файлы"), "*"});
  return shell().OpenFile(o);
}

base::Result<std::string> App::PickBodyFile() {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  DialogOptions o;
  o.Title = i18n::T("Файл для отправки");
  o.Folder = (*w)->Dir;
  auto chosen = shell().OpenFile(o);
  if (!chosen) return base::Fail(chosen.error());
  // An empty choice means the dialog was cancelled. It must leave here, before relativeTo treats
  // it as a path.
  if (chosen->empty()) return std::string();
  return relativeTo((*w)->Dir, *chosen);
}

// Unlike PickBodyFile, this does not fail when no collection is open: there is nothing to be
// relative to, so the path comes back as given.
std::string App::CollectionRelPath(std::string path) {
  auto w = workspace();
  if (!w) return path;
  return relativeTo((*w)->Dir, path);
}

base::Result<std::vector<cookies::Cookie>> App::CookiesList() {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  return (*w)->Cookies->All();
}

namespace {
// Shared by CookieSave and CookieUpdate, and called before the jar is touched. A name or domain of
// spaces only counts as missing.
base::Status checkCookie(const cookies::Cookie& c) {
  if (base::TrimSpace(std::string_view(c.Name)).empty() || base::TrimSpace(std::string_view(c.Domain)).empty()) {
    return base::Fail(i18n::Errorf("укажите имя и домен"));
  }
  return base::Ok();
}
}  // namespace

base::Status App::CookieSave(cookies::Cookie c) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  if (auto s = checkCookie(c); !s) return s;
  (*w)->Cookies->Set(std::move(c));
  return base::Ok();
}

base::Status App::CookieUpdate(cookies::Cookie old, cookies::Cookie c) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  // Only the new cookie is checked; the old one just tells the jar what to replace.
  if (auto s = checkCookie(c); !s) return s;
  (*w)->Cookies->Update(std::move(old), std::move(c));
  return base::Ok();
}

base::Status App::CookieDelete(std::string domain, std::string path, std::string name) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  (*w)->Cookies->Delete(domain, path, name);
  return base::Ok();
}

// A chain that does not verify is still a result, with Trusted false and the reason in
// VerifyError, so the page can show it and offer to trust it. Only failing to get a chain is an
// error.
base::Result<ServerCerts> App::FetchServerCerts(std::string address) {
  auto chain = netConfig().ServerChain(ctx, address);
  if (!chain) return base::Fail(chain.error());
  return ServerCerts{.Chain = std::move(chain->Chain), .Trusted = chain->Trusted, .VerifyError = chain->Verification};
}

// Writes the certificate to a file of its own, then lists that file among the extra CA files. The
// file comes first, so a failed write leaves no path in cfg that leads nowhere, and mu is not held
// during the disk work.
base::Result<NetSettings> App::TrustCertificate(std::string pem, std::string name) {
  if (pem.find("BEGIN CERTIFICATE") == std::string::npos) return base::Fail(i18n::Errorf("это не PEM-сертификат"));
  if (stateDir.empty()) return base::Fail(i18n::Errorf("папка состояния программы недоступна"));
  std::string dir = base::Join({stateDir, "certs"});
  if (auto s = base::MakeDirs(dir, 0700); !s) return base::Fail(s.error());
  std::string path = base::Join({dir, certFileName(name, pem)});
  if (auto s = base::WriteFileAtomic(path, pem, 0600); !s) return base::Fail(s.error());
  std::lock_guard l(mu);
  if (!cfg.Net.CACerts) cfg.Net.CACerts.emplace();
  std::vector<std::string>& cas = *cfg.Net.CACerts;
  // Trusting the same text under the same name rewrites the file but adds no second entry, and cfg
  // is not saved again.
  if (std::find(cas.begin(), cas.end(), path) == cas.end()) {
    cas.push_back(path);
    saveCfg();
  }
  // Returned as stored: ProxyMode may be empty here, where GetNetSettings would say "system".
  return cfg.Net;
}

// Only looks the token up; none is requested. The key comes from the configuration built from
// these three arguments, so the other two token methods must get the same ones to reach the same
// token. No stored token gives the empty summary, not an error.
base::Result<TokenInfo> App::OAuth2Status(collection::OAuth2 settings, std::string envFile, std::string relPath) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  oauth2::Config c = (*w)->OAuth2Config(settings, envFile, relPath);
  auto t = (*w)->Tokens->Get(c.Key());
  if (!t) return TokenInfo{};
  return tokenInfo(*t);
}

base::Result<TokenInfo> App::OAuth2GetToken(collection::OAuth2 settings, std::string envFile, std::string relPath) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  oauth2::Config c = (*w)->OAuth2Config(settings, envFile, relPath);
  base::Result<oauth2::Token> t;
  // This grant needs a person to sign in, so the address is opened through the shell. No time
  // limit is set here, in contrast to the other grants.
  if (c.GrantType == "authorization_code") {
    auto open = [this](const std::string& url) { return shell().OpenURL(url); };
    t = oauth2::Authorize(netCtx(), open, c);
  } else {
    // The other grants need nobody at the screen, so 30 seconds bound the whole exchange; cancel
    // then releases the context without waiting for the limit.
    auto [tctx, cancel] = base::WithTimeout(netCtx(), std::chrono::seconds(30));
    t = oauth2::Fetch(tctx, c);
    cancel();
  }
  if (!t) return base::Fail(t.error());
  // A token that cannot be stored makes the call fail although the server issued it, so a success
  // means OAuth2Status can find it.
  if (auto s = (*w)->Tokens->Put(c.Key(), *t); !s) return base::Fail(s.error());
  return tokenInfo(*t);
}

// Putting nullopt under the key removes the token; the server is not told.
base::Status App::OAuth2ClearToken(collection::OAuth2 settings, std::string envFile, std::string relPath) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  return (*w)->Tokens->Put((*w)->OAuth2Config(settings, envFile, relPath).Key(), std::nullopt);
}

// The strings are the names the page calls, so renaming one breaks its callers without a compile
// error. validateNet and gitEnv are left unbound, being for the program's own use.
void bindNetwork(Bridge& b, App& a) {
  b.Bind("NetLog", a, &App::NetLog);
  b.Bind("NetLogClear", a, &App::NetLogClear);
  b.Bind("GetNetSettings", a, &App::GetNetSettings);
  b.Bind("SaveNetSettings", a, &App::SaveNetSettings);
  b.Bind("TestNetSettings", a, &App::TestNetSettings);
  b.Bind("PickCertFile", a, &App::PickCertFile);
  b.Bind("PickBodyFile", a, &App::PickBodyFile);
  b.Bind("CollectionRelPath", a, &App::CollectionRelPath);
  b.Bind("CookiesList", a, &App::CookiesList);
  b.Bind("CookieSave", a, &App::CookieSave);
  b.Bind("CookieUpdate", a, &App::CookieUpdate);
  b.Bind("CookieDelete", a, &App::CookieDelete);
  b.Bind("FetchServerCerts", a, &App::FetchServerCerts);
  b.Bind("TrustCertificate", a, &App::TrustCertificate);
  b.Bind("OAuth2Status", a, &App::OAuth2Status);
  b.Bind("OAuth2GetToken", a, &App::OAuth2GetToken);
  b.Bind("OAuth2ClearToken", a, &App::OAuth2ClearToken);
}

}  // namespace corvane::desktop
