/*
 * Checks which proxy a Config picks for an address, without opening a connection. The fixture
 * clears the proxy variables around each test, and its choose() builds a fresh chooser for every
 * question, so a test may change the Config or the environment between two checks. The cases cover
 * the manual address, the modes with the system variables, and the bypass list both alone and
 * through a Config. NO_PROXY and the manual bypass list follow different rules, so each has its
 * own table.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/i18n/i18n.h"
#include "core/netcfg/netcfg.h"

namespace corvane::netcfg {
namespace {

class ProxyChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected error texts below are the English ones.
    i18n::SetLanguage("en");
    for (const char* v : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "NO_PROXY", "no_proxy"}) unsetenv(v);
  }
  // Clears the variables again, so that those set by a test do not reach later tests in the
  // process.
  void TearDown() override { SetUp(); }

  static std::optional<std::string> choose(const Config& c, std::string_view url) {
    auto f = c.ProxyFunc();
    EXPECT_TRUE(f.has_value());
    // Both a failure and mode "none" end as nullopt here; only the failure also trips the
    // expectation above.
    if (!f || !*f) return std::nullopt;
    return (*f)(url);
  }
};

TEST_F(ProxyChoice, ManualAddressRules) {
  Config c{.ProxyMode = "manual", .ProxyURL = "  proxy.test:3128 "};
  EXPECT_EQ(choose(c, "https://api.test/"), "http://proxy.test:3128");
  c.ProxyURL = "HTTP://proxy.test:8080";
  EXPECT_EQ(choose(c, "http://api.test/"), "http://proxy.test:8080");
  c.ProxyURL = "socks5://u:p@127.0.0.1:1080";
  EXPECT_EQ(choose(c, "http://api.test/"), "socks5://u:p@127.0.0.1:1080");

  struct Case {
    std::string url, message;
  } bad[] = {
      {"   ", "proxy: address is not set"},
      {"ftp://proxy.test:21", "proxy: scheme \"ftp\" is not supported (http, https, socks5)"},
      {"http://proxy.test:port", "proxy: parse"},
  };
  for (const auto& b : bad) {
    c.ProxyURL = b.url;
    auto f = c.ProxyFunc();
    ASSERT_FALSE(f.has_value()) << b.url;
    // Only the start is compared, because the parser's own words follow "proxy: parse".
    EXPECT_TRUE(f.error().message().starts_with(b.message)) << f.error().message();
  }
}

TEST_F(ProxyChoice, ModesAndSystemVariables) {
  setenv("HTTPS_PROXY", "envproxy.test:3128", 1);
  // Only the lower-case name is set, which exercises the fallback from HTTP_PROXY.
  setenv("http_proxy", "http://plain.test:80", 1);
  Config sys;  // empty mode means the system variables
  EXPECT_EQ(choose(sys, "https://api.test/x"), "http://envproxy.test:3128");
  EXPECT_EQ(choose(sys, "http://api.test/x"), "http://plain.test:80");
  // NO_PROXY is still unset: loopback hosts go direct by themselves.
  EXPECT_EQ(choose(sys, "https://localhost:8443/"), std::nullopt);
  EXPECT_EQ(choose(sys, "https://127.0.0.1/"), std::nullopt);
  EXPECT_EQ(choose(sys, "https://[::1]:99/"), std::nullopt);
  sys.ProxyMode = "system";
  EXPECT_EQ(choose(sys, "https://api.test/x"), "http://envproxy.test:3128");

  Config none{.ProxyMode = "none"};
  // Asked directly, since choose() cannot tell an empty chooser from one that answers "direct".
  auto f = none.ProxyFunc();
  ASSERT_TRUE(f.has_value());
  EXPECT_FALSE(*f);
  auto p = none.ProxyFor("api.test:443");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(*p, std::nullopt);

  // NO_PROXY: a name and its subdomains, a leading dot only subdomains, IPs, ranges, ports.
  setenv("NO_PROXY", "corp.test, .sub.test,10.0.0.0/8, 192.168.1.1 ,api.test:8443", 1);
  // sub.test itself is proxied because its entry starts with a dot. The entry for api.test names
  // port 8443, so the address without a port, taken as 443, is proxied too.
  struct Case {
    std::string url;
    bool direct;
  } cases[] = {
      {"https://corp.test/", true},        {"https://a.corp.test/", true},
      {"https://xcorp.test/", false},      {"https://sub.test/", false},
      {"https://a.sub.test/", true},       {"https://10.2.3.4/", true},
      {"https://192.168.1.1/", true},      {"https://192.168.1.2/", false},
      {"https://api.test:8443/", true},    {"https://api.test/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(choose(sys, c.url) == std::nullopt, c.direct) << c.url;
  setenv("NO_PROXY", "*", 1);
  EXPECT_EQ(choose(sys, "https://api.test/"), std::nullopt);
}

TEST_F(ProxyChoice, SplitList) {
  EXPECT_EQ(SplitList("localhost, *.Corp;10.0.0.0/8\n.internal"),
            (std::vector<std::string>{"localhost", "*.corp", "10.0.0.0/8", ".internal"}));
  // Tabs and carriage returns inside a piece do not separate entries.
  EXPECT_EQ(SplitList("a\tb\rc"), (std::vector<std::string>{"a\tb\rc"}));
  EXPECT_TRUE(SplitList(" ,; \n").empty());
}

TEST_F(ProxyChoice, BypassEntries) {
  // A bare "*" is no wildcard in this list and fits only a host spelled "*". An entry with a port
  // fits nothing, as the host is passed without one.
  struct Case {
    std::string entry, host;
    bool direct;
  } cases[] = {
      {"*.corp", "a.b.corp", true},       {"*.corp", "corp", true},
      {"*.corp", "xcorp", false},         {"*.corp", "A.CORP", true},
      {"shop.test", "shop.test", true},   {"shop.test", "api.shop.test", false},
      {"SHOP.test", "Shop.Test", true},   {".internal", "db.internal", true},
      {".internal", "internal", true},    {".internal", "xinternal", false},
      {"<local>", "intranet", true},      {"<local>", "localhost", true},
      {"<local>", "127.0.0.1", true},     {"<local>", "::1", true},
      {"<local>", "10.1.2.3", false},     {"<local>", "db.internal", false},
      {"10.0.0.0/8", "10.1.2.3", true},   {"10.0.0.0/8", "11.1.2.3", false},
      {"10.0.0.0/8", "ten.corp", false},  {"10.0.0.0/x", "10.1.2.3", false},
      {"fd00::/8", "fd12::1", true},      {"*", "anything", false},
      {"*", "*", true},                   {"shop.test:8443", "shop.test", false},
  };
  for (const auto& c : cases) {
    // Goes through SplitList because that lower-cases the entry; Bypass does so only for the host.
    EXPECT_EQ(Bypass(c.host, SplitList(c.entry)), c.direct) << c.entry << " / " << c.host;
  }
}

TEST_F(ProxyChoice, ManualBypassAppliesToRequestHost) {
  Config c{.ProxyMode = "manual", .ProxyURL = "http://proxy.test:3128", .ProxyBypass = "localhost; *.corp"};
  EXPECT_EQ(choose(c, "http://localhost:8080/x"), std::nullopt);
  EXPECT_EQ(choose(c, "https://API.corp/"), std::nullopt);
  EXPECT_EQ(choose(c, "https://api.test/"), "http://proxy.test:3128");
  // The port is there for the address to parse and is left out of the match, so "*.corp" takes
  // db.corp:5432.
  EXPECT_EQ(*c.ProxyFor("db.corp:5432"), std::nullopt);
  EXPECT_EQ(*c.ProxyFor("db.test:5432"), "http://proxy.test:3128");
}

}  // namespace
}  // namespace corvane::netcfg
