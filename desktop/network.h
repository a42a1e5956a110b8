#pragma once
// The records of the network family (network.cpp): a server's certificate chain with its
// verdict, the summary of a stored OAuth 2.0 token, and the JSON form of a jar's cookie.

#include <string>
#include <vector>

#include "core/base/timeutil.h"
#include "core/cookies/cookies.h"
#include "core/netcfg/netcfg.h"
#include "core/oauth2/oauth2.h"
#include "desktop/fields.h"

namespace corvane::desktop {

// What FetchServerCerts gives: the chain the server presented and whether it verifies for the
// server's name against the trusted roots (the extra CA files included).
struct ServerCerts {
  std::vector<netcfg::CertInfo> Chain{};
  bool Trusted = false;
  std::string VerifyError{};  // empty when trusted
};

// What the page sees of a stored token; all empty when none is stored.
struct TokenInfo {
  bool Has = false;
  bool Valid = false;
  base::Time ExpiresAt{};  // the zero time when unknown
  std::string Scope{};
  std::string Preview{};  // never the whole access token
  bool Refreshable = false;
};

// The summary of a stored token. The preview of an access token longer than 16 bytes is its
// first 8 bytes, "…" and its last 6 bytes; of a shorter one "…" alone.
TokenInfo tokenInfo(const oauth2::Token& t);

template <>
struct Fields<ServerCerts> {
  template <class V, class R>
  static void Describe(V& v, R& r) {
    v(r.Chain, "chain");
    v(r.Trusted, "trusted");
    v(r.VerifyError, "verifyError");
  }
};

template <>
struct Fields<TokenInfo> {
  template <class V, class R>
  static void Describe(V& v, R& r) {
    v(r.Has, "has");
    v(r.Valid, "valid");
    v(r.ExpiresAt, "expiresAt");
    v(r.Scope, "scope");
    v(r.Preview, "preview");
    v(r.Refreshable, "refreshable");
  }
};

// A cookie as the cookies dialog edits it; a session cookie's expiry is the zero time.
template <>
struct Fields<cookies::Cookie> {
  template <class V, class R>
  static void Describe(V& v, R& r) {
    v(r.Name, "name");
    v(r.Value, "value");
    v(r.Domain, "domain");
    v(r.Path, "path");
    v(r.Expires, "expires");
    v(r.Secure, "secure");
    v(r.HttpOnly, "httpOnly");
    v(r.HostOnly, "hostOnly");
    v(r.SameSite, "sameSite");
  }
};

}  // namespace corvane::desktop
