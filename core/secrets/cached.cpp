#include <mutex>
#include <unordered_map>

#include "core/secrets/keychain.h"
#include "core/secrets/secrets.h"

namespace corvane::secrets {
namespace {

struct CacheEntry {
  std::string value;
  bool ok = false;  // false records a known absence
};

class CachedStore final : public Store {
 public:
  explicit CachedStore(std::shared_ptr<const Store> inner) : inner_(std::move(inner)) {}

  const Store& inner() const { return *inner_; }

  std::optional<std::string> Get(std::string_view scope, std::string_view name) const override {
    const std::string k = key(scope, name);
    uint64_t seen;
    {
      std::lock_guard lock(mu_);
      if (auto it = vals_.find(k); it != vals_.end()) return answer(it->second);
      seen = writesOf(k);
    }
    CacheEntry e;
    if (auto* l = dynamic_cast<const Lookup*>(inner_.get())) {
      auto r = l->lookup(scope, name);
      if (!r) return std::nullopt;  // a failed read is not remembered as an absence
      if (*r) e = {std::move(**r), true};
    } else if (auto v = inner_->Get(scope, name)) {
      e = {std::move(*v), true};
    }
    std::lock_guard lock(mu_);
    // A write that started meanwhile may have stored a newer value than the one just read.
    if (writesOf(k) == seen) {
      auto [it, fresh] = vals_.try_emplace(k, e);
      return answer(it->second);
    }
    return answer(e);
  }

  base::Status Set(std::string_view scope, std::string_view name,
                   std::string_view value) const override {
    const std::string k = key(scope, name);
    uint64_t mine;
    {
      std::lock_guard lock(mu_);
      if (auto it = vals_.find(k); it != vals_.end() && it->second.ok && it->second.value == value) {
        return base::Ok();
      }
      mine = ++writes_[k];
    }
    auto s = inner_->Set(scope, name, value);
    std::lock_guard lock(mu_);
    if (!s) return s;
    record(k, mine, CacheEntry{std::string(value), true});
    return s;
  }

  base::Status Delete(std::string_view scope, std::string_view name) const override {
    const std::string k = key(scope, name);
    uint64_t mine;
    {
      std::lock_guard lock(mu_);
      if (auto it = vals_.find(k); it != vals_.end() && !it->second.ok) return base::Ok();
      mine = ++writes_[k];
    }
    auto s = inner_->Delete(scope, name);
    std::lock_guard lock(mu_);
    if (!s) {
      vals_.erase(k);  // the next Get asks the inner store again
      return s;
    }
    record(k, mine, CacheEntry{});
    return s;
  }

 private:
  static std::string key(std::string_view scope, std::string_view name) {
    std::string k(scope);
    k += '\0';
    k += name;
    return k;
  }

  static std::optional<std::string> answer(const CacheEntry& e) {
    if (!e.ok) return std::nullopt;
    return e.value;
  }

  uint64_t writesOf(const std::string& k) const {
    auto it = writes_.find(k);
    return it == writes_.end() ? 0 : it->second;
  }

  // Called under mu_. When a later write to the key started meanwhile, the order in which the
  // inner store applied the two is unknown: forget the key rather than guess.
  void record(const std::string& k, uint64_t mine, CacheEntry e) const {
    if (writesOf(k) == mine) {
      vals_[k] = std::move(e);
    } else {
      vals_.erase(k);
    }
  }

  std::shared_ptr<const Store> inner_;
  mutable std::mutex mu_;
  mutable std::unordered_map<std::string, CacheEntry> vals_;
  // Writes started per key, so that reads and writes that overlap do not cache stale values.
  mutable std::unordered_map<std::string, uint64_t> writes_;
};

}  // namespace

std::shared_ptr<const Store> Cached(std::shared_ptr<const Store> store) {
  if (dynamic_cast<const CachedStore*>(store.get())) return store;
  return std::make_shared<CachedStore>(std::move(store));
}

std::string Backend(const Store& store) {
  const Store* s = &store;
  if (auto* c = dynamic_cast<const CachedStore*>(s)) s = &c->inner();
  return dynamic_cast<const Keychain*>(s) ? "keychain" : "file";
}

}  // namespace corvane::secrets
