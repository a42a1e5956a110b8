// The proxy choice: none, one manual proxy with a bypass list, or the system variables.
#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

#include "core/base/text.h"
#include "core/base/url.h"
#include "core/i18n/i18n.h"
#include "core/netcfg/internal.h"
#include "core/netcfg/netcfg.h"

namespace corvane::netcfg {
namespace {

// The address bytes of an IP literal; 0 when host is not one.
int ipBytes(std::string_view host, unsigned char out[16]) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  std::string h(host);
  if (inet_pton(AF_INET, h.c_str(), out) == 1) return 4;
  if (inet_pton(AF_INET6, h.c_str(), out) == 1) {
    // An IPv4-mapped address compares as IPv4.
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (memcmp(out, mapped, 12) == 0) {
      memmove(out, out + 12, 4);
      return 4;
    }
    return 16;
  }
  return 0;
}

bool isLoopback(std::string_view host) {
  unsigned char b[16];
  int n = ipBytes(host, b);
  if (n == 4) return b[0] == 127;
  if (n == 16) {
    static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return memcmp(b, one, 16) == 0;
  }
  return false;
}

// Whether host (an IP literal) lies in the range "addr/bits"; false when either does not read.
bool inCIDR(std::string_view host, std::string_view cidr) {
  auto slash = cidr.find('/');
  if (slash == std::string_view::npos) return false;
  unsigned char net[16], ip[16];
  int nlen = ipBytes(cidr.substr(0, slash), net);
  std::string bitsText(cidr.substr(slash + 1));
  // At most three digits keeps atoi within 999; the check against the address length below then
  // keeps the bit loop inside the arrays.
  if (nlen == 0 || bitsText.empty() || bitsText.size() > 3 ||
      bitsText.find_first_not_of("0123456789") != std::string::npos)
    return false;
  int bits = std::atoi(bitsText.c_str());
  // "::ffff:10.0.0.0/104" style ranges are not worth the trouble; a mapped range reads as v4.
  if (bits > nlen * 8) return false;
  // Addresses of different families never match, and a host that is a name gives 0, which cannot
  // equal nlen here.
  if (ipBytes(host, ip) != nlen) return false;
  for (int i = 0; i < bits; i++) {
    int mask = 0x80 >> (i % 8);
    if ((net[i / 8] & mask) != (ip[i / 8] & mask)) return false;
  }
  return true;
}

// An upper-case variable that is set but empty counts as unset, so the lower-case spelling is
// still tried.
std::string envOf(const char* upper, const char* lower) {
  const char* v = std::getenv(upper);
  if (!v || !*v) v = std::getenv(lower);
  return v ? v : "";
}

// One NO_PROXY entry, read the usual way.
struct NoProxyEntry {
  enum Kind { CIDR, IP, Domain } kind;
  std::string text;  // the range, the address or ".domain"
  // Empty fits every port. Ranges always leave it empty.
  std::string port;
  bool matchHost = false;  // the domain itself matches too
};

// The parsed NO_PROXY list. The constructor sorts each lower-cased entry into a range, an address
// or a domain, and direct() tests a host and port against them; it expects the host in lower case
// and the port filled in.
struct NoProxy {
  bool all = false;
  std::vector<NoProxyEntry> entries;

  explicit NoProxy(std::string_view text) {
    size_t start = 0;
    while (start <= text.size()) {
      size_t comma = text.find(',', start);
      std::string e = base::ToLower(base::TrimSpace(text.substr(start, comma - start)));
      // One past the end stops the loop after the last entry; plain text.size() would run it once
      // more.
      start = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
      if (e.empty()) continue;
      if (e == "*") {
        // A lone star settles every question, so the remaining entries are not read.
        all = true;
        return;
      }
      // Ranges are taken whole before the port split, since an IPv6 range has colons of its own.
      if (e.find('/') != std::string::npos) {
        entries.push_back({NoProxyEntry::CIDR, e, "", false});
        continue;
      }
      std::string host = e, port;
      if (std::string h, p; internal::SplitHostPort(e, h, p)) {
        host = h;
        port = p;
      }
      if (base::IsIPLiteral(host)) {
        entries.push_back({NoProxyEntry::IP, host, port, false});
        continue;
      }
      // An empty host would otherwise become the domain ".".
      if (host.empty()) continue;
      // "*.corp.test" becomes ".corp.test" and takes only subdomains; a plain "corp.test" is
      // stored with the dot added and matchHost set, so it takes the name as well.
      if (host.starts_with("*.")) host = host.substr(1);
      if (host.starts_with(".")) {
        entries.push_back({NoProxyEntry::Domain, host, port, false});
      } else {
        entries.push_back({NoProxyEntry::Domain, "." + host, port, true});
      }
    }
  }

  bool direct(const std::string& host, const std::string& port) const {
    if (all) return true;
    bool ip = base::IsIPLiteral(host);
    for (const auto& e : entries) {
      switch (e.kind) {
        case NoProxyEntry::CIDR:
          if (ip && inCIDR(host, e.text)) return true;
          break;
        case NoProxyEntry::IP: {
          unsigned char a[16], b[16];
          int n = ipBytes(host, a);
          // Compared as bytes, so two spellings of one IPv6 address agree. Without the test for 0,
          // two texts that are not addresses would compare equal.
          if (n != 0 && n == ipBytes(e.text, b) && memcmp(a, b, size_t(n)) == 0 &&
              (e.port.empty() || e.port == port))
            return true;
          break;
        }
        case NoProxyEntry::Domain:
          // The stored leading dot makes the suffix stop at a label: ".corp.test" fits a.corp.test
          // but not xcorp.test.
          if ((host.ends_with(e.text) || (e.matchHost && host == std::string_view(e.text).substr(1))) &&
              (e.port.empty() || e.port == port))
            return true;
          break;
      }
    }
    return false;
  }
};

std::string withScheme(std::string_view proxy) {
  if (proxy.find("://") == std::string_view::npos) return "http://" + std::string(proxy);
  return std::string(proxy);
}

}  // namespace

std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  // Runs one step past the text so that the last piece is flushed like the others; runs of
  // separators give empty pieces, which are dropped.
  for (size_t i = 0; i <= text.size(); i++) {
    if (i == text.size() || text[i] == ' ' || text[i] == ',' || text[i] == ';' || text[i] == '\n') {
      std::string piece = base::ToLower(base::TrimSpace(text.substr(start, i - start)));
      if (!piece.empty()) out.push_back(std::move(piece));
      start = i + 1;
    }
  }
  return out;
}

// Lower-cases the host but not the entries, which must come in lower case as SplitList returns
// them. Ports play no part here.
bool Bypass(std::string_view hostIn, const std::vector<std::string>& entries) {
  std::string host = base::ToLower(hostIn);
  bool ip = base::IsIPLiteral(host);
  for (const auto& entry : entries) {
    if (entry == "<local>") {
      if (host.find('.') == std::string::npos || host == "localhost" || isLoopback(host)) return true;
    } else if (entry.find('/') != std::string::npos) {
      if (ip && inCIDR(host, entry)) return true;
    } else if (entry.starts_with("*.")) {
      // Unlike in NO_PROXY, "*.corp" and ".corp" both take the bare name corp too.
      if (host.ends_with(std::string_view(entry).substr(1)) || host == std::string_view(entry).substr(2)) return true;
    } else if (entry.starts_with(".")) {
      if (host.ends_with(entry) || host == std::string_view(entry).substr(1)) return true;
    } else if (host == entry) {
      return true;
    }
  }
  return false;
}

// Reads the variables once, when the chooser is built; later changes need a new chooser. The
// parsed list sits behind a shared pointer, so copies of the function share it.
ProxyChooser SystemProxy() {
  std::string httpProxy = envOf("HTTP_PROXY", "http_proxy");
  std::string httpsProxy = envOf("HTTPS_PROXY", "https_proxy");
  auto noProxy = std::make_shared<const NoProxy>(envOf("NO_PROXY", "no_proxy"));
  return [httpProxy, httpsProxy, noProxy](std::string_view url) -> std::optional<std::string> {
    // The usual case, no proxy variable set, needs no look at the address.
    if (httpProxy.empty() && httpsProxy.empty()) return std::nullopt;
    auto u = base::ParseURL(url);
    if (!u) return std::nullopt;
    bool secure = u->scheme == "https" || u->scheme == "wss";
    bool plain = u->scheme == "http" || u->scheme == "ws";
    // No fallback between the two: an https address with only HTTP_PROXY set goes direct.
    const std::string& proxy = secure ? httpsProxy : httpProxy;
    if ((!secure && !plain) || proxy.empty()) return std::nullopt;
    std::string host = base::ToLower(u->Hostname());
    // Loopback goes direct whatever NO_PROXY says. A manual proxy has no such exception and needs
    // a bypass entry for it.
    if (host == "localhost" || isLoopback(host)) return std::nullopt;
    std::string port = u->Port();
    if (port.empty()) port = secure ? "443" : "80";
    if (noProxy->direct(host, port)) return std::nullopt;
    return withScheme(proxy);
  };
}

base::Result<ProxyChooser> Config::ProxyFunc() const {
  if (ProxyMode == "none") return ProxyChooser();
  if (ProxyMode != "manual") return SystemProxy();
  std::string addr(base::TrimSpace(ProxyURL));
  // Manual mode without an address is an error, so a missing setting does not quietly turn into
  // direct connections.
  if (addr.empty()) return base::Fail(i18n::Errorf("прокси: не указан адрес").WithKind(base::ErrorKind::Proxy));
  addr = withScheme(addr);
  auto u = base::ParseURL(addr);
  if (!u) return base::Fail(i18n::Errorf("прокси: %w", u.error()).WithKind(base::ErrorKind::Proxy));
  std::string scheme = base::ToLower(u->scheme);
  if (scheme != "http" && scheme != "https" && scheme != "socks5" && scheme != "socks5h") {
    return base::Fail(i18n::Errorf("прокси: схема %q не поддерживается (http, https, socks5)", scheme)
                          .WithKind(base::ErrorKind::Proxy));
  }
  addr = scheme + addr.substr(addr.find("://"));
  auto entries = std::make_shared<const std::vector<std::string>>(SplitList(ProxyBypass));
  return ProxyChooser([addr, entries](std::string_view url) -> std::optional<std::string> {
    auto r = base::ParseURL(url);
    // An address that does not parse skips the bypass test and goes to the proxy.
    if (r && Bypass(r->Hostname(), *entries)) return std::nullopt;
    return addr;
  });
}

base::Result<std::optional<std::string>> Config::ProxyFor(std::string_view address) const {
  auto chooser = ProxyFunc();
  if (!chooser) return base::Fail(chooser.error());
  // Mode "none" gives an empty function, and calling one throws std::bad_function_call.
  if (!*chooser) return std::optional<std::string>();
  return (*chooser)("https://" + std::string(address));
}

}  // namespace corvane::netcfg
