// The authorization code grant through the browser and a loopback redirect.
#include <charconv>
#include <condition_variable>
#include <mutex>

#include "core/base/base64.h"
#include "core/base/hash.h"
#include "core/base/random.h"
#include "core/i18n/i18n.h"
#include "core/oauth2/internal.h"
#include "core/oauth2/loopback.h"

namespace corvane::oauth2 {
namespace internal {

// Each base64url character carries 6 bits, so a 24-character state holds 144 random bits. Encoding
// n bytes gives at least n characters (24 bytes make 32), so the cut never comes up short.
std::string randString(size_t n) {
  return base::Base64Encode(base::RandomBytes(n), base::Base64::RawURL).substr(0, n);
}

// The hash is taken over the verifier's text, not over bytes decoded from it. Its 32 raw digest
// bytes make 43 characters without padding.
std::string pkceChallenge(std::string_view verifier) {
  return base::Base64Encode(base::Digest(base::HashAlg::SHA256, verifier), base::Base64::RawURL);
}

// Works in one pass over the input, so the "&" of an entity just written is not escaped again.
std::string htmlEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string callbackPage(bool ok, std::string_view errorText) {
  std::string text = ok ? i18n::T("Готово. Можно закрыть вкладку и вернуться в Corvane.")
                        : i18n::Tf("Ошибка: %s", errorText);
  // The text is escaped after formatting, as a whole, because the error part can hold words taken
  // from the callback's query.
  return "<!DOCTYPE html>\n<html lang=\"" + i18n::Language() +
         "\">\n<head><meta charset=\"utf-8\"><title>Corvane</title></head>\n"
         "<body style=\"margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
         "font-family:sans-serif;background:#18181b;color:#e4e4e7\"><p>" +
         htmlEscape(text) + "</p></body>\n</html>\n";
}

}  // namespace internal

namespace {

// The first callback result; later ones are dropped (their browsers still get the page).
struct Slot {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<base::Result<std::string>> result;

  // Runs on the listener's thread while Authorize waits on cv. The result is written under mu, so
  // the waiter sees it complete.
  void offer(base::Result<std::string> r) {
    std::lock_guard lock(mu);
    if (result) return;
    result = std::move(r);
    cv.notify_all();
  }
};

base::Error localRedirectError(const std::string& redirect) {
  return i18n::Errorf(
      "Redirect URI должен быть локальным (http://127.0.0.1:PORT/callback или http://localhost:PORT/...), "
      "сейчас: %q",
      redirect);
}

base::Error portError(const base::Error& cause) {
  return i18n::Errorf("не удалось открыть порт для redirect: %w", cause);
}

// What the callback brings: the code, or why the sign-in failed.
base::Result<std::string> callbackResult(const base::Values& q, const std::string& state) {
  // The state first: a page that does not know it must not end the sign-in with its own text.
  if (q.Get("state") != state) return base::Fail(i18n::Errorf("OAuth2: неверный state (возможна подмена запроса)"));
  // An error wins over a code in the same answer. Without a description the text keeps its
  // trailing space, as in "OAuth2: server_error ".
  if (std::string e = q.Get("error"); !e.empty()) {
    return base::Fail("OAuth2: " + e + " " + q.Get("error_description"));
  }
  std::string code = q.Get("code");
  if (code.empty()) return base::Fail(i18n::Errorf("OAuth2: в ответе нет code"));
  return code;
}

}  // namespace

// Binds the port first, because the redirect address has to name it, and serves before calling
// open, because the browser may come back at once. Then it waits for the slot and trades the code
// for a token. The listener lives until return, so each way out frees the port.
base::Result<Token> Authorize(const base::Context& ctx, const OpenFunc& open, Config cfg) {
  if (cfg.AuthURL.empty()) return base::Fail(i18n::Errorf("OAuth2: не указан Auth URL"));
  std::string redirect = cfg.RedirectURI.empty() ? "http://127.0.0.1:0/callback" : cfg.RedirectURI;
  auto u = base::ParseURL(redirect);
  if (!u || u->scheme != "http" || (u->Hostname() != "127.0.0.1" && u->Hostname() != "localhost")) {
    return base::Fail(localRedirectError(redirect));
  }
  // The http default, used when the redirect names no port.
  uint16_t port = 80;
  if (std::string p = u->Port(); !p.empty()) {
    // The uint16_t target makes 99999 fail as out of range, and the end check refuses digits
    // followed by something else, such as "80a".
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), port);
    if (ec != std::errc() || end != p.data() + p.size()) {
      return base::Fail(portError(base::Error("invalid port " + p, base::ErrorKind::InvalidInput)));
    }
  }
  // Even a localhost redirect is served on the IPv4 loopback address only.
  auto listener = internal::Loopback::Listen(port);
  if (!listener) return base::Fail(portError(listener.error()));

  std::string hostname = u->Hostname();
  // Port 0 lets the system choose, so the address is rebuilt with the port really bound. The same
  // string goes into the token request, where it has to match.
  u->host = hostname + ":" + std::to_string((*listener)->Port());
  if (u->path.empty()) {
    u->path = "/";
    u->rawPath.clear();
  }
  cfg.RedirectURI = u->String();

  std::string state = internal::randString(24);
  base::Values params;
  params.Set("response_type", "code");
  params.Set("client_id", cfg.ClientID);
  params.Set("redirect_uri", cfg.RedirectURI);
  params.Set("state", state);
  if (!cfg.Scope.empty()) params.Set("scope", cfg.Scope);
  if (!cfg.Audience.empty()) params.Set("audience", cfg.Audience);
  std::string verifier;
  if (cfg.PKCE) {
    verifier = internal::randString(64);
    params.Set("code_challenge", internal::pkceChallenge(verifier));
    params.Set("code_challenge_method", "S256");
  }
  // An address that already has a query is continued: "/authorize?tenant=1" goes on with
  // "&audience=api".
  std::string full = cfg.AuthURL + (cfg.AuthURL.find('?') == std::string::npos ? "?" : "&") + params.Encode();

  // Shared ownership, as the handler and the cancel callback hold the slot apart from this call.
  auto slot = std::make_shared<Slot>();
  (*listener)->Serve([slot, state, path = u->path](const std::string&, const std::string& target) {
    auto req = base::ParseRequestURI(target);
    // Side requests such as /favicon.ico end here and leave the slot empty for the real callback.
    if (!req || req->path != path) return internal::Answer{404, "text/plain; charset=utf-8", "404 page not found"};
    auto r = callbackResult(req->Query(), state);
    // The page is made before r is moved away, and it shows this callback's own outcome even if
    // the slot is already filled.
    std::string page = internal::callbackPage(r.has_value(), r ? "" : ErrorText(r.error()));
    slot->offer(std::move(r));
    return internal::Answer{200, "text/html; charset=utf-8", std::move(page)};
  });

  if (auto st = open(full); !st) return base::Fail(st.error());

  auto [wctx, cancel] = base::WithTimeout(ctx, std::chrono::minutes(5));
  // Taking the lock keeps the notification from falling between the waiter's check and its sleep,
  // where it would be lost.
  uint64_t wake = wctx.OnCancel([slot] {
    std::lock_guard lock(slot->mu);
    slot->cv.notify_all();
  });
  std::optional<base::Result<std::string>> got;
  {
    std::unique_lock lock(slot->mu);
    slot->cv.wait(lock, [&] { return slot->result.has_value() || wctx.Done(); });
    // A result that is present counts even if the context has ended meanwhile.
    got = slot->result;
  }
  wctx.RemoveOnCancel(wake);
  if (!got) {
    cancel();
    return base::Fail(i18n::Errorf("OAuth2: вход не завершён за 5 минут"));
  }
  if (!*got) {
    cancel();
    return base::Fail(got->error());
  }

  base::Values form;
  form.Set("grant_type", "authorization_code");
  form.Set("code", **got);
  form.Set("redirect_uri", cfg.RedirectURI);
  // The verifier leaves the program only here; the server can hash it and compare with the
  // challenge sent earlier.
  if (cfg.PKCE) form.Set("code_verifier", verifier);
  // Runs under wctx, so the exchange has only what is left of the five minutes.
  auto t = internal::tokenRequest(wctx, std::move(form), cfg);
  cancel();
  return t;
}

}  // namespace corvane::oauth2
