// host:port addresses.
#include "core/netcfg/internal.h"


namespace corvane::netcfg::internal {

// Takes addresses apart and puts them together so that the colons of an IPv6 literal are not
// mistaken for the port separator. Outputs are written only on success, and the port may be empty.
bool SplitHostPort(std::string_view address, std::string& host, std::string& port) {
  if (!address.empty() && address.front() == '[') {
    auto close = address.find(']');
    if (close == std::string_view::npos || close + 1 >= address.size() || address[close + 1] != ':') return false;
    host = std::string(address.substr(1, close - 1));
    port = std::string(address.substr(close + 2));
    return true;
  }
  auto colon = address.rfind(':');
  // More than one colon without brackets is ambiguous, so "::1" is refused.
  if (colon == std::string_view::npos || address.find(':') != colon) return false;
  host = std::string(address.substr(0, colon));
  port = std::string(address.substr(colon + 1));
  return true;
}

std::string JoinHostPort(std::string_view host, std::string_view port) {
  if (host.find(':') != std::string_view::npos) return "[" + std::string(host) + "]:" + std::string(port);
  return std::string(host) + ":" + std::string(port);
}

}  // namespace corvane::netcfg::internal
