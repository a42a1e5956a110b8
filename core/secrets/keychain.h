#pragma once
// The Secret Service keyring behind the Store interface (internal to the package).

#include "core/secrets/secrets.h"

namespace corvane::secrets {

class Keychain final : public Store, public Lookup {
 public:
  base::Status Delete(std::string_view scope, std::string_view name) const override;
  std::optional<std::string> Get(std::string_view scope, std::string_view name) const override;
  base::Status Set(std::string_view scope, std::string_view name,
                   std::string_view value) const override;
  base::Result<std::optional<std::string>> lookup(std::string_view scope,
                                                  std::string_view name) const override;

  // Raw operations on one account of the service.
  static base::Result<std::optional<std::string>> Read(const std::string& account);
  static base::Status Write(const std::string& account, std::string_view value);
  // Removes the item; ok(false) when there was none.
  static base::Result<bool> Remove(const std::string& account);
};

}  // namespace corvane::secrets
