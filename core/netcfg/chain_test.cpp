// Fetching and judging server certificate chains.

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

// Runs Config::ServerChain against loopback TLS servers whose certificates CertMaker writes into a
// temporary directory. AddressForms covers what may be typed as an address and what the chain
// entries hold; Verdicts covers the judgement. The tests expect a failed result where no chain can
// be had, and a successful one with Trusted false and a reason in Verification where the chain is
// merely not trusted. The directory is declared before the maker because the maker's constructor
// needs its path.
class Chains : public ::testing::Test {
 protected:
  void SetUp() override { i18n::SetLanguage("en"); }
  base::Context bg = base::Context::Background();
  t::TempDir dir;
  t::CertMaker certs{dir.path()};
};

TEST_F(Chains, AddressForms) {
  auto good = certs.Server();
  auto srv = t::TestServer::TLS(good.certFile, good.keyFile);
  Config c{.CACerts = {certs.CAFile()}};
  // The surrounding spaces, the scheme, the path and the query must all be ignored, leaving only
  // host and port to dial.
  auto r = c.ServerChain(bg, "  https://127.0.0.1:" + std::to_string(srv->Port()) + "/path?q=1 ");
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->Chain.size(), 1u);
  EXPECT_TRUE(r->Trusted) << r->Verification;
  EXPECT_EQ(r->Chain[0].Subject, "CN=127.0.0.1,O=Corvane Tests");
  EXPECT_EQ(r->Chain[0].Issuer, "CN=Corvane Test Root CA,O=Corvane Tests");
  // 95 characters are the 32 digest bytes as two hex digits each plus 31 separators: 64 + 31.
  EXPECT_EQ(r->Chain[0].SHA256.size(), 95u);
  EXPECT_EQ(r->Chain[0].DNSNames, std::vector<std::string>{"localhost"});
  EXPECT_FALSE(r->Chain[0].IsCA);
  EXPECT_TRUE(r->Chain[0].PEM.starts_with("-----BEGIN CERTIFICATE-----"));
  EXPECT_LT(r->Chain[0].NotBefore, r->Chain[0].NotAfter);

  auto blank = c.ServerChain(bg, "   ");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().message(), "enter the server address");

  // Without a port, 443 is joined (bracketed for IPv6): nothing listens there here.
  t::ConnectProxy proxy;
  // The proxy records the head of each CONNECT, which shows the chosen host and port even though
  // the calls themselves fail.
  Config viaProxy{.ProxyMode = "manual", .ProxyURL = proxy.URL()};
  EXPECT_FALSE(viaProxy.ServerChain(bg, "wss://localhost/socket"));
  EXPECT_FALSE(viaProxy.ServerChain(bg, "::1"));
  auto heads = proxy.Heads();
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_TRUE(heads[0].starts_with("CONNECT localhost:443 ")) << heads[0];
  EXPECT_TRUE(heads[1].starts_with("CONNECT [::1]:443 ")) << heads[1];
}

TEST_F(Chains, Verdicts) {
  auto self = certs.Server({.selfSigned = true});
  auto srv = t::TestServer::TLS(self.certFile, self.keyFile);
  // No CACerts are given, so nothing vouches for the self-signed certificate, yet the fetch still
  // succeeds.
  auto r = Config{}.ServerChain(bg, srv->Address());
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->Chain.size(), 1u);
  EXPECT_TRUE(r->Chain[0].SelfSigned);
  EXPECT_FALSE(r->Trusted);
  EXPECT_FALSE(r->Verification.empty());
  // Trusting the certificate itself makes the next check pass; InsecureTLS changes nothing.
  r = Config{.CACerts = {self.certFile}}.ServerChain(bg, srv->Address());
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->Trusted) << r->Verification;
  r = Config{.InsecureTLS = true}.ServerChain(bg, srv->Address());
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->Trusted);

  auto inter = certs.Server({.intermediate = true});
  auto srv2 = t::TestServer::TLS(inter.certFile, inter.keyFile);
  r = Config{.CACerts = {certs.CAFile()}}.ServerChain(bg, srv2->Address());
  ASSERT_TRUE(r);
  // The server sends its own certificate first and the intermediate second; the root is not in the
  // chain and comes from CACerts.
  ASSERT_EQ(r->Chain.size(), 2u);
  EXPECT_EQ(r->Chain[0].Subject, "CN=127.0.0.1,O=Corvane Tests");
  EXPECT_TRUE(r->Chain[1].IsCA);
  EXPECT_TRUE(r->Trusted) << r->Verification;

  auto wrong = certs.Server({.hosts = {"other.test"}});
  auto srv3 = t::TestServer::TLS(wrong.certFile, wrong.keyFile);
  // The same CA that was accepted above signs this certificate, so only the host name is left to
  // fail.
  r = Config{.CACerts = {certs.CAFile()}}.ServerChain(bg, srv3->Address());
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->Trusted);
  EXPECT_NE(r->Verification.find("mismatch"), std::string::npos) << r->Verification;

  // A broken CA list still gives the chain, with that error as the verdict.
  r = Config{.CACerts = {(dir.path() / "missing.pem").string()}}.ServerChain(bg, srv3->Address());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Chain.size(), 1u);
  EXPECT_TRUE(r->Verification.starts_with("CA certificate")) << r->Verification;

  // Not a TLS server.
  t::TestServer plain;
  auto notTLS = Config{}.ServerChain(bg, plain.Address());
  // Without a hand-shake there is no chain to judge, so this is an error and not an untrusted
  // result.
  ASSERT_FALSE(notTLS);
  EXPECT_TRUE(notTLS.error().message().starts_with("TLS: ")) << notTLS.error().message();
}

}  // namespace
}  // namespace corvane::netcfg
