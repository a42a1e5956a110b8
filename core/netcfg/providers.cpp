// OpenSSL providers for old PKCS#12 ciphers.
#include "core/netcfg/internal.h"

#include <openssl/err.h>
#include <openssl/provider.h>

#include <mutex>

namespace corvane::netcfg::internal {

void LoadProviders() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Loading legacy alone would hide the default algorithms.
    OSSL_PROVIDER_load(nullptr, "default");
    OSSL_PROVIDER_load(nullptr, "legacy");
    ERR_clear_error();
  });
}

}  // namespace corvane::netcfg::internal
