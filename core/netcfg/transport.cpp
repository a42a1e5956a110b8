// The HTTP transport on libcurl: one easy handle driven by its own multi handle per round
// trip, so a cancelled context wakes the poll at once. Handles are pooled per transport and
// keep their connections between round trips. In a fiber of a send loop (loop.h) the loop's
// multi handle drives it instead, together with the round trips of the loop's other fibers.
#include "core/netcfg/transport.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "core/base/format.h"
#include "core/base/http.h"
#include "core/base/text.h"
#include "core/base/url.h"
#include "core/i18n/i18n.h"
#include "core/netcfg/internal.h"
#include "core/netcfg/loopparts.h"

namespace corvane::netcfg {
namespace {

using base::ErrorKind;

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool iequal(std::string_view a, std::string_view b) { return base::EqualFold(a, b); }

bool hasHeader(const HeaderList& h, std::string_view name) {
  for (const auto& [k, v] : h) {
    if (iequal(k, name)) return true;
  }
  return false;
}

bool badHeaderText(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

ErrorKind kindOf(CURLcode c) {
  switch (c) {
    case CURLE_COULDNT_CONNECT: return ErrorKind::ConnectionRefused;
    case CURLE_COULDNT_RESOLVE_HOST: return ErrorKind::HostNotFound;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY: return ErrorKind::Proxy;
    case CURLE_OPERATION_TIMEDOUT: return ErrorKind::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR: return ErrorKind::TLS;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING: return ErrorKind::ConnectionReset;
    default: return ErrorKind::Network;
  }
}

struct Exchange {
  const Request* req = nullptr;
  Response res;
  bool compressed = false;
  bool stopped = false;
  bool bodyBegan = false;  // some body bytes arrived
  const TLSConfig* tls = nullptr;
  std::optional<base::Clock::time_point> tlsStarted;  // when libcurl set up the hand-shake
};

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::string_view line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  Response& r = ex->res;
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim answer before it is forgotten.
    r.Header.clear();
    auto sp = line.find(' ');
    r.Proto = std::string(line.substr(0, sp));
    // curl writes "HTTP/2" and "HTTP/3"; the record and the trace both say "HTTP/2.0".
    if (r.Proto == "HTTP/2" || r.Proto == "HTTP/3") r.Proto += ".0";
    std::string_view rest = sp == std::string_view::npos ? "" : line.substr(sp + 1);
    r.Status = std::atoi(std::string(rest.substr(0, 3)).c_str());
    r.Reason = rest.size() > 4 ? std::string(rest.substr(4)) : "";
    return size * n;
  }
  if (line.empty()) {
    if (r.Status >= 200) {
      r.HeadAt = base::Clock::now();
      if (ex->req->OnHead && !ex->req->OnHead(r)) {
        ex->stopped = true;
        return 0;
      }
    }
    return size * n;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return size * n;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (r.Header.empty()) r.Header.reserve(8);
  r.Header.emplace_back(base::CanonicalHeaderKey(line.substr(0, colon)), std::string(value));
  return size * n;
}

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  size_t len = size * n;
  std::string_view chunk(data, len);
  if (len > 0) ex->bodyBegan = true;
  if (ex->req->OnBody) {
    if (!ex->req->OnBody(chunk)) {
      ex->stopped = true;
      return 0;
    }
    return len;
  }
  int64_t max = ex->req->MaxBody;
  if (max > 0 && int64_t(ex->res.Body.size() + len) > max) {
    ex->res.Body.append(chunk.substr(0, size_t(max) - ex->res.Body.size()));
    ex->res.Truncated = true;
    ex->stopped = true;
    return 0;
  }
  ex->res.Body.append(chunk);
  return len;
}

int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  DebugKind k;
  switch (type) {
    case CURLINFO_TEXT: k = DebugKind::Text; break;
    case CURLINFO_HEADER_IN: k = DebugKind::HeaderIn; break;
    case CURLINFO_HEADER_OUT: k = DebugKind::HeaderOut; break;
    case CURLINFO_DATA_IN: k = DebugKind::DataIn; break;
    case CURLINFO_DATA_OUT: k = DebugKind::DataOut; break;
    case CURLINFO_SSL_DATA_IN: k = DebugKind::TLSIn; break;
    case CURLINFO_SSL_DATA_OUT: k = DebugKind::TLSOut; break;
    default: return 0;
  }
  ex->req->Debug(k, std::string_view(data, size));
  return 0;
}

CURLcode onSSLContext(CURL*, void* sslctx, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  ex->tlsStarted = base::Clock::now();
  return ex->tls->Apply(static_cast<SSL_CTX*>(sslctx)) ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

// libcurl reads socks5:// as "resolve here"; the proxy resolves names for us, as for socks5h.
std::string curlProxy(std::string p) {
  if (base::ToLower(p.substr(0, 9)) == "socks5://") p = "socks5h://" + p.substr(9);
  return p;
}

int64_t usOf(CURL* e, CURLINFO info) {
  curl_off_t v = 0;
  curl_easy_getinfo(e, info, &v);
  return int64_t(v);
}

// The failure of a finished transfer, read from the handle before it goes back to the pool.
base::Error curlError(CURL* e, CURLcode code, const char* errbuf) {
  std::string msg = errbuf[0] ? errbuf : curl_easy_strerror(code);
  while (!msg.empty() && msg.back() == '\n') msg.pop_back();
  ErrorKind kind = kindOf(code);
  if (code == CURLE_COULDNT_CONNECT) {
    // curl words every failed connect alike; the socket's own error tells them apart.
    long osErr = 0;
    curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &osErr);
    if (osErr == ENETUNREACH || osErr == EHOSTUNREACH) kind = ErrorKind::Unreachable;
    else if (osErr != 0 && osErr != ECONNREFUSED) kind = ErrorKind::Network;
  }
  long connectCode = 0, proxyError = 0;
  curl_easy_getinfo(e, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  curl_easy_getinfo(e, CURLINFO_PROXY_ERROR, &proxyError);
  if ((connectCode != 0 && connectCode != 200) || proxyError != CURLPX_OK) kind = ErrorKind::Proxy;
  return base::Error(msg, kind);
}

}  // namespace

std::string Response::Get(std::string_view name) const {
  for (const auto& [k, v] : Header) {
    if (iequal(k, name)) return v;
  }
  return {};
}

// An easy handle on its own multi handle, configured once with what every round trip of its
// transport shares; a round trip sets only what differs between requests. The header list
// stays with the handle and is built again only when the rows change.
struct Transport::Handle {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* list = nullptr;
  std::vector<std::string> rows;  // the text of list's rows
  // The address parsed by libcurl's own parser, kept while requests go to the same one.
  CURLU* url = nullptr;
  std::string urlText;
  std::optional<std::string> proxy;  // as last set
  int gzip = -1;                     // whether gzip was last asked for; -1: never set
  std::thread::id user;              // the thread of its last round trip
  char errbuf[CURL_ERROR_SIZE] = {};
  ~Handle() {
    curl_url_cleanup(url);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    curl_slist_free_all(list);
  }
};

struct Transport::Pool {
  std::mutex mu;
  std::vector<std::shared_ptr<Handle>> free;
};

Transport::Transport(TransportSettings s) : settings_(std::move(s)), pool_(std::make_unique<Pool>()) { globalInit(); }

Transport::~Transport() = default;

void Transport::CloseIdle() {
  std::lock_guard l(pool_->mu);
  pool_->free.clear();
}

std::shared_ptr<Transport::Handle> Transport::newHandle() const {
  auto h = std::make_shared<Handle>();
  h->easy = curl_easy_init();
  h->multi = curl_multi_init();
  curl_multi_setopt(h->multi, CURLMOPT_MAXCONNECTS, long(settings_.MaxIdleConns));
  CURL* e = h->easy;
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, h->errbuf);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  // The path goes out as built: signatures and Digest answers cover it with its dot segments.
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, onDebug);
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(settings_.ConnectTimeout.count()));
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, long(settings_.KeepAlive.count()));
  curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, long(settings_.KeepAlive.count()));
  curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, long(settings_.IdleTimeout.count()));
  curl_easy_setopt(e, CURLOPT_EXPECT_100_TIMEOUT_MS, long(settings_.ExpectContinueTimeout.count()));
  curl_easy_setopt(e, CURLOPT_FORBID_REUSE, settings_.DisableKeepAlive ? 1L : 0L);

  // TLS.
  const TLSConfig& tls = settings_.TLS;
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, tls.InsecureSkipVerify ? 0L : 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, tls.InsecureSkipVerify ? 0L : 2L);
  curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, onSSLContext);
  // libcurl would otherwise load its own CA file and folder, lazily during the hand-shake, into
  // the store our context function installed; that store is shared by every connection of the
  // pool, and loading into it from several threads at once corrupts it.
  curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(e, CURLOPT_PROXY_CAINFO, nullptr);
  curl_easy_setopt(e, CURLOPT_PROXY_CAPATH, nullptr);
  // Our context function decides the trust; a cached session of other settings must not skip it.
  curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  curl_easy_setopt(e, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
  // The proxy chosen per request is final: libcurl would otherwise drop it for a host named in
  // NO_PROXY, read from the environment on every transfer.
  curl_easy_setopt(e, CURLOPT_NOPROXY, "");
  return h;
}

namespace {

// The wire text of a header row: "Name: value", or "Name;" for an empty value.
void rowText(std::string& out, std::string_view k, std::string_view v) {
  out.assign(k);
  if (v.empty()) {
    out += ';';
  } else {
    out += ": ";
    out += v;
  }
}

bool rowIs(std::string_view row, std::string_view k, std::string_view v) {
  if (v.empty()) return row.size() == k.size() + 1 && row.starts_with(k) && row.back() == ';';
  return row.size() == k.size() + 2 + v.size() && row.starts_with(k) && row.substr(k.size(), 2) == ": " &&
         row.ends_with(v);
}

bool offWire(std::string_view k) {
  return iequal(k, "Host") || iequal(k, "Content-Length") || iequal(k, "Transfer-Encoding");
}

}  // namespace

void Transport::setURL(Handle& h, const std::string& url) const {
  if (h.url && h.urlText == url) return;
  // Parsed as libcurl parses an address given as text, into a fresh handle (one that holds an
  // address would read the next as relative to it); one it refuses goes as text, so that the
  // transfer fails with libcurl's own words for it.
  curl_easy_setopt(h.easy, CURLOPT_CURLU, nullptr);
  curl_url_cleanup(h.url);
  h.url = curl_url();
  h.urlText.clear();
  unsigned flags = CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS;
  if (h.url && curl_url_set(h.url, CURLUPART_URL, url.c_str(), flags) == CURLUE_OK) {
    curl_easy_setopt(h.easy, CURLOPT_CURLU, h.url);
    h.urlText = url;
    return;
  }
  curl_url_cleanup(h.url);
  h.url = nullptr;
  curl_easy_setopt(h.easy, CURLOPT_URL, url.c_str());
}

void Transport::setHeaders(Handle& h, const HeaderList& header, bool sendsBody) const {
  // The rows as they go out, with empty values that hold back the ones libcurl adds itself.
  std::string_view blanks[3];
  size_t nblank = 0;
  if (!hasHeader(header, "Accept")) blanks[nblank++] = "Accept:";
  // libcurl asks for 100-continue only before a body.
  if (sendsBody && !hasHeader(header, "Expect")) blanks[nblank++] = "Expect:";
  if (sendsBody && !hasHeader(header, "Content-Type")) blanks[nblank++] = "Content-Type:";
  size_t n = 0;
  bool same = true;
  for (const auto& [k, v] : header) {
    if (offWire(k)) continue;
    if (n >= h.rows.size() || !rowIs(h.rows[n], k, v)) same = false;
    ++n;
  }
  for (size_t i = 0; i < nblank && same; ++i) same = n + i < h.rows.size() && h.rows[n + i] == blanks[i];
  if (same && n + nblank == h.rows.size() && (h.list || h.rows.empty())) return;

  h.rows.clear();
  for (const auto& [k, v] : header) {
    if (offWire(k)) continue;
    rowText(h.rows.emplace_back(), k, v);
  }
  for (size_t i = 0; i < nblank; ++i) h.rows.emplace_back(blanks[i]);
  curl_slist* list = nullptr;
  for (const auto& r : h.rows) list = curl_slist_append(list, r.c_str());
  curl_easy_setopt(h.easy, CURLOPT_HTTPHEADER, list);
  curl_slist_free_all(h.list);
  h.list = list;
}

base::Result<Response> Transport::RoundTrip(const base::Context& ctx, const Request& req) {
  if (auto err = ctx.Err()) return base::Fail(*err);
  for (const auto& [k, v] : req.Header) {
    if (k.empty() || badHeaderText(k) || badHeaderText(v) || k.find_first_of(" :") != std::string::npos) {
      return base::Fail(i18n::Errorf("недопустимое поле заголовка %q", k).WithKind(ErrorKind::InvalidInput));
    }
  }
  // The scheme only: the client hands the address it parsed for the hop.
  std::string scheme;
  if (req.Parsed) {
    scheme = req.Parsed->scheme;
  } else {
    auto url = base::ParseURL(req.URL);
    if (!url) return base::Fail(url.error().WithKind(ErrorKind::InvalidInput));
    scheme = url->scheme;
  }
  if (scheme != "http" && scheme != "https") {
    return base::Fail(i18n::Errorf("неподдерживаемая схема протокола %q", scheme).WithKind(ErrorKind::Unsupported));
  }

  // A thread takes back the handle it used last when it is free: libcurl frees what a transfer
  // left at the start of the next one, and memory freed on the thread that allocated it stays
  // out of the allocator's cross-thread path.
  std::shared_ptr<Handle> h;
  auto me = std::this_thread::get_id();
  {
    std::lock_guard l(pool_->mu);
    auto& free = pool_->free;
    auto own = std::find_if(free.rbegin(), free.rend(), [&](const auto& f) { return f->user == me; });
    if (own != free.rend()) {
      h = std::move(*own);
      free.erase(std::next(own).base());
    } else if (!free.empty()) {
      h = std::move(free.back());
      free.pop_back();
    }
  }
  if (!h) h = newHandle();
  h->user = me;
  CURL* e = h->easy;
  Exchange ex;
  ex.req = &req;
  ex.tls = &settings_.TLS;
  h->errbuf[0] = 0;

  setURL(*h, req.URL);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &ex);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, req.HTTP1Only ? long(CURL_HTTP_VERSION_1_1) : long(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(e, CURLOPT_VERBOSE, req.Debug ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_DEBUGDATA, &ex);

  // Method and body. HTTPGET puts back what a previous request of the handle changed.
  bool head = req.Method == "HEAD";
  bool sendsBody = !req.Body.empty() || req.Method == "POST" || req.Method == "PUT" || req.Method == "PATCH";
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  const char* custom = nullptr;
  if (head) {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (sendsBody) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.Body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, req.Body.data());
    if (req.Method != "POST") custom = req.Method.c_str();
  } else if (req.Method != "GET") {
    custom = req.Method.c_str();
  }
  curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, custom);

  // Headers: the caller's rows as given; nothing libcurl would add on its own.
  setHeaders(*h, req.Header, sendsBody);
  ex.compressed = req.Compress && !head && !hasHeader(req.Header, "Accept-Encoding");
  if (h->gzip != int(ex.compressed)) {
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, ex.compressed ? "gzip" : nullptr);
    h->gzip = int(ex.compressed);
  }

  // Proxy: chosen here for this URL and set explicitly, so libcurl never reads the environment.
  std::string proxy;
  if (settings_.Proxy) {
    if (auto p = settings_.Proxy(req.URL)) proxy = curlProxy(*p);
  }
  if (h->proxy != proxy) {
    curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
    h->proxy = std::move(proxy);
  }

  CURLcode code = CURLE_OK;
  std::optional<base::Error> ctxErr;
  // libcurl bounds the TCP connect and the TLS hand-shake together; the hand-shake has a
  // limit of its own, counted from when libcurl set it up.
  auto handshakeOver = [&] {
    return ex.tlsStarted && base::Clock::now() - *ex.tlsStarted > settings_.TLSHandshakeTimeout &&
           usOf(e, CURLINFO_APPCONNECT_TIME_T) == 0;
  };
  auto handshakeError = [] { return i18n::Errorf("истекло время TLS-рукопожатия").WithKind(ErrorKind::Timeout); };
  SendLoop* loop = SendLoop::Current();
  if (loop) {
    // In a fiber of a send loop: the loop's multi handle carries the transfer, and the fiber
    // waits for its end while the loop runs the others.
    CURLM* multi = loop->impl().multi;
    auto t = std::make_shared<LoopTransfer>();
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_multi_add_handle(multi, e);
    uint64_t cancelHook = ctx.OnCancel([t] { t->done.Set(); });
    while (!t->finished) {
      auto wake = base::Clock::now() + std::chrono::seconds(1);
      if (auto dl = ctx.Deadline(); dl && *dl < wake) wake = *dl;
      t->done.WaitUntil(wake);
      if (t->finished) break;
      if ((ctxErr = ctx.Err())) break;
      if (handshakeOver()) {
        ctxErr = handshakeError();
        break;
      }
    }
    ctx.RemoveOnCancel(cancelHook);
    if (!t->finished) curl_multi_remove_handle(multi, e);
    curl_easy_setopt(e, CURLOPT_PRIVATE, nullptr);
    code = t->code;
  } else {
    // Run on the handle's own multi, so cancellation only has to wake its poll.
    curl_multi_add_handle(h->multi, e);
    std::weak_ptr<Handle> weak = h;
    uint64_t cancelHook = ctx.OnCancel([weak] {
      if (auto s = weak.lock()) curl_multi_wakeup(s->multi);
    });
    bool done = false;
    while (!done) {
      int running = 0;
      CURLMcode mc = curl_multi_perform(h->multi, &running);
      if (mc != CURLM_OK) {
        code = CURLE_FAILED_INIT;
        break;
      }
      int left = 0;
      while (CURLMsg* m = curl_multi_info_read(h->multi, &left)) {
        if (m->msg == CURLMSG_DONE) {
          code = m->data.result;
          done = true;
        }
      }
      if (done) break;
      if ((ctxErr = ctx.Err())) break;
      int wait = 1000;
      if (auto rem = ctx.Remaining()) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*rem).count();
        wait = int(std::clamp<long long>(ms + 1, 0, 1000));
      }
      curl_multi_poll(h->multi, nullptr, 0, wait, nullptr);
      if ((ctxErr = ctx.Err())) break;
      if (handshakeOver()) {
        ctxErr = handshakeError();
        break;
      }
    }
    ctx.RemoveOnCancel(cancelHook);
  }

  Response& res = ex.res;
  res.Time.DNS = usOf(e, CURLINFO_NAMELOOKUP_TIME_T);
  res.Time.Connect = usOf(e, CURLINFO_CONNECT_TIME_T);
  res.Time.TLS = usOf(e, CURLINFO_APPCONNECT_TIME_T);
  res.Time.FirstByte = usOf(e, CURLINFO_STARTTRANSFER_TIME_T);
  res.Time.Total = usOf(e, CURLINFO_TOTAL_TIME_T);
  char* ip = nullptr;
  long port = 0;
  curl_easy_getinfo(e, CURLINFO_PRIMARY_IP, &ip);
  curl_easy_getinfo(e, CURLINFO_PRIMARY_PORT, &port);
  if (ip && *ip) res.RemoteAddr = internal::JoinHostPort(ip, std::to_string(port));
  if (!loop) curl_multi_remove_handle(h->multi, e);
  // The exchange's callbacks end with it: nothing may report to it once the handle idles.
  if (req.Debug) curl_easy_setopt(e, CURLOPT_VERBOSE, 0L);

  std::optional<base::Error> curlErr;
  if (!ctxErr && code != CURLE_OK && !(code == CURLE_WRITE_ERROR && ex.stopped)) curlErr = curlError(e, code, h->errbuf);
  bool reusable = !ctxErr && (code == CURLE_OK || ex.stopped);
  if (reusable) {
    std::lock_guard l(pool_->mu);
    if (int(pool_->free.size()) < std::max(1, settings_.MaxIdleConns)) pool_->free.push_back(std::move(h));
  }

  // A body that broke off keeps what arrived, for a record that shows it with the failure.
  auto fail = [&](base::Error err) -> base::Result<Response> {
    if (ex.bodyBegan) err = err.WithDetail(std::make_shared<const PartialResponse>(std::move(ex.res)));
    return base::Fail(std::move(err));
  };
  if (ctxErr) return fail(*ctxErr);
  if (curlErr) return fail(*curlErr);
  if (res.HeadAt == base::Clock::time_point{}) res.HeadAt = base::Clock::now();
  std::string length = res.Get("Content-Length");
  if (!length.empty() && length.find_first_not_of("0123456789") == std::string::npos && length.size() < 19) {
    res.ContentLength = std::stoll(length);
  }
  if (ex.compressed && iequal(res.Get("Content-Encoding"), "gzip")) {
    // The body was decoded here: its encoding and length no longer describe it.
    std::erase_if(res.Header, [](const auto& kv) {
      return iequal(kv.first, "Content-Encoding") || iequal(kv.first, "Content-Length");
    });
    res.ContentLength = -1;
    res.Uncompressed = true;
  }
  return std::move(ex.res);
}

}  // namespace corvane::netcfg
