#pragma once
// The desktop's settings record, config.json in the state folder, with its parts: the network
// settings, the client certificates and the remembered interface state. Lists and maps that
// were never set are empty optionals, written as null.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/appstate/appstate.h"
#include "desktop/fields.h"

namespace corvane::desktop {

// One client certificate by host. The passphrase only travels in from the interface; it is
// kept in the secret store (certKey) and never written to config.json.
struct ClientCertSetting {
  std::string Host{};
  std::string CertFile{};
  std::string KeyFile{};
  std::string PFXFile{};
  bool HasPassphrase = false;
  std::string Passphrase{};
};

struct NetSettings {
  std::string ProxyMode{};  // "system" (also when empty), "manual" or "none"
  std::string ProxyURL{};
  std::string ProxyBypass{};
  std::optional<std::vector<std::string>> CACerts{};
  std::optional<std::vector<ClientCertSetting>> ClientCerts{};
  bool DisableCookies = false;
  bool AllowExternalFiles = false;
};

// The remembered interface state of one collection.
struct UIState {
  std::optional<std::vector<std::string>> OpenTabs{};
  std::string Active{};
  std::optional<std::vector<std::string>> Collapsed{};
  int64_t SidebarWidth = 0;
  std::string SidebarTab{};
};

using GitCred = appstate::GitCred;

struct Config {
  std::optional<std::vector<std::string>> Recent{};
  std::optional<std::map<std::string, std::string>> LastEnv{};  // collection folder -> env file
  int64_t TimeoutSec = 0;
  bool FollowRedirects = false;
  bool InsecureTLS = false;
  bool SkipUpdateCheck = false;
  NetSettings Net{};
  std::optional<std::vector<GitCred>> GitCreds{};
  std::string Language{};
  std::string BaseDir{};
  std::string Theme{};
  std::optional<std::map<std::string, UIState>> UIStates{};
  std::optional<std::vector<std::string>> TrustedDirs{};
};

// The settings before config.json is read: a 30-second time-out, redirects followed, an empty
// lastEnv map, everything else empty or off. (A zero Config is what a page's argument with no
// members decodes to.)
Config DefaultConfig();

// The secret-store name of a certificate's passphrase: the host trimmed and lower-cased, "|",
// then the certificate and PKCS#12 files (the key file is not part of it).
std::string certKey(const ClientCertSetting& c);

// Most entries kept in Config::Recent.
inline constexpr size_t kMaxRecent = 10;

template <>
struct Fields<ClientCertSetting> {
  template <class V, class R>
  static void Describe(V& v, R& r) {
    v(r.Host, "host");
    v(r.CertFile, "certFile");
    v(r.KeyFile, "keyFile");
    v(r.PFXFile, "pfxFile");
    v(r.HasPassphrase, "hasPassphrase");
    v(r.Passphrase, "passphrase", kOmitEmpty);
  }
};

template <>
struct Fields<NetSettings> {
  template <class V, class R>
  static void Describe(V& v, R& r) {
    v(r.ProxyMode, "proxyMode");
    v(r.ProxyURL, "proxyUrl");
    v(r.ProxyBypass, "proxyBypass");
    v(r.CACerts, "caCerts");
    v(r.ClientCerts, "clientCerts");
    v(r.DisableCookies, "disableCookies");
    v(r.AllowExternalFiles, "allowExternalFiles");
  }
};

template <>
struct Fields<UIState> {
  template <class V, class R>
  static void Describe(V& v, R& r) {
    v(r.OpenTabs, "openTabs");
    v(r.Active, "active");
    v(r.Collapsed, "collapsed");
    v(r.SidebarWidth, "sidebarWidth");
    v(r.SidebarTab, "sidebarTab");
  }
};

template <>
struct Fields<GitCred> {
  template <class V, class R>
  static void Describe(V& v, R& r) {
    v(r.host, "host");
    v(r.user, "user");
  }
};

template <>
struct Fields<Config> {
  template <class V, class R>
  static void Describe(V& v, R& r) {
    v(r.Recent, "recent");
    v(r.LastEnv, "lastEnv");
    v(r.TimeoutSec, "timeoutSec");
    v(r.FollowRedirects, "followRedirects");
    v(r.InsecureTLS, "insecureTLS");
    v(r.SkipUpdateCheck, "skipUpdateCheck");
    v(r.Net, "net");
    v(r.GitCreds, "gitCreds");
    v(r.Language, "language");
    v(r.BaseDir, "baseDir");
    v(r.Theme, "theme");
    v(r.UIStates, "uiState");
    v(r.TrustedDirs, "trustedDirs", kOmitEmpty);
  }
};

}  // namespace corvane::desktop
