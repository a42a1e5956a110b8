// WebSocket sessions: the dial through the network settings, the events of the read loop,
// sending and closing.
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "core/base/base64.h"
#include "core/base/fsutil.h"
#include "core/base/url.h"
#include "core/base/utf8.h"
#include "core/i18n/i18n.h"
#include "core/netcfg/netcfg.h"
#include "core/stream/internal.h"
#include "core/stream/wsconn.h"

namespace corvane::stream {
namespace internal {

// Shared by the WS and the read loop's two callbacks. The callbacks hold this state and not the
// WS, so they do not keep the session object alive.
struct WSState {
  Emit emit;
  base::Context session;
  base::Canceller cancel;
  // Set on the thread that calls Close and read by the read loop's end handler, hence atomic.
  std::atomic<bool> closedByUs{false};
  std::once_flag once;
};

}  // namespace internal

namespace {

using internal::Make;

constexpr auto kHandshakeLimit = std::chrono::seconds(20);
// Bounds a Send and also the closing in Close.
constexpr auto kSendLimit = std::chrono::milliseconds(15000);
constexpr size_t kReadLimit = 16 << 20;
constexpr int kNormalClosure = 1000;

// These texts are the library's own and never translated.
base::Error wsError(const base::Error& cause) {
  const base::FormatArg args[] = {base::FormatArg(cause)};
  // The wrapped error keeps the kind of its cause, so callers can still test for a timeout or a
  // cancel.
  return i18n::ErrorFromArgs("WebSocket: %w", args).WithKind(cause.kind());
}

base::Error wsError(std::string_view status, const base::Error& cause) {
  const base::FormatArg args[] = {base::FormatArg(status), base::FormatArg(cause)};
  return i18n::ErrorFromArgs("WebSocket: %s: %w", args).WithKind(cause.kind());
}

// The length 3 is given because the literal holds a NUL, where a view made from the bare literal
// would end.
bool badText(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

}  // namespace

// The hook was made from conn_, so it comes off before the connection goes, and before cancel,
// which would otherwise run it.
WS::~WS() {
  state_->session.RemoveOnCancel(cancelHook_);
  state_->cancel();
  conn_.reset();
}

// "out" is reported before the write: the read loop reports on its own thread, and the answer
// could otherwise come ahead of the text it answers.
base::Status WS::Send(const base::Context& ctx, std::string_view text) {
  state_->emit(Make(KindOut, std::string(text)));
  // The limit is laid over the caller's context, so an earlier deadline or a cancel there still
  // ends the write.
  auto [sctx, release] = base::WithTimeout(ctx, kSendLimit);
  auto st = conn_->Write(sctx, std::string(text), kSendLimit);
  release();
  if (!st) {
    state_->emit(Make(KindError, st.error().message()));
    return st;
  }
  return base::Ok();
}

// The flag is set first, so the read loop reports this end as our own. The session is cancelled
// only after the close, since the cancel hook aborts the connection. A second caller arriving
// meanwhile waits in call_once until the first is done.
void WS::Close() {
  std::call_once(state_->once, [this] {
    state_->closedByUs = true;
    conn_->Close(kNormalClosure, kSendLimit);
    state_->cancel();
  });
}

// Checks the input, dials through the proxy settings, does the handshake and only then builds the
// WS. Each failure returns before the first emit.
base::Result<std::shared_ptr<WS>> DialWS(const base::Context& ctx, std::string_view url,
                                         const base::HeaderList& headers,
                                         const std::vector<std::string>& subprotocols, Emit emit) {
  // A line break in a header would let the text write its own request lines.
  for (const auto& [k, v] : headers) {
    if (!base::IsToken(k) || badText(v)) {
      return base::Fail(wsError(i18n::Errorf("недопустимое поле заголовка %q", k).WithKind(base::ErrorKind::InvalidInput)));
    }
  }
  for (const auto& p : subprotocols) {
    if (badText(p)) {
      return base::Fail(wsError(i18n::Errorf("недопустимое поле заголовка %q", "Sec-WebSocket-Protocol").WithKind(base::ErrorKind::InvalidInput)));
    }
  }
  auto u = base::ParseURL(url);
  if (!u) return base::Fail(wsError(u.error().WithKind(base::ErrorKind::InvalidInput)));
  bool secure = u->scheme == "wss";
  if (!secure && u->scheme != "ws") {
    return base::Fail(wsError(i18n::Errorf("неподдерживаемая схема протокола %q", u->scheme).WithKind(base::ErrorKind::Unsupported)));
  }

  // The session context lasts as long as the WS. The handshake context is its child, and its 20
  // seconds cover both the dial and the handshake.
  auto [session, cancel] = base::WithCancel(ctx);
  auto [hs, hsDone] = base::WithTimeout(session, kHandshakeLimit);
  // Failures from here on return through this, which releases both contexts.
  auto fail = [&, cancel = cancel, hsDone = hsDone](base::Error e) -> base::Result<std::shared_ptr<WS>> {
    hsDone();
    cancel();
    return base::Fail(std::move(e));
  };

  // The proxy and certificate rules of the http:// and https:// form of the address.
  auto cfg = netcfg::From(ctx);
  base::URL asHTTP = *u;
  asHTTP.scheme = secure ? "https" : "http";
  std::optional<std::string> proxy;
  auto chooser = cfg->ProxyFunc();
  if (!chooser) return fail(wsError(chooser.error()));
  if (*chooser) proxy = (*chooser)(asHTTP.String());
  // The dial needs a port: a wss address with host "a" gives "a:443", while "a:9000" stays as it
  // is.
  std::string address = u->Port().empty() ? u->host + (secure ? ":443" : ":80") : u->host;

  internal::Dial d;
  d.tls = secure;
  if (secure) {
    auto tls = cfg->TLS(u->host);
    if (!tls) return fail(wsError(tls.error()));
    d.tlsConfig = std::move(*tls);
    d.serverName = u->Hostname();
  }
  auto conn = netcfg::DialThrough(hs, proxy, address);
  if (!conn) return fail(wsError(conn.error()));
  // Bytes the proxy sent after its answer belong to the connection.
  if (auto* tcp = dynamic_cast<netcfg::TCPConn*>(conn->get()); tcp && tcp->Buffered() > 0) {
    d.buffered.resize(tcp->Buffered());
    auto n = tcp->Read(d.buffered.data(), d.buffered.size());
    d.buffered.resize(n ? *n : 0);
  }
  // The duplicate keeps the socket open for the WebSocket code when the connection object it came
  // from is closed.
  d.fd = ::dup((*conn)->Fd());
  (*conn)->Close();
  if (d.fd < 0) return fail(wsError(base::ErrnoError(errno, "dup", "")));
  d.host = u->HostHeader();
  d.target = u->RequestURI();
  d.headers = headers;
  d.subprotocols = subprotocols;

  internal::Answer answer;
  auto wc = internal::WSConn::Open(hs, std::move(d), answer, kReadLimit);
  if (!wc) {
    // A status of 0 means no answer was read, so the error names only the cause.
    if (answer.status != 0) {
      return fail(wsError(internal::StatusLine(answer.status, answer.reason), wc.error()));
    }
    return fail(wsError(wc.error()));
  }

  // The constructor is private and open to this friend, but not to make_shared.
  std::shared_ptr<WS> ws(new WS());
  auto st = std::make_shared<internal::WSState>();
  st->emit = std::move(emit);
  st->session = session;
  st->cancel = cancel;
  ws->state_ = st;
  ws->conn_ = std::move(*wc);
  // Reported before Start, so that no message can come ahead of "open".
  st->emit(Make(KindOpen, headerText(internal::StatusLine(answer.status, answer.reason), answer.headers)));
  internal::WSConn* raw = ws->conn_.get();
  // From here a cancel of the dial context or of the session aborts the connection, which ends a
  // read that is waiting.
  ws->cancelHook_ = session.OnCancel(raw->Aborter());
  raw->Start(
      [st](internal::Message m) {
        Event e = Make(KindIn);
        // Text that is not valid UTF-8 goes out as Base64 with the binary mark, and the session
        // goes on.
        if (m.binary || !base::ValidUTF8(m.data)) {
          e.Data = base::Base64Encode(m.data);
          e.Binary = true;
        } else {
          e.Data = std::move(m.data);
        }
        st->emit(e);
      },
      [st](internal::ReadEnd end) {
        // Our own Close is ruled out first, since the peer's reply to it may also count as a close
        // by the peer. An end that is neither a close nor a cancel gives an error, then an empty
        // close.
        if (end.peerClosed && !st->closedByUs) {
          st->emit(Make(KindClose, i18n::Tf("закрыто сервером: %d %s", end.code, end.reason)));
        } else if (st->session.Done() || st->closedByUs) {
          st->emit(Make(KindClose, i18n::T("соединение закрыто")));
        } else {
          st->emit(Make(KindError, end.error.message()));
          st->emit(Make(KindClose));
        }
        st->cancel();
      });
  // Ends only the handshake limit; the session context stays live.
  hsDone();
  return ws;
}

}  // namespace corvane::stream
