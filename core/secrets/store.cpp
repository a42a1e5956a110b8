/*
 * Chooses the secret store by a trial keychain write, falling back to secrets.json under the state
 * directory, and builds names scoped to a folder.
 */
#include "core/base/hash.h"
#include "core/base/hex.h"
#include "core/secrets/keychain.h"
#include "core/secrets/secrets.h"

namespace corvane::secrets {

std::shared_ptr<const Store> New(const std::filesystem::path& stateDir) {
  if (!Keychain::Write("__probe__", "1")) return NewFileStore(stateDir / "secrets.json");
  (void)Keychain::Remove("__probe__");
  return NewKeychain();
}

std::string Scope(std::string_view folder, std::string_view fileName) {
  // Eight digest bytes become sixteen hex digits.
  std::string out = base::HexEncode(base::Digest(base::HashAlg::SHA256, folder).substr(0, 8));
  out += '/';
  out += fileName;
  return out;
}

}  // namespace corvane::secrets
