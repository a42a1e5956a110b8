#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/i18n/i18n.h"
#include "core/netcfg/netcfg.h"
#include "testing/certs.h"
#include "testing/tempdir.h"

namespace corvane::netcfg {
namespace {

class Certs : public ::testing::Test {
 protected:
  void SetUp() override { i18n::SetLanguage("en"); }
  corvane::testing::TempDir dir;
  corvane::testing::CertMaker certs{dir.path()};
};


TEST_F(Certs, RootPoolFromPEMAndDER) {
  EXPECT_EQ(*Config{}.RootCAs(), nullptr);  // no extra files: the system roots

  auto a = certs.Server();
  auto b = certs.Server();
  auto both = dir.Write("both.pem", a.certPEM + b.certPEM);
  auto one = Config{.CACerts = {a.certFile}}.RootCAs();
  auto two = Config{.CACerts = {both.string()}}.RootCAs();
  auto der = Config{.CACerts = {a.derFile}}.RootCAs();
  ASSERT_TRUE(one && two && der);
  EXPECT_EQ((*two)->Size(), (*one)->Size() + 1);
  EXPECT_EQ((*der)->Size(), (*one)->Size());

  auto text = dir.Write("notes.txt", "hello");
  auto bad = Config{.CACerts = {text.string()}}.RootCAs();
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "CA certificate " + text.string() + ": neither PEM nor DER");
  auto missing = Config{.CACerts = {(dir.path() / "none.pem").string()}}.RootCAs();
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("CA certificate " + (dir.path() / "none.pem").string() + ": open"));
}

TEST_F(Certs, PoolCacheFollowsModificationTime) {
  auto a = certs.Server();
  auto path = dir.Write("ca.pem", a.certPEM);
  Config c{.CACerts = {path.string()}};
  auto first = c.RootCAs();
  auto again = c.RootCAs();
  ASSERT_TRUE(first && again);
  EXPECT_EQ(first->get(), again->get());  // built once

  auto b = certs.Server();
  dir.Write("ca.pem", a.certPEM + b.certPEM);
  struct timespec times[2] = {{0, UTIME_NOW}, {1, 0}};  // a distinct modification time
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  auto changed = c.RootCAs();
  ASSERT_TRUE(changed);
  EXPECT_NE(changed->get(), first->get());
  EXPECT_EQ((*changed)->Size(), (*first)->Size() + 1);
}

TEST_F(Certs, PKCS12Files) {
  auto client = certs.Client("alice");
  struct Case {
    std::string password;
    bool legacy;
  } cases[] = {{"secret", true}, {"secret", false}, {"", true}, {"", false}};
  for (const auto& c : cases) {
    auto file = certs.Pkcs12(client, c.password, c.legacy);
    auto loaded = LoadClientCert({.Host = "*", .PFXFile = file, .Passphrase = c.password});
    ASSERT_TRUE(loaded) << file << ": " << loaded.error().message();
    EXPECT_EQ((*loaded)->Chain().size(), 2u);  // the client and the CA from the file
  }
  auto file = certs.Pkcs12(client, "secret", true);
  auto wrong = LoadClientCert({.Host = "*", .PFXFile = file, .Passphrase = "nope"});
  ASSERT_FALSE(wrong);
  i18n::SetLanguage("ru");  // the text is never translated
  wrong = LoadClientCert({.Host = "*", .PFXFile = file, .Passphrase = "nope"});
  EXPECT_TRUE(wrong.error().message().starts_with("PFX " + file + ": ")) << wrong.error().message();
  auto missing = LoadClientCert({.Host = "*", .PFXFile = (dir.path() / "x.p12").string()});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("open ")) << missing.error().message();
}

TEST_F(Certs, PEMPairs) {
  auto client = certs.Client("bob");
  auto other = certs.Client("carol");
  auto encrypted = certs.EncryptedKey(client, "pw");

  EXPECT_TRUE(LoadClientCert({.CertFile = client.certFile, .KeyFile = client.keyFile}));
  // A passphrase for a key that is not encrypted is ignored.
  EXPECT_TRUE(LoadClientCert({.CertFile = client.certFile, .KeyFile = client.keyFile, .Passphrase = "x"}));
  EXPECT_TRUE(LoadClientCert({.CertFile = client.certFile, .KeyFile = encrypted, .Passphrase = "pw"}));

  struct Case {
    ClientCert cc;
    std::string prefix;
  } cases[] = {
      {{.CertFile = client.certFile, .KeyFile = encrypted, .Passphrase = "bad"}, "key: wrong password: "},
      {{.CertFile = client.certFile, .KeyFile = encrypted}, "certificate/key pair: "},
      {{.CertFile = client.certFile, .KeyFile = other.keyFile}, "certificate/key pair: "},
      {{.CertFile = client.keyFile, .KeyFile = client.keyFile}, "certificate/key pair: "},
      {{.CertFile = (dir.path() / "no.pem").string(), .KeyFile = client.keyFile}, "certificate: open "},
      {{.CertFile = client.certFile, .KeyFile = (dir.path() / "no.key").string()}, "key: open "},
  };
  for (const auto& c : cases) {
    auto r = LoadClientCert(c.cc);
    ASSERT_FALSE(r) << c.prefix;
    EXPECT_TRUE(r.error().message().starts_with(c.prefix)) << r.error().message();
  }
}

TEST_F(Certs, ValidateReportsTheFirstProblem) {
  auto client = certs.Client("dave");
  auto text = dir.Write("bad-ca.txt", "not a certificate");
  Config c{.ProxyMode = "manual",
           .ProxyURL = "ftp://x",
           .CACerts = {text.string()},
           .ClientCerts = {{.Host = "good.test", .CertFile = client.certFile, .KeyFile = client.keyFile},
                           {.Host = "*.broken.test", .CertFile = client.certFile, .KeyFile = "/nonexistent.key"}}};
  auto v = c.Validate();
  ASSERT_FALSE(v);
  EXPECT_TRUE(v.error().message().starts_with("proxy: scheme")) << v.error().message();
  c.ProxyMode = "system";
  v = c.Validate();
  ASSERT_FALSE(v);
  EXPECT_TRUE(v.error().message().ends_with("neither PEM nor DER")) << v.error().message();
  c.CACerts.clear();
  v = c.Validate();
  ASSERT_FALSE(v);
  EXPECT_TRUE(v.error().message().starts_with("*.broken.test: key: open /nonexistent.key")) << v.error().message();
  c.ClientCerts.pop_back();
  EXPECT_TRUE(c.Validate());
}

TEST_F(Certs, TLSSettingsForAnAddress) {
  auto client = certs.Client("erin");
  Config c{.CACerts = {certs.CAFile()},
           .ClientCerts = {{.Host = "*.shop.test", .CertFile = client.certFile, .KeyFile = client.keyFile}},
           .InsecureTLS = true};
  auto t = c.TLS("api.shop.test:443");
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->InsecureSkipVerify);
  EXPECT_NE(t->RootCAs, nullptr);
  EXPECT_NE(t->Certificate, nullptr);
  auto other = c.TLS("other.test");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->Certificate, nullptr);
  c.ClientCerts[0].KeyFile = "/nonexistent.key";
  EXPECT_FALSE(c.TLS("api.shop.test"));
  EXPECT_FALSE(c.Transport("api.shop.test"));
}

TEST(ClientCertChoice, Patterns) {
  auto pick = [](std::vector<std::string> patterns, std::string_view address) -> std::string {
    Config c;
    for (auto& p : patterns) c.ClientCerts.push_back({.Host = p, .CertFile = p});
    auto m = c.MatchClientCert(address);
    return m ? m->CertFile : "-";
  };
  EXPECT_EQ(pick({"*.shop.test"}, "api.shop.test:443"), "*.shop.test");
  EXPECT_EQ(pick({"*.shop.test"}, "a.b.shop.test"), "*.shop.test");
  EXPECT_EQ(pick({"*.shop.test"}, "shop.test"), "-");
  EXPECT_EQ(pick({"shop.test:8443"}, "shop.test:8443"), "shop.test:8443");
  EXPECT_EQ(pick({"shop.test:8443"}, "shop.test"), "-");
  EXPECT_EQ(pick({"shop.test:8443"}, "shop.test:443"), "-");
  EXPECT_EQ(pick({" https://Shop.test "}, "SHOP.test"), " https://Shop.test ");
  EXPECT_EQ(pick({"*", "api.shop.test"}, "api.shop.test"), "*");
  EXPECT_EQ(pick({"other.test", "api.shop.test"}, "api.shop.test:443"), "api.shop.test");
}

}  // namespace
}  // namespace corvane::netcfg
