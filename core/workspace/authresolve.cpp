// The request context every send runs under, and the effective authentication with JWT and
// OAuth 2.0 turned into the plain header or query value the request builder applies.

#include <chrono>

#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "core/jwtauth/jwtauth.h"
#include "core/workspace/workspace.h"

namespace corvane::workspace {
namespace {

// Both token kinds end up in this one form. The calls here pass either header or query as in, and
// for those it decides whether key names a header or a query parameter.
collection::Auth apiKey(std::string key, std::string value, std::string in) {
  collection::Auth a;
  a.Type = "apikey";
  a.APIKey = collection::APIKeyAuth{std::move(key), std::move(value), std::move(in)};
  return a;
}

// The header or query value of a JWT block, signed now with its texts resolved through scope.
base::Result<collection::Auth> jwtAuth(const std::optional<collection::JWTAuth>& jwt, const vars::Scope& scope) {
  if (!jwt) return base::Fail(i18n::Errorf("JWT не настроен"));
  auto token = jwtauth::Sign(std::chrono::system_clock::now(), scope.Resolve(jwt->Algorithm),
                             scope.Resolve(jwt->Secret), jwt->SecretBase64, scope.Resolve(jwt->Payload),
                             scope.Resolve(jwt->Headers), jwt->ExpiresIn);
  if (!token) return base::Fail(token.error());
  // Any other AddTo, the empty one included, puts the token in the header.
  if (jwt->AddTo == "query") {
    // Trimmed after resolving, so spaces that come from a variable go too. A name that ends up
    // empty falls back to token.
    std::string param = base::TrimSpace(scope.Resolve(jwt->QueryParam));
    return apiKey(param.empty() ? "token" : param, std::move(*token), "query");
  }
  // An absent prefix means Bearer, while one that is present but blank asks for the bare token, so
  // the two cases must stay distinct.
  std::string prefix = jwt->HeaderPrefix ? base::TrimSpace(scope.Resolve(*jwt->HeaderPrefix)) : "Bearer";
  return apiKey("Authorization", prefix.empty() ? std::move(*token) : prefix + " " + *token, "header");
}

}  // namespace

// Layers network settings, cookies and file access over parent. The jar goes into opts as well as
// into the context, so both name the same one. A jar given by the caller wins over the workspace's
// own, and either noCookies or CookiesDisabled leaves opts.Jar as it came.
base::Context Workspace::netCtx(const base::Context& parent, runner::Options& opts, bool noCookies,
                                std::shared_ptr<cookies::Jar> jar) const {
  base::Context ctx = parent;
  if (opts.Net) ctx = netcfg::WithConfig(ctx, *opts.Net);
  if (!jar) jar = Cookies;
  if (!noCookies && !CookiesDisabled.load() && jar) {
    opts.Jar = jar;
    ctx = cookies::WithJar(ctx, jar);
  }
  // The flag is read once, so a later change reaches only contexts built after it.
  return runner::WithFiles(ctx, Dir, AllowExternalFiles.load());
}

// No authentication is a success that holds nullopt, not an error. Types other than jwt and oauth2
// come back unchanged, with their placeholders still in them.
base::Result<std::optional<collection::Auth>> Workspace::resolveAuth(const base::Context& ctx,
                                                                     const std::optional<collection::Auth>& auth,
                                                                     const script::Vars& vars) const {
  if (!auth) return std::optional<collection::Auth>();
  if (auth->Type == "jwt") {
    auto a = jwtAuth(auth->JWT, vars.Scope());
    if (!a) return base::Fail(a.error());
    return std::optional(std::move(*a));
  }
  if (auth->Type == "oauth2") {
    if (!auth->OAuth2) return base::Fail(i18n::Errorf("OAuth2 не настроен"));
    oauth2::Config cfg = oauth2::Resolve(*auth->OAuth2, vars.Scope());
    // The store may hand back a kept token, refresh it or fetch a new one, so this call can use
    // the network.
    auto token = Tokens->Token(ctx, cfg);
    if (!token) return base::Fail(token.error());
    return std::optional(apiKey("Authorization", cfg.Prefix() + " " + token->AccessToken, "header"));
  }
  return auth;
}

// Resolves the block as resolveAuth does, but with variables built from the two paths. While those
// variables agree, Key() of the result finds the token that resolveAuth stored.
oauth2::Config Workspace::OAuth2Config(const collection::OAuth2& auth, std::string_view envFile,
                                       std::string_view relPath) const {
  script::Vars vars = VarsFor(envFile, relPath);
  return oauth2::Resolve(auth, vars.Scope());
}

}  // namespace corvane::workspace
