// The one redirect loop: each hop a round trip of its own, with its cookies, its transport
// and the header rules of its status.
#include "core/netcfg/client.h"

#include "core/base/header.h"
#include "core/base/text.h"
#include "core/i18n/i18n.h"

namespace corvane::netcfg {
namespace {

// Sends a request and follows its redirects. Get and Do end in Send, which checks the method,
// starts the time limit and calls roundTrip once per hop. Send rewrites its own request between
// hops, so what one redirect removes stays removed for the later ones. roundTrip works on a copy,
// which keeps the jar's cookies out of the request carried forward. A failed hop ends the
// exchange, but a body that broke off comes back as an Exchange with BodyError set.
bool isRedirect(int s) { return s == 301 || s == 302 || s == 303 || s == 307 || s == 308; }

// Cookie means the caller's own row here: the jar's cookies are not in the carried request and are
// looked up afresh for each hop.
bool standardCredential(std::string_view name) {
  for (std::string_view n : {"Authorization", "Www-Authenticate", "Cookie", "Cookie2", "Proxy-Authorization"}) {
    if (base::EqualFold(n, name)) return true;
  }
  return false;
}

}  // namespace

// The dot check keeps lookalikes out: from example.com, api.example.com passes because index 15 -
// 11 - 1 = 3 is a dot, while badexample.com fails on the 'd' at index 2. It works one way only: a
// subdomain's credentials do not go up to its parent.
bool SameSite(const base::URL& from, const base::URL& to) {
  std::string a = base::ToLower(from.Hostname()), b = base::ToLower(to.Hostname());
  return a == b || (b.size() > a.size() && b.ends_with(a) && b[b.size() - a.size() - 1] == '.');
}

base::Result<Response> HTTPClient::Get(const base::Context& ctx, std::string_view url) const {
  Request req;
  req.URL = std::string(url);
  return Do(ctx, std::move(req));
}

base::Result<Response> HTTPClient::Do(const base::Context& ctx, Request req) const {
  auto ex = Send(ctx, std::move(req));
  if (!ex) return base::Fail(ex.error());
  // A cut body is no response.
  if (ex->BodyError) return base::Fail(*ex->BodyError);
  return std::move(ex->Response);
}

base::Result<Exchange> HTTPClient::roundTrip(const base::Context& ctx, const Request& req, const base::URL& u) const {
  // Last is filled in by the loop when this hop is the one it returns.
  Exchange ex;
  Request wire = req;
  wire.Parsed = u;
  if (opts_.Jar) {
    if (std::string jar = opts_.Jar->Header(u); !jar.empty()) {
      // The caller's cookies come first and the jar's are appended: "a=1" and "jar=1" go out as
      // "a=1; jar=1".
      std::string own = wire.Header.Get("Cookie");
      wire.Header.Set("Cookie", own.empty() ? jar : own + "; " + jar);
    }
  }
  if (opts_.MaxBody > 0) wire.MaxBody = opts_.MaxBody;
  if (opts_.HTTP1Only) wire.HTTP1Only = true;
  std::shared_ptr<RoundTripper> rt = rt_;
  if (opts_.TransportFor) {
    auto t = opts_.TransportFor(u);
    if (!t) return base::Fail(t.error());
    rt = std::move(*t);
  }
  auto start = base::Clock::now();
  auto res = rt->RoundTrip(ctx, wire);
  // Taken before the result is examined, so that a partial answer also carries the address and
  // headers that were sent.
  ex.LastURL = std::move(*wire.Parsed);
  ex.Sent = std::move(wire.Header);
  if (!res) {
    // Only an error that carries a PartialResponse becomes an Exchange; without one no answer
    // exists to return.
    auto* partial = res.error().As<PartialResponse>();
    if (!partial) return base::Fail(res.error());
    ex.BodyError = res.error();
    ex.Response = partial->Partial;
    return ex;
  }
  ex.Response = std::move(*res);
  if (opts_.OnHop) opts_.OnHop(ex.Response, start);
  if (opts_.Jar) {
    auto lines = ex.Response.Header.Values("Set-Cookie");
    // Stored under this hop's address before the next hop asks the jar, so a cookie set by a
    // redirect can go out with the request that follows it.
    if (!lines.empty()) opts_.Jar->SetCookies(u, base::ReadSetCookies(lines));
  }
  return ex;
}

base::Result<Exchange> HTTPClient::Send(const base::Context& parent, Request req) const {
  // A method is one token: anything else would let the text write its own request lines.
  if (!base::IsToken(req.Method)) {
    return base::Fail(i18n::Errorf("недопустимый метод %q", req.Method).WithKind(base::ErrorKind::InvalidInput));
  }
  base::Result<base::URL> first = req.Parsed ? base::Result<base::URL>(std::move(*req.Parsed)) : base::ParseURL(req.URL);
  // From here cur is the address; roundTrip writes it into each copy, so a stale Parsed must not
  // stay in the request.
  req.Parsed.reset();
  if (!first) return base::Fail(first.error().WithKind(base::ErrorKind::InvalidInput));
  base::Context ctx = parent;
  base::Canceller cancel;
  // The limit starts once, before the first hop, and all hops share it.
  if (opts_.Timeout.count() != 0) {
    std::tie(ctx, cancel) = base::WithTimeout(parent, std::chrono::duration_cast<base::Clock::duration>(opts_.Timeout));
  }
  struct release {
    base::Canceller& c;
    ~release() { c(); }
  } releaseTimeout{cancel};

  // The first address is kept apart only once a redirect needs it.
  base::URL cur = std::move(*first);
  std::optional<base::URL> origin;
  // Moves the request away, so it may be used only in a return statement.
  auto last = [&](base::Result<Exchange>& ex) -> base::Result<Exchange> {
    ex->Last = std::move(req);
    return std::move(ex);
  };
  for (int hops = 0;; ++hops) {
    auto ex = roundTrip(ctx, req, cur);
    if (!ex) return ex;
    if (ex->BodyError || !opts_.FollowRedirects || !isRedirect(ex->Response.Status)) return last(ex);
    std::string loc = ex->Response.Get("Location");
    if (loc.empty()) return last(ex);
    // With a limit of 10, hops 0 to 9 may redirect and the eleventh answer fails if it redirects
    // again. A limit of 0 fails on the first redirect.
    if (hops == opts_.MaxRedirects) {
      return base::Fail(i18n::Errorf("остановлено после %d перенаправлений", opts_.MaxRedirects));
    }
    // A relative Location such as "/two" is resolved against the address that just answered, not
    // against the first one.
    auto next = cur.Parse(loc);
    if (!next) return base::Fail(i18n::Errorf("некорректный адрес перенаправления %q: %w", loc, next.error()));
    if (opts_.OnRedirect && !opts_.OnRedirect(ex->Response, *next)) return last(ex);
    int s = ex->Response.Status;
    if (s == 301 || s == 302 || s == 303) {
      if (req.Method != "HEAD") req.Method = "GET";
      req.Body.clear();
      req.Header.Del("Content-Type");
      req.Header.Del("Content-Length");
    }
    // On the first redirect cur is still the address of the first request. Every later target is
    // compared with that one, not with the hop before it.
    if (!origin) origin = cur;
    if (!SameSite(*origin, *next)) {
      std::erase_if(req.Header, [&](const base::HeaderRow& h) {
        if (standardCredential(h.first)) return true;
        for (const auto& c : opts_.CredentialHeaders) {
          if (base::EqualFold(c, h.first)) return true;
        }
        return false;
      });
    }
    cur = std::move(*next);
    req.URL = cur.String();
  }
}

}  // namespace corvane::netcfg
