/*
 * Dials, reads, writes and closes one WebSocket connection over a socket that is already
 * connected, with or without TLS. Bytes rise from the socket through a Layer, then for TLS through
 * the SSL stream and a second Layer, into Beast, and the topmost Layer shows them to the tap on
 * the way. Open drives the io_context on the caller's thread until the handshake is settled; Start
 * must follow, since Write and Close block on results that its thread produces. Deadlines and
 * cancels work by closing the socket, which makes the pending operations fail, and the caller then
 * swaps that failure for the deadline or context error.
 */
#include <utility>  // before Asio with g++ 12

#include "core/stream/wsconn.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <future>
#include <thread>
#include <variant>

#include "core/base/url.h"

namespace corvane::stream::internal {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;

// Beast fails the connection on a text message that is not UTF-8, where we report its bytes.
// So the frames coming in are relabelled text-to-binary below Beast, and the tap remembers
// which messages were sent as text. It first skips the handshake answer's head.
class FrameTap {
 public:
  // Walks the bytes as a state machine whose state outlives the call, so a header may be split
  // across reads at any byte. Payload is skipped in blocks; the opcode of a text frame is the one
  // thing changed, in place, before Beast parses it.
  void Feed(char* p, size_t n) {
    for (size_t i = 0; i < n;) {
      unsigned char b = static_cast<unsigned char>(p[i]);
      switch (state_) {
        case State::Head:
          // On a mismatch a '\r' may itself begin the terminator, so it counts as one matched
          // byte: after "\r\n\r" another '\r' goes back to 1, not 0.
          matched_ = b == kEnd[matched_] ? matched_ + 1 : (b == '\r' ? 1 : 0);
          if (matched_ == 4) state_ = State::First;
          i++;
          break;
        case State::First: {
          int op = b & 0x0F;
          // The opcode on a message's first frame gives its type. Continuation (0) and control
          // frames add no entry, which keeps one entry per message however it is fragmented.
          if (op == 1) {
            // The upper four bits, FIN and the reserved ones, must survive: 0x81 becomes 0x82.
            p[i] = char((b & 0xF0) | 2);
            texts_.push_back(true);
          } else if (op == 2) {
            texts_.push_back(false);
          }
          state_ = State::Second;
          i++;
          break;
        }
        case State::Second:
          masked_ = b & 0x80;
          remain_ = b & 0x7F;
          // Lengths 126 and 127 are markers for a 2-byte or 8-byte big-endian length that follows.
          // With 126, 0x01, 0x00 remain_ restarts at 0 and ends as 256.
          need_ = remain_ == 126 ? 2 : remain_ == 127 ? 8 : 0;
          if (need_) remain_ = 0;
          i++;
          afterLength();
          break;
        case State::Length:
          remain_ = remain_ << 8 | b;
          i++;
          if (--need_ == 0) afterLength();
          break;
        case State::Mask:
          i++;
          // An empty payload has to go straight to the next header, as Payload leaves its state
          // after consuming bytes.
          if (--need_ == 0) state_ = remain_ ? State::Payload : State::First;
          break;
        case State::Payload: {
          size_t k = size_t(std::min<uint64_t>(remain_, n - i));
          i += k;
          remain_ -= k;
          if (remain_ == 0) state_ = State::First;
          break;
        }
      }
    }
  }
  // Whether the message Beast just delivered was sent as text.
  bool PopText() {
    // Must be called once per delivered message, in order, or the later answers shift to the wrong
    // message.
    if (texts_.empty()) return false;
    bool t = texts_.front();
    texts_.pop_front();
    return t;
  }

 private:
  enum class State { Head, First, Second, Length, Mask, Payload };
  static constexpr char kEnd[] = "\r\n\r\n";
  // Chooses the state after the length is known. It is entered from Second, where a non-zero need_
  // means that length bytes are still due, and again from Length once need_ has reached 0.
  void afterLength() {
    if (need_ && state_ != State::Length) {
      state_ = State::Length;
      return;
    }
    if (masked_) {
      need_ = 4;
      state_ = State::Mask;
      return;
    }
    state_ = remain_ ? State::Payload : State::First;
  }

  State state_ = State::Head;
  size_t matched_ = 0;
  bool masked_ = false;
  int need_ = 0;
  uint64_t remain_ = 0;
  std::deque<bool> texts_;
};

// A stream layer that serves bytes already read (a proxy's leftovers) before the next layer's,
// and lets the tap see (and relabel) what is read.
template <class Next>
class Layer {
 public:
  using executor_type = typename Next::executor_type;
  using next_layer_type = Next;
  using lowest_layer_type = typename Next::lowest_layer_type;

  // The in_place tag keeps this catch-all constructor apart from the move constructor, which Open
  // needs to move a filled layer into the stream.
  template <class... A>
  explicit Layer(std::in_place_t, A&&... a) : next_(std::forward<A>(a)...) {}

  executor_type get_executor() noexcept { return next_.get_executor(); }
  Next& next_layer() { return next_; }
  lowest_layer_type& lowest_layer() { return next_.lowest_layer(); }

  std::string pending;
  FrameTap* tap = nullptr;

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return asio::async_initiate<Token, void(error_code, std::size_t)>(
        [this](auto handler, const Buffers& b) {
          if (!pending.empty()) {
            // Takes what fits and leaves the rest of pending for the next read; the socket is not
            // touched until pending is empty.
            size_t n = asio::buffer_copy(b, asio::buffer(pending));
            pending.erase(0, n);
            see(b, n);
            // Posted, because an Asio handler must not run inside the call that starts the
            // operation.
            asio::post(next_.get_executor(), [h = std::move(handler), n]() mutable { h(error_code{}, n); });
            return;
          }
          next_.async_read_some(b, [this, b, h = std::move(handler)](error_code ec, size_t n) mutable {
            // The tap must run before the handler, which lets Beast parse these same buffers.
            see(b, n);
            h(ec, n);
          });
        },
        token, buffers);
  }

  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return next_.async_write_some(buffers, std::forward<Token>(token));
  }

 private:
  // The buffers may be larger than the read, so just the first n bytes, spread over the sequence,
  // go to the tap.
  template <class Buffers>
  void see(const Buffers& b, size_t n) {
    if (!tap) return;
    for (auto it = asio::buffer_sequence_begin(b); it != asio::buffer_sequence_end(b) && n > 0; ++it) {
      asio::mutable_buffer mb = *it;
      size_t k = std::min(n, mb.size());
      tap->Feed(static_cast<char*>(mb.data()), k);
      n -= k;
    }
  }

  Next next_;
};

// The closing hand-shake goes to the layer below.
template <class Next, class Handler>
void async_teardown(beast::role_type role, Layer<Next>& s, Handler&& h) {
  using beast::websocket::async_teardown;
  // The using declaration is needed: role_type belongs to beast, so argument lookup alone would
  // not find the overload for a plain socket in beast::websocket.
  async_teardown(role, s.next_layer(), std::forward<Handler>(h));
}
template <class Next>
void teardown(beast::role_type role, Layer<Next>& s, error_code& ec) {
  using beast::websocket::teardown;
  teardown(role, s.next_layer(), ec);
}

using Plain = websocket::stream<Layer<tcp::socket>>;
using Secure = websocket::stream<Layer<asio::ssl::stream<Layer<tcp::socket>>>>;

base::Error errorOf(const error_code& ec) {
  auto kind = base::ErrorKind::Network;
  // A truncated TLS stream has an error category of its own, hence the separate test.
  if (ec.category() == asio::error::get_ssl_category() || ec == asio::ssl::error::stream_truncated) {
    kind = base::ErrorKind::TLS;
  } else if (ec == websocket::error::message_too_big || ec == websocket::error::buffer_overflow) {
    kind = base::ErrorKind::TooLarge;
  } else if (ec == asio::error::connection_reset || ec == asio::error::eof) {
    kind = base::ErrorKind::ConnectionReset;
  }
  return base::Error(ec.message(), kind);
}

// One Write call, shared by the waiting caller and the I/O thread. The text has to live here until
// the write ends, since Beast is given a view of it; the result crosses threads through the
// promise.
struct Outgoing {
  std::string text;
  std::promise<base::Status> done;
  std::unique_ptr<asio::steady_timer> timer;
  bool finished = false;
  bool timedOut = false;
};

}  // namespace

struct WSConn::Impl {
  // Declared first so that it is destroyed last, after the sockets and the work guard that refer
  // to it.
  asio::io_context io;
  std::optional<asio::ssl::context> ssl;
  std::variant<std::unique_ptr<Plain>, std::unique_ptr<Secure>> ws;
  FrameTap tap;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::thread thread;
  std::atomic<bool> handshakeOver{false};

  // Below: the I/O thread only.
  beast::flat_buffer readBuf;
  std::function<void(Message)> onMessage;
  std::function<void(ReadEnd)> onEnd;
  std::deque<std::shared_ptr<Outgoing>> queue;
  bool writing = false;
  bool closing = false;

  // Needs ws to be set: a fresh variant holds a null pointer, which this would dereference.
  template <class F>
  void visit(F&& f) {
    std::visit([&](auto& p) { f(*p); }, ws);
  }

  // Closes the socket without a closing handshake, so pending operations complete with an error.
  // The close error is dropped, which makes a repeated abort harmless.
  void abortNow() {
    visit([](auto& s) {
      error_code ec;
      beast::get_lowest_layer(s).close(ec);
    });
  }

  void readNext() {
    visit([this](auto& s) {
      s.async_read(readBuf, [this](error_code ec, size_t) { onRead(ec); });
    });
  }

  void onRead(const error_code& ec) {
    if (!ec) {
      Message m;
      m.data = beast::buffers_to_string(readBuf.data());
      // Beast appends to the buffer, so without this the next message would begin with the old
      // one.
      readBuf.consume(readBuf.size());
      m.text = tap.PopText();
      // Beast sees relabelled frames and would call every message binary, so the type comes from
      // the tap.
      m.binary = !m.text;
      // Runs on the I/O thread: a Write or Close that waits inside the callback would wait for the
      // very thread it blocks.
      onMessage(std::move(m));
      readNext();
      return;
    }
    ReadEnd end;
    if (ec == websocket::error::closed) {
      end.peerClosed = true;
      visit([&](auto& s) {
        end.code = s.reason().code;
        end.reason = std::string(s.reason().reason.c_str());
      });
    } else {
      end.error = errorOf(ec);
    }
    readBuf = beast::flat_buffer();
    onEnd(std::move(end));
  }

  void finish(const std::shared_ptr<Outgoing>& w, base::Status st) {
    // A promise accepts one value; a second set_value would throw.
    if (w->finished) return;
    w->finished = true;
    if (w->timer) w->timer->cancel();
    // The abort after a timeout surfaces as a cancelled operation, so the deadline error replaces
    // it. A write that succeeded anyway stays a success.
    if (!st && w->timedOut) st = base::Fail(base::DeadlineError());
    w->done.set_value(std::move(st));
  }

  // Runs on the I/O thread. The timer covers the wait in the queue as well as the write. Its
  // handler holds w while w owns the timer, a cycle that ends when finish cancels the timer or it
  // fires.
  void enqueue(std::shared_ptr<Outgoing> w, base::Clock::time_point deadline) {
    if (closing) {
      finish(w, base::Fail(errorOf(websocket::error::closed)));
      return;
    }
    w->timer = std::make_unique<asio::steady_timer>(io, deadline);
    w->timer->async_wait([this, w](error_code ec) {
      if (ec || w->finished) return;
      // A frame cut short leaves the stream unusable.
      w->timedOut = true;
      abortNow();
    });
    queue.push_back(std::move(w));
    if (!writing) writeNext();
  }

  void writeNext() {
    if (queue.empty()) {
      writing = false;
      return;
    }
    writing = true;
    // The entry stays at the front until its write completes, so the queue is empty exactly when
    // writing is false, and failQueued can tell which entry is in flight.
    auto w = queue.front();
    visit([&](auto& s) {
      s.text(true);
      s.async_write(asio::buffer(w->text), [this, w](error_code ec, size_t) {
        queue.pop_front();
        finish(w, ec ? base::Status(base::Fail(errorOf(ec))) : base::Ok());
        // Goes on after an error too, so that each queued Write gets its own result instead of
        // waiting forever.
        writeNext();
      });
    });
  }

  void failQueued() {
    // The write in flight (the front) finishes on its own; the others never start.
    while (queue.size() > (writing ? 1 : 0)) {
      auto w = queue.back();
      queue.pop_back();
      finish(w, base::Fail(errorOf(websocket::error::closed)));
    }
  }
};

namespace {

// Posts the abort while the connection lives; the handler runs on its I/O thread, which
// runs only while the connection exists.
void postAbort(const std::weak_ptr<WSConn::Impl>& weak) {
  // The handler takes a raw pointer because a shared one, queued in the Impl's own io_context,
  // would make the Impl keep itself alive.
  if (auto impl = weak.lock()) asio::post(impl->io, [p = impl.get()] { p->abortNow(); });
}

}  // namespace

WSConn::WSConn(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The order matters: the abort ends the pending operations, dropping the work guard lets run()
// return, and then the thread can be joined. A pending read still reports through onEnd meanwhile,
// so the caller must not hold a lock that onEnd takes.
WSConn::~WSConn() {
  if (!impl_) return;
  asio::post(impl_->io, [impl = impl_.get()] { impl->abortNow(); });
  impl_->work.reset();
  if (impl_->thread.joinable()) {
    if (impl_->thread.get_id() == std::this_thread::get_id()) {
      // Dropped from inside its own callback: the thread holds the connection until it ends.
      impl_->thread.detach();
      return;
    }
    impl_->thread.join();
  }
}

std::function<void()> WSConn::Aborter() const {
  return [weak = std::weak_ptr<Impl>(impl_)] { postAbort(weak); };
}

base::Result<std::unique_ptr<WSConn>> WSConn::Open(const base::Context& ctx, Dial d, Answer& answer,
                                                   size_t readLimit) {
  auto impl = std::make_shared<Impl>();
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  ::getsockname(d.fd, reinterpret_cast<sockaddr*>(&ss), &len);
  tcp::socket sock(impl->io);
  error_code ec;
  // From here the socket owns the descriptor and later returns close it through its destructor; a
  // failed assign has to close it by hand.
  sock.assign(ss.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), d.fd, ec);
  if (ec) {
    ::close(d.fd);
    return base::Fail(errorOf(ec));
  }
  Layer<tcp::socket> lower(std::in_place, std::move(sock));
  lower.pending = std::move(d.buffered);

  if (d.tls) {
    impl->ssl.emplace(asio::ssl::context::tls_client);
    SSL_CTX* sctx = impl->ssl->native_handle();
    SSL_CTX_set_min_proto_version(sctx, TLS1_2_VERSION);
    // Must come before the stream is built, because an SSL object takes its settings from the
    // context when it is created.
    if (auto st = d.tlsConfig.Apply(sctx); !st) return base::Fail(st.error());
    auto s = std::make_unique<Secure>(std::in_place, std::move(lower), *impl->ssl);
    s->next_layer().tap = &impl->tap;
    SSL* ssl = s->next_layer().next_layer().native_handle();
    bool ip = base::IsIPLiteral(d.serverName);
    // SNI carries host names and not IP addresses, so a literal is left out here and matched
    // against the certificate's IP entries below.
    if (!ip && !d.serverName.empty()) SSL_set_tlsext_host_name(ssl, d.serverName.c_str());
    if (!d.tlsConfig.InsecureSkipVerify && !d.serverName.empty()) {
      if (ip) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), d.serverName.c_str());
      } else {
        SSL_set1_host(ssl, d.serverName.c_str());
      }
    }
    impl->ws = std::move(s);
  } else {
    auto s = std::make_unique<Plain>(std::move(lower));
    s->next_layer().tap = &impl->tap;
    impl->ws = std::move(s);
  }

  bool hasAgent = d.headers.Has("User-Agent");
  std::string protocols;
  for (const auto& p : d.subprotocols) protocols += (protocols.empty() ? "" : ", ") + p;
  impl->visit([&](auto& s) {
    // A longer message ends the read loop with message_too_big, which errorOf turns into TooLarge.
    s.read_message_max(readLimit);
    s.set_option(websocket::stream_base::decorator(
        [headers = d.headers, protocols, hasAgent](websocket::request_type& req) {
          if (!hasAgent) req.erase(http::field::user_agent);
          // insert keeps repeated headers as separate fields, while set below replaces a
          // subprotocol header given by the caller with the joined list, such as "a, b".
          for (const auto& [k, v] : headers) req.insert(k, v);
          if (!protocols.empty()) req.set(http::field::sec_websocket_protocol, protocols);
        }));
  });

  // The hand-shake runs here; the deadline and a cancel drop the socket.
  Impl* raw = impl.get();
  websocket::response_type res;
  res.result(0u);  // a status of 0 stays when no answer arrives
  error_code hec;
  bool timedOut = false;
  asio::steady_timer timer(impl->io);
  if (auto dl = ctx.Deadline()) {
    timer.expires_at(*dl);
    timer.async_wait([&](error_code e) {
      if (e) return;
      timedOut = true;
      raw->abortNow();
    });
  }
  uint64_t hook = ctx.OnCancel([weak = std::weak_ptr<Impl>(impl)] {
    if (auto i = weak.lock()) {
      asio::post(i->io, [p = i.get()] {
        // This may still be queued when Open returns and then run on the thread from Start; the
        // flag keeps such a late cancel from dropping an established connection.
        if (!p->handshakeOver) p->abortNow();
      });
    }
  });
  auto done = [&](error_code e) {
    hec = e;
    raw->handshakeOver = true;
    // Without the cancel, run() would go on until the deadline even after a quick handshake.
    timer.cancel();
  };
  auto upgrade = [&](auto& s) { s.async_handshake(res, d.host, d.target, done); };
  // s is captured by value below, as its scope ends before run() calls the handler.
  if (auto* s = std::get_if<std::unique_ptr<Secure>>(&impl->ws)) {
    (*s)->next_layer().next_layer().async_handshake(asio::ssl::stream_base::client, [&, s](error_code e) {
      if (e) {
        done(e);
        return;
      }
      upgrade(**s);
    });
  } else {
    upgrade(*std::get<std::unique_ptr<Plain>>(impl->ws));
  }
  // Returns once no work is left, so the handlers that refer to the locals here are done by then.
  // With a context that is already over nothing runs, and handshakeOver stays false for the check
  // below.
  if (!ctx.Done()) impl->io.run();
  ctx.RemoveOnCancel(hook);
  // A context that ran out of work counts as stopped; without restart the run() in Start would
  // return at once.
  impl->io.restart();

  if (res.result_int() != 0) {
    answer.status = int(res.result_int());
    answer.reason = std::string(res.reason());
    for (const auto& f : res) answer.headers.Add(std::string(f.name_string()), std::string(f.value()));
  }
  if (!raw->handshakeOver || hec) {
    impl->abortNow();
    // The context's error and the deadline come first, since after an abort hec tells merely that
    // the operation was cancelled.
    if (auto err = ctx.Err()) return base::Fail(*err);
    if (timedOut) return base::Fail(base::DeadlineError());
    return base::Fail(errorOf(hec));
  }
  return std::unique_ptr<WSConn>(new WSConn(std::move(impl)));
}

// Call it once: assigning over a running std::thread terminates the program. The callbacks are
// stored before the thread exists and so need no lock.
void WSConn::Start(std::function<void(Message)> onMessage, std::function<void(ReadEnd)> onEnd) {
  impl_->onMessage = std::move(onMessage);
  impl_->onEnd = std::move(onEnd);
  // Keeps run() going after the read loop has ended, so that later Write and Close calls still get
  // an answer.
  impl_->work.emplace(impl_->io.get_executor());
  impl_->thread = std::thread([impl = impl_] {
    impl->readNext();
    impl->io.run();
  });
}

base::Status WSConn::Write(const base::Context& ctx, std::string text, std::chrono::milliseconds limit) {
  if (auto err = ctx.Err()) return base::Fail(*err);
  auto deadline = base::Clock::now() + limit;
  // The earlier limit wins: with a limit of 10 s and a context that ends in 3 s, the write has 3
  // s.
  if (auto dl = ctx.Deadline(); dl && *dl < deadline) deadline = *dl;
  auto w = std::make_shared<Outgoing>();
  w->text = std::move(text);
  auto result = w->done.get_future();
  Impl* impl = impl_.get();
  asio::post(impl->io, [impl, w, deadline] { impl->enqueue(w, deadline); });
  uint64_t hook = ctx.OnCancel([weak = std::weak_ptr<Impl>(impl_), w] {
    if (auto i = weak.lock()) {
      asio::post(i->io, [p = i.get(), w] {
        // finished is read on the I/O thread, where it is also set, so a cancel that arrives after
        // the write has ended leaves the connection open.
        if (!w->finished) p->abortNow();
      });
    }
  });
  base::Status st = result.get();
  ctx.RemoveOnCancel(hook);
  if (!st) {
    if (auto err = ctx.Err()) return base::Fail(*err);
  }
  return st;
}

// Blocks until the closing handshake ends or the limit aborts it; done can be captured by
// reference because this frame waits for it. A second call returns without waiting for the first.
// closing stays set, so later writes fail in enqueue.
void WSConn::Close(int code, std::chrono::milliseconds limit) {
  std::promise<void> done;
  auto finished = done.get_future();
  Impl* impl = impl_.get();
  asio::post(impl->io, [impl, code, limit, &done] {
    if (impl->closing) {
      done.set_value();
      return;
    }
    impl->closing = true;
    // Waiting messages fail now; the one in flight may finish, as Beast allows a close beside one
    // read and one write.
    impl->failQueued();
    auto timer = std::make_shared<asio::steady_timer>(impl->io, limit);
    timer->async_wait([impl](error_code ec) {
      if (!ec) impl->abortNow();
    });
    impl->visit([&](auto& s) {
      s.async_close(websocket::close_reason(websocket::close_code(code)), [timer, &done](error_code) {
        timer->cancel();
        done.set_value();
      });
    });
  });
  finished.wait();
}

void WSConn::Abort() { postAbort(impl_); }

}  // namespace corvane::stream::internal
