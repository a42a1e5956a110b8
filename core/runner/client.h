#pragma once
// The sender's view of the one HTTP client (netcfg/client.h): it carries a built request
// through the redirect loop and hands back the last hop as a request to copy. Auth flows send
// their handshake requests through it.

#include <optional>
#include <string>
#include <utility>

#include "core/base/error.h"
#include "core/netcfg/client.h"
#include "core/runner/request.h"

namespace corvane::runner {

struct Exchange {
  netcfg::Response Response{};  // the final response, its kept body in Body
  // The request behind it (the last redirect hop), to copy for a handshake's next request.
  HTTPRequest Last{};
  base::URL LastURL{};  // its address, parsed
  // Its header lines as they went out, with the Cookie line the jar added.
  Headers Sent{};
  // The body broke off after it had begun: Response holds what arrived.
  std::optional<base::Error> BodyError{};
};

class Client {
 public:
  explicit Client(netcfg::HTTPClient http) : http_(std::move(http)) {}
  // With the address of the first request already parsed, so that it is not parsed again
  // when the request still goes to exactly that address.
  Client(netcfg::HTTPClient http, std::string url, base::URL parsed)
      : http_(std::move(http)), parsed_(std::make_pair(std::move(url), std::move(parsed))) {}

  // One request with its redirects; the request's context bounds it, and its credential
  // headers stay with its host.
  base::Result<Exchange> Do(const HTTPRequest& req) const;

 private:
  netcfg::HTTPClient http_;
  std::optional<std::pair<std::string, base::URL>> parsed_;
};

}  // namespace corvane::runner
