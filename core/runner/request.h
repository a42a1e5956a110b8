#pragma once
// The built HTTP request that Send carries out, its header set, and the hook through which
// the deferred authentication schemes (signatures, challenge handshakes) plug into sending.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/header.h"

namespace corvane::runner {

// Header lines by canonical name; the values of one name keep their order.
class Headers {
 public:
  void Add(std::string_view name, std::string value);
  // Replaces every value of the name.
  void Set(std::string_view name, std::string value);
  void Del(std::string_view name);
  // The first value, empty when there is none.
  std::string Get(std::string_view name) const;
  bool Has(std::string_view name) const;
  const std::map<std::string, std::vector<std::string>>& All() const { return m_; }
  // One (name, value) row per value, names in byte order.
  base::HeaderList Rows() const;

 private:
  std::map<std::string, std::vector<std::string>> m_;
};

struct HTTPRequest {
  // Carries the caller's values (network settings, cookie jar, files permission, auth flow).
  base::Context Ctx{};
  std::string Method = "GET";
  std::string URL{};
  Headers Header{};
  // The whole body in memory, so that it can be sent again; nullopt: no body.
  std::optional<std::string> Body{};
  // Headers that carry credentials set by the auth block or a signer; like Authorization
  // they are not sent on to another host after a redirect.
  std::set<std::string> CredentialHeaders{};
};

class Client;
struct Exchange;

// A deferred authentication scheme bound to one request; immutable once made. Build attaches
// the flow that the installed FlowMaker makes for the auth block; Send calls Sign first, then
// Do, which sends through the client (redirects, cookies and the body limit included): a
// handshake copies Exchange::Last, adds its answer and calls the client again. A signer that
// sets credential headers names them in CredentialHeaders.
class Flow {
 public:
  virtual ~Flow() = default;
  // The scheme's name, for display ("digest"); empty by default.
  virtual std::string Kind() const;
  // The exchange is bound to one connection (a handshake the server ties to its socket): the
  // sender keeps that connection alive, alone, and over HTTP/1.1.
  virtual bool OneConnection() const;
  // Adds a signature to the finished request (headers, query or body).
  virtual base::Status Sign(HTTPRequest& req) const;
  // Runs the exchange: by default one request; handshakes send more through the client.
  virtual base::Result<Exchange> Do(const Client& client, const HTTPRequest& req) const;
};

// A copy of the request bound to a child context that carries the flow (unchanged with none).
HTTPRequest WithFlow(HTTPRequest req, std::shared_ptr<const Flow> flow);
// The flow the request carries, or null.
std::shared_ptr<const Flow> FlowOf(const HTTPRequest& req);
// The kind of the request's flow, empty without one.
std::string AuthKind(const HTTPRequest& req);
// Applies the signatures of the request's flow (AWS Signature V4, OAuth 1.0a) to a request that
// is sent by other means than Send (a stream handshake); other flows leave it as it is.
base::Status Sign(HTTPRequest& req);

}  // namespace corvane::runner
