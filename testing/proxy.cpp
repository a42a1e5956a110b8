#include "testing/proxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace corvane::testing {
namespace {

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(size_t(n));
  }
  return true;
}

bool readExact(int fd, void* buf, size_t n) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
  }
  return true;
}

// Reads until the end of an HTTP head; `rest` gets what came after it.
bool readHead(int fd, std::string& headOut, std::string& rest) {
  std::string buf;
  char tmp[4096];
  for (;;) {
    auto end = buf.find("\r\n\r\n");
    if (end != std::string::npos) {
      headOut = buf.substr(0, end + 2);
      rest = buf.substr(end + 4);
      return true;
    }
    if (buf.size() > (1 << 20)) return false;
    ssize_t r = ::recv(fd, tmp, sizeof tmp, 0);
    if (r <= 0) return false;
    buf.append(tmp, size_t(r));
  }
}

int dial(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &res) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = res; a; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    ::close(fd);
    fd = -1;
  }
  freeaddrinfo(res);
  return fd;
}

// Splits "host:port" or "[v6]:port".
bool splitHostPort(const std::string& hp, std::string& host, std::string& port) {
  auto c = hp.rfind(':');
  if (c == std::string::npos) return false;
  host = hp.substr(0, c);
  port = hp.substr(c + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return !host.empty() && !port.empty();
}

void relay(int a, int b) {
  pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  char buf[16384];
  for (;;) {
    if (::poll(fds, 2, -1) < 0) return;
    for (int i = 0; i < 2; i++) {
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        if (!writeAll(fds[1 - i].fd, std::string_view(buf, size_t(n)))) return;
      }
    }
  }
}

std::string basic(const std::string& user, const std::string& pass) {
  std::string in = user + ":" + pass;
  std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(in.data()), int(in.size()));
  out.resize(size_t(n));
  return "Basic " + out;
}

std::string headerValue(const std::string& head, std::string_view name) {
  size_t pos = head.find("\r\n");
  while (pos != std::string::npos && pos + 2 < head.size()) {
    size_t start = pos + 2;
    size_t end = head.find("\r\n", start);
    if (end == std::string::npos) break;
    std::string line = head.substr(start, end - start);
    auto colon = line.find(':');
    if (colon != std::string::npos && colon == name.size()) {
      bool same = true;
      for (size_t i = 0; i < colon; i++) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(name[i]))) same = false;
      }
      if (same) {
        size_t v = colon + 1;
        while (v < line.size() && line[v] == ' ') v++;
        return line.substr(v);
      }
    }
    pos = end;
  }
  return {};
}

// Accepts on 127.0.0.1 and runs `serve` for each connection on its own thread.
class Listener {
 public:
  explicit Listener(std::function<void(Listener&, int)> serve) : serve_(std::move(serve)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 64) != 0)
      throw std::runtime_error("proxy: listen");
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { loop(); });
  }
  ~Listener() { stop(); }
  // Stops accepting and joins the workers; the object stays usable by workers until then.
  void stop() {
    if (stopping_.exchange(true)) return;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    std::vector<std::thread> workers;
    {
      std::lock_guard l(mu_);
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
      workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }
  // Registers a socket that a stop must wake (the upstream side of a tunnel).
  void track(int fd) {
    std::lock_guard l(mu_);
    open_.insert(fd);
    if (stopping_) ::shutdown(fd, SHUT_RDWR);
  }
  void closeFd(int fd) {
    {
      std::lock_guard l(mu_);
      open_.erase(fd);
    }
    ::close(fd);
  }

 private:
  void loop() {
    for (;;) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (stopping_) {
        if (c >= 0) ::close(c);
        return;
      }
      if (c < 0) continue;
      std::lock_guard l(mu_);
      open_.insert(c);
      workers_.emplace_back([this, c] {
        serve_(*this, c);
        closeFd(c);
      });
    }
  }

  std::function<void(Listener&, int)> serve_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::set<int> open_;
  std::vector<std::thread> workers_;
  std::thread thread_;
};

}  // namespace

struct ConnectProxy::Impl {
  ProxyOptions opts;
  mutable std::mutex mu;
  int tunnels = 0, forwarded = 0;
  std::vector<std::string> heads;
  std::unique_ptr<Listener> listener;

  void serve(Listener& listener, int c) {
    std::string head, rest;
    if (!readHead(c, head, rest)) return;
    {
      std::lock_guard l(mu);
      heads.push_back(head);
    }
    std::string line = head.substr(0, head.find("\r\n"));
    auto sp1 = line.find(' ');
    auto sp2 = line.rfind(' ');
    if (sp1 == std::string::npos || sp2 <= sp1) return;
    std::string method = line.substr(0, sp1), target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    if (!opts.user.empty() && headerValue(head, "Proxy-Authorization") != basic(opts.user, opts.password)) {
      writeAll(c, "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n"
                  "Content-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    if (opts.rejectStatus != 0) {
      writeAll(c, "HTTP/1.1 " + std::to_string(opts.rejectStatus) + " " + opts.rejectReason +
                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    if (method == "CONNECT") {
      std::string host, port;
      int up = splitHostPort(target, host, port) ? dial(host, port) : -1;
      if (up < 0) {
        writeAll(c, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
        return;
      }
      listener.track(up);
      {
        std::lock_guard l(mu);
        tunnels++;
      }
      if (writeAll(c, "HTTP/1.1 200 Connection established\r\n\r\n" + opts.afterConnect) &&
          writeAll(up, rest))
        relay(c, up);
      listener.closeFd(up);
      return;
    }
    // Absolute form: http://host:port/path
    const std::string scheme = "http://";
    if (target.compare(0, scheme.size(), scheme) != 0) {
      writeAll(c, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    auto slash = target.find('/', scheme.size());
    std::string authority = target.substr(scheme.size(), slash - scheme.size());
    std::string path = slash == std::string::npos ? "/" : target.substr(slash);
    std::string host, port;
    if (!splitHostPort(authority, host, port)) {
      host = authority;
      port = "80";
    }
    int up = dial(host, port);
    if (up < 0) {
      writeAll(c, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    listener.track(up);
    {
      std::lock_guard l(mu);
      forwarded++;
    }
    std::string out = method + " " + path + line.substr(sp2) + "\r\n";
    size_t pos = head.find("\r\n") + 2;
    while (pos < head.size()) {
      size_t end = head.find("\r\n", pos);
      std::string h = head.substr(pos, end - pos);
      std::string lower;
      for (char ch : h.substr(0, h.find(':'))) lower += char(std::tolower(static_cast<unsigned char>(ch)));
      if (lower != "proxy-authorization" && lower != "proxy-connection") out += h + "\r\n";
      pos = end + 2;
    }
    out += "\r\n" + rest;
    if (writeAll(up, out)) relay(c, up);
    listener.closeFd(up);
  }
};

ConnectProxy::ConnectProxy(ProxyOptions o) : impl_(std::make_unique<Impl>()) {
  impl_->opts = std::move(o);
  impl_->listener = std::make_unique<Listener>([this](Listener& l, int c) { impl_->serve(l, c); });
}
ConnectProxy::~ConnectProxy() {
  impl_->listener->stop();
  impl_->listener.reset();
}
uint16_t ConnectProxy::Port() const { return impl_->listener->port(); }
std::string ConnectProxy::Address() const { return "127.0.0.1:" + std::to_string(Port()); }
std::string ConnectProxy::URL() const { return "http://" + Address(); }
int ConnectProxy::Tunnels() const {
  std::lock_guard l(impl_->mu);
  return impl_->tunnels;
}
int ConnectProxy::Forwarded() const {
  std::lock_guard l(impl_->mu);
  return impl_->forwarded;
}
std::vector<std::string> ConnectProxy::Heads() const {
  std::lock_guard l(impl_->mu);
  return impl_->heads;
}

struct Socks5Proxy::Impl {
  ProxyOptions opts;
  mutable std::mutex mu;
  int tunnels = 0;
  std::vector<std::string> targets, logins;
  std::unique_ptr<Listener> listener;

  void serve(Listener& listener, int c) {
    unsigned char hello[2];
    if (!readExact(c, hello, 2) || hello[0] != 5) return;
    std::string methods(hello[1], '\0');
    if (!readExact(c, methods.data(), methods.size())) return;
    unsigned char want = opts.user.empty() ? 0x00 : 0x02;
    if (methods.find(char(want)) == std::string::npos) {
      writeAll(c, std::string("\x05\xff", 2));
      return;
    }
    writeAll(c, std::string{'\x05', char(want)});
    if (want == 0x02) {
      unsigned char ver, ulen, plen;
      if (!readExact(c, &ver, 1) || !readExact(c, &ulen, 1)) return;
      std::string u(ulen, '\0');
      if (!readExact(c, u.data(), ulen) || !readExact(c, &plen, 1)) return;
      std::string p(plen, '\0');
      if (!readExact(c, p.data(), plen)) return;
      {
        std::lock_guard l(mu);
        logins.push_back(u + ":" + p);
      }
      bool ok = u == opts.user && p == opts.password;
      writeAll(c, std::string{'\x01', ok ? '\x00' : '\x01'});
      if (!ok) return;
    }
    unsigned char req[4];
    if (!readExact(c, req, 4) || req[0] != 5 || req[1] != 1) return;
    std::string host;
    if (req[3] == 1) {
      unsigned char a[4];
      if (!readExact(c, a, 4)) return;
      char txt[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, a, txt, sizeof txt);
      host = txt;
    } else if (req[3] == 4) {
      unsigned char a[16];
      if (!readExact(c, a, 16)) return;
      char txt[INET6_ADDRSTRLEN];
      inet_ntop(AF_INET6, a, txt, sizeof txt);
      host = txt;
    } else if (req[3] == 3) {
      unsigned char len;
      if (!readExact(c, &len, 1)) return;
      host.resize(len);
      if (!readExact(c, host.data(), len)) return;
    } else {
      return;
    }
    unsigned char pb[2];
    if (!readExact(c, pb, 2)) return;
    std::string port = std::to_string(pb[0] << 8 | pb[1]);
    {
      std::lock_guard l(mu);
      targets.push_back((host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port);
    }
    int up = dial(host, port);
    const std::string okReply("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x00", 10);
    if (up < 0) {
      writeAll(c, std::string("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10));
      return;
    }
    listener.track(up);
    {
      std::lock_guard l(mu);
      tunnels++;
    }
    if (writeAll(c, okReply)) relay(c, up);
    listener.closeFd(up);
  }
};

Socks5Proxy::Socks5Proxy(ProxyOptions o) : impl_(std::make_unique<Impl>()) {
  impl_->opts = std::move(o);
  impl_->listener = std::make_unique<Listener>([this](Listener& l, int c) { impl_->serve(l, c); });
}
Socks5Proxy::~Socks5Proxy() {
  impl_->listener->stop();
  impl_->listener.reset();
}
uint16_t Socks5Proxy::Port() const { return impl_->listener->port(); }
std::string Socks5Proxy::Address() const { return "127.0.0.1:" + std::to_string(Port()); }
std::string Socks5Proxy::URL() const { return "socks5://" + Address(); }
int Socks5Proxy::Tunnels() const {
  std::lock_guard l(impl_->mu);
  return impl_->tunnels;
}
std::vector<std::string> Socks5Proxy::Targets() const {
  std::lock_guard l(impl_->mu);
  return impl_->targets;
}
std::vector<std::string> Socks5Proxy::Logins() const {
  std::lock_guard l(impl_->mu);
  return impl_->logins;
}

}  // namespace corvane::testing
