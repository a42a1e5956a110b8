/*
 * Exercises dialling end to end against local test servers: direct, through an HTTP CONNECT proxy
 * and through SOCKS5. Each case builds a Config, dials with it, and then checks the bytes that
 * come back, what the proxy recorded, or the error text.
 */
#include <gtest/gtest.h>

#include "core/i18n/i18n.h"
#include "core/netcfg/netcfg.h"
#include "testing/certs.h"
#include "testing/proxy.h"
#include "testing/server.h"
#include "testing/tempdir.h"

namespace corvane::netcfg {
namespace {

namespace t = corvane::testing;

// Sends one HTTP request over the connection and reads until the peer closes.
std::string exchange(Conn& c, const std::string& path) {
  // Asking the server to close is what ends the read loop below, which runs until Read fails.
  EXPECT_TRUE(c.Write("GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  std::string out;
  char buf[4096];
  while (auto n = c.Read(buf, sizeof buf)) out.append(buf, *n);
  return out;
}

class Dialer : public ::testing::Test {
 protected:
  // The expected messages are English while some source texts are not, so the language is fixed
  // before each test.
  void SetUp() override { i18n::SetLanguage("en"); }
  base::Context bg = base::Context::Background();
};

TEST_F(Dialer, DirectAndThroughProxies) {
  t::TestServer srv;
  Config direct{.ProxyMode = "none"};
  auto c = direct.DialContext(bg, srv.Address());
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_NE(exchange(**c, "/direct").find("GET /direct"), std::string::npos);

  // The URL gives a user without a password; the header must still carry the colon, as the encoded
  // value checked below shows.
  t::ConnectProxy http({.user = "u", .password = ""});
  Config viaHTTP{.ProxyMode = "manual", .ProxyURL = "http://u@" + http.Address()};
  c = viaHTTP.DialContext(bg, srv.Address());
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_NE(exchange(**c, "/tunnel").find("GET /tunnel"), std::string::npos);
  // Asserted rather than expected, because the next line indexes the first head.
  ASSERT_EQ(http.Heads().size(), 1u);
  std::string head = http.Heads()[0];
  EXPECT_TRUE(head.starts_with("CONNECT " + srv.Address() + " HTTP/1.1\r\n")) << head;
  EXPECT_NE(head.find("\r\nHost: " + srv.Address() + "\r\n"), std::string::npos);
  EXPECT_NE(head.find("\r\nProxy-Authorization: Basic dTo=\r\n"), std::string::npos);  // "u:"

  t::Socks5Proxy socks({.user = "su", .password = "sp"});
  Config viaSocks{.ProxyMode = "manual", .ProxyURL = "socks5h://su:sp@" + socks.Address()};
  // A name instead of an address, so that the recorded target proves it reached the proxy
  // unresolved.
  c = viaSocks.DialContext(bg, "localhost:" + std::to_string(srv.Port()));
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_NE(exchange(**c, "/socks").find("GET /socks"), std::string::npos);
  EXPECT_EQ(socks.Logins(), std::vector<std::string>{"su:sp"});
  EXPECT_EQ(socks.Targets(), std::vector<std::string>{"localhost:" + std::to_string(srv.Port())});

  // Around the proxy by the bypass list.
  viaSocks.ProxyBypass = "localhost";
  ASSERT_TRUE(viaSocks.DialContext(bg, "localhost:" + std::to_string(srv.Port())));
  // Still one tunnel after a second successful dial, so that dial went around the proxy.
  EXPECT_EQ(socks.Tunnels(), 1);
}

TEST_F(Dialer, ProxyFailures) {
  t::TestServer srv;
  // A refusal's code and reason must both appear in the message.
  t::ConnectProxy refusing({.rejectStatus = 407, .rejectReason = "Proxy Authentication Required"});
  Config c{.ProxyMode = "manual", .ProxyURL = refusing.URL()};
  auto r = c.DialContext(bg, srv.Address());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "proxy rejected CONNECT: 407 Proxy Authentication Required");

  // The proxy lives only inside the inner scope, which leaves a port nobody is expected to listen
  // on, so the dial itself fails.
  int port;
  { t::ConnectProxy gone; port = gone.Port(); }
  c.ProxyURL = "http://127.0.0.1:" + std::to_string(port);
  r = c.DialContext(bg, srv.Address());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message().starts_with("proxy 127.0.0.1:" + std::to_string(port) + ": dial tcp")) << r.error().message();

  t::Socks5Proxy socks;
  c.ProxyURL = "socks5://127.0.0.1";  // no port: nothing is added
  EXPECT_FALSE(c.DialContext(bg, srv.Address()));
  c.ProxyURL = "socks5://" + socks.Address();
  // Without credentials in the URL, the greeting offers only the method that needs no login.
  EXPECT_TRUE(c.DialContext(bg, srv.Address()));
  c.ProxyURL = "ftp://x";
  r = c.DialContext(bg, srv.Address());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message().starts_with("proxy: scheme"));
}

TEST_F(Dialer, BytesAfterTheProxyAnswerAreKept) {
  t::TestServer srv;
  // These bytes may arrive together with the answer head or after it; the caller must receive them
  // first either way.
  t::ConnectProxy proxy({.afterConnect = "early"});
  Config c{.ProxyMode = "manual", .ProxyURL = proxy.URL()};
  auto conn = c.DialContext(bg, srv.Address());
  ASSERT_TRUE(conn);
  char buf[5];
  size_t got = 0;
  while (got < 5) {
    // A read may return part of the text, so each one asks just for what is missing and cannot
    // overrun the buffer.
    auto n = (*conn)->Read(buf + got, 5 - got);
    ASSERT_TRUE(n);
    got += *n;
  }
  EXPECT_EQ(std::string(buf, 5), "early");
}

}  // namespace
}  // namespace corvane::netcfg
