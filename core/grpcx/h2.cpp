// HTTP/2 client for gRPC on nghttp2. The driver thread owns the nghttp2 session and the
// connection; callers post commands and wait on their stream's state.

#include "core/grpcx/h2.h"

#include <nghttp2/nghttp2.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "core/base/base64.h"
#include "core/base/url.h"
#include "core/i18n/i18n.h"

namespace corvane::grpcx::internal {

using base::Error;
using base::ErrorKind;

namespace {

// Complete messages a stream may hold unread before the server is made to wait.
constexpr size_t kQueueBytes = 4u << 20;
// Bytes a sender may have queued before Send waits for the wire.
constexpr size_t kSendBytes = 1u << 20;
// Announced to the server in SETTINGS as the amount it may send on one stream before bytes are
// reported as consumed.
constexpr int32_t kStreamWindow = 4 << 20;
// Shared by the streams of a connection and four times the stream window, so one reader that lags
// does not use up the whole allowance.
constexpr int32_t kConnWindow = 16 << 20;

// gRPC reserves this suffix for binary values, which travel as base64.
bool binName(std::string_view name) { return name.ends_with("-bin"); }

}  // namespace

// Picks the finest unit whose number fits in eight digits, the limit of the grpc-timeout header.
// Later units are rounded up, so the server is not told a shorter time than the caller has left.
std::string EncodeTimeout(base::Clock::duration d) {
  using namespace std::chrono;
  auto us = duration_cast<microseconds>(d).count();
  // A deadline that has just passed would give zero or a negative number; the smallest valid value
  // is sent instead.
  if (us < 1) us = 1;
  constexpr int64_t kMax = 100000000;  // eight digits
  if (us < kMax) return std::to_string(us) + "u";
  // 99999999 us is still sent as 99999999u, while one microsecond more becomes 100000m.
  auto ms = (us + 999) / 1000;
  if (ms < kMax) return std::to_string(ms) + "m";
  auto s = (ms + 999) / 1000;
  if (s < kMax) return std::to_string(s) + "S";
  auto m = (s + 59) / 60;
  if (m < kMax) return std::to_string(m) + "M";
  return std::to_string(std::min<int64_t>((m + 59) / 60, kMax - 1)) + "H";
}

// ---- per-stream state, shared by the driver and the callers ----

struct StreamState {
  // Guards the fields below. It is released before anything is posted to the driver, because
  // NewStream takes cmdMu first and then this lock.
  std::mutex mu;
  std::condition_variable cv;
  // Weak because the connection's table owns its streams; a strong pointer back would keep both
  // alive for good.
  std::weak_ptr<ConnImpl> conn;
  int32_t id = 0;  // 0 until the driver has submitted it

  // Outgoing bytes not yet taken by nghttp2, and the half-close.
  std::string out;
  // Start of the bytes in out not yet taken. The taken prefix is dropped in one go once the buffer
  // is used up.
  size_t outPos = 0;
  bool halfClose = false;

  // Incoming: bytes of an unfinished message, complete messages, window bytes held back.
  std::string in;
  std::deque<std::string> msgs;
  // Payload bytes in msgs, without the five-byte prefixes. It must change together with msgs,
  // since flow control is decided by it.
  size_t queued = 0;
  // Bytes received but not yet reported to nghttp2 as consumed; as long as they are owed, the
  // window does not reopen by that amount.
  size_t owed = 0;

  bool gotHeaders = false;
  // Set when a block that may carry the final status has arrived. closeStatus ignores grpc-status
  // without it.
  bool trailerBlock = false;
  int httpStatus = 0;
  std::string contentType;
  std::optional<std::string> grpcStatus, grpcMessage;
  MD headers, trailers;

  bool done = false;
  // Has a value whenever done is true, and Recv dereferences it on that promise.
  std::optional<Error> end;  // EndOfStream or a status error
  base::Context ctx;
  uint64_t cancelHandle = 0;

  size_t pendingOut() const { return out.size() - outPos; }
};

namespace {

// Ends the stream with `err` unless it already ended. Caller holds s.mu.
void finishLocked(StreamState& s, Error err) {
  // The first ending wins: a cancellation is not replaced by a status that arrives later, nor the
  // other way round.
  if (s.done) return;
  s.done = true;
  s.end = std::move(err);
  s.cv.notify_all();
}

// Metadata from the wire: -bin values arrive base64-encoded, padded or not.
std::string decodeValue(std::string_view name, std::string_view value) {
  if (!binName(name)) return std::string(value);
  // Four raw bytes arrive as six characters when unpadded and are filled up to eight for the
  // strict decoder. A value that still fails to decode is passed on as it came.
  std::string v(value);
  while (v.size() % 4) v += '=';
  auto d = base::Base64Decode(v, base::Base64::Std);
  return d ? *d : std::string(value);
}

}  // namespace

// Cuts complete messages off the front of in and leaves an unfinished tail for the next call. A
// message is a flag byte, a big-endian 32-bit length and the payload. On failure, messages cut
// earlier remain in msgs and can still be read.
bool CutMessages(std::string& in, std::deque<std::string>& msgs, size_t& queued, Error* failure) {
  size_t pos = 0;
  while (in.size() - pos >= 5) {
    auto* p = reinterpret_cast<const unsigned char*>(in.data() + pos);
    // The bytes 00 00 01 2c give a length of 300.
    uint32_t len = uint32_t(p[1]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 8 | uint32_t(p[4]);
    // Checked on the prefix alone, so an oversized message is refused before its body is buffered.
    // A message of exactly the limit passes.
    if (len > kMaxRecvBytes) {
      *failure = StatusError(8, i18n::Tf("получено сообщение больше допустимого (%d > %d байт)", uint64_t(len),
                                         uint64_t(kMaxRecvBytes)));
      return false;
    }
    if (p[0] & 1) {
      *failure = StatusError(13, i18n::T("сжатое сообщение, хотя сжатие не согласовано"));
      return false;
    }
    if (in.size() - pos - 5 < len) {
      // Room for the whole message is set aside once, instead of growing the buffer chunk by
      // chunk. If the message starts further back, the erase below moves it to the front and the
      // next call reserves.
      if (pos == 0) in.reserve(size_t(len) + 5);
      break;
    }
    msgs.emplace_back(in.substr(pos + 5, len));
    queued += len;
    pos += 5 + size_t(len);
  }
  // Erased once after the loop; erasing per message would move the remaining bytes again for each
  // one.
  if (pos) in.erase(0, pos);
  return true;
}

// ---- the connection and its driver ----

struct ConnImpl : std::enable_shared_from_this<ConnImpl> {
  std::string address;
  bool tls = false;
  std::shared_ptr<const netcfg::Config> net;

  std::mutex connectMu;  // guards dialling and closing
  bool connected = false;

  std::unique_ptr<netcfg::Conn> conn;
  netcfg::TCPConn* tcp = nullptr;  // the plain connection, for bytes a proxy left buffered
  SSL* ssl = nullptr;
  int fd = -1;
  // An eventfd that post() writes to, so that a driver sleeping in poll notices new commands.
  int wake = -1;
  nghttp2_session* session = nullptr;
  std::thread driver;

  std::mutex cmdMu;  // guards the queue, the driver's end and `broken`
  std::deque<std::function<void()>> cmds;
  std::optional<Error> broken;  // set once the connection is unusable
  bool stopping = false;
  bool driverDone = false;
  std::condition_variable doneCv;

  // Driver-only.
  std::map<int32_t, std::shared_ptr<StreamState>> streams;

  ~ConnImpl() {
    if (wake >= 0) ::close(wake);
  }

  void post(std::function<void()> f) {
    {
      std::lock_guard lk(cmdMu);
      // Nobody would run the command any more, so it is dropped. Callers must not rely on a posted
      // command having run.
      if (driverDone) return;
      cmds.push_back(std::move(f));
    }
    uint64_t one = 1;
    if (wake >= 0) [[maybe_unused]] auto r = ::write(wake, &one, sizeof one);
  }

  base::Status connect(const base::Context& ctx);
  void run();
  void failAll(const Error& err);
  base::Status flush();
  base::Result<size_t> readSome(char* buf, size_t n);
  // Bytes already decrypted by OpenSSL or left in the connection's buffer do not make the socket
  // readable, so poll alone would sleep although there is data to process.
  bool hasPending() const {
    if (ssl) return SSL_has_pending(ssl) == 1;
    return tcp && tcp->Buffered() > 0;
  }
  void submit(const std::shared_ptr<StreamState>& s, std::vector<std::pair<std::string, std::string>> hdrs);
  void onMessagePopped(const std::shared_ptr<StreamState>& s);
  void shutdown();

  std::optional<Error> brokenError() {
    std::lock_guard lk(cmdMu);
    return broken;
  }
  void setBroken(const Error& e) {
    std::lock_guard lk(cmdMu);
    // The first reason is kept, so a later close does not hide what really broke the connection.
    if (!broken) broken = e;
  }
};

namespace {

ConnImpl* implOf(void* user) { return static_cast<ConnImpl*>(user); }

// The raw pointer stays valid because the streams table holds a shared pointer until onStreamClose
// removes the entry.
StreamState* streamOf(nghttp2_session* session, int32_t id) {
  return static_cast<StreamState*>(nghttp2_session_get_stream_user_data(session, id));
}

// nghttp2 calls this on the driver while flush gathers output, and it hands over as much queued
// data as fits into one frame.
ssize_t readBody(nghttp2_session*, int32_t, uint8_t* buf, size_t length, uint32_t* flags,
                 nghttp2_data_source* source, void*) {
  auto* s = static_cast<StreamState*>(source->ptr);
  std::lock_guard lk(s->mu);
  size_t n = std::min(length, s->pendingOut());
  if (n) memcpy(buf, s->out.data() + s->outPos, n);
  s->outPos += n;
  if (s->outPos == s->out.size()) {
    s->out.clear();
    s->outPos = 0;
    // The end is signalled only once the buffer is empty, so messages queued before CloseSend
    // still go out ahead of it.
    if (s->halfClose) *flags |= NGHTTP2_DATA_FLAG_EOF;
  }
  // Room has been made; a Send waiting below the kSendBytes limit can go on.
  if (n) s->cv.notify_all();
  // Parks the body until resume() is called. Returning zero without this code would have nghttp2
  // emit an empty frame and ask again.
  if (n == 0 && !(*flags & NGHTTP2_DATA_FLAG_EOF)) return NGHTTP2_ERR_DEFERRED;
  return ssize_t(n);
}

int onHeader(nghttp2_session* session, const nghttp2_frame* frame, const uint8_t* name, size_t namelen,
             const uint8_t* value, size_t valuelen, uint8_t, void*) {
  if (frame->hd.type != NGHTTP2_HEADERS) return 0;
  StreamState* s = streamOf(session, frame->hd.stream_id);
  if (!s) return 0;
  std::string_view n(reinterpret_cast<const char*>(name), namelen);
  std::string_view v(reinterpret_cast<const char*>(value), valuelen);
  std::lock_guard lk(s->mu);
  bool trailers = frame->headers.cat == NGHTTP2_HCAT_HEADERS;
  if (trailers) s->trailerBlock = true;
  if (n == ":status") {
    int st = 0;
    for (char c : v) st = c >= '0' && c <= '9' ? st * 10 + (c - '0') : st;
    s->httpStatus = st;
  } else if (n == "content-type") {
    s->contentType = std::string(v);
    if (!trailers) s->headers.emplace_back(std::string(n), std::string(v));
  } else if (n == "grpc-status") {
    // Status and message are kept apart from the metadata, so they do not show up among the
    // trailers a caller sees.
    s->grpcStatus = std::string(v);
  } else if (n == "grpc-message") {
    s->grpcMessage = std::string(v);
  } else if (!n.starts_with(":")) {
    (trailers ? s->trailers : s->headers).emplace_back(std::string(n), decodeValue(n, v));
  }
  return 0;
}

Error closeStatus(StreamState& s, uint32_t h2code);

int onFrameRecv(nghttp2_session* session, const nghttp2_frame* frame, void*) {
  if (frame->hd.type != NGHTTP2_HEADERS) return 0;
  StreamState* s = streamOf(session, frame->hd.stream_id);
  if (!s) return 0;
  bool reset = false;
  {
    std::lock_guard lk(s->mu);
    if (frame->headers.cat != NGHTTP2_HCAT_RESPONSE) return 0;
    if (s->httpStatus >= 100 && s->httpStatus < 200) {  // an interim answer: the real one follows
      s->headers.clear();
      return 0;
    }
    s->gotHeaders = true;
    if (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) {  // trailers-only: the block is the trailer
      // The pairs were collected as headers before it was known that the stream ends here. They
      // move over, so Headers() is empty and Trailers() has them.
      s->trailers = std::move(s->headers);
      s->headers.clear();
      s->trailerBlock = true;
    } else if (s->httpStatus != 200 || !s->contentType.starts_with("application/grpc")) {
      // Not a gRPC answer: its body is no message stream, so the head decides the status.
      finishLocked(*s, closeStatus(*s, NGHTTP2_NO_ERROR));
      reset = true;
    }
    s->cv.notify_all();
  }
  // Submitted after the lock is released. The frame is only queued here and goes out with the
  // driver's next flush.
  if (reset) nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, frame->hd.stream_id, NGHTTP2_CANCEL);
  return 0;
}

int onData(nghttp2_session* session, uint8_t, int32_t id, const uint8_t* data, size_t len, void*) {
  StreamState* s = streamOf(session, id);
  if (!s) {
    // Bytes for a stream without state still count against the connection window; left unreported,
    // they would shrink it for the other streams.
    nghttp2_session_consume(session, id, len);
    return 0;
  }
  bool consume = true;
  bool reset = false;
  {
    std::lock_guard lk(s->mu);
    // After the end, data still in flight is thrown away but reported as consumed.
    if (!s->done) {
      s->in.append(reinterpret_cast<const char*>(data), len);
      Error failure;
      if (!CutMessages(s->in, s->msgs, s->queued, &failure)) {
        finishLocked(*s, failure);
        reset = true;
      } else {
        s->cv.notify_all();
        // Only complete messages count. Were the unfinished one included, a message larger than
        // the window could never finish: the server would wait for credit and the reader for the
        // rest.
        if (s->queued > kQueueBytes) {  // the reader is behind: let the server wait
          s->owed += len;
          consume = false;
        }
      }
    }
  }
  if (consume) nghttp2_session_consume(session, id, len);
  if (reset) nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, id, NGHTTP2_CANCEL);
  return 0;
}

// The status a stream closed by the server ended with.
Error closeStatus(StreamState& s, uint32_t h2code) {
  if (s.grpcStatus && s.trailerBlock) {
    int code = 0;
    bool ok = !s.grpcStatus->empty();
    for (char c : *s.grpcStatus) {
      // The bound stops the number before it can overflow an int: at most 1000000 is multiplied by
      // ten. Once ok is false it stays false.
      if (c < '0' || c > '9' || code > 1000000) ok = false;
      code = ok ? code * 10 + (c - '0') : code;
    }
    if (!ok) return StatusError(13, i18n::Tf("неверный grpc-status %q", *s.grpcStatus));
    std::string msg;
    if (s.grpcMessage) {
      // The message is percent-encoded on the wire, so 100%25 reads as 100%. If decoding fails,
      // the raw text is still better than none.
      auto d = base::PathUnescape(*s.grpcMessage);
      msg = d ? *d : *s.grpcMessage;
    }
    // Code 0 is the normal end, not a status error; Recv reports it as the end-of-stream signal.
    if (code == 0) return EndOfStream();
    return StatusError(code, std::move(msg));
  }
  if (s.httpStatus != 0 && s.httpStatus != 200) {
    return StatusError(CodeForHTTPStatus(s.httpStatus), i18n::Tf("сервер ответил HTTP-статусом %d", s.httpStatus));
  }
  if (h2code != NGHTTP2_NO_ERROR) {
    // A refused stream becomes UNAVAILABLE, a cancel CANCELED, too much load RESOURCE_EXHAUSTED,
    // weak transport security PERMISSION_DENIED, and the rest INTERNAL.
    int code = h2code == NGHTTP2_REFUSED_STREAM       ? 14
               : h2code == NGHTTP2_CANCEL             ? 1
               : h2code == NGHTTP2_ENHANCE_YOUR_CALM  ? 8
               : h2code == NGHTTP2_INADEQUATE_SECURITY ? 7
                                                      : 13;
    return StatusError(code, i18n::Tf("поток прерван сервером (код HTTP/2 %d)", uint64_t(h2code)));
  }
  if (s.gotHeaders && !s.contentType.starts_with("application/grpc")) {
    return StatusError(2, i18n::Tf("неожиданный тип содержимого %q", s.contentType));
  }
  return StatusError(13, i18n::T("сервер закрыл поток без статуса"));
}

int onStreamClose(nghttp2_session* session, int32_t id, uint32_t code, void* user) {
  ConnImpl* c = implOf(user);
  auto it = c->streams.find(id);
  if (it == c->streams.end()) return 0;
  // This copy keeps the state alive after the table entry is erased; without it the lock below
  // could belong to a destroyed object.
  std::shared_ptr<StreamState> s = it->second;
  c->streams.erase(it);
  {
    std::lock_guard lk(s->mu);
    if (!s->done) finishLocked(*s, closeStatus(*s, code));
    // A stream that closes without a header block must release callers waiting in Headers() as
    // well.
    s->gotHeaders = true;
    s->cv.notify_all();
  }
  (void)session;
  return 0;
}

}  // namespace

// Runs on the calling thread under connectMu. The session may be touched here because the driver
// thread is started as the very last step.
base::Status ConnImpl::connect(const base::Context& ctx) {
  auto c = net->DialContext(ctx, address);
  if (!c) return base::Fail(c.error());
  if (tls) {
    auto cfg = net->TLS(address);
    if (!cfg) return base::Fail(cfg.error());
    std::string host = address;
    // The last colon separates the port, so [::1]:443 gives [::1], and the brackets are then
    // removed to leave ::1 for the certificate check.
    if (auto colon = host.rfind(':'); colon != std::string::npos) host = host.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    auto t = netcfg::ClientHandshake(ctx, std::move(*c), *cfg, host, {"h2"});
    if (!t) return base::Fail(t.error());
    std::string alpn = (*t)->ALPN();
    // A server that negotiates no protocol at all is accepted; one that picks something other than
    // h2 is not.
    if (!alpn.empty() && alpn != "h2") {
      return base::Fail(i18n::Errorf("сервер выбрал протокол %q вместо h2", alpn).WithKind(ErrorKind::TLS));
    }
    ssl = (*t)->SSL();
    // Reads return after a non-data record instead of waiting for more, so the driver never
    // sits in a read while commands wait.
    SSL_clear_mode(ssl, SSL_MODE_AUTO_RETRY);
    conn = std::move(*t);
  } else {
    conn = std::move(*c);
    tcp = dynamic_cast<netcfg::TCPConn*>(conn.get());
  }
  fd = conn->Fd();
  // Non-blocking, so draining it cannot stall the driver.
  wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) return base::Fail(Error(std::string("eventfd: ") + std::strerror(errno), ErrorKind::Network));

  nghttp2_session_callbacks* cbs = nullptr;
  nghttp2_session_callbacks_new(&cbs);
  nghttp2_session_callbacks_set_on_header_callback(cbs, onHeader);
  nghttp2_session_callbacks_set_on_frame_recv_callback(cbs, onFrameRecv);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cbs, onData);
  nghttp2_session_callbacks_set_on_stream_close_callback(cbs, onStreamClose);
  nghttp2_option* opt = nullptr;
  nghttp2_option_new(&opt);
  // With automatic updates off, the window reopens only for bytes passed to
  // nghttp2_session_consume, and that is what lets a slow reader hold the server back.
  nghttp2_option_set_no_auto_window_update(opt, 1);
  nghttp2_session_client_new2(&session, cbs, this, opt);
  nghttp2_option_del(opt);
  nghttp2_session_callbacks_del(cbs);
  nghttp2_settings_entry iv[] = {{NGHTTP2_SETTINGS_ENABLE_PUSH, 0},
                                 {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, uint32_t(kStreamWindow)}};
  nghttp2_submit_settings(session, NGHTTP2_FLAG_NONE, iv, 2);
  // Stream 0 means the connection as a whole, whose window is not covered by SETTINGS.
  nghttp2_session_set_local_window_size(session, NGHTTP2_FLAG_NONE, 0, kConnWindow);
  if (auto st = flush(); !st) {
    // shutdown() returns early while connected is false, so the session has to be freed here.
    nghttp2_session_del(session);
    session = nullptr;
    return st;
  }
  connected = true;
  // The thread holds a shared pointer to the connection, so the object cannot disappear while
  // run() is using it. It also means that shutdown() is needed to let go of it.
  driver = std::thread([self = shared_from_this()] { self->run(); });
  return base::Ok();
}

base::Status ConnImpl::flush() {
  // Frames go out in writes of up to 64 KiB rather than one write per frame.
  std::string batch;
  for (;;) {
    const uint8_t* data = nullptr;
    ssize_t n = nghttp2_session_mem_send(session, &data);
    if (n < 0) return base::Fail(Error(nghttp2_strerror(int(n)), ErrorKind::Network));
    // The bytes nghttp2 returns are valid only until the next call, so they are copied into the
    // batch.
    if (n > 0) batch.append(reinterpret_cast<const char*>(data), size_t(n));
    if ((n == 0 || batch.size() >= (64u << 10)) && !batch.empty()) {
      if (auto st = conn->Write(batch); !st) return st;
      batch.clear();
    }
    if (n == 0) return base::Ok();
  }
}

base::Result<size_t> ConnImpl::readSome(char* buf, size_t n) {
  if (!ssl) return conn->Read(buf, n);
  // SSL_get_error also looks at the thread's error queue, where a leftover entry could make a
  // harmless result look fatal.
  ERR_clear_error();
  size_t got = 0;
  int r = SSL_read_ex(ssl, buf, n, &got);
  if (r == 1) return got;
  int code = SSL_get_error(ssl, r);
  // Zero bytes is not the end: the record held no data, or more is needed, and the driver simply
  // goes round again.
  if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE) return size_t(0);
  // The peer closed TLS in an orderly way; run() words this as a closed connection rather than a
  // broken one.
  if (code == SSL_ERROR_ZERO_RETURN) return base::Fail(Error("EOF", ErrorKind::EndOfFile));
  char text[256] = "unexpected end of stream";
  if (unsigned long e = ERR_get_error()) ERR_error_string_n(e, text, sizeof text);
  return base::Fail(Error(std::string("tls read: ") + text, ErrorKind::TLS));
}

void ConnImpl::failAll(const Error& err) {
  for (auto& [id, s] : streams) {
    std::lock_guard lk(s->mu);
    finishLocked(*s, err);
  }
  streams.clear();
}

// A round runs the posted commands, writes what nghttp2 has to send, then waits for the socket or
// the eventfd and feeds the bytes read to nghttp2, which calls the callbacks above. Whatever
// breaks the loop, streams still open are ended below.
void ConnImpl::run() {
  std::vector<char> buf(64 << 10);
  std::optional<Error> failure;
  for (;;) {
    std::deque<std::function<void()>> todo;
    bool stop = false;
    {
      std::lock_guard lk(cmdMu);
      // Taken out in one swap so that commands run without cmdMu; callers can post meanwhile, and
      // a command may post as well.
      todo.swap(cmds);
      stop = stopping;
    }
    for (auto& f : todo) f();
    // Tested after the commands have run, so resets posted before the close are still sent
    // together with the GOAWAY.
    if (stop) {
      nghttp2_session_terminate_session(session, NGHTTP2_NO_ERROR);
      (void)flush();
      break;
    }
    if (auto st = flush(); !st) {
      failure = i18n::Errorf("соединение разорвано: %w", st.error());
      break;
    }
    // nghttp2 has nothing left to read or write, as after a GOAWAY with no open streams, and
    // polling on would wait for nothing.
    if (!nghttp2_session_want_read(session) && !nghttp2_session_want_write(session)) {
      failure = Error(i18n::T("соединение закрыто"), ErrorKind::Network);
      break;
    }
    if (!hasPending()) {
      pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
      int r = ::poll(p, 2, -1);
      if (r < 0 && errno != EINTR) {
        failure = Error(std::string("poll: ") + std::strerror(errno), ErrorKind::Network);
        break;
      }
      // The counter has to be read back to zero, or poll would return at once in each round.
      if (p[1].revents) {
        uint64_t v;
        [[maybe_unused]] auto k = ::read(wake, &v, sizeof v);
      }
      // Woken by a command, or interrupted with revents still zero: start over, so that commands
      // run before the driver touches the socket.
      if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    }
    auto n = readSome(buf.data(), buf.size());
    if (!n) {
      failure = n.error().Is(ErrorKind::EndOfFile) ? Error(i18n::T("соединение закрыто"), ErrorKind::Network)
                                                   : i18n::Errorf("соединение разорвано: %w", n.error());
      break;
    }
    if (*n == 0) continue;
    ssize_t used = nghttp2_session_mem_recv(session, reinterpret_cast<const uint8_t*>(buf.data()), *n);
    if (used < 0) {
      failure = Error(std::string("HTTP/2: ") + nghttp2_strerror(int(used)), ErrorKind::Network);
      break;
    }
  }
  if (!failure) failure = Error(i18n::T("соединение закрыто"), ErrorKind::Network);
  // Streams still open end as unavailable; the closing streams were already finished.
  failAll(StatusError(14, failure->message()));
  {
    std::lock_guard lk(cmdMu);
    driverDone = true;
    if (!broken) broken = *failure;
    cmds.clear();
  }
  // shutdown() may be waiting for this with its one-second limit.
  doneCv.notify_all();
}

void ConnImpl::submit(const std::shared_ptr<StreamState>& s, std::vector<std::pair<std::string, std::string>> hdrs) {
  {
    std::lock_guard lk(s->mu);
    // Cancelled before the driver got to it, so no request is sent at all.
    if (s->done) return;
  }
  std::vector<nghttp2_nv> nva;
  nva.reserve(hdrs.size());
  for (auto& [n, v] : hdrs) {
    nva.push_back({reinterpret_cast<uint8_t*>(n.data()), reinterpret_cast<uint8_t*>(v.data()), n.size(), v.size(),
                   NGHTTP2_NV_FLAG_NONE});
  }
  nghttp2_data_provider prd;
  // nghttp2 keeps this raw pointer; the table entry made below keeps the state alive for it.
  prd.source.ptr = s.get();
  prd.read_callback = readBody;
  int32_t id = nghttp2_submit_request(session, nullptr, nva.data(), nva.size(), &prd, s.get());
  std::lock_guard lk(s->mu);
  if (id < 0) {
    finishLocked(*s, StatusError(14, std::string("HTTP/2: ") + nghttp2_strerror(id)));
    return;
  }
  // Published under the lock because onDriver reads it; 0 until then means that nghttp2 does not
  // know the stream.
  s->id = id;
  streams[id] = s;
}

void ConnImpl::onMessagePopped(const std::shared_ptr<StreamState>& s) {
  size_t owed = 0;
  int32_t id = 0;
  {
    std::lock_guard lk(s->mu);
    // Credit is withheld above 4 MiB and given back at 2 MiB or less. The gap lets it go back in
    // one larger step instead of one update per message read.
    if (s->owed == 0 || s->queued > kQueueBytes / 2) return;
    owed = s->owed;
    s->owed = 0;
    id = s->id;
  }
  post([self = shared_from_this(), id, owed] {
    // The stream may have closed while the command was queued, so its id is looked up again.
    if (self->streams.count(id)) nghttp2_session_consume(self->session, id, owed);
  });
}

// Caller holds connectMu. A connection that was never opened, or is already shut, has nothing to
// stop.
void ConnImpl::shutdown() {
  std::unique_lock lk(cmdMu);
  if (!connected) return;
  stopping = true;
  // post() takes the same mutex, so it must be free for the call.
  lk.unlock();
  // Does nothing itself; it wakes the driver so that it sees stopping.
  post([] {});
  lk.lock();
  // The driver sends what is queued (resets, GOAWAY) and stops; a peer that stopped reading
  // cannot hold it: after a grace period the socket is shut under it.
  if (!doneCv.wait_for(lk, std::chrono::seconds(1), [&] { return driverDone; }) && fd >= 0) {
    ::shutdown(fd, SHUT_RDWR);
  }
  lk.unlock();
  // Joined before the session is deleted, because the driver uses the session until its last line.
  if (driver.joinable()) driver.join();
  conn->Close();
  nghttp2_session_del(session);
  session = nullptr;
  connected = false;
}

// ---- Stream ----

namespace {

// Runs f on the driver with the stream's id, while nghttp2 still knows the stream.
template <class F>
void onDriver(const std::shared_ptr<StreamState>& s, F f) {
  auto c = s->conn.lock();
  if (!c) return;
  std::weak_ptr<StreamState> w = s;
  // The command keeps the connection alive but not the stream, which may be given up while it
  // waits in the queue.
  c->post([c, w, f] {
    auto st = w.lock();
    if (!st) return;
    int32_t sid;
    {
      std::lock_guard lk(st->mu);
      sid = st->id;
    }
    // Commands run in the order posted, so the submit has already been handled; an id of 0 here
    // means that it sent nothing.
    if (sid > 0 && c->streams.count(sid)) f(c->session, sid);
  });
}

// Asks the driver to pick up the stream's queued bytes or its half-close.
void resume(const std::shared_ptr<StreamState>& s) {
  // Called after bytes or the half-close were stored under the lock, so readBody finds them when
  // it is asked again.
  onDriver(s, [](nghttp2_session* session, int32_t sid) { nghttp2_session_resume_data(session, sid); });
}

// Ends the stream at once (waiting callers return) and has the driver reset it. The stream
// leaves the table when nghttp2 reports it closed, after the reset went out.
void cancelState(const std::shared_ptr<StreamState>& s, const Error& why) {
  {
    std::lock_guard lk(s->mu);
    if (s->done) return;
    finishLocked(*s, why);
    // Unread messages are dropped, so the next Recv returns the reason at once. When the server
    // ends the stream they are delivered first.
    s->msgs.clear();
    s->queued = 0;
  }
  onDriver(s, [](nghttp2_session* session, int32_t sid) {
    nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, sid, NGHTTP2_CANCEL);
  });
}

}  // namespace

Stream::~Stream() {
  if (!s_) return;
  uint64_t h = 0;
  base::Context ctx;
  {
    std::lock_guard lk(s_->mu);
    h = s_->cancelHandle;
    ctx = s_->ctx;
    s_->cancelHandle = 0;
  }
  // Called without s_->mu, since the cancel callback takes that lock too.
  if (h) ctx.RemoveOnCancel(h);
  // Has no effect on a stream that has already ended; otherwise the server is told that nobody is
  // reading.
  cancelState(s_, ContextStatusError(base::CancelledError()));
}

base::Status Stream::Send(std::string_view message) {
  // The first byte stays zero, meaning uncompressed, and the length follows with the high byte
  // first.
  std::string frame(5, '\0');
  uint32_t len = uint32_t(message.size());
  frame[1] = char(len >> 24);
  frame[2] = char(len >> 16);
  frame[3] = char(len >> 8);
  frame[4] = char(len);
  frame.append(message);
  {
    std::unique_lock lk(s_->mu);
    // The test looks at what is queued already, not at the new message, so one larger than the
    // limit still goes through once the queue is below it.
    s_->cv.wait(lk, [&] { return s_->done || s_->pendingOut() < kSendBytes; });
    if (s_->done || s_->halfClose) return base::Fail(EndOfStream());
    s_->out.append(frame);
  }
  resume(s_);
  return base::Ok();
}

base::Status Stream::CloseSend() {
  {
    std::lock_guard lk(s_->mu);
    if (s_->halfClose) return base::Ok();
    s_->halfClose = true;
  }
  resume(s_);
  return base::Ok();
}

base::Result<std::string> Stream::Recv() {
  std::string msg;
  {
    std::unique_lock lk(s_->mu);
    // Messages come before the end: a stream that finished with two unread gives both, then the
    // ending, and the same ending on each further call.
    s_->cv.wait(lk, [&] { return !s_->msgs.empty() || s_->done; });
    if (s_->msgs.empty()) return base::Fail(*s_->end);
    msg = std::move(s_->msgs.front());
    s_->msgs.pop_front();
    s_->queued -= msg.size();
  }
  // Called after the lock is released, because onMessagePopped takes it again.
  if (auto c = s_->conn.lock()) c->onMessagePopped(s_);
  return msg;
}

MD Stream::Headers() {
  std::unique_lock lk(s_->mu);
  s_->cv.wait(lk, [&] { return s_->gotHeaders || s_->done; });
  return s_->headers;
}

MD Stream::Trailers() {
  // Does not wait, so before the stream has ended the result may be empty.
  std::lock_guard lk(s_->mu);
  return s_->trailers;
}

void Stream::Cancel(const Error& why) { cancelState(s_, why); }

// ---- ClientConn ----

ClientConn::ClientConn(std::string address, bool tls, std::shared_ptr<const netcfg::Config> net)
    : impl_(std::make_shared<ConnImpl>()) {
  impl_->address = std::move(address);
  impl_->tls = tls;
  impl_->net = net ? std::move(net) : std::make_shared<const netcfg::Config>();
}

ClientConn::~ClientConn() { Close(); }

void ClientConn::Close() {
  // A connect in progress holds this lock, so closing waits for it to finish or fail.
  std::lock_guard lk(impl_->connectMu);
  impl_->shutdown();
  // Without this mark the next NewStream would see an unconnected object and dial again.
  impl_->setBroken(Error(i18n::T("соединение закрыто"), ErrorKind::Network));
}

namespace {

// Names must be lower case already, as HTTP/2 demands; an upper-case letter is refused, not
// converted.
base::Status checkMetadata(const std::string& name, const std::string& value) {
  bool ok = !name.empty();
  for (unsigned char c : name) {
    if (!(std::isdigit(c) || (c >= 'a' && c <= 'z') || c == '-' || c == '_' || c == '.')) ok = false;
  }
  if (!ok) return base::Fail(i18n::Errorf("недопустимое имя метаданных %q", name).WithKind(ErrorKind::InvalidInput));
  // Binary values may hold any bytes, since they are sent as base64.
  if (binName(name)) return base::Ok();
  for (unsigned char c : value) {
    if (c < 0x20 || c == 0x7f) {
      return base::Fail(i18n::Errorf("недопустимое значение метаданных %q", name).WithKind(ErrorKind::InvalidInput));
    }
  }
  return base::Ok();
}

}  // namespace

base::Result<std::unique_ptr<Stream>> ClientConn::NewStream(const base::Context& ctx, std::string_view path,
                                                            const MD& md) {
  // HTTP/2 requires the names beginning with a colon to precede the ordinary headers, so metadata
  // is appended after these.
  std::vector<std::pair<std::string, std::string>> hdrs = {
      {":method", "POST"},
      {":scheme", impl_->tls ? "https" : "http"},
      {":path", std::string(path)},
      {":authority", impl_->address},
      {"content-type", "application/grpc"},
      {"te", "trailers"},
  };
  if (auto left = ctx.Remaining()) hdrs.emplace_back("grpc-timeout", EncodeTimeout(*left));
  for (const auto& [name, value] : md) {
    // Checked before dialling, so a bad pair costs no connection.
    if (auto st = checkMetadata(name, value); !st) return base::Fail(st.error());
    hdrs.emplace_back(name, binName(name) ? base::Base64Encode(value, base::Base64::RawStd) : value);
  }
  if (auto err = ctx.Err()) return base::Fail(ContextStatusError(*err));
  {
    std::lock_guard lk(impl_->connectMu);
    // A connection that broke earlier gives status 14, while a failed first dial below returns its
    // own error.
    if (auto broken = impl_->brokenError()) return base::Fail(StatusError(14, broken->message()));
    if (!impl_->connected) {
      if (auto st = impl_->connect(ctx); !st) {
        impl_->setBroken(st.error());
        // If the context ended during the dial, that is the cause to report, not the network error
        // it produced.
        if (auto err = ctx.Err()) return base::Fail(ContextStatusError(*err));
        return base::Fail(st.error());
      }
    }
  }
  auto s = std::make_shared<StreamState>();
  s->conn = impl_;
  s->ctx = ctx;
  auto stream = std::make_unique<Stream>(s);
  // The state holds the context and the context holds this callback; a strong pointer here would
  // close the circle and leak the stream.
  std::weak_ptr<StreamState> w = s;
  uint64_t h = ctx.OnCancel([w] {
    auto st = w.lock();
    if (!st) return;
    std::optional<Error> err;
    {
      std::lock_guard lk(st->mu);
      err = st->ctx.Err();
    }
    cancelState(st, ContextStatusError(err.value_or(base::CancelledError())));
  });
  {
    std::lock_guard lk(s->mu);
    s->cancelHandle = h;
  }
  impl_->post([c = impl_, s, hdrs = std::move(hdrs)]() mutable { c->submit(s, std::move(hdrs)); });
  {
    std::lock_guard lk(impl_->cmdMu);
    // A driver that has already stopped ignores the posted submit, so the stream is ended here;
    // otherwise Recv would wait for ever.
    if (impl_->driverDone) {
      std::lock_guard sl(s->mu);
      finishLocked(*s, StatusError(14, impl_->broken ? impl_->broken->message() : i18n::T("соединение закрыто")));
    }
  }
  return stream;
}

}  // namespace corvane::grpcx::internal
