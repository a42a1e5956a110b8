// Settings in the context, the transports made from them, and the client of a context.
#include "core/base/url.h"
#include "core/netcfg/netcfg.h"

namespace corvane::netcfg {
namespace {

// The context value: a shared, never changed Config.
struct ctxKey {
  std::shared_ptr<const Config> cfg;
};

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

HTTPClient Client(const base::Context& ctx, std::string_view url, ClientOptions opts) {
  auto cfg = From(ctx);
  std::shared_ptr<RoundTripper> rt;
  auto u = base::ParseURL(url);
  if (auto t = cfg->Transport(u ? std::string_view(u->host) : std::string_view())) {
    rt = std::move(*t);
  } else {
    // Broken settings must not stop a component that only needs to fetch something.
    TransportSettings defaults;
    defaults.Proxy = SystemProxy();
    rt = std::make_shared<netcfg::Transport>(std::move(defaults));
  }
  return HTTPClient(cfg->Traced(std::move(rt)), std::move(opts));
}

}  // namespace corvane::netcfg
