// Settings in the context, transports made from them, and the HTTP client.
#include "core/base/url.h"
#include "core/i18n/i18n.h"
#include "core/netcfg/internal.h"
#include "core/netcfg/netcfg.h"

namespace corvane::netcfg {
namespace {

constexpr int kMaxRedirects = 10;

// The context value: a shared, never changed Config.
struct ctxKey {
  std::shared_ptr<const Config> cfg;
};

// The host part of a URL with its port when the URL names one; empty when it does not parse.
std::string hostOf(std::string_view url) {
  auto u = base::ParseURL(url);
  if (!u) return {};
  return u->host;
}

// Whether headers with credentials may follow a redirect from one host to another: only to
// the same host or one of its subdomains.
bool sameSite(const base::URL& from, const base::URL& to) {
  std::string a = internal::Lower(from.Hostname()), b = internal::Lower(to.Hostname());
  return a == b || (b.size() > a.size() && b.ends_with(a) && b[b.size() - a.size() - 1] == '.');
}

bool sensitive(std::string_view name) {
  std::string n = internal::Lower(name);
  return n == "authorization" || n == "www-authenticate" || n == "cookie" || n == "cookie2" ||
         n == "proxy-authorization";
}

}  // namespace

base::Context WithConfig(const base::Context& ctx, Config cfg) {
  return ctx.WithValue(ctxKey{std::make_shared<const Config>(std::move(cfg))});
}

std::shared_ptr<const Config> From(const base::Context& ctx) {
  if (auto v = ctx.Value<ctxKey>(); v && v->cfg) return v->cfg;
  static const auto empty = std::make_shared<const Config>();
  return empty;
}

base::Result<std::shared_ptr<netcfg::Transport>> Config::Transport(std::string_view address) const {
  TransportSettings s;
  auto proxy = ProxyFunc();
  if (!proxy) return base::Fail(proxy.error());
  s.Proxy = std::move(*proxy);
  auto tls = TLS(address);
  if (!tls) return base::Fail(tls.error());
  s.TLS = std::move(*tls);
  return std::make_shared<netcfg::Transport>(std::move(s));
}

HTTPClient Client(const base::Context& ctx, std::string_view url) {
  auto cfg = From(ctx);
  std::shared_ptr<RoundTripper> rt;
  if (auto t = cfg->Transport(hostOf(url))) {
    rt = std::move(*t);
  } else {
    // Broken settings must not stop a component that only needs to fetch something.
    TransportSettings defaults;
    defaults.Proxy = SystemProxy();
    rt = std::make_shared<netcfg::Transport>(std::move(defaults));
  }
  return HTTPClient(cfg->Traced(std::move(rt)));
}

base::Result<Response> HTTPClient::Get(const base::Context& ctx, std::string_view url) const {
  Request req;
  req.URL = std::string(url);
  return Do(ctx, std::move(req));
}

base::Result<Response> HTTPClient::Do(const base::Context& ctx, Request req) const {
  auto first = base::ParseURL(req.URL);
  if (!first) return base::Fail(first.error());
  base::URL current = *first;
  for (int hop = 0;; hop++) {
    auto res = rt_->RoundTrip(ctx, req);
    if (!res) return res;
    int st = res->Status;
    bool redirect = st == 301 || st == 302 || st == 303 || st == 307 || st == 308;
    std::string location = res->Get("Location");
    if (!redirect || location.empty()) return res;
    if (hop >= kMaxRedirects) return base::Fail(i18n::Errorf("остановлено после 10 перенаправлений"));
    auto next = current.Parse(location);
    if (!next) return base::Fail(next.error());
    if (st != 307 && st != 308) {
      if (req.Method != "GET" && req.Method != "HEAD") req.Method = "GET";
      req.Body.clear();
      std::erase_if(req.Header, [](const auto& kv) { return internal::Lower(kv.first) == "content-type"; });
    }
    if (!sameSite(*first, *next)) {
      std::erase_if(req.Header, [](const auto& kv) { return sensitive(kv.first); });
    }
    current = *next;
    req.URL = current.String();
  }
}

}  // namespace corvane::netcfg
