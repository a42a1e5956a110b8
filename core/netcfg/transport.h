#pragma once
// The HTTP transport: one request, one response, on libcurl (the client above it is client.h).
//
// How the sender is meant to use it: take `netcfg::From(ctx)`, ask it for `Transport(host)`
// once per send (or keep one per load-test pool, with `MaxIdleConns` set), wrap it with
// `cfg->Traced(...)`, and call `RoundTrip(ctx, req)` once per hop: the transport never follows
// redirects, so each hop gets its own jar lookup, trace entry, proxy choice and auth retry.
// It adds nothing to the request beyond what the wire needs (Host, Content-Length, and the
// gzip request when `Compress` is set and the caller named no Accept-Encoding); Host,
// Content-Length and Transfer-Encoding rows of the caller are not sent; CR, LF and NUL in a
// header name or value are refused. The proxy is chosen per request URL from the settings.
// The body goes to `OnBody` when set (return false to stop), else into `Response::Body`,
// cut at `MaxBody` (pass the limit plus one to learn that a body was longer). Cancelling ctx
// stops a round trip within a millisecond; its deadline bounds the whole exchange. Sequential
// round trips of one transport reuse their connection (an NTLM hand-shake relies on it); set
// `DisableKeepAlive` for sends that must open a fresh connection, and `CloseIdle` when done.
// Timings come from libcurl's own clocks.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/header.h"
#include "core/base/url.h"
#include "core/netcfg/tls.h"

namespace corvane::netcfg {

// Header rows in order; one row per value.
using HeaderList = base::HeaderList;

// Gives the proxy URL for one request URL, or nullopt for a direct connection.
using ProxyChooser = std::function<std::optional<std::string>(std::string_view url)>;

struct Response;

enum class DebugKind { Text, HeaderIn, HeaderOut, DataIn, DataOut, TLSIn, TLSOut };

struct Request {
  std::string Method = "GET";
  std::string URL{};
  HeaderList Header{};
  std::string Body{};
  // Ask for gzip when the request names no Accept-Encoding, and decode it transparently.
  bool Compress = true;
  // When set, receives the body as it arrives; returning false ends the exchange.
  std::function<bool(std::string_view)> OnBody{};
  // When set, sees the response head (status and headers, no body yet; interim 1xx answers
  // left out) the moment it arrives, so a stream reader can tell a redirect hop's body from
  // the answer's and report the head before the body; false ends the exchange.
  std::function<bool(const Response&)> OnHead{};
  // Bytes of body to keep; 0 means all. Reading stops past it and `Truncated` is set.
  int64_t MaxBody = 0;
  // Sees the wire: what libcurl reports as sent and received (verbose mode).
  std::function<void(DebugKind, std::string_view)> Debug{};
  // Ask for HTTP/1.1 only (no HTTP/2 over TLS).
  bool HTTP1Only = false;
  // URL parsed, when the caller has it (the client sets it per hop); else the transport
  // parses URL itself.
  std::optional<base::URL> Parsed{};
};

struct Timings {
  // Microseconds from the start, as libcurl measures them.
  int64_t DNS = 0, Connect = 0, TLS = 0, FirstByte = 0, Total = 0;
};

struct Response {
  int Status = 0;
  std::string Reason{};  // as received
  std::string Proto{};   // "HTTP/1.1", "HTTP/2"
  HeaderList Header{};   // as received, in order
  std::string Body{};
  // The declared body length; -1 when the response declares none (or was decompressed).
  int64_t ContentLength = -1;
  bool Uncompressed = false;  // the transport removed a gzip encoding it asked for
  bool Truncated = false;     // more than MaxBody bytes arrived; Body holds MaxBody of them
  Timings Time{};
  std::string RemoteAddr{};   // "ip:port" of the connection used
  // When the response head had arrived (on the steady clock).
  base::Clock::time_point HeadAt{};

  // The first value of the header (any case), empty when absent.
  std::string Get(std::string_view name) const;
};

// Attached to the error of a round trip whose body broke off after some of it had arrived (a
// cut connection, a cancel, the deadline): the response as far as it came, so a record can
// still show status, headers and the partial body.
struct PartialResponse : base::ErrorDetail {
  explicit PartialResponse(Response r) : Partial(std::move(r)) {}
  Response Partial;
};

class RoundTripper {
 public:
  virtual ~RoundTripper() = default;
  virtual base::Result<Response> RoundTrip(const base::Context& ctx, const Request& req) = 0;
};

struct TransportSettings {
  ProxyChooser Proxy{};     // empty: always direct
  TLSConfig TLS{};
  std::chrono::milliseconds ConnectTimeout{30000};
  std::chrono::seconds KeepAlive{30};
  std::chrono::seconds IdleTimeout{90};
  std::chrono::milliseconds TLSHandshakeTimeout{15000};
  std::chrono::milliseconds ExpectContinueTimeout{1000};
  int MaxIdleConns = 100;
  bool DisableKeepAlive = false;  // close each connection after its exchange
};

// An HTTP transport on libcurl. Connections are kept between round trips of one transport
// and closed when it goes away. Safe for concurrent round trips. A round trip made in a fiber
// of a SendLoop (loop.h) runs on that loop and keeps its connection in the loop's cache.
class Transport : public RoundTripper {
 public:
  explicit Transport(TransportSettings s = {});
  ~Transport() override;
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  base::Result<Response> RoundTrip(const base::Context& ctx, const Request& req) override;
  const TransportSettings& Settings() const { return settings_; }
  // Closes the idle connections.
  void CloseIdle();

 private:
  struct Handle;
  std::shared_ptr<Handle> newHandle() const;
  void setHeaders(Handle& h, const HeaderList& header, bool sendsBody) const;
  void setURL(Handle& h, const std::string& url) const;
  TransportSettings settings_;
  struct Pool;
  std::unique_ptr<Pool> pool_;
};

}  // namespace corvane::netcfg
