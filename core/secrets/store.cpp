#include <openssl/evp.h>

#include "core/secrets/keychain.h"
#include "core/secrets/secrets.h"

namespace corvane::secrets {

std::shared_ptr<const Store> New(const std::filesystem::path& stateDir) {
  if (!Keychain::Write("__probe__", "1")) return NewFileStore(stateDir / "secrets.json");
  (void)Keychain::Remove("__probe__");
  return NewKeychain();
}

std::string Scope(std::string_view folder, std::string_view fileName) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(folder.data(), folder.size(), md, &len, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 8; ++i) {
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 0xf];
  }
  out += '/';
  out += fileName;
  return out;
}

}  // namespace corvane::secrets
