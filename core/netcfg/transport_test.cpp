/*
 * Runs real round trips against local test servers and proxies, then checks both ends: the
 * Response or error the caller gets, and what the server or proxy recorded. Most tests go through
 * the fixture's helper, which turns a Config into a transport for the URL's host and sends one
 * request; tests of tracing, cancelling, sharing or time limits hold the transport themselves. The
 * proxy variables and the message language are process-wide state, so the fixture resets them
 * around each test. Server and proxy counters add up over a test, so later expectations depend on
 * the requests before them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/base/timeutil.h"
#include "core/base/url.h"
#include "core/i18n/i18n.h"
#include "core/netcfg/netcfg.h"
#include "testing/certs.h"
#include "testing/proxy.h"
#include "testing/server.h"
#include "testing/tempdir.h"

namespace corvane::netcfg {
namespace {

namespace t = corvane::testing;

// Error texts are compared literally, hence the fixed language. A proxy variable inherited from
// the developer's shell would reroute requests of configs that set no proxy mode.
class Transports : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::SetLanguage("en");
    for (const char* v : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "NO_PROXY", "no_proxy"}) unsetenv(v);
  }
  // Clears the variables again even when a failed ASSERT left the test before its own unsetenv.
  void TearDown() override { SetUp(); }

  // Builds a fresh transport per call, so no connection carries over from one call to the next. A
  // transport that can't be built comes back as the same kind of failed Result as a failed
  // exchange. The url must parse, since the parse result is dereferenced unchecked, and it
  // replaces any URL in req.
  base::Result<Response> get(const Config& c, const std::string& url, Request req = {}) {
    auto u = base::Context::Background();
    auto tr = c.Transport(base::ParseURL(url)->host);
    if (!tr) return base::Fail(tr.error());
    req.URL = url;
    return (*tr)->RoundTrip(u, req);
  }

  // Must stay above certs: members initialize in declaration order, and certs takes its path from
  // dir.
  t::TempDir dir;
  t::CertMaker certs{dir.path()};
};

TEST_F(Transports, PlainRequestKeepsHeadersAsGiven) {
  t::TestServer srv;
  // X-Empty is here because libcurl reads a plain "Name:" row as an order to drop that header; an
  // empty value needs its own form to reach the wire.
  Request req{.Method = "POST",
              .Header = {{"X-Two", "1"}, {"X-Two", "2"}, {"Host", "evil.test"}, {"X-Empty", ""}},
              .Body = "payload"};
  auto res = get(Config{}, srv.URL("/p?q=1"), req);
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->Status, 200);
  EXPECT_EQ(res->Proto, "HTTP/1.1");
  EXPECT_EQ(res->Get("x-path"), "/p");
  auto r = srv.Requests().at(0);
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.query, "q=1");
  EXPECT_EQ(r.body, "payload");
  EXPECT_EQ(r.HeaderValues("X-Two"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(r.Header("Host"), srv.Address());
  EXPECT_TRUE(r.Has("X-Empty"));
  // Left to itself, libcurl adds Accept, and a form Content-Type to POST data.
  for (const char* absent : {"Accept", "Expect", "Content-Type", "User-Agent"}) EXPECT_FALSE(r.Has(absent)) << absent;
  EXPECT_EQ(r.Header("Accept-Encoding"), "gzip");

  // The CR LF would otherwise start a second header row. The error names the field but leaves out
  // the value.
  auto bad = get(Config{}, srv.URL("/"), Request{.Header = {{"X-Bad", "a\r\nX-Injected: 1"}}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "invalid header field \"X-Bad\"");
}

TEST_F(Transports, BodyLimitAndStreaming) {
  t::TestServer srv([](const t::Request&) { return t::Response{.chunks = {"aaaa", "bbbb", "cccc"}}; });
  // The limit equals the body, 4 + 4 + 4 = 12 bytes, so nothing lies beyond it and Truncated stays
  // false.
  auto whole = get(Config{}, srv.URL("/"), Request{.MaxBody = 12});
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->Body, "aaaabbbbcccc");
  EXPECT_FALSE(whole->Truncated);
  // Six bytes end inside the second chunk: all of "aaaa" and two of "bbbb". Stopping there is
  // still a successful round trip.
  auto cut = get(Config{}, srv.URL("/"), Request{.MaxBody = 6});
  ASSERT_TRUE(cut) << cut.error().message();
  EXPECT_EQ(cut->Body, "aaaabb");
  EXPECT_TRUE(cut->Truncated);
  EXPECT_EQ(cut->ContentLength, -1);
  std::string seen;
  auto streamed = get(Config{}, srv.URL("/"), Request{.OnBody = [&](std::string_view b) {
                                                        seen += b;
                                                        return true;
                                                      }});
  ASSERT_TRUE(streamed);
  EXPECT_EQ(seen, "aaaabbbbcccc");
  EXPECT_EQ(streamed->Body, "");
}

TEST_F(Transports, ServerCertificateChecks) {
  auto good = certs.Server();
  auto expired = certs.Server({.expired = true});
  auto wrongHost = certs.Server({.hosts = {"other.test"}});
  auto stranger = certs.Server({.unknownCA = true});
  Config trusting{.CACerts = {certs.CAFile()}};
  // Rows differ in certificate or trust, so a failure points to one cause. The last two show that
  // InsecureTLS accepts an unknown issuer and an expired date without any CACerts.
  struct Case {
    t::CertFiles cert;
    Config cfg;
    bool ok;
  } cases[] = {
      {good, trusting, true},
      {good, Config{}, false},  // our CA is not among the system roots
      {expired, trusting, false},
      {wrongHost, trusting, false},
      {stranger, trusting, false},
      {stranger, Config{.InsecureTLS = true}, true},
      {expired, Config{.InsecureTLS = true}, true},
  };
  for (const auto& c : cases) {
    auto srv = t::TestServer::TLS(c.cert.certFile, c.cert.keyFile);
    auto res = get(c.cfg, srv->URL("/"));
    EXPECT_EQ(res.has_value(), c.ok) << c.cert.certFile << (res ? "" : ": " + res.error().message());
    if (!res) {
      EXPECT_TRUE(res.error().Is(base::ErrorKind::TLS)) << res.error().message();
    }
  }
  // Also by name: the certificate names localhost.
  auto srv = t::TestServer::TLS(good.certFile, good.keyFile);
  auto res = get(trusting, srv->LocalhostURL("/"));
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->Proto, "HTTP/1.1");
}

TEST_F(Transports, ClientCertificateRequired) {
  auto server = certs.Server();
  auto client = certs.Client("alice");
  t::TestServer srv(nullptr, {.tls = true, .certFile = server.certFile, .keyFile = server.keyFile,
                              .clientCAFile = certs.CAFile(), .requireClientCert = true});
  Config c{.CACerts = {certs.CAFile()},
           .ClientCerts = {{.Host = "127.0.0.1", .PFXFile = certs.Pkcs12(client, "pw", true), .Passphrase = "pw"}}};
  auto res = get(c, srv.URL("/"));
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(srv.Requests().back().clientCert, "CN=alice,O=Corvane Tests");
  c.ClientCerts[0].Host = "other.test";
  EXPECT_FALSE(get(c, srv.URL("/")));
}

TEST_F(Transports, ThroughEachProxyAndAroundIt) {
  auto server = certs.Server();
  t::TestServer plain;
  auto tls = t::TestServer::TLS(server.certFile, server.keyFile);
  // The space in the password shows that user info is percent-decoded: "p%20w" in the proxy URL
  // has to arrive as "p w".
  t::ConnectProxy http({.user = "u", .password = "p w"});
  t::Socks5Proxy socks({.user = "su", .password = "sp"});

  Config viaHTTP{.ProxyMode = "manual", .ProxyURL = "http://u:p%20w@" + http.Address(), .CACerts = {certs.CAFile()}};
  ASSERT_TRUE(get(viaHTTP, plain.URL("/a")));
  ASSERT_TRUE(get(viaHTTP, tls->URL("/b")));
  // The http request is forwarded by the proxy, while the https one goes through a CONNECT tunnel,
  // so each counter stands at 1.
  EXPECT_EQ(http.Forwarded(), 1);
  EXPECT_EQ(http.Tunnels(), 1);

  Config viaSocks{.ProxyMode = "manual", .ProxyURL = "socks5://su:sp@" + socks.Address(), .CACerts = {certs.CAFile()}};
  auto res = get(viaSocks, tls->LocalhostURL("/c"));
  ASSERT_TRUE(res) << res.error().message();
  ASSERT_TRUE(get(viaSocks, plain.URL("/d")));
  // SOCKS tunnels plain http as well, so /c and /d both count.
  EXPECT_EQ(socks.Tunnels(), 2);
  // The proxy resolves names itself.
  EXPECT_EQ(socks.Targets().at(0), "localhost:" + std::to_string(tls->Port()));

  Config bypass = viaHTTP;
  bypass.ProxyBypass = "<local>";
  ASSERT_TRUE(get(bypass, plain.URL("/e")));
  EXPECT_EQ(http.Forwarded(), 1);

  // The settings alone choose: NO_PROXY in the environment does not undo a manual proxy.
  setenv("NO_PROXY", "127.0.0.1", 1);
  // The result is checked only after unsetenv, because a failing ASSERT returns at once.
  auto viaEnv = get(viaHTTP, plain.URL("/g"));
  unsetenv("NO_PROXY");
  ASSERT_TRUE(viaEnv) << viaEnv.error().message();
  EXPECT_EQ(http.Forwarded(), 2);

  // The system variables: a proxy for https; localhost never goes through it.
  setenv("HTTPS_PROXY", http.Address().c_str(), 1);
  Config sys{.CACerts = {certs.CAFile()}};
  ASSERT_TRUE(get(sys, tls->LocalhostURL("/f")));
  // Unchanged since /b, so /f did not use the proxy.
  EXPECT_EQ(http.Tunnels(), 1);
}

TEST_F(Transports, ProxyErrors) {
  t::TestServer srv;
  t::ConnectProxy rejecting({.rejectStatus = 403, .rejectReason = "Forbidden"});
  Config c{.ProxyMode = "manual", .ProxyURL = rejecting.URL()};
  // The refusal answers the CONNECT, so no TLS starts with the target, and the error must be of
  // kind Proxy rather than TLS.
  auto res = get(c, "https://" + srv.Address() + "/");
  ASSERT_FALSE(res);
  EXPECT_TRUE(res.error().Is(base::ErrorKind::Proxy)) << res.error().message();
  c.ProxyURL = "ftp://x";
  // An unsupported scheme already fails when the transport is built, before any request.
  auto broken = c.Transport("api.test");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message().starts_with("proxy: scheme"));
}

TEST_F(Transports, TraceOfAFailedExchange) {
  // A server is started just to obtain a port and closed again, so that connecting there is
  // refused.
  int port;
  { t::TestServer gone; port = gone.Port(); }
  std::vector<TraceEntry> trace;
  Config c{.ProxyMode = "none", .Trace = [&](const TraceEntry& e) { trace.push_back(e); }};
  auto rt = c.Traced(*c.Transport("127.0.0.1"));
  auto res = rt->RoundTrip(base::Context::Background(),
                           Request{.URL = "http://127.0.0.1:" + std::to_string(port) + "/", .Header = {{"b", "2"}, {"A", "1"}, {"b", "1"}}});
  ASSERT_FALSE(res);
  EXPECT_TRUE(res.error().Is(base::ErrorKind::ConnectionRefused)) << res.error().message();
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0].Status, 0);
  EXPECT_EQ(trace[0].ResSize, 0);
  EXPECT_FALSE(trace[0].ResHeaders.has_value());
  EXPECT_EQ(trace[0].Error, res.error().message());
  // Names are capitalized and sorted, but rows of one name keep their sent order: "2" stays before
  // "1".
  EXPECT_EQ(trace[0].ReqHeaders, (std::vector<TraceHeader>{{"A", "1"}, {"B", "2"}, {"B", "1"}}));
  EXPECT_EQ(Config{}.Traced(rt), rt);  // no callback: the same round tripper
}

TEST_F(Transports, CancellationIsPrompt) {
  t::TestServer slow([](const t::Request&) { return t::Response{.delay = std::chrono::milliseconds(3000)}; });
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  std::thread stopper([c = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c();
  });
  auto tr = *Config{}.Transport("127.0.0.1");
  auto start = std::chrono::steady_clock::now();
  auto res = tr->RoundTrip(ctx, Request{.URL = slow.URL("/")});
  auto took = std::chrono::steady_clock::now() - start;
  // Join before the first ASSERT: an early return would destroy a joinable thread, which
  // terminates the process.
  stopper.join();
  ASSERT_FALSE(res);
  EXPECT_TRUE(res.error().Is(base::ErrorKind::Cancelled));
  // Cancelled after 100 ms against an answer delayed by 3000 ms, so finishing below 1000 ms means
  // the wait was cut short.
  EXPECT_LT(took, std::chrono::milliseconds(1000));
}

TEST_F(Transports, ConcurrentRoundTripsShareOneTransport) {
  auto good = certs.Server();
  auto srv = t::TestServer::TLS(good.certFile, good.keyFile);
  auto tr = *Config{.CACerts = {certs.CAFile()}}.Transport(srv->Address());
  std::atomic<int> ok{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 6; w++) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < 15; i++) {
        auto res = tr->RoundTrip(base::Context::Background(),
                                 Request{.URL = srv->URL("/w" + std::to_string(w) + "/" + std::to_string(i))});
        // Each path is unique and echoed back, so a response handed to the wrong thread is not
        // counted. 6 workers times 15 requests give 90.
        if (res && res->Get("X-Path") == "/w" + std::to_string(w) + "/" + std::to_string(i)) ok++;
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(ok.load(), 90);
  // Two per worker at most; without reuse there would be 90.
  EXPECT_LE(srv->Connections(), 12);  // connections are kept between round trips
}

TEST_F(Transports, TLSHandshakeHasItsOwnLimit) {
  t::ConnectProxy silent;  // accepts and waits for a request head that a ClientHello never ends
  // Built directly to set the short limit. With no Proxy chooser the connection is direct, so the
  // silent proxy acts as the destination.
  Transport tr(TransportSettings{.TLSHandshakeTimeout = std::chrono::milliseconds(200)});
  auto start = std::chrono::steady_clock::now();
  auto res = tr.RoundTrip(base::Context::Background(), Request{.URL = "https://" + silent.Address() + "/"});
  ASSERT_FALSE(res);
  EXPECT_TRUE(res.error().Is(base::ErrorKind::Timeout)) << res.error().message();
  EXPECT_EQ(res.error().message(), "TLS handshake timeout");
  // Well below the default handshake limit of 15 s and connect limit of 30 s, so neither of those
  // can have ended the attempt.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace corvane::netcfg
