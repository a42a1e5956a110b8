#pragma once
// OAuth 2.0 for a collection: the resolved settings of an auth block, tokens from the token
// address (client credentials, password, refresh token and, through the browser, the
// authorization code grant), and the store that keeps one collection's tokens.
//
// The store's lock guards its map and its file writes. Token requests for one key are made
// one at a time: a second caller that finds the same expired token waits for the first and
// then takes what it stored, so a server that rotates refresh tokens never sees a spent one.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/timeutil.h"
#include "core/base/url.h"
#include "core/collection/collection.h"
#include "core/vars/vars.h"

namespace corvane::oauth2 {

// The resolved settings: the fields of the collection's OAuth 2.0 block, placeholders filled.
struct Config {
  std::string GrantType{};  // "client_credentials" (default), "password", "authorization_code"
  std::string AccessTokenURL{};
  std::string AuthURL{};
  std::string ClientID{};
  std::string ClientSecret{};
  std::string Scope{};
  std::string Audience{};
  std::string Username{};
  std::string Password{};
  std::string RedirectURI{};
  bool PKCE = false;
  std::string ClientAuth{};  // "body": credentials in the form; else Basic when a secret is set
  std::string TokenPrefix{};

  // The store key: 24 hexadecimal digits over grant, token address, client, scope, audience
  // and user. Secrets stay out, so a changed password still finds its token.
  std::string Key() const;
  // The word before the token in the Authorization header ("Bearer" when none is set).
  std::string Prefix() const;
  bool operator==(const Config&) const = default;
};

struct Token {
  std::string AccessToken{};
  std::string RefreshToken{};
  std::string TokenType{};  // as the server sent it; not used for the header
  std::string Scope{};
  base::Time ExpiresAt{};   // the zero time: no expiry
  base::Time ObtainedAt{};

  // Usable: an access token with no expiry, or more than 30 seconds left.
  bool Valid() const;
  bool operator==(const Token&) const = default;
};

// The block with its placeholders resolved through the request's variable scope.
Config Resolve(const collection::OAuth2& block, const vars::Scope& layers);

// Client credentials or password grant.
base::Result<Token> Fetch(const base::Context& ctx, const Config& cfg);
// A new token for a refresh token; keeps the old refresh token when the answer has none.
base::Result<Token> Refresh(const base::Context& ctx, const std::string& refreshToken, const Config& cfg);

// The errors whose text follows the language at the moment it is shown carry this detail;
// their message() is the Russian catalogue key.
struct msgErr : base::ErrorDetail {
  explicit msgErr(std::string k) : key(std::move(k)) {}
  std::string key;
  // The key's text in the current language.
  std::string Text() const;
};
// The missing-token error.
base::Error ErrNoToken();
// An error's text in the current language: a msgErr is looked up now, any other error is
// shown with the text it was made with.
std::string ErrorText(const base::Error& e);

// The tokens of one collection, in memory and, with a path, in a JSON file.
class Store {
 public:
  // A copy of the stored token.
  std::optional<oauth2::Token> Get(const std::string& key) const;
  // Stores the token, or removes it with nullopt, then rewrites the file (atomically,
  // owner-only). The memory change stands even when the write fails.
  base::Status Put(const std::string& key, std::optional<oauth2::Token> token);
  // A usable token: the stored one, refreshed, or fetched for the direct grants; otherwise
  // the missing-token error. A failed file write is the error although the token is kept.
  base::Result<oauth2::Token> Token(const base::Context& ctx, const Config& cfg);

  const std::string& path() const { return path_; }

 private:
  friend std::shared_ptr<Store> NewStore(std::string path);
  explicit Store(std::string path) : path_(std::move(path)) {}
  base::Status save();  // with mu_ held
  // The lock that makes token requests for one key one at a time.
  std::shared_ptr<std::timed_mutex> flight(const std::string& key);

  std::string path_;
  mutable std::mutex mu_;
  std::map<std::string, oauth2::Token> tokens_;
  std::map<std::string, std::shared_ptr<std::timed_mutex>> flights_;
};

// An empty path keeps the tokens in memory only. A missing or unreadable file gives an empty
// store; one that does not decode is moved aside to "<path>.corrupt".
std::shared_ptr<Store> NewStore(std::string path);

// Shows the authorization address to the user (the desktop opens the system browser).
using OpenFunc = std::function<base::Status(const std::string& url)>;

// The authorization code grant through a loopback redirect on 127.0.0.1: listens, calls open
// with the authorization address, waits up to 5 minutes for the browser to come back with a
// code, and exchanges it at the token address. ctx bounds the whole sign-in; the listener is
// closed on every way out.
base::Result<Token> Authorize(const base::Context& ctx, const OpenFunc& open, Config cfg);

}  // namespace corvane::oauth2
