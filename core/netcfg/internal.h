#pragma once
// Helpers shared by the package's sources; not for callers.

#include <string>
#include <string_view>

#include "core/base/error.h"

namespace corvane::netcfg::internal {

// The newest OpenSSL error text (the queue is cleared), or fallback when there is none.
std::string SSLError(std::string_view fallback);
// An untranslated error of the format (for texts the system never translates), with %w.
base::Error RawErrorf(std::string_view format, std::string_view arg, const base::Error& cause,
                      base::ErrorKind kind = base::ErrorKind::Generic);
base::Error RawErrorf(std::string_view format, const base::Error& cause,
                      base::ErrorKind kind = base::ErrorKind::Generic);
// Makes sure OpenSSL's default and legacy providers are loaded (old PKCS#12 ciphers).
void LoadProviders();
// Splits "host:port" / "[v6]:port"; false when there is no port part.
bool SplitHostPort(std::string_view address, std::string& host, std::string& port);
// Joins host and port, putting an IPv6 literal in brackets.
std::string JoinHostPort(std::string_view host, std::string_view port);

}  // namespace corvane::netcfg::internal
