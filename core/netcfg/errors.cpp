// Error texts of the package: OpenSSL's queue, untranslated formats.
#include "core/netcfg/internal.h"

#include "core/base/openssl.h"
#include "core/i18n/i18n.h"

namespace corvane::netcfg::internal {

// Builds the package's errors: text taken from OpenSSL, and messages made from a format and a
// cause, with the caller's kind set last.
std::string SSLError(std::string_view fallback) { return base::SSLErrorText(fallback); }

base::Error RawErrorf(std::string_view format, std::string_view arg, const base::Error& cause,
                      base::ErrorKind kind) {
  // Order matters: arg fills the format's first verb and cause the second.
  const base::FormatArg args[] = {base::FormatArg(arg), base::FormatArg(cause)};
  return i18n::ErrorFromArgs(format, args).WithKind(kind);
}

base::Error RawErrorf(std::string_view format, const base::Error& cause, base::ErrorKind kind) {
  const base::FormatArg args[] = {base::FormatArg(cause)};
  return i18n::ErrorFromArgs(format, args).WithKind(kind);
}

}  // namespace corvane::netcfg::internal
