#include "core/runner/client.h"

#include "core/base/http.h"
#include "core/base/text.h"
#include "core/base/url.h"
#include "core/i18n/i18n.h"

namespace corvane::runner {
namespace {

constexpr int kMaxRedirects = 10;

bool isRedirect(int s) { return s == 301 || s == 302 || s == 303 || s == 307 || s == 308; }

// host:port with the scheme's default port, lower-cased.
std::string canonicalAddr(const base::URL& u) {
  std::string port = u.Port();
  if (port.empty()) port = u.scheme == "https" ? "443" : "80";
  return base::ToLower(u.Hostname()) + ":" + port;
}

// Whether credentials set for the first host may go on to dest: the same host or one of its
// subdomains.
bool sameOrSubdomain(const base::URL& first, const base::URL& dest) {
  std::string a = canonicalAddr(first), b = canonicalAddr(dest);
  return a == b || b.ends_with("." + a);
}

void headLine(netcfg::Response& r, std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    r.Header.clear();
    auto sp = line.find(' ');
    r.Proto = std::string(line.substr(0, sp));
    if (sp != std::string_view::npos) r.Status = std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    return;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  r.Header.emplace_back(std::string(line.substr(0, colon)), std::string(base::TrimSpace(line.substr(colon + 1))));
}

}  // namespace

base::Result<Exchange> Client::roundTrip(const HTTPRequest& req) const {
  Exchange ex;
  ex.Last = req;
  ex.Sent = req.Header;
  if (Jar) {
    std::string jar = Jar->Header(req.URL);
    if (!jar.empty()) {
      std::string own = ex.Sent.Get("Cookie");
      ex.Sent.Set("Cookie", own.empty() ? jar : own + "; " + jar);
    }
  }
  auto u = base::ParseURL(req.URL);
  if (!u) return base::Fail(u.error());
  auto rt = Transport(u->host);
  if (!rt) return base::Fail(rt.error());

  netcfg::Request wire;
  wire.Method = req.Method;
  wire.URL = req.URL;
  wire.Header = ex.Sent.Rows();
  if (req.Body) wire.Body = *req.Body;
  std::string body;
  bool stoppedAtLimit = false;
  int64_t max = MaxBody;
  wire.OnBody = [&](std::string_view chunk) {
    if (max > 0 && int64_t(body.size() + chunk.size()) > max) {
      body.append(chunk.substr(0, size_t(max) - body.size()));
      stoppedAtLimit = true;
      return false;
    }
    body.append(chunk);
    return true;
  };
  // The head as it arrived, for a body that breaks off: the transport then reports only
  // the failure, and the record must still show status and headers.
  netcfg::Response head;
  wire.Debug = [&head](netcfg::DebugKind k, std::string_view line) {
    if (k == netcfg::DebugKind::HeaderIn) headLine(head, line);
  };
  auto start = base::Clock::now();
  auto res = (*rt)->RoundTrip(req.Ctx, wire);
  if (!res) {
    if (body.empty()) return base::Fail(res.error());
    ex.BodyError = res.error();
    ex.Response = std::move(head);
    ex.Response.Body = std::move(body);
    return ex;
  }
  ex.Response = std::move(*res);
  ex.Response.Body = std::move(body);
  ex.Response.Truncated = stoppedAtLimit;
  if (OnHop) OnHop(ex.Response, start);
  if (Jar) {
    std::vector<std::string> lines;
    for (const auto& [k, v] : ex.Response.Header) {
      if (base::EqualFold(k, "Set-Cookie")) lines.push_back(v);
    }
    if (!lines.empty()) Jar->SetCookies(req.URL, base::ReadSetCookies(lines));
  }
  return ex;
}

base::Result<Exchange> Client::Do(const HTTPRequest& req) const {
  auto first = base::ParseURL(req.URL);
  if (!first) return base::Fail(first.error());
  HTTPRequest cur = req;
  for (int hops = 0;; ++hops) {
    auto ex = roundTrip(cur);
    if (!ex || ex->BodyError || !FollowRedirects || !isRedirect(ex->Response.Status)) return ex;
    std::string loc = ex->Response.Get("Location");
    if (loc.empty()) return ex;
    if (hops == kMaxRedirects) return base::Fail(i18n::Errorf("остановлено после %d перенаправлений", kMaxRedirects));
    auto here = base::ParseURL(cur.URL);
    auto next = here ? here->Parse(loc) : here;
    if (!next) return base::Fail(i18n::Errorf("некорректный адрес перенаправления %q: %w", loc, next.error()));

    HTTPRequest hop = cur;
    hop.URL = next->String();
    int s = ex->Response.Status;
    if (s == 301 || s == 302 || s == 303) {
      if (hop.Method != "HEAD") hop.Method = "GET";
      hop.Body.reset();
      hop.Header.Del("Content-Type");
      hop.Header.Del("Content-Length");
    }
    if (!sameOrSubdomain(*first, *next)) {
      for (const char* h : {"Authorization", "Www-Authenticate", "Cookie", "Cookie2"}) hop.Header.Del(h);
      for (const auto& h : cur.CredentialHeaders) hop.Header.Del(h);
    }
    cur = std::move(hop);
  }
}

}  // namespace corvane::runner
