/*
 * Checks the settings side of OAuth2 without any network: filling a config from variables,
 * deriving its key, judging a token's lifetime and translating the missing-token error. The config
 * tests start from one base value and change fields one way or the other, so each expectation
 * shows what a field does or does not influence.
 */
#include <gtest/gtest.h>

#include "core/oauth2/oauth2.h"
#include "core/oauth2/testutil.h"

namespace corvane::oauth2 {
namespace {

TEST(Config, ResolveFillsAndTrimsTheTextFields) {
  // The padded values show that trimming happens after substitution, since the block's own
  // "{{id}}" has no spaces.
  vars::Map env{{"host", "auth.test"}, {"id", " svc "}, {"secret", "s3"}, {"pad", "  "}};
  vars::Scope layers{&env};
  collection::OAuth2 b;
  b.AccessTokenURL = "https://{{host}}/token";
  b.AuthURL = "https://{{host}}/authorize ";
  b.ClientID = "{{id}}";
  b.ClientSecret = "{{secret}}";
  b.Scope = "{{pad}}read write{{pad}}";
  b.Username = "{{missing}}";
  b.TokenPrefix = " Token ";
  b.ClientAuth = "{{id}}";  // copied as it stands
  b.PKCE = true;
  Config c = Resolve(b, layers);
  EXPECT_EQ(c.GrantType, "client_credentials");
  EXPECT_EQ(c.AccessTokenURL, "https://auth.test/token");
  EXPECT_EQ(c.AuthURL, "https://auth.test/authorize");
  EXPECT_EQ(c.ClientID, "svc");
  EXPECT_EQ(c.ClientSecret, "s3");
  EXPECT_EQ(c.Scope, "read write");
  // An unknown variable stays in the text as written and is not turned into an empty string.
  EXPECT_EQ(c.Username, "{{missing}}");
  EXPECT_EQ(c.ClientAuth, "{{id}}");
  EXPECT_TRUE(c.PKCE);
  EXPECT_EQ(c.Prefix(), "Token");
  EXPECT_EQ(Config{}.Prefix(), "Bearer");

  b.GrantType = "password";
  EXPECT_EQ(Resolve(b, layers).GrantType, "password");
}

TEST(Config, KeyIgnoresSecretsButNotScope) {
  Config c;
  c.GrantType = "client_credentials";
  c.AccessTokenURL = "https://auth.test/token";
  c.ClientID = "svc";
  c.Scope = "read write";
  // SHA-256 of the six fields joined by zero bytes, first 12 bytes.
  EXPECT_EQ(c.Key(), "8f75ca623de63850ce0e0293");

  // All these fields change at once, and the key must still be the same.
  Config other = c;
  other.ClientSecret = "changed";
  other.Password = "changed";
  other.AuthURL = "https://elsewhere.test/";
  other.RedirectURI = "http://127.0.0.1:1/";
  other.PKCE = true;
  other.ClientAuth = "body";
  other.TokenPrefix = "Token";
  EXPECT_EQ(other.Key(), c.Key());
  // Pointers to members let one loop alter a single field per round on a fresh copy.
  for (auto change : {&Config::Scope, &Config::Audience, &Config::Username, &Config::ClientID}) {
    Config d = c;
    d.*change += "x";
    EXPECT_NE(d.Key(), c.Key());
  }
  // The separator keeps "a" + "bc" apart from "ab" + "c".
  Config e = c, f = c;
  // Without a separator "svc" + "read write" and "sv" + "cread write" would join to the same text.
  e.ClientID = "sv";
  e.Scope = "cread write";
  EXPECT_NE(e.Key(), f.Key());
}

// Pins the 30-second margin from both sides. The clock moves on after now is taken, so the
// 30-second case has at most 30 left and fails, while 35 leaves about five seconds for the test to
// run.
TEST(Config, TokenValidity) {
  base::Time now = base::Time::Now();
  struct Case {
    std::string access;
    base::Time expires;
    bool valid;
  } cases[] = {
      {"", base::Time(), false},
      {"at", base::Time(), true},
      {"at", now.Add(std::chrono::seconds(3600)), true},
      {"at", now.Add(std::chrono::seconds(35)), true},
      {"at", now.Add(std::chrono::seconds(30)), false},
      {"at", now.Add(std::chrono::seconds(5)), false},
      {"at", now.Add(std::chrono::seconds(-5)), false},
  };
  for (const auto& c : cases) {
    Token t{.AccessToken = c.access, .ExpiresAt = c.expires};
    EXPECT_EQ(t.Valid(), c.valid) << c.access << " " << base::FormatRFC3339Nano(c.expires);
  }
}

TEST(Config, MissingTokenErrorFollowsTheLanguage) {
  // Created before the language switches, so its stored message stays Russian while ErrorText
  // follows the switch.
  base::Error e = ErrNoToken();  // made in Russian
  EXPECT_EQ(ErrorText(e), "нет токена OAuth2: нажмите «Получить токен» в настройках авторизации");
  English en;
  EXPECT_EQ(ErrorText(e), "no OAuth2 token: click “Get token” in the authorization settings");
  // An error without the translatable detail comes back with its message unchanged.
  EXPECT_EQ(ErrorText(base::Error("plain")), "plain");
}

}  // namespace
}  // namespace corvane::oauth2
