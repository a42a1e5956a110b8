// TCP and TLS streams with deadlines and context cancellation.
#include "core/netcfg/conn.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/format.h"
#include "core/base/fsutil.h"
#include "core/base/url.h"
#include "core/netcfg/internal.h"
#include "core/netcfg/tls.h"

namespace corvane::netcfg {
namespace {

using base::ErrorKind;

// Carries bytes over TCP and over TLS layered on any Conn. DialTCP opens a non-blocking socket and
// wraps it in a TCPConn; ClientHandshake takes over a Conn and lets OpenSSL reach it through a
// custom BIO. Socket waits all go through waitFor, which keeps to the deadline. A failure below
// OpenSSL is kept in BioState, so the caller sees the stream's error instead of a general TLS one.
// The context is watched while connecting and during the hand-shake; after that a stream is
// bounded by SetDeadline.
ErrorKind kindOf(int err) {
  switch (err) {
    case ECONNREFUSED: return ErrorKind::ConnectionRefused;
    case ECONNRESET: case EPIPE: return ErrorKind::ConnectionReset;
    case ETIMEDOUT: return ErrorKind::Timeout;
    case ENETUNREACH: case EHOSTUNREACH: return ErrorKind::Unreachable;
    default: return ErrorKind::Network;
  }
}

// -1 makes poll wait without limit. One millisecond is added because the cast rounds down: 5.7 ms
// left gives 6, so poll does not wake just short of the deadline. The cap, about 12 days, keeps
// the value within int; waitFor simply polls again after it.
int pollTimeout(const std::optional<base::Clock::time_point>& deadline) {
  if (!deadline) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - base::Clock::now()).count();
  return left <= 0 ? 0 : int(std::min<long long>(left + 1, 1 << 30));
}

base::Error timeoutError(std::string_view op) {
  return base::Error(base::Format("%s: i/o timeout", op), ErrorKind::Timeout);
}

// Waits for events on fd until the deadline or until wake (an eventfd) fires; 1 ready,
// 0 timed out, -1 woken.
int waitFor(int fd, short events, const std::optional<base::Clock::time_point>& deadline, int wake = -1) {
  for (;;) {
    pollfd p[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    // The time left is worked out anew on each pass, so interruptions by signals do not lengthen
    // the wait.
    int n = ::poll(p, wake >= 0 ? 2 : 1, pollTimeout(deadline));
    if (n < 0 && errno == EINTR) continue;
    // Checked before the socket, so a cancellation wins when both are ready.
    if (wake >= 0 && (p[1].revents & POLLIN)) return -1;
    if (n > 0) return 1;
    if (deadline && base::Clock::now() >= *deadline) return 0;
    if (n == 0 && !deadline) continue;
  }
}

// An eventfd that fires when the context is cancelled, for the life of the object.
class CancelWake {
 public:
  explicit CancelWake(const base::Context& ctx) : ctx_(ctx), fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    int fd = fd_;
    // The handler captures the descriptor, not the object. Nothing reads the eventfd back, so once
    // fired it stays readable and every later wait returns at once.
    handle_ = ctx_.OnCancel([fd] {
      uint64_t one = 1;
      [[maybe_unused]] auto n = ::write(fd, &one, sizeof one);
    });
  }
  ~CancelWake() {
    // Removed before the close, so that a later cancellation cannot write to a descriptor number
    // the system has given out again.
    ctx_.RemoveOnCancel(handle_);
    ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  base::Context ctx_;
  int fd_;
  uint64_t handle_ = 0;
};

// Earlier of the context's deadline and now + limit.
std::optional<base::Clock::time_point> boundOf(const base::Context& ctx, std::chrono::milliseconds limit) {
  // A limit of zero or less sets no bound of its own. With a limit of 30 s and a context that ends
  // in 5 s, the result is the context's deadline; with neither, there is none.
  std::optional<base::Clock::time_point> t;
  if (limit.count() > 0) t = base::Clock::now() + limit;
  if (auto d = ctx.Deadline(); d && (!t || *d < *t)) t = d;
  return t;
}

}  // namespace

// Takes ownership of fd, which must be non-blocking or recv and send would wait past the deadline.
// The buffered bytes are handed out before any from the socket.
TCPConn::TCPConn(int fd, std::string buffered) : fd_(fd), buffered_(std::move(buffered)) {}

TCPConn::~TCPConn() { Close(); }

void TCPConn::Close() {
  if (fd_ >= 0) ::close(fd_);
  // -1 marks the stream as closed: a second Close, or the destructor's, does nothing, and Read and
  // Write can refuse.
  fd_ = -1;
}

void TCPConn::PutBack(std::string bytes) {
  // The returned bytes go in front of what is still unread: with "abcdef" read up to index 4,
  // putting back "cd" leaves "cdef".
  buffered_ = std::move(bytes) + buffered_.substr(pos_);
  pos_ = 0;
}

void TCPConn::SetDeadline(std::optional<base::Clock::time_point> t) { deadline_ = t; }

std::string TCPConn::RemoteAddr() const {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
  char host[INET6_ADDRSTRLEN] = {};
  int port = 0;
  if (ss.ss_family == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(&ss);
    inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
    port = ntohs(a->sin_port);
  } else {
    auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
    inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
    port = ntohs(a->sin6_port);
  }
  return internal::JoinHostPort(host, std::to_string(port));
}

// Returns what is at hand, at most n bytes: with 3 bytes buffered and n = 10 it returns 3 without
// touching the socket. n must be above zero, since a zero-length recv returns 0 and would be taken
// for the end of the stream.
base::Result<size_t> TCPConn::Read(char* buf, size_t n) {
  if (pos_ < buffered_.size()) {
    size_t k = std::min(n, buffered_.size() - pos_);
    memcpy(buf, buffered_.data() + pos_, k);
    pos_ += k;
    if (pos_ == buffered_.size()) {
      buffered_.clear();
      pos_ = 0;
    }
    return k;
  }
  if (fd_ < 0) return base::Fail("read: use of closed connection", ErrorKind::Network);
  for (;;) {
    ssize_t r = ::recv(fd_, buf, n, 0);
    if (r > 0) return size_t(r);
    if (r == 0) return base::Fail("EOF", ErrorKind::EndOfFile);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      int err = errno;
      return base::Fail(base::ErrnoError(err, "read", "").WithKind(kindOf(err)));
    }
    // The wait comes only after recv found nothing, so data that has already arrived is returned
    // even when the deadline has passed.
    if (waitFor(fd_, POLLIN, deadline_) == 0) return base::Fail(timeoutError("read"));
  }
}

// Sends everything or fails; after a failure part of the data may already have gone out, and how
// much is not reported.
base::Status TCPConn::Write(std::string_view data) {
  if (fd_ < 0) return base::Fail("write: use of closed connection", ErrorKind::Network);
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of a SIGPIPE that would end
    // the process.
    ssize_t r = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (r > 0) {
      data.remove_prefix(size_t(r));
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      int err = errno;
      return base::Fail(base::ErrnoError(err, "write", "").WithKind(kindOf(err)));
    }
    if (waitFor(fd_, POLLOUT, deadline_) == 0) return base::Fail(timeoutError("write"));
  }
  return base::Ok();
}

base::Result<std::unique_ptr<TCPConn>> DialTCP(const base::Context& ctx, std::string_view address,
                                               std::chrono::milliseconds timeout,
                                               std::chrono::seconds keepAlive) {
  std::string host, port;
  if (!internal::SplitHostPort(address, host, port)) {
    return base::Fail(base::Format("dial tcp %s: missing port in address", address), ErrorKind::InvalidInput);
  }
  if (auto err = ctx.Err()) return base::Fail(*err);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  // The port must be a number; service names are not looked up.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* res = nullptr;
  int gai = getaddrinfo(host.c_str(), port.c_str(), &hints, &res);
  if (gai != 0) {
    return base::Fail(base::Format("dial tcp %s: lookup %s: %s", address, host, gai_strerror(gai)),
                      ErrorKind::HostNotFound);
  }
  // Counted from here, after the name lookup, and shared by all the addresses tried.
  auto deadline = boundOf(ctx, timeout);
  CancelWake wake(ctx);
  base::Error last("dial tcp: no address", ErrorKind::Network);
  for (addrinfo* a = res; a; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    // The system may not support this address family, while the next entry may still work.
    if (fd < 0) continue;
    int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
    int err = r == 0 ? 0 : errno;
    if (err == EINPROGRESS) {
      int w = waitFor(fd, POLLOUT, deadline, wake.fd());
      if (w < 0) {
        ::close(fd);
        freeaddrinfo(res);
        return base::Fail(ctx.Err().value_or(base::CancelledError()));
      }
      if (w == 0) {
        ::close(fd);
        last = base::Error(base::Format("dial tcp %s: i/o timeout", address), ErrorKind::Timeout);
        // The deadline is common to all addresses, so no time is left for another one.
        break;
      }
      // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
      socklen_t len = sizeof err;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    }
    if (err != 0) {
      ::close(fd);
      last = base::ErrnoError(err, "dial tcp " + std::string(address) + ": connect", "").WithKind(kindOf(err));
      continue;
    }
    int one = 1, idle = int(keepAlive.count());
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The one value serves both as the idle time before the first probe and as the gap between
    // probes; zero leaves keep-alive off.
    if (idle > 0) {
      ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &idle, sizeof idle);
    }
    freeaddrinfo(res);
    return std::make_unique<TCPConn>(fd);
  }
  freeaddrinfo(res);
  return base::Fail(last);
}

// TLS over any Conn through a BIO of our own, so bytes a proxy left in a buffer are not lost.
namespace {

// Borrows conn, which TLSConn owns through inner_; the state itself belongs to the BIO and is
// deleted by bioDestroy.
struct BioState {
  Conn* conn;
  std::optional<base::Error> err;
};

int bioWrite(BIO* b, const char* data, int len) {
  auto* s = static_cast<BioState*>(BIO_get_data(b));
  if (auto st = s->conn->Write(std::string_view(data, size_t(len))); !st) {
    s->err = st.error();
    return -1;
  }
  return len;
}

int bioRead(BIO* b, char* data, int len) {
  auto* s = static_cast<BioState*>(BIO_get_data(b));
  auto n = s->conn->Read(data, size_t(len));
  if (!n) {
    s->err = n.error();
    // 0 tells OpenSSL that the stream ended, -1 that it failed. No retry flag is set, because the
    // Conn has already done its waiting.
    return n.error().Is(ErrorKind::EndOfFile) ? 0 : -1;
  }
  return int(*n);
}

// Flush must report success, or OpenSSL's hand-shake stops; there is nothing to flush, since
// bioWrite passes data straight on.
long bioCtrl(BIO*, int cmd, long, void*) { return cmd == BIO_CTRL_FLUSH ? 1 : 0; }

int bioDestroy(BIO* b) {
  delete static_cast<BioState*>(BIO_get_data(b));
  BIO_set_data(b, nullptr);
  return 1;
}

// Built once on first use and shared by all connections, so it is never freed.
BIO_METHOD* connMethod() {
  static BIO_METHOD* m = [] {
    BIO_METHOD* bm = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "corvane conn");
    BIO_meth_set_write(bm, bioWrite);
    BIO_meth_set_read(bm, bioRead);
    BIO_meth_set_ctrl(bm, bioCtrl);
    BIO_meth_set_destroy(bm, bioDestroy);
    return bm;
  }();
  return m;
}

// One BIO serves both directions, so the read side's state also holds write errors.
BioState* stateOf(SSL* ssl) { return static_cast<BioState*>(BIO_get_data(SSL_get_rbio(ssl))); }

// What went wrong in an SSL call: the stream's own failure when there was one.
base::Error sslFailure(SSL* ssl, int ret, std::string_view op) {
  BioState* s = stateOf(ssl);
  int code = SSL_get_error(ssl, ret);
  // The peer's proper closing notice is the end of the stream. Next comes the Conn's own error,
  // and only then OpenSSL's error queue.
  if (code == SSL_ERROR_ZERO_RETURN) return base::Error("EOF", ErrorKind::EndOfFile);
  if (s->err) return *s->err;
  return base::Error(base::Format("%s: %s", op, internal::SSLError("unexpected end of stream")), ErrorKind::TLS);
}

}  // namespace

TLSConn::~TLSConn() {
  // Also frees the BIO and its state. Either pointer may still be null when a hand-shake failed
  // early.
  if (ssl_) SSL_free(ssl_);
  if (ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

void TLSConn::Close() {
  // The closing notice needs an open stream, so it is sent before inner_ is closed and skipped on
  // a second Close.
  if (ssl_ && inner_->Fd() >= 0) {
    SSL_shutdown(ssl_);
  }
  inner_->Close();
}

base::Result<size_t> TLSConn::Read(char* buf, size_t n) {
  // An error left from an earlier call would otherwise be reported as the cause of this one.
  stateOf(ssl_)->err.reset();
  size_t got = 0;
  int r = SSL_read_ex(ssl_, buf, n, &got);
  if (r == 1) return got;
  return base::Fail(sslFailure(ssl_, r, "tls read"));
}

base::Status TLSConn::Write(std::string_view data) {
  stateOf(ssl_)->err.reset();
  size_t done = 0;
  int r = SSL_write_ex(ssl_, data.data(), data.size(), &done);
  if (r == 1) return base::Ok();
  return base::Fail(sslFailure(ssl_, r, "tls write"));
}

std::string TLSConn::ALPN() const {
  const unsigned char* p = nullptr;
  unsigned int len = 0;
  SSL_get0_alpn_selected(ssl_, &p, &len);
  // The name is not null-terminated, so its length must be used; empty means that no protocol was
  // agreed.
  return p ? std::string(reinterpret_cast<const char*>(p), len) : std::string();
}

base::Result<std::unique_ptr<TLSConn>> ClientHandshake(const base::Context& ctx, std::unique_ptr<Conn> conn,
                                                     const TLSConfig& cfg, std::string_view serverName,
                                                     const std::vector<std::string>& alpn) {
  std::unique_ptr<TLSConn> t(new TLSConn());
  SSL_CTX* sctx = SSL_CTX_new(TLS_client_method());
  // Handed over at once, so that each early return below frees it through the destructor.
  t->ctx_ = sctx;
  SSL_CTX_set_min_proto_version(sctx, TLS1_2_VERSION);
  if (auto st = cfg.Apply(sctx); !st) return base::Fail(st.error());
  t->ssl_ = SSL_new(sctx);
  t->inner_ = std::move(conn);
  BIO* bio = BIO_new(connMethod());
  // inner_ must be set before this, since the state keeps a plain pointer to it.
  BIO_set_data(bio, new BioState{t->inner_.get(), std::nullopt});
  BIO_set_init(bio, 1);
  SSL_set_bio(t->ssl_, bio, bio);
  std::string name(serverName);
  bool ip = base::IsIPLiteral(name);
  // Server name indication carries host names only, so an IP literal is left out.
  if (!ip && !name.empty()) SSL_set_tlsext_host_name(t->ssl_, name.c_str());
  if (!cfg.InsecureSkipVerify && !name.empty()) {
    X509_VERIFY_PARAM* param = SSL_get0_param(t->ssl_);
    // An address is matched against the certificate's IP entries, a name against its host names;
    // the two checks are not interchangeable.
    if (ip) {
      X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str());
    } else {
      SSL_set1_host(t->ssl_, name.c_str());
    }
  }
  if (!alpn.empty()) {
    std::string wire;
    // Each name is preceded by its length in one byte, so it must be 1 to 255 bytes long: "h2" and
    // "http/1.1" make 1 + 2 + 1 + 8 = 12 bytes.
    for (const auto& p : alpn) wire += char(p.size()) + p;
    SSL_set_alpn_protos(t->ssl_, reinterpret_cast<const unsigned char*>(wire.data()), unsigned(wire.size()));
  }
  if (auto d = ctx.Deadline()) t->inner_->SetDeadline(d);
  int fd = t->inner_->Fd();
  // Shutting down wakes a wait inside SSL_connect but keeps the descriptor number taken, which
  // closing it from another thread would not.
  uint64_t h = ctx.OnCancel([fd] { ::shutdown(fd, SHUT_RDWR); });
  int r = SSL_connect(t->ssl_);
  ctx.RemoveOnCancel(h);
  // The context's deadline covers the hand-shake only; for later reads and writes the caller sets
  // its own.
  t->inner_->SetDeadline(std::nullopt);
  if (r != 1) {
    // Asked first, because a cancellation shows up here as a stream that ended and would be
    // mistaken for a TLS failure.
    if (auto err = ctx.Err()) return base::Fail(*err);
    long verify = SSL_get_verify_result(t->ssl_);
    if (verify != X509_V_OK) {
      // The error queue belongs to the thread, so entries left in it could mislead the next SSL
      // call made there.
      ERR_clear_error();
      return base::Fail(base::Format("tls: %s", X509_verify_cert_error_string(verify)), ErrorKind::TLS);
    }
    base::Error e = sslFailure(t->ssl_, r, "tls hand-shake");
    // A time-out keeps its kind so callers can tell it apart; any other failure here, a reset
    // included, becomes a TLS error.
    return base::Fail(e.Is(ErrorKind::Timeout) ? e : e.WithKind(ErrorKind::TLS));
  }
  return t;
}

}  // namespace corvane::netcfg
