// Raw connections through the chosen proxy: direct, SOCKS5 or an HTTP CONNECT tunnel.
#include <arpa/inet.h>
#include <sys/socket.h>

#include "core/base/base64.h"
#include "core/base/format.h"
#include "core/base/url.h"
#include "core/i18n/i18n.h"
#include "core/base/text.h"
#include "core/netcfg/internal.h"
#include "core/netcfg/netcfg.h"

namespace corvane::netcfg {
namespace {

using base::ErrorKind;

// Opens a byte stream to a target address, straight over TCP or through a proxy that is asked to
// connect onward. Config::DialContext picks the proxy and hands over to DialThrough, which dials
// directly or passes the parsed proxy URL to socks5 or connectTunnel. Both hand-shakes run on a
// fresh TCP connection under the context's deadline and a cancel hook, and both take these off
// before the caller gets the stream.
constexpr std::chrono::milliseconds kDialTimeout{20000};
constexpr std::chrono::seconds kKeepAlive{30};
constexpr size_t kHeadBuffer = 4096;
constexpr std::string_view kUserAgent = "Corvane";

// Reads exactly n bytes.
base::Status readFull(Conn& c, char* buf, size_t n) {
  // A read may bring fewer bytes than asked but at least one, so the loop moves forward; a peer
  // that closes midway surfaces as Read's own error.
  while (n > 0) {
    auto r = c.Read(buf, n);
    if (!r) return base::Fail(r.error());
    buf += *r;
    n -= *r;
  }
  return base::Ok();
}

base::Error socksError(std::string_view proxy, std::string_view target, std::string_view why) {
  return base::Error(base::Format("socks connect tcp %s->%s: %s", proxy, target, why), ErrorKind::Proxy);
}

std::string_view socksReply(unsigned char code) {
  switch (code) {
    case 1: return "general SOCKS server failure";
    case 2: return "connection not allowed by ruleset";
    case 3: return "network unreachable";
    case 4: return "host unreachable";
    case 5: return "connection refused";
    case 6: return "TTL expired";
    case 7: return "command not supported";
    case 8: return "address type not supported";
    default: return "unknown code";
  }
}

base::Result<std::unique_ptr<Conn>> socks5(const base::Context& ctx, const base::URL& proxy,
                                           std::string_view target) {
  const std::string& paddr = proxy.host;  // exactly as written: no default port
  auto c = DialTCP(ctx, paddr, kDialTimeout, kKeepAlive);
  if (!c) return base::Fail(c.error());
  Conn& conn = **c;
  // The context's deadline bounds the whole hand-shake, not each read; without one, only
  // cancellation interrupts a silent proxy.
  if (auto d = ctx.Deadline()) conn.SetDeadline(d);
  int fd = conn.Fd();
  // Shutting the socket down wakes a read or write blocked in the hand-shake, which then fails and
  // goes through fail below.
  uint64_t h = ctx.OnCancel([fd] { ::shutdown(fd, SHUT_RDWR); });
  auto fail = [&](base::Error e) -> base::Result<std::unique_ptr<Conn>> {
    ctx.RemoveOnCancel(h);
    // After a cancel the I/O error is only a side effect of the shutdown, so the context's own
    // error takes precedence.
    if (auto err = ctx.Err()) return base::Fail(*err);
    return base::Fail(std::move(e));
  };
  bool auth = proxy.user.has_value() && !proxy.user->username.empty();
  // The lengths are explicit because the greeting holds zero bytes, at which a plain C string
  // would end. With a user name, methods 0 (none) and 2 (password) are offered, otherwise just 0.
  std::string hello = auth ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3);
  if (auto st = conn.Write(hello); !st) return fail(st.error());
  char rep[2];
  if (auto st = readFull(conn, rep, 2); !st) return fail(st.error());
  if (rep[0] != 5) return fail(socksError(paddr, target, "unexpected protocol version " + std::to_string(rep[0])));
  // The proxy chooses the method: if it answers 0, the credentials are never sent, even when the
  // URL has them.
  if (rep[1] == 2 && auth) {
    const std::string& u = proxy.user->username;
    const std::string& p = proxy.user->password;
    // Each length travels in a single byte, hence the limit of 255. User "su" with password "sp"
    // becomes 01 02 's' 'u' 02 's' 'p'.
    if (u.size() > 255 || p.size() > 255) return fail(socksError(paddr, target, "invalid username/password"));
    std::string msg = std::string("\x01") + char(u.size()) + u + char(p.size()) + p;
    if (auto st = conn.Write(msg); !st) return fail(st.error());
    if (auto st = readFull(conn, rep, 2); !st) return fail(st.error());
    if (rep[1] != 0) return fail(socksError(paddr, target, "username/password authentication failed"));
  } else if (rep[1] != 0) {
    return fail(socksError(paddr, target, "no acceptable authentication methods"));
  }
  std::string host, port;
  if (!internal::SplitHostPort(target, host, port)) return fail(socksError(paddr, target, "missing port in address"));
  int portNum = std::atoi(port.c_str());
  std::string req("\x05\x01\x00", 3);
  unsigned char ip[16];
  if (inet_pton(AF_INET, host.c_str(), ip) == 1) {
    req += '\x01';
    req.append(reinterpret_cast<char*>(ip), 4);
  } else if (inet_pton(AF_INET6, host.c_str(), ip) == 1) {
    req += '\x04';
    req.append(reinterpret_cast<char*>(ip), 16);
  } else {
    if (host.size() > 255) return fail(socksError(paddr, target, "FQDN too long"));
    req += '\x03';
    req += char(host.size());
    req += host;
  }
  // The port goes high byte first: 443 is sent as 01 BB.
  req += char(portNum >> 8);
  req += char(portNum & 0xff);
  if (auto st = conn.Write(req); !st) return fail(st.error());
  char head[4];
  if (auto st = readFull(conn, head, 4); !st) return fail(st.error());
  if (head[1] != 0) return fail(socksError(paddr, target, socksReply(static_cast<unsigned char>(head[1]))));
  // The reply carries an address whose size depends on its type. Its value is not used, but it
  // must be consumed in full, or its bytes would show up as the target's first data.
  size_t skip = 0;
  switch (head[3]) {
    case 1: skip = 4; break;
    case 4: skip = 16; break;
    case 3: {
      char len;
      if (auto st = readFull(conn, &len, 1); !st) return fail(st.error());
      // Without the unsigned cast, a length above 127 could turn negative where char is signed.
      skip = static_cast<unsigned char>(len);
      break;
    }
    default: return fail(socksError(paddr, target, "unknown address type"));
  }
  // The longest case is a 255-byte name plus the two port bytes, 257 in all, so the buffer
  // suffices.
  char rest[258];
  if (auto st = readFull(conn, rest, skip + 2); !st) return fail(st.error());
  // A hook left in place would let a later cancel of this context cut a stream the caller already
  // owns. Since the replies were read by exact size, no tunnel bytes need putting back.
  ctx.RemoveOnCancel(h);
  conn.SetDeadline(std::nullopt);
  return std::unique_ptr<Conn>(std::move(*c));
}

base::Result<std::unique_ptr<Conn>> connectTunnel(const base::Context& ctx, const base::URL& proxy,
                                                  std::string_view target) {
  std::string phost = proxy.Hostname(), pport = proxy.Port();
  if (pport.empty()) pport = proxy.scheme == "https" ? "443" : "80";
  auto c = DialTCP(ctx, internal::JoinHostPort(phost, pport), kDialTimeout, kKeepAlive);
  // A failed dial names the proxy and gets kind Proxy, whereas socks5 passes the dial error on
  // unchanged.
  if (!c) return base::Fail(i18n::Errorf("прокси %s: %w", proxy.host, c.error()).WithKind(ErrorKind::Proxy));
  std::unique_ptr<TCPConn> conn = std::move(*c);
  std::string req = base::Format("CONNECT %s HTTP/1.1\r\nHost: %s\r\nUser-Agent: %s\r\n", target, target, kUserAgent);
  if (proxy.user && !proxy.user->username.empty()) {
    req += "Proxy-Authorization: Basic " +
           base::Base64Encode(proxy.user->username + ":" + proxy.user->password) + "\r\n";
  }
  req += "\r\n";
  if (auto d = ctx.Deadline()) conn->SetDeadline(d);
  int fd = conn->Fd();
  uint64_t h = ctx.OnCancel([fd] { ::shutdown(fd, SHUT_RDWR); });
  auto fail = [&](base::Error e) -> base::Result<std::unique_ptr<Conn>> {
    // The hook goes before Close because it holds just the descriptor number, which the system may
    // give to another socket once closed.
    ctx.RemoveOnCancel(h);
    conn->Close();
    if (auto err = ctx.Err()) return base::Fail(*err);
    return base::Fail(std::move(e));
  };
  if (auto st = conn->Write(req); !st) return fail(st.error());
  // Read the answer head; whatever follows it in the buffer belongs to the tunnel.
  std::string buf;
  size_t end = std::string::npos;
  // The whole buffer is searched after each read, as the blank line may be split between two
  // reads.
  while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
    if (buf.size() >= kHeadBuffer) return fail(base::Error("bufio: buffer full", ErrorKind::Proxy));
    char tmp[kHeadBuffer];
    // Asking only for the remaining room keeps the buffer within 4096 bytes: with 4000 held, at
    // most 96 more are read.
    auto n = conn->Read(tmp, kHeadBuffer - buf.size());
    if (!n) {
      base::Error e = n.error();
      // An end in the middle of the head is a broken exchange, so it must not reach the caller as
      // a clean EndOfFile.
      if (e.Is(ErrorKind::EndOfFile)) e = base::Error("unexpected EOF", ErrorKind::ConnectionReset);
      return fail(e);
    }
    buf.append(tmp, *n);
  }
  std::string statusLine = buf.substr(0, buf.find("\r\n"));
  // "HTTP/1.1 200 Connection established"
  auto sp = statusLine.find(' ');
  if (!statusLine.starts_with("HTTP/1.") || sp == std::string::npos) {
    return fail(base::Error(base::Format("malformed HTTP response %q", statusLine), ErrorKind::Proxy));
  }
  std::string status = statusLine.substr(sp + 1);
  // Only 200 is accepted, alone or followed by a space: "200 OK" passes, while "204 No Content"
  // and "2001" are refused.
  if (!status.starts_with("200") || (status.size() > 3 && status[3] != ' ')) {
    return fail(i18n::Errorf("прокси отказал в CONNECT: %s", status).WithKind(ErrorKind::Proxy));
  }
  ctx.RemoveOnCancel(h);
  conn->SetDeadline(std::nullopt);
  // Bytes the proxy sent after its answer belong to the tunnel: the first reads deliver them.
  conn->PutBack(buf.substr(end + 4));
  return std::unique_ptr<Conn>(std::move(conn));
}

}  // namespace

base::Result<std::unique_ptr<Conn>> Config::DialContext(const base::Context& ctx, std::string_view address) const {
  auto proxy = ProxyFor(address);
  if (!proxy) return base::Fail(proxy.error());
  return DialThrough(ctx, *proxy, address);
}

base::Result<std::unique_ptr<Conn>> DialThrough(const base::Context& ctx, const std::optional<std::string>& proxy,
                                                std::string_view address) {
  // An absent proxy means a direct connection.
  if (!proxy) {
    auto c = DialTCP(ctx, address, kDialTimeout, kKeepAlive);
    if (!c) return base::Fail(c.error());
    return std::unique_ptr<Conn>(std::move(*c));
  }
  auto u = base::ParseURL(*proxy);
  if (!u) return base::Fail(i18n::Errorf("прокси: %w", u.error()).WithKind(ErrorKind::Proxy));
  std::string scheme = base::ToLower(u->scheme);
  // Both spellings take the same path, so a host name is resolved by the proxy in either case.
  if (scheme == "socks5" || scheme == "socks5h") return socks5(ctx, *u, address);
  return connectTunnel(ctx, *u, address);
}

}  // namespace corvane::netcfg
