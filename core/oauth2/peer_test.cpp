// The direct grants against an independent authorization server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "core/netcfg/netcfg.h"
#include "core/oauth2/oauth2.h"
#include "core/oauth2/testutil.h"

namespace corvane::oauth2 {
namespace {

// Each test builds its own fixture and so talks to its own server process. The English switch is
// needed because the failure texts checked below come from the catalogue, whose keys are Russian.
class Peer : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no request goes to port 0
  // when the server never came up.
  void SetUp() override {
    ASSERT_TRUE(peer.ok()) << "the authorization server did not start (node, " OAUTH2_NODE_MODULES ")";
  }
  // The user name and password are filled in for every grant; Fetch puts them in the form only for
  // the password grant.
  Config config(std::string grant, std::string id, std::string secret) {
    Config c;
    c.GrantType = std::move(grant);
    c.AccessTokenURL = peer.URL("/token");
    c.ClientID = std::move(id);
    c.ClientSecret = std::move(secret);
    c.Username = "alice";
    c.Password = "wonder land";
    return c;
  }
  // The count comes from the server, so it also covers requests the store did not expect to make;
  // -1 marks a failed stats request.
  int tokenRequests() {
    auto ctx = base::Context::Background();
    auto r = netcfg::Client(ctx, peer.URL("/stats")).Get(ctx, peer.URL("/stats"));
    return r ? nlohmann::json::parse(r->Body)["token"].get<int>() : -1;
  }
  English en;
  NodePeer peer;
};

TEST_F(Peer, DirectGrants) {
  // The id and secret with spaces and colons exercise the escaping done before the two are joined
  // for Basic; with "body" the same pair travels in the form.
  struct Case {
    std::string grant, id, secret, clientAuth, password;
    bool ok;
  } cases[] = {
      {"client_credentials", "svc:reports bot", "se cret:1", "", "", true},
      {"client_credentials", "svc:reports bot", "se cret:1", "body", "", true},
      {"client_credentials", "svc:reports bot", "wrong", "", "", false},
      {"password", "pw-client", "pw-secret", "", "wonder land", true},
      {"password", "pw-client", "pw-secret", "body", "wonder land", true},
      {"password", "pw-client", "pw-secret", "", "wonderland", false},
      {"password", "svc:reports bot", "se cret:1", "", "wonder land", false},  // grant not allowed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grant + " " + c.id + " " + c.secret + " " + c.clientAuth);
    Config cfg = config(c.grant, c.id, c.secret);
    cfg.ClientAuth = c.clientAuth;
    cfg.Password = c.password;
    auto t = Fetch(base::Context::Background(), cfg);
    if (!c.ok) {
      ASSERT_FALSE(t);
      // tokenRequest puts the status and the raw start of the body in its message: the prefix
      // accepts any 4xx, and the next check looks for the quoted JSON key.
      EXPECT_TRUE(t.error().message().starts_with("OAuth2: the server returned 4")) << t.error().message();
      EXPECT_NE(t.error().message().find("\"error\":\""), std::string::npos) << t.error().message();
      continue;
    }
    ASSERT_TRUE(t) << t.error().message();
    EXPECT_TRUE(t->Valid());
    EXPECT_EQ(t->TokenType, "Bearer");
    EXPECT_EQ(t->Scope, "basic");
    // The server counts the lifetime down from when it stored the token.
    EXPECT_GE(t->ExpiresAt.Sub(t->ObtainedAt), std::chrono::seconds(3590));
    // expires_in is added to the local time of parsing, so a 3600 second lifetime already counted
    // down by up to ten seconds passes.
    EXPECT_LE(t->ExpiresAt.Sub(t->ObtainedAt), std::chrono::seconds(3600));
    EXPECT_EQ(t->RefreshToken.empty(), c.grant == "client_credentials");
  }
}

TEST_F(Peer, RotatedRefreshTokensAreSpentOnce) {
  auto s = NewStore("");
  Config cfg = config("password", "pw-client", "pw-secret");
  auto first = Fetch(base::Context::Background(), cfg);
  ASSERT_TRUE(first) << first.error().message();
  Token expired = *first;
  // Valid() wants more than 30 seconds left, so an expiry of now is enough to force the refresh
  // path.
  expired.ExpiresAt = base::Time::Now();
  ASSERT_TRUE(s->Put(cfg.Key(), expired));
  int before = tokenRequests();

  // Parallel sends that find the expired token: one refresh, one rotation, everyone served.
  std::vector<base::Result<Token>> got(4);
  {
    // The threads join at the closing brace, so the results and the server's count are read only
    // after all four calls end.
    std::vector<std::jthread> sends;
    for (auto& g : got) sends.emplace_back([&] { g = s->Token(base::Context::Background(), cfg); });
  }
  EXPECT_EQ(tokenRequests() - before, 1);
  for (const auto& g : got) {
    ASSERT_TRUE(g) << g.error().message();
    EXPECT_EQ(g->AccessToken, got[0]->AccessToken);
  }
  EXPECT_NE(got[0]->AccessToken, first->AccessToken);
  EXPECT_NE(got[0]->RefreshToken, first->RefreshToken);

  // The server revoked the spent one.
  auto again = Refresh(base::Context::Background(), first->RefreshToken, cfg);
  // The one refresh made by the parallel calls spent this token, so sending it again must fail.
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().message().find("invalid_grant"), std::string::npos) << again.error().message();
}

}  // namespace
}  // namespace corvane::oauth2
