// Choosing what to answer: the route, the example, the headers, the 404 listing, and the
// loopback checks that keep web pages from reading the examples through the local port.

#include <arpa/inet.h>
#include <re2/re2.h>

#include <algorithm>
#include <cstring>

#include "core/base/http.h"
#include "core/base/json.h"
#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "core/mock/internal.h"

namespace corvane::mock {
namespace {

using namespace std::chrono_literals;

bool hasHeader(const std::vector<Header>& h, std::string_view name) {
  return std::any_of(h.begin(), h.end(), [&](const Header& x) { return base::EqualFold(x.first, name); });
}

// Replaces every value of the header with one.
void setHeader(std::vector<Header>& h, std::string_view name, std::string value) {
  // Names match in any letter case, and the new entry goes to the end of the list.
  std::erase_if(h, [&](const Header& x) { return base::EqualFold(x.first, name); });
  h.emplace_back(std::string(name), std::move(value));
}

bool validName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return base::IsTokenByte(static_cast<unsigned char>(c));
  });
}

// A line break in a value would end the header early and let the rest forge headers.
std::string oneLine(std::string_view v) {
  // Each break becomes one space, so "a\r\nb" turns into "a", two spaces and "b".
  std::string out(v);
  std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return out;
}

// The host of a Host header value or an address, without port and brackets.
std::string_view hostPart(std::string_view host) {
  // "[::1]:80" gives "::1". Without the closing bracket the text is returned whole, and
  // isLoopbackName then refuses it.
  if (host.starts_with('[')) {
    auto end = host.find(']');
    return end == std::string_view::npos ? host : host.substr(1, end - 1);
  }
  // Exactly one colon means name and port. A bare IPv6 address such as "::1" has more and is kept
  // whole.
  if (std::count(host.begin(), host.end(), ':') == 1) return host.substr(0, host.find(':'));
  return host;
}

enum class OriginKind { None, Loopback, Foreign };

// Anything that is not a plain http or https origin is Foreign, including the "null" that browsers
// send for opaque origins. A port is allowed, and so is a path of "/".
OriginKind originKind(std::string_view origin) {
  if (origin.empty()) return OriginKind::None;
  auto u = base::ParseURL(origin);
  if (!u || (u->scheme != "http" && u->scheme != "https") || u->user || u->host.empty() ||
      !(u->path.empty() || u->path == "/") || !u->rawQuery.empty()) {
    return OriginKind::Foreign;
  }
  return isLoopbackName(u->Hostname()) ? OriginKind::Loopback : OriginKind::Foreign;
}

// The CORS headers: any origin for clients that send none (they are not browsers), the
// origin itself for pages served from this machine, and no permission for other pages.
std::vector<Header> corsHeaders(const std::string& origin, OriginKind kind) {
  std::vector<Header> h;
  if (kind == OriginKind::None) h.emplace_back("Access-Control-Allow-Origin", "*");
  if (kind == OriginKind::Loopback) {
    h.emplace_back("Access-Control-Allow-Origin", origin);
    // The answer depends on the Origin header, so a cache must not reuse it for another origin.
    h.emplace_back("Vary", "Origin");
  }
  h.emplace_back("Access-Control-Allow-Headers", "*");
  h.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS, HEAD");
  return h;
}

// Adds to the headers already in the plan, so the CORS headers stay on error answers. It sets the
// logged status too; a caller that wants another one there must assign it afterwards.
void plainText(Plan& p, int status, std::string message) {
  p.kind = Plan::Kind::Plain;
  p.status = status;
  p.hit.Status = status;
  p.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  p.body = std::move(message) + "\n";
}

std::string notFoundBody(const std::vector<Route>& routes, std::string_view method,
                         std::string_view path) {
  base::JSONWriter w;
  w.BeginObject().Key("error").String(i18n::Tf("нет примера для %s %s", method, path));
  w.Key("routes");
  if (routes.empty()) {
    w.Null();
  } else {
    w.BeginArray();
    for (const Route& r : routes) w.String(r.Method + " " + r.Path);
    w.EndArray();
  }
  w.EndObject();
  return w.Take() + "\n";
}

// HTTP gives 1xx, 204 and 304 answers no body.
bool bodyAllowed(int status) { return status >= 200 && status != 204 && status != 304; }

void answerExample(Plan& p, const Example& ex, const base::Values& query) {
  // A status of 0 means 200. Clamping before the cast keeps a huge number from wrapping into the
  // valid range: 4294967496 would become 200 in 32 bits, but is clamped to 1000 and refused below.
  int status = ex.Status == 0 ? 200 : static_cast<int>(std::clamp<int64_t>(ex.Status, -1, 1000));
  if (status < 100 || status > 999) {
    plainText(p, 500, i18n::Tf("пример %q: недопустимый код ответа %d", ex.Name, ex.Status));
    return;
  }
  p.kind = Plan::Kind::Example;
  p.status = status;
  p.hit.Status = status;
  for (const collection::KV& kv : ex.Headers) {
    // These describe how a body is framed or encoded in transit, and copied from an example they
    // could contradict the bytes sent here.
    if (kv.Disabled || base::EqualFold(kv.Name, "Content-Length") ||
        base::EqualFold(kv.Name, "Content-Encoding") || base::EqualFold(kv.Name, "Transfer-Encoding")) {
      continue;
    }
    std::string name = base::CanonicalHeaderKey(kv.Name);
    if (!validName(name)) continue;
    // Appended rather than set, so a header that the example repeats is sent repeatedly.
    p.headers.emplace_back(std::move(name), oneLine(kv.Value));
  }
  setHeader(p.headers, "X-Corvane-Mock", oneLine(p.route->RelPath));
  p.delay = delayOf(query);
  // A recorded body wins over events: the stream is replayed only when the body is empty and the
  // status may carry one.
  p.sse = !ex.Events.empty() && ex.Body.empty() && bodyAllowed(status);
  if (p.sse) {
    // The example's own content type is respected, while its Cache-Control is replaced.
    if (!hasHeader(p.headers, "Content-Type")) p.headers.emplace_back("Content-Type", "text/event-stream");
    setHeader(p.headers, "Cache-Control", "no-cache");
    return;
  }
  if (!bodyAllowed(status)) return;
  p.body = ex.BodyBytes();
  if (!p.body.empty() && !hasHeader(p.headers, "Content-Type")) {
    p.headers.emplace_back("Content-Type", std::string(base::DetectContentType(p.body)));
  }
}

}  // namespace

// Gives the first match in any letter case. A missing header and an empty one look the same to
// callers.
std::string Incoming::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (base::EqualFold(k, name)) return v;
  }
  return {};
}

bool isUpgrade(const Incoming& req) { return base::EqualFold(req.header("Upgrade"), "websocket"); }

// The name is tried first, then the status, then the first example is taken; for each, the header
// beats the query. A name that matches nothing falls through to the status. examples must not be
// empty, and the result refers into it.
const Example& pick(const std::vector<Example>& examples, const Incoming& req,
                    const base::Values& query) {
  std::string name = req.header("X-Mock-Example");
  if (name.empty()) name = query.Get("__example");
  std::string status = req.header("X-Mock-Status");
  if (status.empty()) status = query.Get("__status");
  if (!name.empty()) {
    for (const Example& e : examples) {
      if (base::EqualFold(e.Name, name)) return e;
    }
  }
  if (!status.empty()) {
    for (const Example& e : examples) {
      // Compared as text, so "404" matches and "0404" does not.
      if (std::to_string(e.Status) == status) return e;
    }
  }
  return examples.front();
}

std::optional<base::Duration> delayOf(const base::Values& query) {
  const std::vector<std::string>* v = query.Find("__delay");
  if (!v || v->empty()) return std::nullopt;
  auto d = base::ParseDuration(v->front());
  // Both bounds are exclusive: 29.9s is accepted, while 0s and 30s mean no delay. If the parameter
  // is repeated, only its first value is read.
  if (!d || *d <= base::Duration::zero() || *d >= 30s) return std::nullopt;
  return *d;
}

bool isLoopbackName(std::string_view host) {
  std::string h(host);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  if (base::EqualFold(h, "localhost")) return true;
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  // For IPv6 only ::1 counts; an IPv4 address mapped into IPv6 does not.
  return inet_pton(AF_INET6, h.c_str(), &v6) == 1 && std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
}

// Decides the whole answer without sending it. The order matters: CORS headers come first so that
// refusals carry them, the Host check precedes everything that reveals routes, and preflights are
// answered before routing, for any path.
Plan plan(std::shared_ptr<const std::vector<Route>> routes, const Incoming& req, bool loopbackOnly) {
  Plan p;
  std::string origin = req.header("Origin");
  OriginKind kind = originKind(origin);
  p.headers = corsHeaders(origin, kind);
  p.hit.Time = base::Time::Now();
  p.hit.Method = req.method;
  p.hit.Path = req.target;
  p.head = req.method == "HEAD";

  std::string host = req.header("Host");
  // A page whose own name resolves to this machine still sends that name in Host, which gives it
  // away. A request without Host passes.
  if (loopbackOnly && !host.empty() && !isLoopbackName(hostPart(host))) {
    plainText(p, 403, i18n::Tf("узел %q не разрешён: сервер-заглушка отвечает только на локальные адреса", host));
    return p;
  }
  if (req.method == "OPTIONS") {
    p.kind = Plan::Kind::Preflight;
    p.status = 204;
    return p;
  }

  std::string path;
  base::Values query;
  if (auto u = base::ParseRequestURI(req.target)) {
    p.hit.Path = u->RequestURI();
    query = u->Query();
    // The parsed path is decoded once more, so "%252F" ends up as "/". If either step fails, path
    // stays empty and the request gets the 404 listing.
    if (auto once = base::PathUnescape(u->path)) path = std::move(*once);
  } else if (auto q = req.target.find('?'); q != std::string::npos) {
    query = base::ParseQuery(std::string_view(req.target).substr(q + 1));
  }

  // p.route points into this list, so the plan holds a share of it. A null list is treated as an
  // empty one.
  p.routes = routes ? std::move(routes) : std::make_shared<const std::vector<Route>>();
  bool upgrade = isUpgrade(req);
  // The first match wins, so a fixed path has to stand before a pattern that also covers it.
  for (const Route& r : *p.routes) {
    if (path.empty()) break;
    bool method = r.Method == req.method || (req.method == "HEAD" && r.Method == "GET");
    // An upgrade request matches only WebSocket routes and a plain request only the others.
    // FullMatch needs the pattern to cover the entire path.
    if (!method || upgrade != (r.Type == "websocket") || !r.re || !RE2::FullMatch(path, *r.re)) continue;
    p.route = &r;
    break;
  }
  if (!p.route) {
    p.kind = Plan::Kind::Plain;
    p.status = 404;
    p.hit.Status = 404;
    p.headers.emplace_back("Content-Type", "application/json");
    p.body = notFoundBody(*p.routes, req.method, path);
    return p;
  }

  p.example = &pick(*p.route->Examples, req, query);
  p.hit.RelPath = p.route->RelPath;
  p.hit.Example = p.example->Name;
  if (p.route->Type == "websocket") {
    // Browsers don't apply CORS to WebSocket handshakes, so leaving out the permission header is
    // not enough here and the request itself is refused.
    if (kind == OriginKind::Foreign) {
      plainText(p, 403, i18n::Tf("источник %q не разрешён", origin));
      // Has to follow plainText, which logs 403: the client gets 403 and the log entry 400.
      p.hit.Status = 400;
      return p;
    }
    p.kind = Plan::Kind::WebSocket;
    p.status = 101;
    p.hit.Status = 101;
    p.headers.emplace_back("X-Corvane-Mock", oneLine(p.route->RelPath));
    return p;
  }
  answerExample(p, *p.example, query);
  return p;
}

// Each line of the data needs its own "data: " prefix, and the blank line ends the event. A
// trailing line feed gives one more empty data line: "x\n" becomes "data: x" and "data: ".
std::string sseBlock(const ExampleEvent& e) {
  std::string out;
  if (!e.Name.empty()) out += "event: " + e.Name + "\n";
  std::string_view data = e.Data;
  for (;;) {
    auto nl = data.find('\n');
    out += "data: ";
    out += data.substr(0, nl);
    out += '\n';
    if (nl == std::string_view::npos) break;
    data.remove_prefix(nl + 1);
  }
  return out + "\n";
}

// Only "in" events are sent, and a false from either callback ends the replay. Skipped events
// leave prev alone, so a pause is measured from the last "in" event.
void replaySSE(const std::function<bool(base::Duration)>& wait,
               const std::function<bool(std::string_view)>& write,
               const std::vector<ExampleEvent>& events) {
  int64_t prev = 0;
  for (const ExampleEvent& e : events) {
    if (e.Kind != "in") continue;
    // A pause is cut to 10 seconds: from 500 to 20000 the gap is 19500 ms and the wait 10000. A
    // time that goes backwards causes no wait, and the next gap counts from it.
    if (e.At - prev > 0 && !wait(std::chrono::milliseconds(std::min<int64_t>(e.At - prev, 10'000)))) return;
    prev = e.At;
    if (!write(sseBlock(e))) return;
  }
}

}  // namespace corvane::mock
