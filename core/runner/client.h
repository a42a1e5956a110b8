#pragma once
// The HTTP client of one send: each redirect hop is its own round trip, with the cookie jar
// asked for that hop's cookies and given its Set-Cookie lines, and the transport chosen for
// the hop's host. Auth flows send their handshake requests through it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/cookies/cookies.h"
#include "core/netcfg/transport.h"
#include "core/runner/request.h"

namespace corvane::runner {

struct Exchange {
  netcfg::Response Response{};  // the final response, its kept body in Body
  // The request behind it (the last redirect hop), to copy for a handshake's next request.
  HTTPRequest Last{};
  // Its header lines as they went out, with the Cookie line the jar added.
  Headers Sent{};
  // The body broke off after it had begun: Response holds what arrived.
  std::optional<base::Error> BodyError{};
};

class Client {
 public:
  using TransportFunc = std::function<base::Result<std::shared_ptr<netcfg::RoundTripper>>(std::string_view host)>;
  // Sees the timings of every round trip, with the instant it started.
  using HopFunc = std::function<void(const netcfg::Response&, base::Clock::time_point start)>;

  TransportFunc Transport{};
  std::shared_ptr<cookies::Jar> Jar{};
  bool FollowRedirects = false;
  int64_t MaxBody = 0;  // bytes kept of each body; more sets Truncated
  HopFunc OnHop{};

  // One request with its redirects; the request's context bounds it.
  base::Result<Exchange> Do(const HTTPRequest& req) const;

 private:
  base::Result<Exchange> roundTrip(const HTTPRequest& req) const;
};

}  // namespace corvane::runner
