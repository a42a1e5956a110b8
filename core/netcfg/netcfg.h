#pragma once
// Network settings that every outgoing connection follows: the proxy choice, extra trusted
// CAs, client certificates, the checking switch and the exchange trace. A front end builds one
// Config per operation and puts it into the context with WithConfig; components read it back
// with From and ask it for a transport, a client, TLS settings or a raw connection.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/timeutil.h"
#include "core/netcfg/client.h"
#include "core/netcfg/conn.h"
#include "core/netcfg/tls.h"
#include "core/netcfg/transport.h"

namespace corvane::netcfg {

struct ClientCert {
  std::string Host{};  // host pattern: "*", "api.shop.test", "*.shop.test", "shop.test:8443"
  std::string CertFile{};
  std::string KeyFile{};
  std::string PFXFile{};     // PKCS#12; wins over the PEM pair when set
  std::string Passphrase{};  // held in memory only
};

using TraceHeader = base::Header;

struct TraceEntry {
  int64_t ID = 0;
  std::string Time{};  // RFC 3339, local time with its offset
  std::string Method{};
  std::string URL{};
  int Status = 0;
  std::string Proto{};
  double Ms = 0;
  std::string Error{};
  std::vector<TraceHeader> ReqHeaders{};
  std::optional<std::vector<TraceHeader>> ResHeaders{};  // nullopt when the exchange failed
  int64_t ReqSize = 0;
  int64_t ResSize = 0;
};

using TraceFunc = std::function<void(const TraceEntry&)>;

struct CertInfo {
  std::string Subject{};
  std::string Issuer{};
  base::Time NotBefore{};
  base::Time NotAfter{};
  std::string SHA256{};  // "AB:CD:..."
  bool IsCA = false;
  bool SelfSigned = false;
  std::optional<std::vector<std::string>> DNSNames{};  // nullopt when there are none
  std::string PEM{};
};

struct ChainResult {
  std::vector<CertInfo> Chain{};
  bool Trusted = false;
  std::string Verification{};  // why it is not trusted; empty when trusted
};

struct Config {
  std::string ProxyMode{};  // "none", "manual", anything else: the system variables
  std::string ProxyURL{};
  std::string ProxyBypass{};
  std::vector<std::string> CACerts{};
  std::vector<ClientCert> ClientCerts{};
  bool InsecureTLS = false;
  TraceFunc Trace{};

  // The proxy chooser; an empty function in mode "none".
  base::Result<ProxyChooser> ProxyFunc() const;
  // The proxy for a raw connection to host:port (asked as for https://address).
  base::Result<std::optional<std::string>> ProxyFor(std::string_view address) const;
  // The extra roots plus the system roots; null when CACerts is empty.
  base::Result<std::shared_ptr<const CertPool>> RootCAs() const;
  // The first entry whose pattern fits the address (host or host:port).
  std::optional<ClientCert> MatchClientCert(std::string_view address) const;
  base::Result<TLSConfig> TLS(std::string_view address) const;
  base::Result<std::shared_ptr<netcfg::Transport>> Transport(std::string_view address) const;
  base::Status Validate() const;

  // A TCP connection to host:port through the chosen proxy.
  base::Result<std::unique_ptr<Conn>> DialContext(const base::Context& ctx, std::string_view address) const;
  // Fetches the server's chain without checking it, then judges it under these settings.
  base::Result<ChainResult> ServerChain(const base::Context& ctx, std::string_view server) const;
  // rt itself without a Trace callback; else a round tripper that reports every exchange.
  std::shared_ptr<RoundTripper> Traced(std::shared_ptr<RoundTripper> rt) const;
};

// A child context that carries the settings.
base::Context WithConfig(const base::Context& ctx, Config cfg);
// The settings the context carries, or empty settings; never absent.
std::shared_ptr<const Config> From(const base::Context& ctx);

// An HTTP client for the URL under the context's settings (traced when they ask for it);
// falls back to the platform defaults when the settings are broken, so it never fails.
HTTPClient Client(const base::Context& ctx, std::string_view url, ClientOptions opts = {});

// A TCP connection to host:port through the given proxy (nullopt: direct), for callers that
// choose the proxy for another scheme than https (a ws:// handshake goes as http://).
base::Result<std::unique_ptr<Conn>> DialThrough(const base::Context& ctx, const std::optional<std::string>& proxy,
                                                std::string_view address);

// Whether the host goes direct under the bypass entries.
bool Bypass(std::string_view host, const std::vector<std::string>& entries);
// Splits a bypass text into entries.
std::vector<std::string> SplitList(std::string_view text);
// Reads a client certificate's files.
base::Result<std::shared_ptr<const TLSCertificate>> LoadClientCert(const ClientCert& cc);

// Flattens headers into sorted trace lines (the lines of one name keep their order).
std::vector<TraceHeader> TraceHeaders(const HeaderList& h);
// The system chooser (HTTP_PROXY, HTTPS_PROXY, NO_PROXY, lower-case spellings too).
ProxyChooser SystemProxy();

// The JSON forms the interface receives (members in declared order).
std::string ToJSON(const TraceEntry& e);
std::string ToJSON(const CertInfo& c);

}  // namespace corvane::netcfg
