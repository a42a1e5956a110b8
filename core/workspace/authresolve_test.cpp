/*
 * Checks that JWT and OAuth 2.0 blocks become the header or query value that is really sent, and
 * that contexts carry the proxy settings, cookie jar and file access. The tests open a workspace
 * over a small collection, call resolveAuth and netCtx through TestPeer and judge the result by
 * its effect. For sent values, sendVia passes the auth through the request builder to an echo
 * server and returns what arrived there. A second server plays the token endpoint and numbers its
 * answers, which tells a new token from a kept one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "core/base/base64.h"
#include "core/base/text.h"
#include "core/runner/files.h"
#include "core/workspace/testutil.h"
#include "testing/keys.h"
#include "testing/server.h"

namespace corvane::workspace {
namespace {

using test::Fixture;

struct AuthFixture : Fixture {
  std::shared_ptr<Workspace> ws;
  AuthFixture() {
    // Written before Open, so the workspace starts with the variable client already set to
    // shop-app.
    coll.Write("corvane.yaml", "version: 1\nname: Shop\nvariables:\n  - name: client\n    value: shop-app\n");
    ws = Open();
  }
};

std::vector<std::string> jwtParts(std::string_view token) {
  // Starting with one empty part gives the text before the first dot a place to go. The result has
  // one part more than there are dots, so "a.b." gives "a", "b" and "".
  std::vector<std::string> out(1);
  for (char c : token) {
    if (c == '.') out.emplace_back();
    else out.back() += c;
  }
  return out;
}

collection::Auth jwtBlock(collection::JWTAuth j) {
  collection::Auth a;
  a.Type = "jwt";
  a.JWT = std::move(j);
  return a;
}

// Sends GET through the request builder with the resolved auth; the echo server records it.
testing::Request sendVia(testing::TestServer& srv, const collection::Auth& auth) {
  // Drops what earlier calls left, so that the last recorded request below is the one sent here.
  srv.Clear();
  collection::Request r;
  r.Method = "GET";
  r.URL = srv.URL("/echo");
  // This scope has no maps, so it can't fill in a variable that resolveAuth left unresolved and
  // thereby hide the failure.
  vars::Scope scope;
  auto ctx = runner::WithFiles(base::Context::Background(), "", false);
  auto req = runner::Build(ctx, r, &auth, scope);
  EXPECT_TRUE(req) << (req ? "" : req.error().message());
  // ASSERT macros work only in functions that return void, so the failure is recorded above and
  // the helper leaves with an empty request.
  if (!req) return {};
  runner::Response resp = runner::Send(ctx, std::move(*req), {});
  EXPECT_EQ(resp.Status, 200) << resp.Error;
  auto got = srv.Requests();
  return got.empty() ? testing::Request{} : got.back();
}

TEST(AuthResolve, JWTHeaderPrefixesAndQuery) {
  AuthFixture f;
  testing::TestServer echo;
  script::Vars v = f.ws->NewVars("");
  // The spaces around JWT come from the variable, so the prefix is right only if it is trimmed
  // after it has been resolved.
  v.Local.Values = {{"secret", "k3y"}, {"prefix", " JWT "}, {"param", "access"}};
  struct Case {
    const char* name;
    std::optional<std::string> headerPrefix;
    std::string addTo, queryParam;
    std::string wantHeaderPrefix;  // "" for the bare token
    std::string wantQueryName;     // empty when the token goes in the header
  };
  // An absent prefix and an empty one differ: the first gives Bearer, the second the bare token. A
  // query name of one space is trimmed to nothing and falls back to token.
  for (const Case& c : {Case{"absent", std::nullopt, "", "", "Bearer ", ""}, Case{"empty", "", "", "", "", ""},
                        Case{"custom", "{{prefix}}", "header", "", "JWT ", ""},
                        Case{"query default name", std::nullopt, "query", " ", "", "token"},
                        Case{"query named", std::nullopt, "query", "{{param}}", "", "access"}}) {
    SCOPED_TRACE(c.name);
    collection::JWTAuth j;
    j.Secret = "{{secret}}";
    j.Payload = R"({"sub":"{{client}}"})";
    j.HeaderPrefix = c.headerPrefix;
    j.AddTo = c.addTo;
    j.QueryParam = c.queryParam;
    auto a = TestPeer::resolveAuth(*f.ws, base::Context::Background(), jwtBlock(j), v);
    ASSERT_TRUE(a && *a) << (a ? "" : a.error().message());
    EXPECT_EQ((*a)->Type, "apikey");
    testing::Request seen = sendVia(echo, **a);
    std::string token;
    if (c.wantQueryName.empty()) {
      std::string h = seen.Header("Authorization");
      ASSERT_TRUE(h.starts_with(c.wantHeaderPrefix)) << h;
      token = h.substr(c.wantHeaderPrefix.size());
      // In the empty case the prefix check above passes for any header, so this is the line that
      // would catch an unwanted Bearer.
      EXPECT_EQ(token.find(' '), std::string::npos) << h;
    } else {
      EXPECT_FALSE(seen.Has("Authorization"));
      ASSERT_TRUE(seen.query.starts_with(c.wantQueryName + "=")) << seen.query;
      // The request has no other query parameters, so everything after the equals sign is the
      // token.
      token = seen.query.substr(c.wantQueryName.size() + 1);
    }
    auto parts = jwtParts(token);
    ASSERT_EQ(parts.size(), 3u) << token;
    auto claims = base::Base64Decode(parts[1], base::Base64::RawURL);
    ASSERT_TRUE(claims);
    // client is set in the collection file and not in v.Local, so this also shows that collection
    // variables reach the payload.
    EXPECT_EQ(nlohmann::json::parse(*claims).at("sub"), "shop-app");
  }
}

TEST(AuthResolve, JWTSignatureVerifiesIndependently) {
  AuthFixture f;
  // A new key is made for each run, and the signature is checked with a test helper instead of the
  // code that signed.
  std::string pem = testing::MakeKeyPEM(testing::KeyType::RSA2048);
  script::Vars v = f.ws->NewVars("");
  // The key text spans several lines and must come through the variable with its line breaks
  // intact.
  v.Local.Values["key"] = pem;
  collection::JWTAuth j;
  // The leading space and the small letters must be accepted, and the token's own header still has
  // to say RS256.
  j.Algorithm = " rs256";
  j.Secret = "{{key}}";
  j.Payload = R"({"iss":"corvane"})";
  j.ExpiresIn = 60;
  auto a = TestPeer::resolveAuth(*f.ws, base::Context::Background(), jwtBlock(j), v);
  ASSERT_TRUE(a && *a) << (a ? "" : a.error().message());
  std::string token(base::TrimPrefix(std::string_view((*a)->APIKey->Value), "Bearer "));
  // The signature covers everything before the last dot, so the token is cut there into the signed
  // text and the signature.
  size_t dot = token.rfind('.');
  auto sig = base::Base64Decode(token.substr(dot + 1), base::Base64::RawURL);
  ASSERT_TRUE(sig);
  EXPECT_TRUE(testing::VerifySignature(pem, "SHA256", "pkcs1", token.substr(0, dot), *sig));
  auto header = base::Base64Decode(jwtParts(token)[0], base::Base64::RawURL);
  EXPECT_EQ(nlohmann::json::parse(*header).at("alg"), "RS256");
  auto claims = nlohmann::json::parse(*base::Base64Decode(jwtParts(token)[1], base::Base64::RawURL));
  // Comparing the two claims with each other keeps the check independent of the clock.
  EXPECT_EQ(claims.at("exp").get<int64_t>() - claims.at("iat").get<int64_t>(), 60);
}

TEST(AuthResolve, MissingBlocksAndPassThrough) {
  AuthFixture f;
  script::Vars v = f.ws->NewVars("");
  // A type without its settings block must give an error that names the type, not an empty header.
  collection::Auth oauth;
  oauth.Type = "oauth2";
  auto o = TestPeer::resolveAuth(*f.ws, base::Context::Background(), oauth, v);
  ASSERT_FALSE(o);
  EXPECT_EQ(o.error().message(), "OAuth2 не настроен");
  collection::Auth jwt;
  jwt.Type = "jwt";
  auto j = TestPeer::resolveAuth(*f.ws, base::Context::Background(), jwt, v);
  ASSERT_FALSE(j);
  EXPECT_EQ(j.error().message(), "JWT не настроен");

  collection::Auth basic;
  basic.Type = "basic";
  basic.Basic = collection::BasicAuth{"u", "{{p}}"};
  // The password keeps its placeholder, because resolveAuth returns this type as it is.
  EXPECT_EQ(*TestPeer::resolveAuth(*f.ws, base::Context::Background(), basic, v), basic);
  // The star opens only the outer result. Inside it is an empty optional, which means no
  // authentication and no error.
  EXPECT_EQ(*TestPeer::resolveAuth(*f.ws, base::Context::Background(), std::nullopt, v), std::nullopt);
}

TEST(AuthResolve, OAuth2FetchesCachesAndRefreshes) {
  // The handler may run on another thread than the test, hence the atomic counter and the lock
  // around grants.
  std::atomic<int> calls{0};
  std::vector<std::string> grants;
  std::mutex mu;
  testing::TestServer tokens([&](const testing::Request& r) {
    // This number goes into both tokens of the answer, so at-2 proves a second fetch and rt-1
    // points back to the first answer.
    int n = ++calls;
    std::lock_guard lock(mu);
    grants.push_back(r.body);
    nlohmann::json answer = {{"access_token", "at-" + std::to_string(n)}, {"token_type", "bearer"},
                             {"expires_in", 3600}, {"refresh_token", "rt-" + std::to_string(n)}};
    return testing::Response{.headers = {{"Content-Type", "application/json"}}, .body = answer.dump()};
  });
  testing::TestServer echo;
  AuthFixture f;
  // The server's address is known only at run time, so it enters as a collection variable.
  // OAuth2Config below builds its own variables and finds it there too.
  ASSERT_TRUE(f.ws->Current->Set("collection", {{"tokenURL", tokens.URL("/token")}}));
  script::Vars v = f.ws->NewVars("");
  collection::Auth a;
  a.Type = "oauth2";
  a.OAuth2 = collection::OAuth2{};
  a.OAuth2->AccessTokenURL = "{{tokenURL}}";
  a.OAuth2->ClientID = "{{client}}";
  a.OAuth2->ClientSecret = "cs";

  auto first = TestPeer::resolveAuth(*f.ws, base::Context::Background(), a, v);
  ASSERT_TRUE(first && *first) << (first ? "" : first.error().message());
  EXPECT_EQ(sendVia(echo, **first).Header("Authorization"), "Bearer at-1");
  EXPECT_EQ(calls.load(), 1);
  {
    std::lock_guard lock(mu);
    EXPECT_NE(grants[0].find("grant_type=client_credentials"), std::string::npos) << grants[0];
  }

  // The stored token is used while valid.
  auto cached = TestPeer::resolveAuth(*f.ws, base::Context::Background(), a, v);
  ASSERT_TRUE(cached && *cached);
  EXPECT_EQ((*cached)->APIKey->Value, "Bearer at-1");
  EXPECT_EQ(calls.load(), 1);

  // Expired: refreshed with its refresh token; the custom prefix is the token word.
  a.OAuth2->TokenPrefix = " Token ";
  // The key of this config must equal the one resolveAuth stored the token under, or the Get below
  // would find nothing. The prefix has changed since then, so the lookup also relies on the key
  // not depending on it.
  oauth2::Config cfg = f.ws->OAuth2Config(*a.OAuth2, "", "");
  EXPECT_EQ(cfg.ClientID, "shop-app");
  EXPECT_EQ(cfg.AccessTokenURL, tokens.URL("/token"));
  oauth2::Token old = *f.ws->Tokens->Get(cfg.Key());
  // Moves the expiry ten seconds into the past, so the refresh happens without waiting out the
  // 3600 seconds.
  old.ExpiresAt = base::Time::Now().Add(std::chrono::seconds(-10));
  ASSERT_TRUE(f.ws->Tokens->Put(cfg.Key(), old));
  auto refreshed = TestPeer::resolveAuth(*f.ws, base::Context::Background(), a, v);
  ASSERT_TRUE(refreshed && *refreshed) << (refreshed ? "" : refreshed.error().message());
  EXPECT_EQ(sendVia(echo, **refreshed).Header("Authorization"), "Token at-2");
  EXPECT_EQ(calls.load(), 2);
  {
    std::lock_guard lock(mu);
    EXPECT_NE(grants[1].find("grant_type=refresh_token"), std::string::npos) << grants[1];
    EXPECT_NE(grants[1].find("refresh_token=rt-1"), std::string::npos) << grants[1];
  }
  // The token file is in the state folder, owner-only.
  EXPECT_TRUE(std::filesystem::exists(f.state.path() / "tokens" / (StateKey(f.ws->Dir) + ".json")));

  // An authorization code grant without a token: the store's own error, unchanged.
  a.OAuth2->GrantType = "authorization_code";
  // The token refreshed a moment ago is not used for this grant type.
  auto none = TestPeer::resolveAuth(*f.ws, base::Context::Background(), a, v);
  ASSERT_FALSE(none);
  EXPECT_EQ(oauth2::ErrorText(none.error()), oauth2::ErrorText(oauth2::ErrNoToken()));
}

TEST(AuthResolve, NetContextCarriesSettingsJarAndFiles) {
  AuthFixture f;
  auto cfg = std::make_shared<netcfg::Config>();
  cfg->ProxyMode = "none";
  // A value that occurs nowhere else, so finding it in the context proves that this very config
  // was passed on.
  cfg->ProxyBypass = "marker.test";
  runner::Options opts;
  opts.Net = cfg;
  base::Context ctx = TestPeer::netCtx(*f.ws, base::Context::Background(), opts, false);
  EXPECT_EQ(netcfg::From(ctx)->ProxyBypass, "marker.test");
  // opts is changed by the call: the jar must arrive both there and in the context.
  EXPECT_EQ(opts.Jar, f.ws->Cookies);
  EXPECT_EQ(cookies::From(ctx), f.ws->Cookies);
  f.coll.Write("body.txt", "x");
  EXPECT_TRUE(runner::ResolveFile(ctx, "body.txt"));
  // An absolute path outside the collection is refused as long as AllowExternalFiles is off. The
  // last check turns the flag on and expects the same path to pass.
  EXPECT_FALSE(runner::ResolveFile(ctx, "/etc/hostname"));

  auto own = cookies::Jar::Open("");
  runner::Options withOwn;
  TestPeer::netCtx(*f.ws, base::Context::Background(), withOwn, false, own);
  EXPECT_EQ(withOwn.Jar, own);

  // Each switch must work alone: the first round passes noCookies with the workspace switch off,
  // the second the other way round.
  for (bool disabledSwitch : {false, true}) {
    f.ws->CookiesDisabled = disabledSwitch;
    runner::Options none;
    base::Context c = TestPeer::netCtx(*f.ws, base::Context::Background(), none, !disabledSwitch);
    EXPECT_EQ(none.Jar, nullptr);
    EXPECT_EQ(cookies::From(c), nullptr);
  }
  f.ws->CookiesDisabled = false;
  f.ws->AllowExternalFiles = true;
  runner::Options ext;
  // Cookies are off in this call, which must make no difference to file access.
  EXPECT_TRUE(runner::ResolveFile(TestPeer::netCtx(*f.ws, base::Context::Background(), ext, true), "/etc/hostname"));
}

}  // namespace
}  // namespace corvane::workspace
