// The mock server's listener and connections: one thread per connection with blocking I/O,
// woken by shutting its socket down when the server closes or is destroyed.

#include "core/mock/conn.h"

#include <poll.h>
#include <sys/socket.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "core/base/context.h"
#include "core/base/fsutil.h"
#include "core/base/http.h"
#include "core/base/text.h"
#include "core/i18n/i18n.h"

namespace corvane::mock {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using namespace std::chrono_literals;
using base::Clock;

constexpr auto kHeaderTimeout = 10s;
constexpr auto kCloseGrace = 2s;

// Waits until fd has something to read or deadline passes; false on time-out. Without a
// deadline it waits until the socket is readable or shut down.
bool waitReadable(int fd, std::optional<Clock::time_point> deadline) {
  for (;;) {
    int ms = -1;
    if (deadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) return false;
      ms = static_cast<int>(std::min<int64_t>(left, 60'000));
    }
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    int n = ::poll(&p, 1, ms);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return true;  // let the read report it
  }
}

// A socket whose reads give up at a deadline, so that a client cannot hold a connection
// open by sending its request head slowly.
class DeadlineStream {
 public:
  using executor_type = tcp::socket::executor_type;
  explicit DeadlineStream(tcp::socket& s) : s_(s) {}
  executor_type get_executor() { return s_.get_executor(); }
  void setDeadline(std::optional<Clock::time_point> d) { deadline_ = d; }

  template <class Buffers>
  size_t read_some(const Buffers& b, beast::error_code& ec) {
    if (deadline_ && !waitReadable(s_.native_handle(), deadline_)) {
      ec = asio::error::timed_out;
      return 0;
    }
    return s_.read_some(b, ec);
  }
  template <class Buffers>
  size_t read_some(const Buffers& b) {
    beast::error_code ec;
    size_t n = read_some(b, ec);
    if (ec) throw beast::system_error(ec);
    return n;
  }
  template <class Buffers>
  size_t write_some(const Buffers& b, beast::error_code& ec) {
    return s_.write_some(b, ec);
  }
  template <class Buffers>
  size_t write_some(const Buffers& b) {
    return s_.write_some(b);
  }

 private:
  tcp::socket& s_;
  std::optional<Clock::time_point> deadline_;
};

std::string reasonOf(int status) {
  std::string_view text = base::StatusText(status);
  return text.empty() ? "status code " + std::to_string(status) : std::string(text);
}

template <class Msg>
void fill(Msg& res, const Plan& p, unsigned version) {
  res.version(version);
  res.result(static_cast<unsigned>(p.status));
  res.reason(reasonOf(p.status));
  addHeaders(res, p);
}

Incoming incomingOf(const RequestHead& req) {
  Incoming in;
  in.method = std::string(req.method_string());
  in.target = std::string(req.target());
  for (const auto& f : req) in.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  return in;
}

}  // namespace

struct Server::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::string url;
  bool loopback = false;
  OnHit onHit;

  mutable std::shared_mutex routesMu;
  std::shared_ptr<const std::vector<Route>> routes;

  // Guards everything below: the connection table, the threads and the stop flags.
  std::mutex mu;
  std::condition_variable cv;
  bool listening = true;  // the accept thread may still start connections
  bool closing = false;   // Close was called: no new requests, idle connections end
  bool stopping = false;  // the destructor runs: everything ends
  struct Conn {
    int fd = -1;
    bool busy = false;  // between a request's head and the end of its answer
  };
  std::map<uint64_t, Conn> conns;
  uint64_t nextID = 0;
  std::map<uint64_t, std::thread> threads;
  std::vector<uint64_t> finished;
  std::thread acceptThread;
  bool acceptJoined = false;

  std::shared_ptr<const std::vector<Route>> snapshot() const {
    std::shared_lock lock(routesMu);
    return routes;
  }

  // Waits d; false when the server is being destroyed.
  bool sleep(base::Duration d) {
    std::unique_lock lock(mu);
    return !cv.wait_for(lock, d, [&] { return stopping; });
  }

  // Waits d on a replay; false when the client went away or the server is being destroyed
  // (which shuts the socket down).
  static bool waitOrGone(int fd, base::Duration d) {
    auto until = Clock::now() + d;
    for (;;) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return true;
      pollfd p{.fd = fd, .events = POLLRDHUP, .revents = 0};
      int n = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 60'000)));
      if (n > 0) return false;
      if (n < 0 && errno != EINTR) return false;
    }
  }

  void stopListening() {
    // Under mu. A listening socket that is shut down wakes its blocked accept.
    listening = false;
    if (acceptor.is_open()) ::shutdown(acceptor.native_handle(), SHUT_RDWR);
  }

  void joinAccept() {
    std::unique_lock lock(mu);
    if (acceptJoined) return;
    acceptJoined = true;
    lock.unlock();
    if (acceptThread.joinable()) acceptThread.join();
  }

  void reap() {
    std::vector<std::thread> done;
    {
      std::lock_guard lock(mu);
      for (uint64_t id : finished) {
        auto it = threads.find(id);
        if (it == threads.end()) continue;
        done.push_back(std::move(it->second));
        threads.erase(it);
      }
      finished.clear();
    }
    for (auto& t : done) t.join();
  }

  void acceptLoop() {
    for (;;) {
      tcp::socket sock(io);
      beast::error_code ec;
      acceptor.accept(sock, ec);
      reap();
      std::unique_lock lock(mu);
      if (!listening || stopping) return;
      if (ec) {
        // Out of descriptors or a connection reset before it was taken: try again shortly.
        cv.wait_for(lock, 10ms, [&] { return !listening || stopping; });
        continue;
      }
      uint64_t id = ++nextID;
      conns[id] = Conn{.fd = sock.native_handle()};
      try {
        threads[id] = std::thread([this, id, s = std::move(sock)]() mutable { serve(id, std::move(s)); });
      } catch (const std::system_error&) {
        conns.erase(id);  // no thread to be had: the connection is dropped
        threads.erase(id);
      }
    }
  }

  bool answer(tcp::socket& sock, Plan& p, const RequestHead& req) {
    beast::error_code ec;
    unsigned version = req.version();
    bool keep = req.keep_alive();
    {
      std::lock_guard lock(mu);
      keep = keep && !closing;
    }
    if (p.kind == Plan::Kind::WebSocket) {
      if (!serveWS(sock, req, p, [this](base::Duration d) { return sleep(d); })) p.hit.Status = 400;
      return false;
    }
    if (p.delay && !sleep(*p.delay)) return false;
    if (p.status < 200) keep = false;  // an informational status ends the exchange here

    if (p.sse && !p.head) {
      http::response<http::empty_body> res;
      fill(res, p, version);
      bool chunked = version >= 11;
      if (chunked) {
        res.chunked(true);
      } else {
        res.keep_alive(false);
        keep = false;
      }
      http::response_serializer<http::empty_body> sr(res);
      http::write_header(sock, sr, ec);
      if (ec) return false;
      bool ok = true;
      int fd = sock.native_handle();
      replaySSE([fd](base::Duration d) { return waitOrGone(fd, d); },
                [&](std::string_view block) {
                  if (chunked) {
                    asio::write(sock, http::make_chunk(asio::buffer(block.data(), block.size())), ec);
                  } else {
                    asio::write(sock, asio::buffer(block.data(), block.size()), ec);
                  }
                  ok = !ec;
                  return ok;
                },
                p.example->Events);
      if (!ok) return false;
      if (chunked) asio::write(sock, http::make_chunk_last(), ec);
      return keep && !ec;
    }

    if (p.head) {
      http::response<http::empty_body> res;
      fill(res, p, version);
      if (!p.sse && p.status >= 200 && p.status != 204 && p.status != 304) res.content_length(p.body.size());
      res.keep_alive(keep);
      http::write(sock, res, ec);
      return keep && !ec;
    }
    http::response<http::string_body> res;
    fill(res, p, version);
    res.body() = std::move(p.body);
    res.prepare_payload();
    res.keep_alive(keep);
    http::write(sock, res, ec);
    return keep && !ec;
  }

  void serve(uint64_t id, tcp::socket sock) {
    beast::flat_buffer buf;
    DeadlineStream stream(sock);
    for (bool first = true;; first = false) {
      {
        std::lock_guard lock(mu);
        if (closing || stopping) break;
      }
      // An idle kept-alive connection may wait as long as it likes for its next request;
      // the head then has to arrive in time.
      if (!first && buf.size() == 0 && !waitReadable(sock.native_handle(), std::nullopt)) break;
      stream.setDeadline(Clock::now() + kHeaderTimeout);
      http::request_parser<http::buffer_body> parser;
      parser.header_limit(1 << 20);
      // No limit; boost::none would compare as smaller than any Content-Length here.
      parser.body_limit(std::numeric_limits<std::uint64_t>::max());
      beast::error_code ec;
      http::read_header(stream, buf, parser, ec);
      if (ec) {
        if (ec.category() == beast::error_code(http::error::bad_target).category() &&
            ec != http::error::end_of_stream) {
          http::response<http::empty_body> bad{ec == http::error::header_limit
                                                   ? http::status::request_header_fields_too_large
                                                   : http::status::bad_request,
                                               11};
          bad.keep_alive(false);
          beast::error_code ignored;
          http::write(sock, bad, ignored);
        }
        break;
      }
      stream.setDeadline(std::nullopt);
      {
        std::lock_guard lock(mu);
        if (closing || stopping) break;
        conns[id].busy = true;
      }
      // The body is read and dropped: no example depends on it. A client that waits for a
      // go-ahead before sending it gets one at once.
      if (!parser.is_done() && base::EqualFold(std::string(parser.get()[http::field::expect]), "100-continue")) {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        asio::write(sock, asio::buffer(kContinue.data(), kContinue.size()), ec);
      }
      char scratch[8192];
      while (!parser.is_done() && !ec) {
        parser.get().body().data = scratch;
        parser.get().body().size = sizeof scratch;
        http::read(stream, buf, parser, ec);
        if (ec == http::error::need_buffer) ec = {};
      }
      bool keep = false;
      if (!ec) {
        try {
          RequestHead head(parser.get().base());
          Plan p = plan(snapshot(), incomingOf(head), loopback);
          keep = answer(sock, p, head);
          if (p.kind != Plan::Kind::Preflight && onHit) onHit(p.hit);
        } catch (const std::exception&) {
          keep = false;  // the HTTP library refused something; only this connection ends
        }
      }
      {
        std::lock_guard lock(mu);
        conns[id].busy = false;
      }
      cv.notify_all();
      if (!keep) break;
    }
    {
      // Out of the table before the descriptor is closed, so that nobody shuts down a
      // number that the system has handed to another socket meanwhile.
      std::lock_guard lock(mu);
      conns.erase(id);
    }
    beast::error_code ignored;
    sock.shutdown(tcp::socket::shutdown_both, ignored);
    sock.close(ignored);
    {
      std::lock_guard lock(mu);
      finished.push_back(id);
    }
    cv.notify_all();
  }
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
    impl_->stopListening();
    for (const auto& [id, c] : impl_->conns) ::shutdown(c.fd, SHUT_RDWR);
  }
  impl_->cv.notify_all();
  impl_->joinAccept();
  std::map<uint64_t, std::thread> threads;
  {
    std::lock_guard lock(impl_->mu);
    threads.swap(impl_->threads);
  }
  for (auto& [id, t] : threads) t.join();
}

base::Result<std::unique_ptr<Server>> Server::Start(std::string_view address, std::vector<Route> routes,
                                                    OnHit onHit) {
  std::string host, port;
  if (address.starts_with('[')) {
    auto end = address.find("]:");
    if (end == std::string_view::npos) return base::Fail(i18n::Errorf("неверный адрес %q", address));
    host = address.substr(1, end - 1);
    port = address.substr(end + 2);
  } else {
    auto colon = address.rfind(':');
    if (colon == std::string_view::npos || address.substr(0, colon).find(':') != std::string_view::npos) {
      return base::Fail(i18n::Errorf("неверный адрес %q", address));
    }
    host = address.substr(0, colon);
    port = address.substr(colon + 1);
  }
  if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit) ||
      std::stoi(port) > 65535) {
    return base::Fail(i18n::Errorf("неверный адрес %q", address));
  }
  if (host.empty()) host = "127.0.0.1";  // local servers stay local unless asked otherwise

  auto impl = std::make_unique<Impl>();
  impl->routes = std::make_shared<const std::vector<Route>>(std::move(routes));
  impl->onHit = std::move(onHit);

  auto fail = [&](const beast::error_code& ec) {
    auto detail = std::make_shared<ListenError>();
    detail->Address = std::string(address);
    detail->Code = ec;
    base::Error e = ec.category() == asio::error::get_system_category()
                        ? base::ErrnoError(ec.value(), std::string(address))
                        : base::Error(std::string(address) + ": " + ec.message());
    return base::Fail(e.WithDetail(detail));
  };
  beast::error_code ec;
  tcp::resolver resolver(impl->io);
  auto found = resolver.resolve(host, port, tcp::resolver::numeric_service, ec);
  if (ec) return fail(ec);
  if (found.empty()) return fail(asio::error::host_not_found);
  tcp::endpoint ep = found.begin()->endpoint();
  impl->acceptor.open(ep.protocol(), ec);
  if (!ec) impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl->acceptor.bind(ep, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail(ec);
  tcp::endpoint local = impl->acceptor.local_endpoint(ec);
  if (ec) return fail(ec);
  impl->loopback = local.address().is_loopback();
  std::string shown = local.address().is_v6() ? "[" + local.address().to_string() + "]"
                                               : local.address().to_string();
  impl->url = "http://" + shown + ":" + std::to_string(local.port());

  Impl* raw = impl.get();
  raw->acceptThread = std::thread([raw] { raw->acceptLoop(); });
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

std::string Server::URL() const { return impl_->url; }

void Server::SetRoutes(std::vector<Route> routes) {
  auto next = std::make_shared<const std::vector<Route>>(std::move(routes));
  std::unique_lock lock(impl_->routesMu);
  impl_->routes = std::move(next);
}

std::vector<Route> Server::Routes() const { return *impl_->snapshot(); }

base::Status Server::Close() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopListening();
  }
  impl_->joinAccept();
  std::unique_lock lock(impl_->mu);
  impl_->closing = true;
  for (const auto& [id, c] : impl_->conns) {
    if (!c.busy) ::shutdown(c.fd, SHUT_RDWR);
  }
  bool idle = impl_->cv.wait_for(lock, kCloseGrace, [&] {
    return std::none_of(impl_->conns.begin(), impl_->conns.end(), [](const auto& c) { return c.second.busy; });
  });
  if (!idle) return base::Fail(base::DeadlineError());
  return base::Ok();
}

}  // namespace corvane::mock
