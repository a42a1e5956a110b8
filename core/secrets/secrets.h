#pragma once
// Secret values by (scope, name): the system keyring, the secrets.json fallback file, and a
// caching layer in front of either.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.h"

namespace corvane::secrets {

class Store {
 public:
  virtual ~Store() = default;
  // Removing a secret that does not exist is no error.
  virtual base::Status Delete(std::string_view scope, std::string_view name) const = 0;
  // nullopt when the secret does not exist or the backend could not be read.
  virtual std::optional<std::string> Get(std::string_view scope,
                                         std::string_view name) const = 0;
  virtual base::Status Set(std::string_view scope, std::string_view name,
                           std::string_view value) const = 0;
};

// A store that can tell a failed read from an absent secret; the caching layer reads through
// it so that failures are not remembered as absences.
class Lookup {
 public:
  virtual ~Lookup() = default;
  virtual base::Result<std::optional<std::string>> lookup(std::string_view scope,
                                                          std::string_view name) const = 0;
};

// The keyring when a probe write to it works, else the file <stateDir>/secrets.json. Never
// fails and creates no folder.
std::shared_ptr<const Store> New(const std::filesystem::path& stateDir);

// The system keyring (Secret Service) under service "corvane".
std::shared_ptr<const Store> NewKeychain();
// The secrets file at path.
std::shared_ptr<const Store> NewFileStore(std::filesystem::path path);

// The store itself when it already caches, else a caching layer around it.
std::shared_ptr<const Store> Cached(std::shared_ptr<const Store> store);

// "keychain" when the store (or the store a caching layer wraps) is the keyring, else "file".
std::string Backend(const Store& store);

// 16 hex digits of the SHA-256 of folder, "/", fileName: the secret scope of an environment.
std::string Scope(std::string_view folder, std::string_view fileName);

}  // namespace corvane::secrets
