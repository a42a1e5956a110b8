#pragma once
// The one HTTP client of the system: every program that sends HTTP (the sender, script
// requests, description fetches, token requests, address imports) goes through its redirect
// loop. Each hop is its own round trip: its own transport and proxy choice, its own cookie
// lookup and Set-Cookie storage, its own trace entry. What callers need differently is an
// option.
//
// Redirects (when followed): at most MaxRedirects, then the failure "stopped after 10
// redirects"; 301, 302 and 303 continue as GET without a body and without Content-Type and
// Content-Length (HEAD stays HEAD); 307 and 308 repeat method and body. Authorization,
// Www-Authenticate, Cookie, Cookie2, Proxy-Authorization and the CredentialHeaders go on only
// to the first request's host name or one of its subdomains (any scheme, any port).
//
// A method that is not an HTTP token (CR, LF, a space...) is refused before anything is sent.
// A request whose Parsed is set goes to that address, parsed once by the caller.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/setcookie.h"
#include "core/base/url.h"
#include "core/netcfg/transport.h"

namespace corvane::netcfg {

struct ClientOptions {
  // Follow redirects; false returns the first answer whatever its status.
  bool FollowRedirects = true;
  int MaxRedirects = 10;
  // Seen before each redirect is followed, with the answer and the parsed next address;
  // returning false ends the loop with that answer as the result (a same-origin policy, say).
  std::function<bool(const Response& answer, const base::URL& next)> OnRedirect{};
  // Body bytes kept of each answer; 0 keeps all. More sets Response::Truncated and stops
  // reading (pass the limit plus one to learn that a body was longer).
  int64_t MaxBody = 0;
  // Asked for the cookies of every hop and handed each hop's Set-Cookie lines; none: no
  // cookies are sent or stored.
  std::shared_ptr<base::CookieJar> Jar{};
  // Header names that carry credentials besides the standard ones; dropped likewise when a
  // redirect leaves the host.
  std::set<std::string> CredentialHeaders{};
  // The round tripper of each hop, by its parsed address (a client certificate per host);
  // unset: the one the client was made with.
  std::function<base::Result<std::shared_ptr<RoundTripper>>(const base::URL&)> TransportFor{};
  // Sees every answer that arrived, with the instant its round trip started (timings).
  std::function<void(const Response&, base::Clock::time_point start)> OnHop{};
  // Limit of the whole exchange, body included; zero: only the context's own deadline.
  std::chrono::nanoseconds Timeout{0};
  // HTTP/1.1 only (a handshake bound to one connection).
  bool HTTP1Only = false;
};

// One exchange with its redirects.
struct Exchange {
  // The final answer, its kept body in Body.
  netcfg::Response Response{};
  // The request of the last hop before the jar's cookies were added: what a handshake copies
  // to send again.
  Request Last{};
  base::URL LastURL{};
  // Its header rows as they went out, with the Cookie row the jar added.
  HeaderList Sent{};
  // The body broke off after it had begun: Response holds what arrived.
  std::optional<base::Error> BodyError{};
};

class HTTPClient {
 public:
  explicit HTTPClient(std::shared_ptr<RoundTripper> rt, ClientOptions opts = {})
      : rt_(std::move(rt)), opts_(std::move(opts)) {}

  // The final response; a body that broke off is a failure.
  base::Result<Response> Do(const base::Context& ctx, Request req) const;
  base::Result<Response> Get(const base::Context& ctx, std::string_view url) const;
  // The whole exchange: the final response, the last request and a body that broke off.
  base::Result<Exchange> Send(const base::Context& ctx, Request req) const;

  const std::shared_ptr<RoundTripper>& Transport() const { return rt_; }
  const ClientOptions& Options() const { return opts_; }
  ClientOptions& Options() { return opts_; }

 private:
  base::Result<Exchange> roundTrip(const base::Context& ctx, const Request& req, const base::URL& u) const;

  std::shared_ptr<RoundTripper> rt_;
  ClientOptions opts_;
};

// Whether credentials meant for `from` may go on to `to`: the same host name or one of its
// subdomains, whatever the scheme and port.
bool SameSite(const base::URL& from, const base::URL& to);

}  // namespace corvane::netcfg
