/*
 * Runs a small HTTP/1.1 server on loopback sockets, with blocking calls and one thread per
 * connection. The constructor sets up TLS if asked, binds, and starts an accept thread; that
 * thread hands each accepted socket to a worker, which does any handshake and then loops over
 * read, record, handler and write. Workers, the accept thread and the calling test share the
 * handler, the recorded requests, the counters and the open descriptors under one mutex. Teardown
 * depends on order: stop accepting first, then wake the workers, then join them.
 */
#include <utility>  // before Asio with g++ 12

#include "testing/server.h"

#include "core/base/openssl.h"

#include <sys/socket.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <mutex>
#include <openssl/x509.h>
#include <limits>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace corvane::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    // std::tolower is undefined for negative values, so bytes above 0x7F must go through unsigned
    // char.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string reasonFor(int status) {
  auto s = http::obsolete_reason(static_cast<http::status>(status));
  return s.empty() ? "Status" : std::string(s);
}

// Builds the status line and headers up to the blank line. A Content-Length or Transfer-Encoding
// given by the handler suppresses the automatic one, so a test can send a deliberately mismatched
// length.
std::string head(const Response& r) {
  std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " +
                    (r.reason.empty() ? reasonFor(r.status) : r.reason) + "\r\n";
  bool hasLength = false;
  for (const auto& [k, v] : r.headers) {
    if (iequal(k, "Content-Length") || iequal(k, "Transfer-Encoding")) hasLength = true;
    out += k + ": " + v + "\r\n";
  }
  if (!r.chunks.empty()) {
    // 1xx, 204 and 304 answers carry no body, so they get no automatic length. For other statuses
    // an empty body still yields "Content-Length: 0", without which a keep-alive client would wait
    // for the connection to end.
    if (!hasLength) out += "Transfer-Encoding: chunked\r\n";
  } else if (!hasLength && r.status >= 200 && r.status != 204 && r.status != 304) {
    out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  }
  if (r.close) out += "Connection: close\r\n";
  return out + "\r\n";
}

std::string subjectOf(X509* c) {
  if (!c) return {};
  BIO* b = BIO_new(BIO_s_mem());
  X509_NAME_print_ex(b, X509_get_subject_name(c), 0, XN_FLAG_RFC2253);
  return base::TakeBIOText(b);
}

}  // namespace

std::string Request::Header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (iequal(k, name)) return v;
  }
  return {};
}

std::vector<std::string> Request::HeaderValues(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : headers) {
    if (iequal(k, name)) out.push_back(v);
  }
  return out;
}

bool Request::Has(std::string_view name) const {
  for (const auto& h : headers) {
    if (iequal(h.first, name)) return true;
  }
  return false;
}

Response TestServer::Echo(const Request& r) {
  Response res;
  res.headers = {{"Content-Type", "text/plain"}, {"X-Method", r.method}, {"X-Path", r.path},
                 {"X-Query", r.query}};
  res.body = r.method + " " + r.target + " " + r.version + "\n";
  for (const auto& [k, v] : r.headers) res.body += k + ": " + v + "\n";
  res.body += "\n" + r.body;
  return res;
}

struct TestServer::Impl {
  ServerOptions opts;
  asio::io_context io;
  std::unique_ptr<asio::ssl::context> ssl;
  // Needs io to be declared above it, since members are initialised in declaration order.
  tcp::acceptor acceptor{io};
  uint16_t port = 0;
  std::thread acceptThread;
  std::atomic<bool> stopping{false};

  // Guards the members below it. opts, ssl and port are set before the accept thread starts and
  // are then read without the lock.
  mutable std::mutex mu;
  Handler handler;
  std::vector<Request> requests;
  int connections = 0;
  int failedHandshakes = 0;
  std::set<int> openFds;
  std::vector<std::thread> workers;

  // Returns a copy so that the handler runs without mu held; it may block, or call Requests() or
  // SetHandler() on the same server, without deadlock.
  Handler currentHandler() {
    std::lock_guard l(mu);
    return handler;
  }

  template <class Stream>
  void serve(Stream& stream, tcp::socket& sock, int connID, const std::string& clientCert) {
    // Lives outside the loop because a read may take in bytes of the next pipelined request, which
    // the next round must still find.
    beast::flat_buffer buf;
    for (;;) {
      // A parser handles a single message, so each request gets a new one. The limits are raised
      // above Beast's defaults to let tests send large bodies and up to 1 MiB of headers.
      http::request_parser<http::string_body> parser;
      parser.body_limit(std::numeric_limits<std::uint64_t>::max());
      parser.header_limit(1 << 20);
      beast::error_code ec;
      http::read(stream, buf, parser, ec);
      if (ec) return;
      const auto& msg = parser.get();
      Request req;
      req.method = std::string(msg.method_string());
      req.target = std::string(msg.target());
      auto q = req.target.find('?');
      // For "/a?x=1" the path is "/a" and the query "x=1". Without a '?', q is npos and substr
      // returns the whole target.
      req.path = req.target.substr(0, q);
      if (q != std::string::npos) req.query = req.target.substr(q + 1);
      req.version = msg.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
      for (const auto& f : msg) req.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
      req.body = msg.body();
      req.connection = connID;
      req.tls = opts.tls;
      req.clientCert = clientCert;
      {
        // Recorded before the handler and any delay, so a request shows up in Requests() even if
        // its answer is late or never sent.
        std::lock_guard l(mu);
        requests.push_back(req);
      }
      Handler h = currentHandler();
      Response res = h ? h(req) : Echo(req);
      if (res.delay.count() > 0) std::this_thread::sleep_for(res.delay);
      if (res.reset) {
        // Only sets the option; the reset goes out when connection() closes the socket after this
        // return.
        linger(sock);
        return;
      }
      std::string out = res.raw.empty() ? head(res) : res.raw;
      // A HEAD answer keeps the Content-Length of the body it would have had, but the body itself
      // is left out.
      if (res.raw.empty() && res.chunks.empty() && req.method != "HEAD") out += res.body;
      asio::write(stream, asio::buffer(out), ec);
      if (ec) return;
      for (const auto& c : res.chunks) {
        if (res.chunkDelay.count() > 0) std::this_thread::sleep_for(res.chunkDelay);
        // The size line is hexadecimal: "hello" becomes "5\r\nhello\r\n", and a 16-byte chunk
        // starts with "10".
        std::string piece = (std::ostringstream() << std::hex << c.size()).str() + "\r\n" + c + "\r\n";
        asio::write(stream, asio::buffer(piece), ec);
        if (ec) return;
      }
      if (!res.chunks.empty()) {
        asio::write(stream, asio::buffer(std::string_view("0\r\n\r\n")), ec);
        if (ec) return;
      }
      // Raw bytes may not be validly framed, so the connection ends after them instead of being
      // reused.
      if (res.close || !res.raw.empty() || !msg.keep_alive()) return;
    }
  }

  // Closing with a zero linger sends a reset instead of an orderly end.
  static void linger(tcp::socket& sock) {
    beast::error_code ec;
    sock.set_option(asio::socket_base::linger(true, 0), ec);
  }

  void connection(tcp::socket sock, int connID) {
    int fd = sock.native_handle();
    try {
      if (opts.tls) {
        // The stream only refers to sock, which leaves this function able to set its linger option
        // and close it.
        asio::ssl::stream<tcp::socket&> stream(sock, *ssl);
        beast::error_code ec;
        stream.handshake(asio::ssl::stream_base::server, ec);
        if (ec) {
          std::lock_guard l(mu);
          failedHandshakes++;
        } else {
          // Null when the client sent no certificate, which subjectOf turns into an empty string.
          // The get1 call adds a reference, hence the X509_free.
          X509* peer = SSL_get1_peer_certificate(stream.native_handle());
          std::string subject = subjectOf(peer);
          X509_free(peer);
          serve(stream, sock, connID, subject);
          stream.shutdown(ec);
        }
      } else {
        serve(sock, sock, connID, {});
      }
    } catch (const std::exception&) {
    }
    {
      // The descriptor leaves the set before the close. Once closed, its number can be reused, and
      // the destructor could then shut down an unrelated socket.
      std::lock_guard l(mu);
      openFds.erase(fd);
    }
    beast::error_code ec;
    sock.close(ec);
  }

  void acceptLoop() {
    for (;;) {
      beast::error_code ec;
      tcp::socket sock(io);
      acceptor.accept(sock, ec);
      // Checked before the error, because the destructor wakes accept() by shutting the listener
      // down.
      if (stopping) return;
      if (ec) continue;
      std::lock_guard l(mu);
      int id = ++connections;
      // Must precede the move below, after which sock no longer holds the descriptor.
      openFds.insert(sock.native_handle());
      workers.emplace_back([this, id, s = std::move(sock)]() mutable { connection(std::move(s), id); });
    }
  }
};

TestServer::TestServer(Handler h, ServerOptions o) : impl_(std::make_unique<Impl>()) {
  impl_->opts = std::move(o);
  impl_->handler = std::move(h);
  if (impl_->opts.tls) {
    impl_->ssl = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    impl_->ssl->use_certificate_chain_file(impl_->opts.certFile);
    impl_->ssl->use_private_key_file(impl_->opts.keyFile, asio::ssl::context::pem);
    if (!impl_->opts.clientCAFile.empty()) {
      impl_->ssl->load_verify_file(impl_->opts.clientCAFile);
      auto mode = asio::ssl::verify_peer;
      // verify_peer alone requests a certificate but accepts a client that has none; this flag
      // makes the handshake fail in that case.
      if (impl_->opts.requireClientCert) mode |= asio::ssl::verify_fail_if_no_peer_cert;
      impl_->ssl->set_verify_mode(mode);
    }
  }
  // Port 0 lets the system pick a free port, which is read back once bound.
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->acceptThread = std::thread([this] { impl_->acceptLoop(); });
}

std::unique_ptr<TestServer> TestServer::TLS(const std::string& certFile, const std::string& keyFile,
                                            Handler h) {
  return std::make_unique<TestServer>(std::move(h),
                                      ServerOptions{.tls = true, .certFile = certFile, .keyFile = keyFile});
}

TestServer::~TestServer() {
  impl_->stopping = true;
  ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
  // After this join no worker or descriptor can be added, so the sets handled below are final.
  impl_->acceptThread.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard l(impl_->mu);
    // Wakes workers blocked on a read or write. One sleeping in a delay finishes that sleep first,
    // so destruction can take as long.
    for (int fd : impl_->openFds) ::shutdown(fd, SHUT_RDWR);
    workers.swap(impl_->workers);
  }
  // Joined without mu, since each worker locks it to remove its descriptor before ending.
  for (auto& t : workers) t.join();
  beast::error_code ec;
  impl_->acceptor.close(ec);
}

uint16_t TestServer::Port() const { return impl_->port; }
std::string TestServer::Address() const { return "127.0.0.1:" + std::to_string(impl_->port); }
std::string TestServer::URL(std::string_view path) const {
  return std::string(impl_->opts.tls ? "https://" : "http://") + Address() + std::string(path);
}
std::string TestServer::LocalhostURL(std::string_view path) const {
  return std::string(impl_->opts.tls ? "https://" : "http://") + "localhost:" +
         std::to_string(impl_->port) + std::string(path);
}

void TestServer::SetHandler(Handler h) {
  std::lock_guard l(impl_->mu);
  impl_->handler = std::move(h);
}

std::vector<Request> TestServer::Requests() const {
  std::lock_guard l(impl_->mu);
  return impl_->requests;
}

// Counted on accept, before any TLS handshake, so failed handshakes are included.
int TestServer::Connections() const {
  std::lock_guard l(impl_->mu);
  return impl_->connections;
}

int TestServer::FailedHandshakes() const {
  std::lock_guard l(impl_->mu);
  return impl_->failedHandshakes;
}

// Leaves the connection and handshake counters as they are.
void TestServer::Clear() {
  std::lock_guard l(impl_->mu);
  impl_->requests.clear();
}

}  // namespace corvane::testing
