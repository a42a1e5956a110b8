/*
 * Exercises token handling at two levels: parseToken is given a content type and a body directly,
 * while Fetch and Refresh talk to a local TestServer. In the request tests a handler scripts the
 * answer, a Config points at the server, and the checks then cover both the returned token or
 * error and the request the server recorded. Servers are local to a test, so recorded requests do
 * not carry over between tests. Tests that compare English message text declare an English object
 * first.
 */
#include <gtest/gtest.h>

#include "core/base/base64.h"
#include "core/base/url.h"
#include "core/oauth2/internal.h"
#include "core/oauth2/oauth2.h"
#include "core/oauth2/testutil.h"
#include "testing/server.h"

namespace corvane::oauth2 {
namespace {

using internal::parseToken;
using internal::tokenRequest;

// The body is taken by value, so a handler can pass a captured string again and again and the
// captured one stays intact.
testing::Response json(int status, std::string body) {
  return {.status = status, .headers = {{"Content-Type", "application/json"}}, .body = std::move(body)};
}

// Leaves the grant type, secret and ClientAuth unset; a test adds what it needs before calling
// Fetch.
Config configFor(const testing::TestServer& srv) {
  Config c;
  c.AccessTokenURL = srv.URL("/token");
  c.ClientID = "svc";
  return c;
}

// The JSON is labelled text/plain and must still be read as JSON. The fraction in 3600.9 is
// dropped, and the unknown array member does no harm.
TEST(ParseToken, ReadsJSONAndFormAnswers) {
  base::Time before = base::Time::Now();
  auto t = parseToken("text/plain", R"({"access_token":"a1","refresh_token":"r1","token_type":"bearer",
                                         "scope":"read","expires_in":3600.9,"extra":[1]})");
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(t->AccessToken, "a1");
  EXPECT_EQ(t->RefreshToken, "r1");
  EXPECT_EQ(t->TokenType, "bearer");
  EXPECT_EQ(t->Scope, "read");
  EXPECT_GE(t->ObtainedAt, before);
  // Comparing the two instants with each other, not with the clock, keeps the check exact however
  // slowly the test runs.
  EXPECT_EQ(t->ExpiresAt.Sub(t->ObtainedAt), std::chrono::seconds(3600));

  // The form repeats access_token: the first value wins, so the result is "a 2" with %20 decoded,
  // not "x".
  auto f = parseToken("application/x-www-form-urlencoded", "access_token=a%202&token_type=Bearer&expires_in=60&access_token=x");
  ASSERT_TRUE(f) << f.error().message();
  EXPECT_EQ(f->AccessToken, "a 2");
  EXPECT_EQ(f->TokenType, "Bearer");
  EXPECT_EQ(f->ExpiresAt.Sub(f->ObtainedAt), std::chrono::seconds(60));
}

// A lifetime of 30 seconds already counts as invalid while 120 is valid, so Valid() keeps a margin
// before expiry that lies between the two. Oversized JSON numbers are held at 200 years of 365
// days, 6307200000 seconds, but an oversized number inside a string counts as absent.
TEST(ParseToken, Lifetimes) {
  struct Case {
    std::string expiresIn;  // JSON value; empty: absent
    // nullopt means that no expiry is recorded: ExpiresAt stays zero and the token remains valid.
    std::optional<int64_t> seconds;
    bool valid;
  } cases[] = {
      {"", std::nullopt, true},
      {"0", 0, false},
      {"30", 30, false},
      {"\"3600\"", 3600, true},
      {"\"+120\"", 120, true},
      {"\"-5\"", -5, false},
      {"\"12abc\"", std::nullopt, true},
      {"\"\"", std::nullopt, true},
      {"null", std::nullopt, true},
      {"true", std::nullopt, true},
      {"\"99999999999999999999\"", std::nullopt, true},
      {"1e300", int64_t{200} * 365 * 24 * 3600, true},  // held within the range of an instant
      {"18446744073709551615", int64_t{200} * 365 * 24 * 3600, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expiresIn);
    // An empty expiresIn leaves the member out altogether; "30" gives
    // {"access_token":"a","expires_in":30}.
    std::string body = R"({"access_token":"a")" + (c.expiresIn.empty() ? "" : ",\"expires_in\":" + c.expiresIn) + "}";
    auto t = parseToken("application/json", body);
    ASSERT_TRUE(t) << t.error().message();
    // Tests whether a value is present, not whether it is nonzero: the "0" row must give an
    // ExpiresAt equal to ObtainedAt, not a zero instant.
    if (c.seconds) {
      EXPECT_EQ(t->ExpiresAt.Sub(t->ObtainedAt), std::chrono::seconds(*c.seconds));
    } else {
      EXPECT_TRUE(t->ExpiresAt.IsZero());
    }
    EXPECT_EQ(t->Valid(), c.valid);
  }
}

// An error member is enough to refuse an answer, even when it is null or stands beside an access
// token. A token that is not a string is refused too.
TEST(ParseToken, Failures) {
  for (auto [type, body] : std::vector<std::pair<std::string, std::string>>{
           {"application/json", R"({"error":"invalid_client"})"},
           {"text/plain", R"({"access_token":"a","error":null})"},
           {"application/json", R"({"token_type":"bearer"})"},
           {"application/json", R"({"access_token":42})"},
           {"application/json", "not json"},
           {"application/json", R"(["access_token"])"},
           {"text/html", "<html>oops</html>"},
           {"text/plain", "access_token=%zz"},
           {"text/plain", "error=invalid_grant&access_token=a"},
       }) {
    EXPECT_FALSE(parseToken(type, body)) << body;
  }
}

// One token request as the endpoint saw it.
struct Seen {
  std::string body, authorization, contentType, accept;
};

Seen seenBy(const testing::TestServer& srv) {
  auto reqs = srv.Requests();
  // back() on an empty list is undefined behaviour; an empty Seen makes the comparisons fail
  // instead.
  if (reqs.empty()) return {};
  // A server shared by several cases keeps adding to its list, so the last entry belongs to the
  // latest call.
  const auto& r = reqs.back();
  return {r.body, r.Header("Authorization"), r.Header("Content-Type"), r.Header("Accept")};
}

// With an empty ClientAuth and no secret, the client ID travels in the form. With "header", both
// ID and secret move to Authorization and leave the form.
TEST(TokenRequest, ClientAuthentication) {
  testing::TestServer srv([](const testing::Request&) { return json(200, R"({"access_token":"a"})"); });
  struct Case {
    std::string clientAuth, id, secret;
    std::string body;     // the form exactly as sent
    // ID and secret are form-encoded separately before being joined. The colon in "svc:reports
    // bot" becomes %3A, so the only bare colon left is the separator.
    std::string basic;    // decoded Basic credentials; empty: no Authorization header
  } cases[] = {
      {"body", "svc", "", "client_id=svc&grant_type=client_credentials&scope=read+write", ""},
      {"body", "svc", "s", "client_id=svc&client_secret=s&grant_type=client_credentials&scope=read+write", ""},
      {"", "svc", "", "client_id=svc&grant_type=client_credentials&scope=read+write", ""},
      {"header", "svc:reports bot", "se cret:1&", "grant_type=client_credentials&scope=read+write",
       "svc%3Areports+bot:se+cret%3A1%26"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clientAuth + "|" + c.id + "|" + c.secret);
    Config cfg = configFor(srv);
    cfg.ClientAuth = c.clientAuth;
    cfg.ClientID = c.id;
    cfg.ClientSecret = c.secret;
    cfg.Scope = "read write";
    cfg.GrantType = "client_credentials";
    auto t = Fetch(base::Context::Background(), cfg);
    ASSERT_TRUE(t) << t.error().message();
    Seen s = seenBy(srv);
    EXPECT_EQ(s.body, c.body);
    EXPECT_EQ(s.contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(s.accept, "application/json");
    if (c.basic.empty()) {
      EXPECT_EQ(s.authorization, "");
    } else {
      // Must stop the test here on failure: substr(6) skips "Basic " and throws when the string is
      // shorter than that.
      ASSERT_TRUE(s.authorization.starts_with("Basic "));
      EXPECT_EQ(base::Base64Decode(s.authorization.substr(6)).value_or("?"), c.basic);
    }
  }
}

// An empty password is still sent as "password=", whereas the empty secret and scope are left out
// of the form.
TEST(TokenRequest, PasswordGrantAndAudience) {
  testing::TestServer srv([](const testing::Request&) { return json(200, R"({"access_token":"a"})"); });
  Config cfg = configFor(srv);
  cfg.GrantType = "password";
  cfg.Audience = "https://api.test";
  cfg.Username = "alice";
  ASSERT_TRUE(Fetch(base::Context::Background(), cfg));
  EXPECT_EQ(seenBy(srv).body,
            "audience=https%3A%2F%2Fapi.test&client_id=svc&grant_type=password&password=&username=alice");
}

// Status 200 is an error as well when the body carries an error or lacks a token. The message
// quotes the trimmed body, cut at 500 bytes with an ellipsis.
TEST(TokenRequest, ServerErrors) {
  English en;
  // 626 bytes in all, so the quote has to be cut.
  std::string html = "<html><body>" + std::string(600, 'x') + "</body></html>";
  // Cyrillic letters are two bytes: byte 500 falls inside one, which is left out whole.
  std::string cyr = "  " + std::string(499, 'y') + "жжж";
  // The handler holds html and cyr by reference. They are declared before the server and therefore
  // outlive it.
  testing::TestServer srv([&](const testing::Request& r) {
    if (r.path == "/error200") return json(200, R"({"error":"invalid_scope"})");
    if (r.path == "/html") return testing::Response{.status = 401, .headers = {{"Content-Type", "text/html"}}, .body = html};
    if (r.path == "/cyr") return testing::Response{.status = 400, .body = cyr};
    if (r.path == "/empty") return json(200, "{}");
    return json(500, " \n oops \n");
  });
  struct Case {
    std::string path, message;
  } cases[] = {
      {"/error200", R"(OAuth2: the server returned 200: {"error":"invalid_scope"})"},
      {"/html", "OAuth2: the server returned 401: " + html.substr(0, 500) + "…"},
      {"/cyr", "OAuth2: the server returned 400: " + std::string(499, 'y') + "…"},
      {"/empty", "OAuth2: the server returned 200: {}"},
      {"/other", "OAuth2: the server returned 500: oops"},
  };
  for (const auto& c : cases) {
    Config cfg = configFor(srv);
    cfg.GrantType = "client_credentials";
    cfg.AccessTokenURL = srv.URL(c.path);
    auto t = Fetch(base::Context::Background(), cfg);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().message(), c.message);
  }
}

TEST(TokenRequest, ReadsAtMostOneMebibyte) {
  English en;
  // The wrapping adds 29 bytes to kMaxBody, so reading stops before the closing quote and brace.
  // The cut JSON no longer parses, which turns a 200 into an error.
  std::string big = R"({"access_token":"a","pad":")" + std::string(internal::kMaxBody, 'p') + "\"}";
  testing::TestServer srv([&](const testing::Request&) { return json(200, big); });
  Config cfg = configFor(srv);
  cfg.GrantType = "client_credentials";
  auto t = Fetch(base::Context::Background(), cfg);
  ASSERT_FALSE(t);
  EXPECT_TRUE(t.error().message().starts_with("OAuth2: the server returned 200: {\"access_token\""));
  EXPECT_TRUE(t.error().message().ends_with("…"));
}

TEST(TokenRequest, FollowsRedirectsOnlyWithinTheOrigin) {
  English en;
  testing::TestServer elsewhere([](const testing::Request&) { return json(200, R"({"access_token":"stolen"})"); });
  // The handler refers to elsewhere and to srv itself, so it may run only once both are
  // constructed; the first request comes later.
  testing::TestServer srv([&](const testing::Request& r) {
    if (r.path == "/moved") return testing::Response{.status = 307, .headers = {{"Location", "/token"}}};
    if (r.path == "/away") {
      return testing::Response{.status = 307, .headers = {{"Location", elsewhere.URL("/token")}}, .body = "gone"};
    }
    if (r.path == "/tolocal") return testing::Response{.status = 308, .headers = {{"Location", srv.LocalhostURL("/token")}}};
    if (r.path == "/loop") return testing::Response{.status = 308, .headers = {{"Location", "/loop"}}};
    return json(200, R"({"access_token":"a"})");
  });
  Config cfg = configFor(srv);
  cfg.GrantType = "client_credentials";
  // With a secret and no ClientAuth the credentials go into the Authorization header, which lets
  // the test see whether that header survives a redirect.
  cfg.ClientSecret = "s";

  cfg.AccessTokenURL = srv.URL("/moved");
  auto t = Fetch(base::Context::Background(), cfg);
  ASSERT_TRUE(t) << t.error().message();
  auto reqs = srv.Requests();
  // The first request hits /moved and the second /token; a 307 keeps the method and body, so the
  // form must arrive again.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].method, "POST");
  EXPECT_EQ(reqs[1].body, "grant_type=client_credentials");
  EXPECT_TRUE(reqs[1].Has("Authorization"));

  // The same host under another name is another origin.
  for (std::string url : {srv.URL("/away"), srv.URL("/tolocal")}) {
    // Clearing makes the count below cover this address alone.
    srv.Clear();
    cfg.AccessTokenURL = url;
    t = Fetch(base::Context::Background(), cfg);
    ASSERT_FALSE(t);
    EXPECT_TRUE(t.error().message().starts_with("OAuth2: the server returned 30")) << t.error().message();
    // The /tolocal target is this same server, so a followed redirect would show up as a second
    // request.
    EXPECT_EQ(srv.Requests().size(), 1u);
  }
  EXPECT_TRUE(elsewhere.Requests().empty());

  // This redirect stays within the origin, so only the hop limit can end it.
  cfg.AccessTokenURL = srv.URL("/loop");
  t = Fetch(base::Context::Background(), cfg);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().message(), "OAuth2: token request: stopped after 10 redirects");
}

TEST(TokenRequest, AddressAndTransportErrors) {
  English en;
  Config cfg;
  cfg.GrantType = "client_credentials";
  auto t = Fetch(base::Context::Background(), cfg);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().message(), "OAuth2: Access Token URL is not set");

  // The bracket of the IPv6 host is never closed. The parser's own message must come back
  // unchanged, without the "OAuth2:" prefix.
  cfg.AccessTokenURL = "http://[::1";
  auto parsed = base::ParseURL(cfg.AccessTokenURL);
  ASSERT_FALSE(parsed);
  t = Fetch(base::Context::Background(), cfg);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().message(), parsed.error().message());

  std::string closed;
  {
    // Lives just long enough to supply an address; once the block ends, the server behind it is
    // gone.
    testing::TestServer gone;
    closed = gone.URL("/token");
  }
  cfg.AccessTokenURL = closed;
  t = Fetch(base::Context::Background(), cfg);
  ASSERT_FALSE(t);
  EXPECT_TRUE(t.error().message().starts_with("OAuth2: token request: ")) << t.error().message();

  // The dead address is still set, yet the grant error comes back, so the grant is checked before
  // any connection is tried.
  cfg.GrantType = "authorization_code";
  t = Fetch(base::Context::Background(), cfg);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().message(), "grant \"authorization_code\" requires signing in via the browser");
}

TEST(TokenRequest, RefreshKeepsTheOldRefreshToken) {
  // Captured by reference, so each assignment below changes what the next call receives.
  std::string answer;
  testing::TestServer srv([&](const testing::Request&) { return json(200, answer); });
  Config cfg = configFor(srv);
  answer = R"({"access_token":"a2"})";
  auto t = Refresh(base::Context::Background(), "r1", cfg);
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(seenBy(srv).body, "client_id=svc&grant_type=refresh_token&refresh_token=r1");
  EXPECT_EQ(t->AccessToken, "a2");
  // The first answer has no refresh token, so the one passed in is kept; the second answer brings
  // "r2", which replaces it.
  EXPECT_EQ(t->RefreshToken, "r1");
  answer = R"({"access_token":"a3","refresh_token":"r2"})";
  t = Refresh(base::Context::Background(), "r1", cfg);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->RefreshToken, "r2");
}

}  // namespace
}  // namespace corvane::oauth2
