// One HTTP exchange for a built request, always ending in a Response record.

#include "core/base/base64.h"
#include "core/base/http.h"
#include "core/base/text.h"
#include "core/base/timeutil.h"
#include "core/base/url.h"
#include "core/base/utf8.h"
#include "core/i18n/i18n.h"
#include "core/runner/client.h"
#include "core/runner/runner.h"

namespace corvane::runner {
namespace {

constexpr std::chrono::seconds kDefaultTimeout{30};
constexpr int64_t kDefaultMaxBody = 20 << 20;

std::vector<SetCookie> cookiesOf(const netcfg::HeaderList& hs) {
  std::vector<std::string> lines;
  for (const auto& [k, v] : hs) {
    if (base::EqualFold(k, "Set-Cookie")) lines.push_back(v);
  }
  std::vector<SetCookie> out;
  for (const auto& c : base::ReadSetCookies(lines)) {
    SetCookie s{c.name, c.value, c.domain, c.path};
    if (c.expires) s.Expires = base::FormatRFC3339(base::Time::FromSystem(*c.expires));
    s.MaxAge = c.maxAge < 0 ? -1 : c.maxAge;
    s.HTTPOnly = c.httpOnly;
    s.Secure = c.secure;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace

base::Result<std::shared_ptr<netcfg::Transport>> Pool::transport(const netcfg::Config& cfg, std::string_view host) {
  std::lock_guard l(mu_);
  auto key = std::make_pair(std::string(host), cfg.InsecureTLS);
  if (auto it = transports_.find(key); it != transports_.end()) return it->second;
  auto t = cfg.Transport(host);
  if (!t) return base::Fail(t.error());
  netcfg::TransportSettings s = (*t)->Settings();
  s.MaxIdleConns = MaxConns > 0 ? MaxConns : 100;
  auto made = std::make_shared<netcfg::Transport>(std::move(s));
  transports_[key] = made;
  return made;
}

void Pool::Close() {
  std::lock_guard l(mu_);
  for (auto& [k, t] : transports_) t->CloseIdle();
  transports_.clear();
}

Response Send(const base::Context& ctx, HTTPRequest req, const Options& opts) {
  auto timeout = opts.Timeout.count() == 0 ? std::chrono::nanoseconds(kDefaultTimeout) : opts.Timeout;
  int64_t maxBody = opts.MaxBodyBytes == 0 ? kDefaultMaxBody : opts.MaxBodyBytes;
  Response rec;
  rec.Method = req.Method;
  rec.URL = req.URL;

  auto flow = FlowOf(req);
  if (flow) {
    if (auto st = flow->Sign(req); !st) {
      rec.Error = st.error().message();
      return rec;
    }
  }
  rec.URL = req.URL;
  // A send that fails before the exchange shows the headers it would have sent; one that
  // happens shows those that went out.
  auto unsent = [&] { rec.SentHeaders = req.Header.Rows().Records(); };

  // The settings as given; a copy only when the switch must be turned on.
  static const netcfg::Config noSettings;
  std::optional<netcfg::Config> insecure;
  const netcfg::Config* given = opts.Net ? opts.Net.get() : &noSettings;
  if (opts.InsecureTLS && !given->InsecureTLS) {
    insecure = *given;
    insecure->InsecureTLS = true;
  }
  const netcfg::Config& cfg = insecure ? *insecure : *given;

  bool oneConn = flow && flow->OneConnection();
  // The transports of this send by host, asked for once each: the pool's when there is one;
  // without a pool the send makes its own, one per host, so that a redirect to another host
  // gets that host's client certificate.
  std::map<std::string, std::shared_ptr<netcfg::Transport>, std::less<>> byHost;
  auto transportFor = [&](std::string_view host) -> base::Result<std::shared_ptr<netcfg::Transport>> {
    if (auto it = byHost.find(host); it != byHost.end()) return it->second;
    std::shared_ptr<netcfg::Transport> made;
    if (opts.Pool) {
      auto t = opts.Pool->transport(cfg, host);
      if (!t) return base::Fail(t.error());
      made = std::move(*t);
    } else {
      auto t = cfg.Transport(host);
      if (!t) return base::Fail(t.error());
      netcfg::TransportSettings s = (*t)->Settings();
      // A fresh connection per send shows its full cost; a handshake keeps its one connection.
      s.DisableKeepAlive = !oneConn;
      if (oneConn) s.MaxIdleConns = 1;
      made = std::make_shared<netcfg::Transport>(std::move(s));
    }
    byHost.emplace(std::string(host), made);
    return made;
  };
  // The pool keeps its connections; a send's own close with it.
  auto closeOwn = [&] {
    if (!opts.Pool) {
      for (auto& [h, t] : byHost) t->CloseIdle();
    }
  };
  // The address is parsed once here for the whole exchange.
  auto parsed = base::ParseURL(req.URL);
  if (auto first = transportFor(parsed ? std::string_view(parsed->host) : std::string_view()); !first) {
    rec.Error = first.error().message();
    unsent();
    return rec;
  }

  netcfg::ClientOptions co;
  co.TransportFor = [&](const base::URL& u) -> base::Result<std::shared_ptr<netcfg::RoundTripper>> {
    auto t = transportFor(u.host);
    if (!t) return base::Fail(t.error());
    return cfg.Traced(*t);
  };
  co.Jar = opts.Jar;
  co.FollowRedirects = opts.FollowRedirects;
  co.MaxBody = maxBody;
  co.HTTP1Only = oneConn;

  // The exchange runs under the caller's context; the flow was taken from the request's.
  // The time-out and the total share one starting instant, so a timed-out exchange never
  // reports less time than it was allowed.
  auto exStart = base::Clock::now();
  auto [tctx, cancel] =
      base::WithDeadline(ctx, exStart + std::chrono::duration_cast<base::Clock::duration>(timeout));
  struct release {
    base::Canceller c;
    ~release() { c(); }
  } releaseTimeout{cancel};
  req.Ctx = tctx;
  Timings& tm = rec.Timings;
  co.OnHop = [&](const netcfg::Response& r, base::Clock::time_point start) {
    const auto& t = r.Time;
    auto us = [](int64_t v) { return double(v) / 1000.0; };
    // curl reports no connect phase for a reused connection (and a tiny lookup time, which
    // did not happen either): such a hop leaves the connection fields as they were.
    if (t.Connect > t.DNS) {
      if (t.DNS > 0) tm.DNS = us(t.DNS);
      tm.Connect = us(t.Connect - t.DNS);
      if (t.TLS > t.Connect) tm.TLS = us(t.TLS - t.Connect);
    }
    auto since = std::chrono::duration_cast<std::chrono::microseconds>(start - exStart).count();
    tm.TTFB = us(since + t.FirstByte);
  };
  Client client = parsed ? Client(netcfg::HTTPClient(nullptr, std::move(co)), req.URL, std::move(*parsed))
                         : Client(netcfg::HTTPClient(nullptr, std::move(co)));

  auto ex = flow ? flow->Do(client, req) : client.Do(req);
  auto total = [&] { rec.Timings.Total = Millis(base::Clock::now() - exStart); };
  if (!ex) {
    total();
    unsent();
    rec.SetError(ctx, ex.error(), timeout, "");
    closeOwn();
    return rec;
  }
  total();
  // An address given as an IP literal needs no lookup, whatever curl measured.
  if (base::IsIPLiteral(ex->LastURL.Hostname())) tm.DNS = 0;
  for (const auto& [name, values] : ex->Sent.All()) {
    for (const auto& v : values) rec.SentHeaders.push_back({name, v});
  }
  netcfg::Response& res = ex->Response;
  if (ex->BodyError) rec.SetError(ctx, *ex->BodyError, timeout, i18n::T("ошибка чтения тела ответа: "));
  std::string_view kept = res.Body;
  if (res.Truncated) {
    kept = TrimPartialRune(kept);
    rec.Truncated = true;
  }
  rec.URL = ex->Last.URL;
  rec.Status = res.Status;
  rec.StatusText = std::string(base::StatusText(res.Status));
  rec.Proto = res.Proto;
  rec.ContentType = res.Get("Content-Type");
  rec.Cookies = cookiesOf(res.Header);
  rec.Size = int64_t(kept.size());
  // The exchange ends here: its rows and body move into the record.
  rec.Headers.reserve(res.Header.size());
  for (auto& [name, value] : res.Header) rec.Headers.push_back({std::move(name), std::move(value)});
  if (base::ValidUTF8(kept)) {
    if (kept.size() == res.Body.size()) {
      rec.Body = std::move(res.Body);
    } else {
      rec.Body = std::string(kept);
    }
    rec.BodyEncoding = "utf8";
  } else {
    rec.Body = base::Base64Encode(kept);
    rec.BodyEncoding = "base64";
  }
  closeOwn();
  return rec;
}

}  // namespace corvane::runner
