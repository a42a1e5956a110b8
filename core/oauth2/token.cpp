// Token requests at the token address and the reading of their answers.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/base/base64.h"
#include "core/base/json.h"
#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "core/netcfg/netcfg.h"
#include "core/oauth2/internal.h"

namespace corvane::oauth2 {
namespace internal {
namespace {

constexpr size_t kExcerptBytes = 500;
// Lifetimes past this are taken as this, so now plus the lifetime stays a valid instant.
constexpr int64_t kMaxLifetimeSeconds = int64_t{200} * 365 * 24 * 3600;

// tokenRequest counts such an answer as a failure whatever its body holds. A 3xx without a
// Location is judged by its body alone.
bool isRedirect(const netcfg::Response& r) {
  int st = r.Status;
  return (st == 301 || st == 302 || st == 303 || st == 307 || st == 308) && !r.Get("Location").empty();
}

std::string portOf(const base::URL& u) {
  std::string p = u.Port();
  if (!p.empty()) return p;
  if (u.scheme == "https") return "443";
  if (u.scheme == "http") return "80";
  return {};
}

// Moving from http to https on the same host is already another origin, as the scheme differs.
bool sameOrigin(const base::URL& a, const base::URL& b) {
  return a.scheme == b.scheme && base::ToLower(a.Hostname()) == base::ToLower(b.Hostname()) &&
         portOf(a) == portOf(b);
}

// Both ends are clamped, so a huge value gives an expiry 200 years away. A negative one gives an
// instant in the past, and Valid() is then false from the start.
base::Time expiryIn(base::Time now, int64_t seconds) {
  seconds = std::clamp(seconds, -kMaxLifetimeSeconds, kMaxLifetimeSeconds);
  return now.Add(std::chrono::seconds(seconds));
}

// A decimal integer with an optional sign; nullopt for anything else.
std::optional<int64_t> parseInteger(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // A second sign, as in "+-5", is refused here, and so is a sign with no digits after it.
  if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first non-digit, so "3600s" parses as 3600 but leaves p short of the
  // end and is refused.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  // The size is read unsigned because the lowest int64 has no positive twin: for
  // "-9223372036854775808" v is 2^63, one above INT64_MAX, which is allowed only with a minus.
  if (v > static_cast<uint64_t>(INT64_MAX) + (neg ? 1 : 0)) return std::nullopt;
  return neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

}  // namespace

std::string excerpt(std::string_view body) {
  std::string_view t = base::TrimSpace(body);
  if (t.size() <= kExcerptBytes) return std::string(t);
  // t[n] is the first byte left out. If a two-byte character fills bytes 499 and 500, t[500] is a
  // continuation byte, n drops to 499 and the whole character goes.
  size_t n = kExcerptBytes;
  // Back to the start of a character cut in two.
  while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) n--;
  return std::string(t.substr(0, n)) + "…";
}

base::Result<netcfg::Response> exchange(const base::Context& ctx, netcfg::Request req) {
  auto first = base::ParseURL(req.URL);
  if (!first) return base::Fail(first.error());
  // A redirect elsewhere would repeat the secret, password or refresh token to a host the
  // user did not name: only the same scheme, host and port are followed.
  netcfg::ClientOptions opts;
  // The origin is captured by value from the configured address, so each hop is compared with that
  // address and not with the hop before it.
  opts.OnRedirect = [origin = *first](const netcfg::Response&, const base::URL& next) {
    return sameOrigin(origin, next);
  };
  // Copied before req is moved into Do on the next line.
  opts.MaxBody = req.MaxBody;
  return netcfg::Client(ctx, req.URL, std::move(opts)).Do(ctx, std::move(req));
}

// Reads a token from a JSON or a form-encoded answer. One instant serves for both ObtainedAt and
// the expiry, so their difference is exactly the lifetime used. With no expires_in, ExpiresAt
// stays at the zero time and the token does not expire.
base::Result<Token> parseToken(std::string_view contentType, std::string_view body) {
  base::Time now = base::Time::Now();
  Token t;
  t.ObtainedAt = now;
  bool json = base::ToLower(contentType).find("json") != std::string::npos;
  base::Result<nlohmann::json> doc = base::ParseJSON(body);
  // A body labelled as JSON must parse. Under any other type JSON is tried first and form encoding
  // second, so access_token=a&expires_in=60 sent as text/plain is still read.
  if (json && !doc) return base::Fail(doc.error());
  if (doc) {
    if (!doc->is_object()) return base::Fail("token response: not a JSON object", base::ErrorKind::InvalidInput);
    // Checked before the token fields, since a server may report a failure with status 200.
    if (doc->contains("error")) {
      auto text = [&](const char* k) {
        auto it = doc->find(k);
        return it != doc->end() && it->is_string() ? it->get<std::string>() : std::string();
      };
      return base::Fail("OAuth2: " + text("error") + " " + text("error_description"));
    }
    // A field that is not a string is skipped and stays empty, so a numeric access_token ends in
    // the error for a missing one.
    auto read = [&](const char* k, std::string& into) {
      if (auto it = doc->find(k); it != doc->end() && it->is_string()) into = it->get<std::string>();
    };
    read("access_token", t.AccessToken);
    read("refresh_token", t.RefreshToken);
    read("token_type", t.TokenType);
    read("scope", t.Scope);
    if (auto it = doc->find("expires_in"); it != doc->end()) {
      if (it->is_number_integer()) {
        // nlohmann keeps large positive numbers as uint64; read as int64, a value above INT64_MAX
        // would turn negative and the token would look expired.
        int64_t s = it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)
                        ? INT64_MAX
                        : it->get<int64_t>();
        t.ExpiresAt = expiryIn(now, s);
      } else if (it->is_number_float()) {
        // 3599.9 becomes 3599. The clamp is done while the value is still a double, because
        // converting one outside the int64 range is undefined.
        double d = std::trunc(it->get<double>());
        double lim = static_cast<double>(kMaxLifetimeSeconds);
        t.ExpiresAt = expiryIn(now, static_cast<int64_t>(std::clamp(d, -lim, lim)));
      } else if (it->is_string()) {
        // Accepts a quoted number such as "3600"; other text leaves the zero time, as if no
        // lifetime had been sent.
        if (auto s = parseInteger(it->get<std::string>())) t.ExpiresAt = expiryIn(now, *s);
      }
    }
  } else {
    std::optional<base::Error> bad;
    base::Values v = base::ParseQuery(body, &bad);
    if (bad) return base::Fail(*bad);
    if (v.Has("error")) return base::Fail("OAuth2: " + v.Get("error") + " " + v.Get("error_description"));
    t.AccessToken = v.Get("access_token");
    t.RefreshToken = v.Get("refresh_token");
    t.TokenType = v.Get("token_type");
    t.Scope = v.Get("scope");
    if (v.Has("expires_in")) {
      if (auto s = parseInteger(v.Get("expires_in"))) t.ExpiresAt = expiryIn(now, *s);
    }
  }
  if (t.AccessToken.empty()) return base::Fail(i18n::Errorf("в ответе нет access_token"));
  return t;
}

// The shared end of Fetch and Refresh. The form arrives with grant_type and that grant's own
// fields; scope, audience and the client's credentials are added here, so a refresh carries them
// too.
base::Result<Token> tokenRequest(const base::Context& ctx, base::Values form, const Config& cfg) {
  if (cfg.AccessTokenURL.empty()) return base::Fail(i18n::Errorf("OAuth2: не указан Access Token URL"));
  if (auto u = base::ParseURL(cfg.AccessTokenURL); !u) return base::Fail(u.error());
  if (!cfg.Scope.empty()) form.Set("scope", cfg.Scope);
  if (!cfg.Audience.empty()) form.Set("audience", cfg.Audience);
  netcfg::Request req;
  req.Method = "POST";
  req.URL = cfg.AccessTokenURL;
  if (cfg.ClientAuth == "body") {
    form.Set("client_id", cfg.ClientID);
    if (!cfg.ClientSecret.empty()) form.Set("client_secret", cfg.ClientSecret);
  } else if (cfg.ClientSecret.empty()) {
    // A client without a secret has nothing for Basic, but the server must still learn which
    // client is asking, so the id goes in the form.
    form.Set("client_id", cfg.ClientID);
  } else {
    // RFC 6749 section 2.3.1: both parts form-encoded before the Basic encoding.
    std::string pair = base::QueryEscape(cfg.ClientID) + ":" + base::QueryEscape(cfg.ClientSecret);
    req.Header.emplace_back("Authorization", "Basic " + base::Base64Encode(pair));
  }
  req.Header.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  req.Header.emplace_back("Accept", "application/json");
  req.Body = form.Encode();
  req.MaxBody = kMaxBody;

  // Bounds the whole exchange, redirects included, to 30 seconds on top of any limit the caller's
  // context has.
  auto [tctx, cancel] = base::WithTimeout(ctx, std::chrono::seconds(30));
  auto res = exchange(tctx, std::move(req));
  cancel();
  if (!res) return base::Fail(i18n::Errorf("OAuth2: запрос токена: %w", res.error()));
  auto tok = parseToken(res->Get("Content-Type"), res->Body);
  // Any one of the three is a failure, so a 400 is refused even if its body holds a token. The
  // parser's own error is dropped in favour of the status and the start of the body, which show
  // what the server said.
  if (res->Status >= 400 || isRedirect(*res) || !tok) {
    return base::Fail(i18n::Errorf("OAuth2: сервер вернул %d: %s", res->Status, excerpt(res->Body)));
  }
  return tok;
}

}  // namespace internal

base::Result<Token> Fetch(const base::Context& ctx, const Config& cfg) {
  base::Values form;
  if (cfg.GrantType == "password") {
    form.Set("grant_type", "password");
    form.Set("username", cfg.Username);
    form.Set("password", cfg.Password);
  } else if (cfg.GrantType == "client_credentials") {
    form.Set("grant_type", "client_credentials");
  } else {
    // Fails before any request. Store::Token calls Fetch only for the two grants above; the
    // authorization code grant gets its token through Authorize.
    return base::Fail(i18n::Errorf("grant %q требует входа через браузер", cfg.GrantType));
  }
  return internal::tokenRequest(ctx, std::move(form), cfg);
}

base::Result<Token> Refresh(const base::Context& ctx, const std::string& refreshToken, const Config& cfg) {
  base::Values form;
  form.Set("grant_type", "refresh_token");
  form.Set("refresh_token", refreshToken);
  auto t = internal::tokenRequest(ctx, std::move(form), cfg);
  // A server that does not rotate refresh tokens may leave the field out. Without this line
  // Store::Token would store the new token with no refresh token, and the next expiry could not be
  // refreshed.
  if (t && t->RefreshToken.empty()) t->RefreshToken = refreshToken;
  return t;
}

}  // namespace corvane::oauth2
