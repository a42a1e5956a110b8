// Resolved settings, the store key, token validity and the errors translated when shown.
#include "core/base/hash.h"
#include "core/base/hex.h"
#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "core/oauth2/oauth2.h"

namespace corvane::oauth2 {
namespace {

// The Russian text is also the key by which the translation is looked up.
constexpr const char* kNoToken =
    "нет токена OAuth2: нажмите «Получить токен» в настройках авторизации";

}  // namespace

Config Resolve(const collection::OAuth2& block, const vars::Scope& layers) {
  // Trims after the variables are filled in, so spaces from a variable's value go too: "{{id}}"
  // with " svc " gives "svc".
  auto r = [&](const std::string& s) { return base::TrimSpace(layers.Resolve(s)); };
  Config c;
  c.GrantType = block.GrantType.empty() ? "client_credentials" : block.GrantType;
  c.AccessTokenURL = r(block.AccessTokenURL);
  c.AuthURL = r(block.AuthURL);
  c.ClientID = r(block.ClientID);
  c.ClientSecret = r(block.ClientSecret);
  c.Scope = r(block.Scope);
  c.Audience = r(block.Audience);
  c.Username = r(block.Username);
  c.Password = r(block.Password);
  c.RedirectURI = r(block.RedirectURI);
  c.PKCE = block.PKCE;
  // Copied as it stands, without variables or trimming, like the grant type.
  c.ClientAuth = block.ClientAuth;
  c.TokenPrefix = r(block.TokenPrefix);
  return c;
}

std::string Config::Key() const {
  std::string joined = GrantType;
  // Secrets, the Auth URL, the redirect and the prefix are left out, so changing them keeps the
  // key.
  for (const std::string* f : {&AccessTokenURL, &ClientID, &Scope, &Audience, &Username}) {
    joined.push_back('\0');
    joined += *f;
  }
  // 12 digest bytes make a key of 24 hex digits.
  return base::HexEncode(base::Digest(base::HashAlg::SHA256, joined).substr(0, 12));
}

std::string Config::Prefix() const { return TokenPrefix.empty() ? "Bearer" : TokenPrefix; }

bool Token::Valid() const {
  if (AccessToken.empty()) return false;
  // A zero time means no known expiry, so such a token counts as valid.
  if (ExpiresAt.IsZero()) return true;
  // The margin keeps a token from running out on its way: 35 seconds left pass, exactly 30 do not.
  return ExpiresAt.Sub(base::Time::Now()) > std::chrono::seconds(30);
}

std::string msgErr::Text() const { return i18n::T(key); }

base::Error ErrNoToken() {
  // The detail carries the key, which lets ErrorText translate at display time.
  return base::Error(kNoToken).WithDetail(std::make_shared<const msgErr>(kNoToken));
}

std::string ErrorText(const base::Error& e) {
  // Only the error itself: a wrapping error's own text was made when it was.
  if (auto* m = e.As<msgErr>(); m && e.message() == m->key) return m->Text();
  return e.message();
}

}  // namespace corvane::oauth2
