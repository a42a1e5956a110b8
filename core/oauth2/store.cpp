// The token store: one collection's tokens in memory and in an owner-only JSON file.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/base/atomicfile.h"
#include "core/base/fsutil.h"
#include "core/base/json.h"
#include "core/i18n/i18n.h"
#include "core/oauth2/oauth2.h"

namespace corvane::oauth2 {
namespace {

std::string encode(const std::map<std::string, Token>& tokens) {
  base::JSONWriter w(2);
  w.BeginObject();
  for (const auto& [key, t] : tokens) {
    w.Key(key).BeginObject();
    w.Key("accessToken").String(t.AccessToken);
    if (!t.RefreshToken.empty()) w.Key("refreshToken").String(t.RefreshToken);
    if (!t.TokenType.empty()) w.Key("tokenType").String(t.TokenType);
    if (!t.Scope.empty()) w.Key("scope").String(t.Scope);
    w.Key("expiresAt").String(base::FormatRFC3339Nano(t.ExpiresAt));
    w.Key("obtainedAt").String(base::FormatRFC3339Nano(t.ObtainedAt));
    w.EndObject();
  }
  w.EndObject();
  return w.Take();
}

// The tokens of a store file; nullopt when it does not decode.
std::optional<std::map<std::string, Token>> decode(std::string_view text) {
  auto doc = base::ParseJSON(text);
  if (!doc) return std::nullopt;
  std::map<std::string, Token> out;
  if (doc->is_null()) return out;
  if (!doc->is_object()) return std::nullopt;
  for (const auto& [key, v] : doc->items()) {
    if (!v.is_object()) return std::nullopt;
    Token t;
    auto text = [&](const char* k, std::string& into) {
      auto it = v.find(k);
      if (it == v.end() || it->is_null()) return true;
      if (!it->is_string()) return false;
      into = it->get<std::string>();
      return true;
    };
    auto instant = [&](const char* k, base::Time& into) {
      std::string s;
      if (!text(k, s)) return false;
      if (s.empty()) return true;
      auto parsed = base::ParseRFC3339(s);
      if (!parsed) return false;
      into = *parsed;
      return true;
    };
    if (!text("accessToken", t.AccessToken) || !text("refreshToken", t.RefreshToken) ||
        !text("tokenType", t.TokenType) || !text("scope", t.Scope) || !instant("expiresAt", t.ExpiresAt) ||
        !instant("obtainedAt", t.ObtainedAt))
      return std::nullopt;
    out.emplace(key, std::move(t));
  }
  return out;
}

}  // namespace

std::shared_ptr<Store> NewStore(std::string path) {
  std::shared_ptr<Store> s(new Store(std::move(path)));
  if (s->path_.empty()) return s;
  auto text = base::ReadFile(s->path_);
  if (!text) return s;
  if (auto tokens = decode(*text)) {
    s->tokens_ = std::move(*tokens);
  } else {
    // Keep what the user had: the next Put would otherwise replace it for good.
    std::error_code ec;
    std::filesystem::rename(s->path_, s->path_ + ".corrupt", ec);
  }
  return s;
}

std::optional<Token> Store::Get(const std::string& key) const {
  std::lock_guard lock(mu_);
  auto it = tokens_.find(key);
  if (it == tokens_.end()) return std::nullopt;
  return it->second;
}

base::Status Store::Put(const std::string& key, std::optional<oauth2::Token> token) {
  std::lock_guard lock(mu_);
  if (token) {
    tokens_[key] = std::move(*token);
  } else {
    tokens_.erase(key);
  }
  return save();
}

base::Status Store::save() {
  if (path_.empty()) return base::Ok();
  auto dir = std::filesystem::path(path_).parent_path();
  if (!dir.empty()) {
    if (auto st = base::MakeDirs(dir.string(), 0700); !st) return st;
  }
  return base::WriteFileAtomic(path_, encode(tokens_), 0600);
}

std::shared_ptr<std::timed_mutex> Store::flight(const std::string& key) {
  std::lock_guard lock(mu_);
  auto& f = flights_[key];
  if (!f) f = std::make_shared<std::timed_mutex>();
  return f;
}

base::Result<Token> Store::Token(const base::Context& ctx, const Config& cfg) {
  std::string key = cfg.Key();
  if (auto t = Get(key); t && t->Valid()) return *t;

  // One token request per key at a time; who waited takes what the first one stored.
  auto f = flight(key);
  std::unique_lock held(*f, std::defer_lock);
  // Waited for in short sleeps rather than on the lock: the holder may be a fiber of this same
  // thread (a load test's worker), which only goes on while this one sleeps.
  while (!held.try_lock()) {
    if (auto err = ctx.Err()) return base::Fail(i18n::Errorf("OAuth2: запрос токена: %w", *err));
    ctx.Sleep(std::chrono::milliseconds(5));
  }
  auto stored = Get(key);
  if (stored && stored->Valid()) return *stored;

  if (stored && !stored->RefreshToken.empty()) {
    // A failed refresh falls through to a new sign-in or fetch.
    if (auto t = Refresh(ctx, stored->RefreshToken, cfg)) {
      if (auto st = Put(key, *t); !st) return base::Fail(st.error());
      return t;
    }
  }
  if (cfg.GrantType == "client_credentials" || cfg.GrantType == "password") {
    auto t = Fetch(ctx, cfg);
    if (!t) return t;
    if (auto st = Put(key, *t); !st) return base::Fail(st.error());
    return t;
  }
  return base::Fail(ErrNoToken());
}

}  // namespace corvane::oauth2
