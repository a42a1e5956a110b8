#include <utility>  // before Asio with g++ 12

#include "core/oauth2/loopback.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <thread>

namespace corvane::oauth2::internal {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Set anew for each read and each write, so a silent connection is dropped and not held open.
constexpr auto kHeadLimit = std::chrono::seconds(10);

// Nobody stores a session: the pending read or write holds the reference that keeps it alive, and
// it ends when no operation is left.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket s, std::shared_ptr<const Handler> h) : stream_(std::move(s)), handler_(std::move(h)) {}

  void read() {
    // Clears the previous request on a kept-alive connection. buf_ is not cleared, as it may
    // already hold the start of the next one.
    req_ = {};
    stream_.expires_after(kHeadLimit);
    http::async_read(stream_, buf_, req_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (!ec) self->answer();
    });
  }

 private:
  void answer() {
    Answer a;
    // An exception that got past here would leave io.run and end serving for all connections.
    try {
      a = (*handler_)(std::string(req_.method_string()), std::string(req_.target()));
    } catch (...) {
      a = {500, "text/plain; charset=utf-8", "500 internal server error"};
    }
    // Shared with the completion handler, because the response must outlive the asynchronous
    // write.
    auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(a.status),
                                                                   req_.version());
    res->set(http::field::content_type, a.contentType);
    res->body() = std::move(a.body);
    res->keep_alive(req_.keep_alive());
    res->prepare_payload();
    stream_.expires_after(kHeadLimit);
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, size_t) {
      if (ec) return;
      if (res->keep_alive()) {
        self->read();
      } else {
        beast::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      }
    });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buf_;
  http::request<http::string_body> req_;
  std::shared_ptr<const Handler> handler_;
};

}  // namespace

struct Loopback::Impl {
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  std::shared_ptr<const Handler> handler;
  std::thread thread;

  void accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket s) {
      if (ec) {
        // A closed acceptor ends the loop; after any other error the next connection is still
        // accepted.
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
      } else {
        std::make_shared<Session>(std::move(s), handler)->read();
      }
      accept();
    });
  }
};

Loopback::Loopback() : impl_(std::make_unique<Impl>()) {}

// The order matters: the thread uses the acceptor and the raw Impl pointer, so it has to be joined
// before either is touched.
Loopback::~Loopback() {
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  beast::error_code ec;
  impl_->acceptor.close(ec);
}

base::Result<std::unique_ptr<Loopback>> Loopback::Listen(uint16_t port) {
  std::unique_ptr<Loopback> l(new Loopback());
  beast::error_code ec;
  tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), port);
  auto& a = l->impl_->acceptor;
  // Each step runs only if the one before succeeded, so ec keeps the first failure.
  a.open(ep.protocol(), ec);
  if (!ec) a.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) a.bind(ep, ec);
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return base::Fail(base::Error(ec.message(), base::ErrorKind::Network));
  return l;
}

// After Listen(0) this gives the port the system chose, or 0 if it cannot be read.
uint16_t Loopback::Port() const {
  beast::error_code ec;
  auto ep = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : ep.port();
}

void Loopback::Serve(Handler h) {
  impl_->handler = std::make_shared<const Handler>(std::move(h));
  // Queued before the thread starts, because io.run returns at once when there is no work.
  impl_->accept();
  impl_->thread = std::thread([impl = impl_.get()] {
    try {
      impl->io.run();
    } catch (...) {
      // A failure inside the server ends serving; the sign-in then runs out of time.
    }
  });
}

}  // namespace corvane::oauth2::internal
