/*
 * Runs Authorize end to end over real loopback sockets, with a thread or a plain lambda standing
 * in for the browser. The open callback receives the authorization address; the tests read the
 * state and the redirect from its query and call back with them. One test goes through a separate
 * authorization server, another uses a fake token endpoint to inspect the form sent, and the rest
 * stop before a token is requested. Where a browser thread is used, it is joined before its page
 * is read.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "core/base/url.h"
#include "core/netcfg/netcfg.h"
#include "core/oauth2/internal.h"
#include "core/oauth2/loopback.h"
#include "core/oauth2/oauth2.h"
#include "core/oauth2/testutil.h"
#include "testing/server.h"

namespace corvane::oauth2 {
namespace {

using ::testing::HasSubstr;

// What a browser would get: redirects followed.
netcfg::Response browse(const std::string& url) {
  // A transport failure becomes status -1, so a test can tell "nobody answered" from any HTTP
  // status.
  auto r = netcfg::Client(base::Context::Background(), url).Get(base::Context::Background(), url);
  if (!r) return netcfg::Response{.Status = -1, .Body = r.error().message()};
  return *r;
}

uint16_t freePort() {
  // The listener closes when l goes out of scope, which leaves the port free for the caller to
  // bind. 0 means that none could be opened.
  auto l = internal::Loopback::Listen(0);
  return l ? (*l)->Port() : 0;
}

// The authorization address's query.
base::Values queryOf(const std::string& url) {
  auto u = base::ParseURL(url);
  return u ? u->Query() : base::Values{};
}

// Checks the challenge against a published pair, then the length and alphabet for the two sizes
// Authorize uses, 24 for the state and 64 for the verifier.
TEST(Authorize, RandomTextsAndTheCodeChallenge) {
  // RFC 7636 Appendix B.
  EXPECT_EQ(internal::pkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  std::regex alphabet("[A-Za-z0-9_-]*");
  for (size_t n : {24u, 64u}) {
    std::string a = internal::randString(n), b = internal::randString(n);
    EXPECT_EQ(a.size(), n);
    EXPECT_TRUE(std::regex_match(a, alphabet)) << a;
    // With 144 random bits even in the shorter text, two equal draws would mean a broken source.
    EXPECT_NE(a, b);
  }
}

TEST(Authorize, RefusesRedirectsThatAreNotLocal) {
  English en;
  Config cfg;
  // The config is empty, so this also shows that the Auth URL is checked before the redirect.
  auto t = Authorize(base::Context::Background(), [](const std::string&) { return base::Ok(); }, cfg);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().message(), "OAuth2: Auth URL is not set");
  cfg.AuthURL = "https://auth.test/authorize";
  // Wrong scheme, foreign host, upper case, another loopback address, IPv6 and a missing scheme
  // all fail the local check. Only the last entry passes it and fails later, on a port above
  // 65535.
  for (std::string r : {"https://127.0.0.1:8765/callback", "http://example.test:8765/cb", "http://LOCALHOST:8765/cb",
                        "http://127.0.0.2:8765/cb", "http://[::1]:8765/cb", "127.0.0.1:8765/cb", "http://127.0.0.1:99999/cb"}) {
    cfg.RedirectURI = r;
    bool opened = false;
    t = Authorize(base::Context::Background(), [&](const std::string&) { opened = true; return base::Ok(); }, cfg);
    ASSERT_FALSE(t) << r;
    // A refusal has to come before the browser is sent anywhere.
    EXPECT_FALSE(opened);
    // Only the start is compared, as the text of the cause follows it.
    if (r.ends_with("99999/cb")) {
      EXPECT_TRUE(t.error().message().starts_with("could not open a port for the redirect: ")) << t.error().message();
    } else {
      EXPECT_EQ(t.error().message(),
                "Redirect URI must be local (http://127.0.0.1:PORT/callback or http://localhost:PORT/...), got: \"" + r + "\"");
    }
  }
}

// The whole path with a public client: no secret is set, and PKCE ties the code to this sign-in.
TEST(Authorize, SignsInWithPKCEAtTheAuthorizationServer) {
  English en;
  NodePeer peer;
  ASSERT_TRUE(peer.ok()) << "the authorization server did not start (node, " OAUTH2_NODE_MODULES ")";
  Config cfg;
  cfg.GrantType = "authorization_code";
  cfg.AuthURL = peer.URL("/authorize");
  cfg.AccessTokenURL = peer.URL("/token");
  cfg.ClientID = "public-client";
  cfg.Scope = "basic";
  cfg.PKCE = true;

  std::jthread browser;
  std::string shown;
  netcfg::Response favicon, page;
  auto open = [&](const std::string& url) {
    shown = url;
    // url is copied because the thread may still run after Authorize has returned and its string
    // is gone. The other captures outlive the join below.
    browser = std::jthread([&, url] {
      std::string redirect = queryOf(url).Get("redirect_uri");
      // Fetched before the real callback on purpose: a request for another path must get its 404
      // without ending the sign-in.
      favicon = browse(base::ParseURL(redirect)->Parse("/favicon.ico")->String());
      page = browse(url);
    });
    return base::Ok();
  };
  auto t = Authorize(base::Context::Background(), open, cfg);
  // Authorize can return before the browser thread has stored its page, so the join has to come
  // before the page is read.
  browser.join();
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_TRUE(t->Valid());
  EXPECT_FALSE(t->RefreshToken.empty());

  // The address: parameters sorted, the real port in the redirect, S256 challenge.
  std::smatch m;
  ASSERT_TRUE(std::regex_match(shown, m, std::regex(
      R"(http://127\.0\.0\.1:\d+/authorize\?client_id=public-client&code_challenge=([A-Za-z0-9_-]{43})&code_challenge_method=S256)"
      R"(&redirect_uri=http%3A%2F%2F127\.0\.0\.1%3A(\d+)%2Fcallback&response_type=code&scope=basic&state=([A-Za-z0-9_-]{24}))")))
      << shown;
  // The second group is the port inside redirect_uri. The default redirect asks for port 0, so a 0
  // here would mean the bound port was not filled in.
  EXPECT_NE(m[2].str(), "0");

  EXPECT_EQ(favicon.Status, 404);
  EXPECT_EQ(favicon.Body, "404 page not found");
  EXPECT_EQ(page.Status, 200);
  EXPECT_THAT(page.Get("Content-Type"), HasSubstr("text/html; charset=utf-8"));
  EXPECT_TRUE(page.Body.starts_with("<!DOCTYPE html>"));
  EXPECT_THAT(page.Body, HasSubstr("<html lang=\"en\">"));
  EXPECT_THAT(page.Body, HasSubstr("<meta charset=\"utf-8\"><title>Corvane</title>"));
  EXPECT_THAT(page.Body, HasSubstr("font-family:sans-serif;background:#18181b;color:#e4e4e7"));
  EXPECT_THAT(page.Body, HasSubstr("<p>Done. You can close this tab and return to Corvane.</p>"));
}

// Uses a fixed port and a client secret, and checks what goes to the token address rather than
// what a server makes of it.
TEST(Authorize, FixedLocalhostRedirectAndTheCodeExchange) {
  testing::TestServer token([](const testing::Request&) {
    return testing::Response{.headers = {{"Content-Type", "application/json"}}, .body = R"({"access_token":"a"})"};
  });
  uint16_t port = freePort();
  ASSERT_NE(port, 0);
  std::string redirect = "http://localhost:" + std::to_string(port) + "/cb";
  Config cfg;
  cfg.GrantType = "authorization_code";
  cfg.AuthURL = "https://auth.test/authorize?tenant=1";
  cfg.AccessTokenURL = token.URL("/token");
  cfg.ClientID = "svc";
  cfg.ClientSecret = "s";
  cfg.Audience = "api";
  cfg.RedirectURI = redirect;
  cfg.PKCE = true;

  std::jthread browser;
  std::string shown;
  netcfg::Response page;
  auto open = [&](const std::string& url) {
    shown = url;
    browser = std::jthread([&, url] {
      // Served on the IPv4 loopback address whatever name the redirect uses.
      page = browse("http://127.0.0.1:" + std::to_string(port) + "/cb?code=c%201&state=" + queryOf(url).Get("state"));
    });
    return base::Ok();
  };
  auto t = Authorize(base::Context::Background(), open, cfg);
  browser.join();
  ASSERT_TRUE(t) << t.error().message();
  // The Auth URL has its own query, so tenant=1 stays in front and the other parameters are joined
  // with "&".
  EXPECT_TRUE(shown.starts_with("https://auth.test/authorize?tenant=1&audience=api&client_id=svc&code_challenge=")) << shown;
  // A fixed port and a non-empty path leave the configured redirect unchanged.
  EXPECT_EQ(queryOf(shown).Get("redirect_uri"), redirect);
  EXPECT_EQ(page.Status, 200);
  auto reqs = token.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  base::Values form = base::ParseQuery(reqs[0].body);
  std::string verifier = form.Get("code_verifier");
  EXPECT_EQ(verifier.size(), 64u);
  // Hashing the verifier from the form must give the challenge from the address, which proves both
  // came from one sign-in.
  EXPECT_EQ(internal::pkceChallenge(verifier), queryOf(shown).Get("code_challenge"));
  // The verifier is random, so it is taken out before the rest is compared as fixed text.
  form.Del("code_verifier");
  // The callback's code=c%201 is decoded to "c 1" and encoded again here as "c+1".
  EXPECT_EQ(form.Encode(), "audience=api&code=c+1&grant_type=authorization_code&redirect_uri=" + base::QueryEscape(redirect));
  // ClientAuth is empty here and a secret is set; the credentials then travel in the header and
  // not in the form.
  EXPECT_TRUE(reqs[0].Header("Authorization").starts_with("Basic "));
}

// Every case fails before the token request, so no token address is configured.
TEST(Authorize, CallbackFailuresEndTheSignIn) {
  English en;
  struct Case {
    std::string query;  // {state} stands for the state sent
    std::string error;
    // A part of the HTML, so markup from the query is expected escaped here while the error field
    // has it raw. The last case includes "</p>" to show that nothing follows the trailing space.
    std::string onPage;
  } cases[] = {
      {"code=c&state=forged", "OAuth2: invalid state (the request may have been forged)",
       "Error: OAuth2: invalid state (the request may have been forged)"},
      // A page that does not know the state cannot put its own words into the sign-in.
      {"error=x&error_description=click+evil.test&state=forged",
       "OAuth2: invalid state (the request may have been forged)", "invalid state"},
      {"state={state}", "OAuth2: the response has no code", "Error: OAuth2: the response has no code"},
      {"state={state}&error=access_denied&error_description=%3Cb%3E%22no%22+%26+'never'%3C%2Fb%3E",
       "OAuth2: access_denied <b>\"no\" & 'never'</b>",
       "Error: OAuth2: access_denied &lt;b&gt;&#34;no&#34; &amp; &#39;never&#39;&lt;/b&gt;"},
      {"state={state}&error=server_error", "OAuth2: server_error ", "Error: OAuth2: server_error </p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    Config cfg;
    cfg.AuthURL = "https://auth.test/authorize";
    std::jthread browser;
    netcfg::Response page;
    auto open = [&](const std::string& url) {
      browser = std::jthread([&, url] {
        base::Values q = queryOf(url);
        std::string query = c.query;
        // 7 is the length of "{state}". Queries with a forged state have no placeholder and go out
        // unchanged.
        if (auto i = query.find("{state}"); i != std::string::npos) query.replace(i, 7, q.Get("state"));
        page = browse(q.Get("redirect_uri") + "?" + query);
      });
      return base::Ok();
    };
    auto t = Authorize(base::Context::Background(), open, cfg);
    browser.join();
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().message(), c.error);
    // A failed sign-in is still answered with 200, and only the text on the page tells of the
    // failure.
    EXPECT_EQ(page.Status, 200);
    EXPECT_THAT(page.Body, HasSubstr(c.onPage));
  }
}

TEST(Authorize, TimesOutAndFreesThePort) {
  English en;
  Config cfg;
  cfg.AuthURL = "https://auth.test/authorize";
  std::string shown;
  // The caller's 300 ms end the wait long before the five minutes set inside Authorize, though the
  // message keeps its fixed text.
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), std::chrono::milliseconds(300));
  auto t = Authorize(ctx, [&](const std::string& url) { shown = url; return base::Ok(); }, cfg);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().message(), "OAuth2: sign-in was not completed within 5 minutes");
  // Neither PKCE nor a scope is configured, so both parameters must be absent rather than empty.
  EXPECT_FALSE(queryOf(shown).Has("code_challenge"));
  EXPECT_FALSE(queryOf(shown).Has("scope"));
  auto redirect = base::ParseURL(queryOf(shown).Get("redirect_uri"));
  ASSERT_TRUE(redirect);
  uint16_t port = static_cast<uint16_t>(std::stoi(redirect->Port()));
  // The temporary listener is gone at the end of this statement, so the request below finds the
  // port closed.
  EXPECT_TRUE(internal::Loopback::Listen(port)) << "the port is still held";
  EXPECT_EQ(browse(redirect->String()).Status, -1);  // nobody answers any more

  // The error of open ends the sign-in at once, and the port is freed too.
  cfg.RedirectURI = redirect->String();
  // This context has no deadline, so a prompt return shows that the error of open skips the wait.
  // The redirect now names the port from before, which lets the last check try the same one.
  t = Authorize(base::Context::Background(), [](const std::string&) { return base::Status(base::Fail("no browser")); }, cfg);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().message(), "no browser");
  EXPECT_TRUE(internal::Loopback::Listen(port));
}

TEST(Authorize, ARedirectWithoutPortListensOnPort80) {
  // Listening can also fail for lack of rights to a low port. On success the probe closes at once,
  // and Authorize can bind the port itself.
  if (!internal::Loopback::Listen(80)) GTEST_SKIP() << "port 80 is taken on this machine";
  Config cfg;
  cfg.AuthURL = "https://auth.test/authorize";
  cfg.RedirectURI = "http://127.0.0.1";
  std::string shown;
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), std::chrono::milliseconds(200));
  auto t = Authorize(ctx, [&](const std::string& url) {
    shown = url;
    // Someone else on port 80 now would be refused.
    EXPECT_FALSE(internal::Loopback::Listen(80));
    return base::Ok();
  }, cfg);
  // Nobody calls back, so the 200 ms deadline ends the sign-in; the test is about the address
  // alone.
  ASSERT_FALSE(t);
  // Both the default port and the "/" for the empty path are written out.
  EXPECT_EQ(queryOf(shown).Get("redirect_uri"), "http://127.0.0.1:80/");
}

}  // namespace
}  // namespace corvane::oauth2
