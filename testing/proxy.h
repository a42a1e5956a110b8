#pragma once
// Small loopback proxies for tests: an HTTP proxy (CONNECT tunnels and absolute-form
// forwarding) and a SOCKS5 proxy. Both bind 127.0.0.1 on an ephemeral port, count what they
// carried and stop in the destructor.
//
//   testing::ConnectProxy proxy;                         // or {{.user = "u", .password = "p"}}
//   cfg.ProxyMode = "manual"; cfg.ProxyURL = proxy.URL();
//   ... EXPECT_EQ(proxy.Tunnels(), 1);
//
//   testing::Socks5Proxy socks({.user = "u", .password = "p"});
//   cfg.ProxyURL = socks.URL();                          // "socks5://127.0.0.1:port"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvane::testing {

struct ProxyOptions {
  // When user is set, clients must authenticate with exactly these (HTTP: Proxy-Authorization
  // Basic, answered 407 otherwise; SOCKS5: user name and password method).
  std::string user{}, password{};
  // HTTP proxy: when not 0, every request (CONNECT or forwarded) is answered with this status
  // and reason, and nothing is dialled.
  int rejectStatus = 0;
  std::string rejectReason{};
  // HTTP proxy: bytes sent in the same write as the 200 answer to CONNECT, before the tunnel.
  std::string afterConnect{};
};

class ConnectProxy {
 public:
  explicit ConnectProxy(ProxyOptions o = {});
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  uint16_t Port() const;
  std::string Address() const;  // "127.0.0.1:port"
  std::string URL() const;      // "http://127.0.0.1:port"

  int Tunnels() const;    // CONNECT tunnels opened
  int Forwarded() const;  // absolute-form requests forwarded (first request of a connection)
  // The request heads received (request line and headers, CRLF separated), in order.
  std::vector<std::string> Heads() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class Socks5Proxy {
 public:
  explicit Socks5Proxy(ProxyOptions o = {});
  ~Socks5Proxy();
  Socks5Proxy(const Socks5Proxy&) = delete;
  Socks5Proxy& operator=(const Socks5Proxy&) = delete;

  uint16_t Port() const;
  std::string Address() const;
  std::string URL() const;  // "socks5://127.0.0.1:port"

  int Tunnels() const;
  std::vector<std::string> Targets() const;  // "host:port" as the client asked, in order
  // "user:password" of each login, in order.
  std::vector<std::string> Logins() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::testing
