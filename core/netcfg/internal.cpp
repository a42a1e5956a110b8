/*
 * Gives the package its shared groundwork: error building, one-time OpenSSL provider loading and
 * host:port handling. Splitting and joining mirror each other, with brackets removed by one and
 * restored by the other.
 */
#include "core/netcfg/internal.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/provider.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/base/format.h"
#include "core/base/openssl.h"
#include "core/base/text.h"
#include "core/i18n/i18n.h"

namespace corvane::netcfg::internal {

std::string SSLError(std::string_view fallback) { return base::SSLErrorText(fallback); }

base::Error RawErrorf(std::string_view format, std::string_view arg, const base::Error& cause,
                      base::ErrorKind kind) {
  // The array order has to match the verbs in the format: arg first, then cause.
  const base::FormatArg args[] = {base::FormatArg(arg), base::FormatArg(cause)};
  return i18n::ErrorFromArgs(format, args).WithKind(kind);
}

base::Error RawErrorf(std::string_view format, const base::Error& cause, base::ErrorKind kind) {
  const base::FormatArg args[] = {base::FormatArg(cause)};
  return i18n::ErrorFromArgs(format, args).WithKind(kind);
}

void LoadProviders() {
  // The flag makes concurrent first callers wait until loading is done, and later calls return at
  // once.
  static std::once_flag once;
  std::call_once(once, [] {
    // Loading legacy alone would hide the default algorithms.
    OSSL_PROVIDER_load(nullptr, "default");
    OSSL_PROVIDER_load(nullptr, "legacy");
    // Errors queued by a failed load would otherwise turn up in a later, unrelated SSLError text.
    ERR_clear_error();
  });
}

bool SplitHostPort(std::string_view address, std::string& host, std::string& port) {
  if (!address.empty() && address.front() == '[') {
    auto close = address.find(']');
    if (close == std::string_view::npos || close + 1 >= address.size() || address[close + 1] != ':') return false;
    // "[::1]:443" has its closing bracket at 4, giving host "::1" and port "443".
    host = std::string(address.substr(1, close - 1));
    port = std::string(address.substr(close + 2));
    return true;
  }
  auto colon = address.rfind(':');
  // A bare "::1" has its first and last colon at different places and is refused.
  if (colon == std::string_view::npos || address.find(':') != colon) return false;
  host = std::string(address.substr(0, colon));
  port = std::string(address.substr(colon + 1));
  return true;
}

std::string JoinHostPort(std::string_view host, std::string_view port) {
  if (host.find(':') != std::string_view::npos) return "[" + std::string(host) + "]:" + std::string(port);
  return std::string(host) + ":" + std::string(port);
}

std::string Lower(std::string_view s) { return base::ToLower(s); }

}  // namespace corvane::netcfg::internal
