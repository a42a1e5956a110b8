/*
 * Tests the version order and asset choice on plain values, and Fetch against local test servers.
 * The fetch tests cover a good manifest, rejected replies, the size limit, a bad address, a
 * refused connection, and a proxy with a private certificate authority. They share a fixture that
 * fixes the message language, because they compare error texts.
 */
#include "core/update/update.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/context.h"
#include "core/i18n/i18n.h"
#include "core/netcfg/netcfg.h"
#include "testing/certs.h"
#include "testing/proxy.h"
#include "testing/server.h"
#include "testing/tempdir.h"

namespace corvane::update {
namespace {

TEST(UpdateVersion, CompareTable) {
  struct Case {
    const char *a, *b;
    int want;
  } cases[] = {
      {"v1.2.3", "1.2.3", 0},
      {"1.2", "1.2.0", 0},
      {"1.2.3+build.7", "1.2.3", 0},
      {" v1.2.3 ", "1.2.3", 0},
      {"1.2.3", "1.2.3-rc.1", 1},
      {"1.2.3-rc.10", "1.2.3-rc.2", 1},
      {"1.2.3-beta", "1.2.3-alpha", 1},
      {"1.2.3-rc.1.1", "1.2.3-rc.1", 1},
      {"1.2.3-1", "1.2.3-alpha", -1},  // a number against a word compares as bytes
      {"1.10.0", "1.9.9", 1},
      {"2.0.0-rc.1", "1.99.99", 1},
      {"1.2.3-rc-1.x", "1.2.3-rc-1.x", 0},  // the pre-release keeps its further hyphens
      {"1.x.3", "1.0.3", 0},                 // a part that is no number counts as 0
      {"1.2.3.9", "1.2.0", 0},               // the third part keeps its dots and is no number
      {"V1.0.0", "1.0.0", -1},               // only a lower-case v is dropped
      {"99999999999999999999.0.0", "9223372036854775806.0.0", 1},  // past 64 bits: the largest
      {"1.0.0-rc.99999999999999999999", "1.0.0-rc.10", 1},
      {"", "0.0.0", 0},
  };
  for (const Case& c : cases) {
    // Each pair is compared both ways round, so an order that is right in one direction only would
    // fail.
    EXPECT_EQ(compare(c.a, c.b), c.want) << c.a << " vs " << c.b;
    EXPECT_EQ(compare(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
}

TEST(UpdateVersion, Parse) {
  // The blanks and the v go first, then "+meta-data" with its hyphen, then the text splits at the
  // first "-" into "1.2.3" and "rc.1-x". Cutting at the last hyphen would leave only "x" as the
  // pre-release.
  Version v = parse(" v1.2.3-rc.1-x+meta-data ");
  EXPECT_EQ(v.Major, 1);
  EXPECT_EQ(v.Minor, 2);
  EXPECT_EQ(v.Patch, 3);
  EXPECT_EQ(v.Pre, "rc.1-x");
  EXPECT_EQ(parse("99999999999999999999").Major, INT64_MAX);
  // A pre-release may follow a lone major number; the absent parts stay 0.
  EXPECT_EQ(parse("1-x").Pre, "x");
}

TEST(UpdateVersion, Newer) {
  EXPECT_FALSE(Newer("9.9.9", "dev"));
  // Blanks around "dev" are trimmed before the comparison, so a padded value still counts as a
  // development build.
  EXPECT_FALSE(Newer("9.9.9", " dev "));
  EXPECT_FALSE(Newer("9.9.9", ""));
  EXPECT_FALSE(Newer("0.12.0", "v0.12.0"));
  EXPECT_FALSE(Newer("0.11.9", "0.12.0"));
  EXPECT_TRUE(Newer("v0.12.1", "0.12.0"));
  // A release is newer than its own candidate, so someone running rc.3 is offered the final
  // version.
  EXPECT_TRUE(Newer("0.12.0", "0.12.0-rc.3"));
}

TEST(UpdateManifest, Pick) {
  Manifest m;
  // The universal deb stands first on purpose: a single pass that accepted either architecture
  // would return it for amd64 as well. There is no universal appimage, so arm64 has nothing to
  // fall back on for that kind.
  m.Assets = {
      {.Name = "uni.deb", .OS = "linux", .Arch = "universal", .Kind = "deb"},
      {.Name = "arm.deb", .OS = "linux", .Arch = "arm64", .Kind = "deb"},
      {.Name = "x64.deb", .OS = "linux", .Arch = "amd64", .Kind = "deb"},
      {.Name = "x64.AppImage", .OS = "linux", .Arch = "amd64", .Kind = "appimage"},
      {.Name = "mac.zip", .OS = "darwin", .Arch = "universal", .Kind = "zip"},
  };
  struct Case {
    const char *os, *arch, *kind, *want;  // want null: none
  } cases[] = {
      {"linux", "amd64", "deb", "x64.deb"},  // exact wins over an earlier universal one
      {"linux", "riscv64", "deb", "uni.deb"},
      {"linux", "amd64", "appimage", "x64.AppImage"},
      {"linux", "arm64", "appimage", nullptr},
      {"darwin", "arm64", "zip", "mac.zip"},
      {"windows", "amd64", "zip", nullptr},
  };
  for (const Case& c : cases) {
    auto a = m.Pick(c.os, c.arch, c.kind);
    // A null want means that neither an exact nor a universal asset fits, and Pick must return
    // nothing.
    if (!c.want) {
      EXPECT_FALSE(a) << c.os << "/" << c.arch << "/" << c.kind;
    } else {
      ASSERT_TRUE(a) << c.os << "/" << c.arch << "/" << c.kind;
      EXPECT_EQ(a->Name, c.want);
    }
  }
}

// The size needs more than 32 bits, which shows that it is read as a 64-bit integer, and the
// "extra" object shows that unknown members are skipped whatever their type.
const char* kManifest = R"({
  "version": "v0.13.0",
  "date": "2026-05-01T10:00:00Z",
  "notes": "Faster runs",
  "extra": {"ignored": true},
  "assets": [
    {"name": "corvane_0.13.0_amd64.deb", "os": "linux", "arch": "amd64", "kind": "deb",
     "size": 12345678901, "sha256": "ab12", "url": "https://example.test/c.deb"}
  ]
})";

// Error texts are translated when they are made, so the language has to be set before Fetch runs.
// TearDown switches to Russian, the language of the message keys in the code under test, so
// English does not leak into later tests.
class UpdateFetch : public ::testing::Test {
 protected:
  void SetUp() override { i18n::SetLanguage("en"); }
  void TearDown() override { i18n::SetLanguage("ru"); }
};

TEST_F(UpdateFetch, ReadsManifestWithNoCacheHeader) {
  testing::TestServer srv([](const testing::Request&) {
    return testing::Response{.headers = {{"Content-Type", "application/json"}}, .body = kManifest};
  });
  auto m = Fetch(base::Context::Background(), srv.URL("/manifest.json"));
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->Version, "v0.13.0");
  EXPECT_EQ(m->Notes, "Faster runs");
  // Formatting the parsed time back to text checks the date without depending on how base::Time
  // stores it.
  EXPECT_EQ(base::FormatRFC3339(m->Date), "2026-05-01T10:00:00Z");
  ASSERT_EQ(m->Assets.size(), 1u);
  EXPECT_EQ(m->Assets[0].Size, 12345678901);
  EXPECT_EQ(m->Assets[0].URL, "https://example.test/c.deb");
  // Exactly one request is expected, so a retry or an extra probe would fail here.
  ASSERT_EQ(srv.Requests().size(), 1u);
  EXPECT_EQ(srv.Requests()[0].method, "GET");
  EXPECT_EQ(srv.Requests()[0].Header("Cache-Control"), "no-cache");
}

TEST_F(UpdateFetch, Failures) {
  // The notes alone fill the whole limit, so the closing quote and brace lie beyond it and the
  // part that is read is never complete JSON.
  std::string big = R"({"version": "1.0.0", "notes": ")" + std::string(kMaxManifestBytes, 'x') + R"("})";
  struct Case {
    const char* name;
    int status;
    std::string body;
    // Only the start is compared, because the rest can be the JSON or date parser's own wording.
    // For those cases the prefix alone proves that the error was wrapped.
    std::string want;  // the start of the message
  } cases[] = {
      {"not found", 404, "{}", "update manifest: HTTP 404"},
      {"empty version", 200, R"({"version": "", "notes": "x"})", "update manifest has no version"},
      {"null version", 200, R"({"version": null})", "update manifest has no version"},
      {"not JSON", 200, "<html>", "update manifest: "},
      {"version as number", 200, R"({"version": 13})", R"(update manifest: field "version": expected string, got number)"},
      {"assets as object", 200, R"({"version": "1", "assets": {}})", R"(update manifest: field "assets": expected array)"},
      {"size as text", 200, R"({"version": "1", "assets": [{"size": "1"}]})", R"(update manifest: field "size": expected integer)"},
      {"bad date", 200, R"({"version": "1", "date": "yesterday"})", "update manifest: "},
      {"one byte over 1 MiB", 200, big.substr(0, kMaxManifestBytes + 1), "update manifest: "},
      {"longer than 1 MiB", 200, big, "update manifest: "},
  };
  for (const Case& c : cases) {
    // Each case gets its own server, which lives until the end of the loop body, so the handler's
    // reference to c stays valid during the fetch.
    testing::TestServer srv([&](const testing::Request&) { return testing::Response{.status = c.status, .body = c.body}; });
    auto m = Fetch(base::Context::Background(), srv.URL("/m"));
    ASSERT_FALSE(m) << c.name;
    EXPECT_EQ(m.error().message().substr(0, c.want.size()), c.want) << c.name << ": " << m.error().message();
  }
}

TEST_F(UpdateFetch, ManifestEndingBeforeTheLimitIsRead) {
  // The document ends within the first MiB; what follows it is never read.
  std::string body = R"({"version": "2.0.0"})" + std::string(kMaxManifestBytes, ' ');
  testing::TestServer srv([&](const testing::Request&) { return testing::Response{.body = body}; });
  auto m = Fetch(base::Context::Background(), srv.URL("/m"));
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->Version, "2.0.0");
}

TEST_F(UpdateFetch, MalformedAddressAndTransportErrors) {
  // The space in the host and the control character make the address unparsable, so Fetch returns
  // before a client is created.
  auto bad = Fetch(base::Context::Background(), "http://exa mple.test/\x01");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message().find("parse"), std::string::npos) << bad.error().message();

  std::string url;
  {
    // The server is destroyed at the end of this block, leaving a well-formed address where
    // nothing should be listening any more.
    testing::TestServer gone;
    url = gone.URL("/m");
  }
  auto refused = Fetch(base::Context::Background(), url);
  ASSERT_FALSE(refused);
  // Transport errors must arrive without the manifest prefix, which is kept for replies that were
  // received but could not be used.
  EXPECT_EQ(refused.error().message().find("update manifest"), std::string::npos) << refused.error().message();
}

TEST_F(UpdateFetch, FollowsTheContextsProxyAndCertificates) {
  testing::TempDir dir;
  testing::CertMaker certs(dir.path());
  auto pair = certs.Server();
  auto srv = testing::TestServer::TLS(pair.certFile, pair.keyFile, [](const testing::Request&) {
    return testing::Response{.body = R"({"version": "1.0.1"})"};
  });
  testing::ConnectProxy proxy;

  // Without the CA the server's certificate is refused.
  netcfg::Config cfg{.ProxyMode = "manual", .ProxyURL = proxy.URL()};
  auto untrusted = Fetch(netcfg::WithConfig(base::Context::Background(), cfg), srv->URL("/m"));
  EXPECT_FALSE(untrusted);

  // The second attempt differs only in the added CA file, so its success shows that the first one
  // failed over trust and not over the proxy or the server.
  cfg.CACerts = {certs.CAFile()};
  auto m = Fetch(netcfg::WithConfig(base::Context::Background(), cfg), srv->URL("/m"));
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->Version, "1.0.1");
  // The refused attempt counts as well: the tunnel is opened before the TLS handshake in which the
  // certificate is checked. A count of 2 proves that neither fetch went around the proxy.
  EXPECT_EQ(proxy.Tunnels(), 2);
}

}  // namespace
}  // namespace corvane::update
