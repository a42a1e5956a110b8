// Protocol methods beyond plain sending: code snippets, saving a log or a response body, the
// mock server, the GraphQL schema and gRPC service lists of a request's target, .proto file
// choice, and stream sessions (server-sent events, WebSocket, gRPC) reported as stream:event.

#include <cerrno>
#include <chrono>
#include <charconv>
#include <system_error>

#include "core/base/atomicfile.h"
#include "core/base/base64.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/base/timeutil.h"
#include "core/i18n/i18n.h"
#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/methods.h"

namespace corvane::desktop {
namespace {

namespace wsp = corvane::workspace;

// Snippets, schema queries and service lists end after this, whatever the time-out setting.
constexpr std::chrono::seconds kQueryLimit{30};

stream::Event event(std::string_view kind, std::string data) {
  return {.Time = base::Time::Now(), .Kind = std::string(kind), .Data = std::move(data)};
}

// "name=value, name=value".
std::string pairs(const grpcx::MD& md) {
  std::string out;
  for (const auto& [name, value] : md) {
    // The separator goes in before each pair except the first, so a=1 and b=2 give "a=1, b=2" and
    // empty metadata gives an empty string.
    if (!out.empty()) out += ", ";
    out += name + "=" + value;
  }
  return out;
}

// The name the page proposes, as the dialog's suggestion only: its last path element.
std::string suggestion(std::string_view name) {
  // The page may send a whole path: "../../etc/log.json" suggests "log.json". Results that name no
  // file become an empty suggestion.
  std::string last = base::Base(name);
  return last == "." || last == "/" || last == ".." ? std::string() : last;
}

// Shows the save dialog and writes the bytes where the user chose.
base::Result<std::string> saveChosen(Shell& shell, DialogOptions o, std::string_view bytes) {
  auto path = shell.SaveFile(o);
  if (!path) return base::Fail(path.error());
  // An empty path means the user cancelled. That is a success with an empty string, so callers can
  // tell it from a failed write.
  if (path->empty()) return std::string();
  if (auto s = base::WriteFileAtomic(*path, bytes, 0644); !s) return base::Fail(s.error());
  return *path;
}

// Looks at the typed error code first, then falls back to the message text in lower case, since
// the wording differs by platform: "address already in use" on POSIX systems, "only one usage" on
// Windows.
bool addressInUse(const base::Error& e) {
  if (const auto* l = e.As<mock::ListenError>(); l && l->Code == std::errc::address_in_use) return true;
  std::string text = base::ToLower(e.message());
  return text.find("address already in use") != std::string::npos || text.find("only one usage") != std::string::npos;
}

// The number of a page's session id "s<n>"; 0 for anything else.
int64_t sessionNumber(std::string_view id) {
  if (id.size() < 2 || id[0] != 's') return 0;
  int64_t n = 0;
  auto [end, ec] = std::from_chars(id.data() + 1, id.data() + id.size(), n);
  // The whole rest of the id must be a positive number: "s12" gives 12, while "s0", "s-3", "s4x"
  // and a number too large for 64 bits give 0.
  return ec == std::errc() && end == id.data() + id.size() && n > 0 ? n : 0;
}

// The Sec-WebSocket-Protocol header's parts, trimmed; the header itself is removed.
std::vector<std::string> takeSubprotocols(base::HeaderList& headers) {
  std::vector<std::string> out;
  for (const std::string& value : headers.Values("Sec-WebSocket-Protocol")) {
    size_t start = 0;
    // The bound includes value.size() so that a trailing comma is handled: for "chat, v2," the
    // last round starts at 9, takes an empty part, skips it and stops.
    while (start <= value.size()) {
      size_t comma = value.find(',', start);
      std::string part = base::TrimSpace(value.substr(start, comma == value.npos ? value.npos : comma - start));
      if (!part.empty()) out.push_back(std::move(part));
      if (comma == value.npos) break;
      start = comma + 1;
    }
  }
  // The names travel to DialWS as an argument of their own, so the header must not stay in the
  // list beside them.
  headers.Del("Sec-WebSocket-Protocol");
  return out;
}

// http becomes ws and https wss; ws and wss stay; nothing else in the address changes.
std::string wsAddress(const std::string& url) {
  std::string lower = base::ToLower(url.substr(0, 8));
  if (lower.starts_with("https://")) return "wss" + url.substr(5);
  if (lower.starts_with("http://")) return "ws" + url.substr(4);
  return url;
}

}  // namespace

void session::Close() {
  cancel();
  // At most one of the two handles is set. A server-sent events session has neither, and the
  // cancelled context alone has to end it.
  if (ws) ws->Close();
  if (grpc) grpc->Close();
}

// Holds mu only while copying the settings, so the result is a snapshot that later changes to cfg
// don't touch. The network configuration goes in as a shared constant object.
runner::Options App::optionsWith(netcfg::Config net) {
  runner::Options o;
  {
    std::lock_guard l(mu);
    o.Timeout = base::SecondsDuration(double(cfg.TimeoutSec));
    o.FollowRedirects = cfg.FollowRedirects;
    o.InsecureTLS = cfg.InsecureTLS;
  }
  o.Net = std::make_shared<const netcfg::Config>(std::move(net));
  return o;
}

// netConfig() is evaluated before optionsWith takes mu, so its work is not done under that lock.
runner::Options App::runnerOpts() { return optionsWith(netConfig()); }

std::vector<codegen::Lang> App::CodegenLangs() { return codegen::Langs(); }

base::Result<std::string> App::Snippet(collection::Request request, std::string envFile, std::string lang) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  auto [c, cancel] = base::WithTimeout(netCtx(), kQueryLimit);
  auto out = (*w)->Snippet(c, request, envFile, lang);
  // Runs after the result is stored and before it is returned, so the context ends for success and
  // failure alike.
  cancel();
  return out;
}

base::Result<std::string> App::SaveTextFile(std::string fileName, std::string text) {
  return saveChosen(shell(),
                    {.Title = i18n::T("Сохранить лог"),
                     .FileName = suggestion(fileName),
                     .Filters = {{i18n::T("JSON (*.json)"), "*.json"}}},
                    text);
}

base::Result<std::string> App::SaveResponseBody(std::string fileName, std::string body, std::string encoding) {
  // Decoding comes before the dialog, so invalid Base64 fails without asking the user for a place.
  // "AP8KDQ==" becomes the bytes 00 FF 0A 0D; with another encoding value the text is written as
  // it stands.
  if (encoding == "base64") {
    auto bytes = base::Base64Decode(body);
    if (!bytes) return base::Fail(bytes.error());
    body = std::move(*bytes);
  }
  return saveChosen(shell(), {.Title = i18n::T("Сохранить ответ"), .FileName = suggestion(fileName)}, body);
}

base::Result<desktop::MockState> App::MockStart(int64_t port, std::string envFile) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  // Held to the end of the method, so two starts cannot interleave between closing the old server
  // and storing the new one.
  std::lock_guard l(mock.mu);
  // The old server goes first, which lets a restart use the same port. If the new start then
  // fails, no server is left running.
  if (mock.server) {
    (void)mock.server->Close();
    mock.server.reset();
  }
  // Listens on loopback only. Port 0 lets the system pick a free port, which is why the reply
  // takes its URL from the server and not from the argument. The callback holds a bare App
  // pointer, so the server must stop before the App goes.
  auto srv = mock::Server::Start(base::Format("127.0.0.1:%d", port), (*w)->MockRoutes(envFile),
                                 [this](const mock::Hit& h) { emit("mock:hit", Encode(h)); });
  if (!srv) {
    if (addressInUse(srv.error())) return base::Fail(i18n::Errorf("Порт %d занят — выберите другой", port));
    return base::Fail(i18n::Errorf("не удалось запустить mock-сервер на порту %d: %w", port, srv.error()));
  }
  mock.server = std::move(*srv);
  mock.env = envFile;
  return desktop::MockState{.Running = true, .URL = mock.server->URL(), .Routes = mock.server->Routes()};
}

void App::MockStop() { stopMock(); }

base::Result<desktop::MockState> App::MockState(std::string envFile) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  std::vector<mock::Route> routes = (*w)->MockRoutes(envFile);
  std::lock_guard l(mock.mu);
  if (!mock.server) return desktop::MockState{.Routes = std::move(routes)};
  // Asking for the state also gives a running server the routes of the environment passed in. This
  // has to come before routes is moved into the reply.
  mock.server->SetRoutes(routes);
  return desktop::MockState{.Running = true, .URL = mock.server->URL(), .Routes = std::move(routes)};
}

base::Result<std::string> App::GraphQLSchema(collection::Request request, std::string envFile) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  auto [c, cancel] = base::WithTimeout(netCtx(), kQueryLimit);
  auto out = (*w)->GraphQLSchema(c, request, envFile, runnerOpts());
  cancel();
  return out;
}

base::Result<RawJSON> App::GrpcDescribe(collection::Request request, std::string envFile) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  bool insecure = runnerOpts().InsecureTLS;
  // Finding the target and listing its services share this one context, so both steps together
  // must fit into kQueryLimit.
  auto [c, cancel] = base::WithTimeout(netCtx(), kQueryLimit);
  auto target = (*w)->GRPCTarget(c, request, envFile, insecure);
  if (!target) {
    cancel();
    return base::Fail(target.error());
  }
  auto services = grpcx::Describe(c, *target);
  cancel();
  if (!services) return base::Fail(services.error());
  return RawJSON{grpcx::ToJSON(*services)};
}

// Returns paths relative to the collection folder, all or nothing: one file outside fails the
// whole choice. A cancelled dialog gives an empty list.
base::Result<std::vector<std::string>> App::PickProtoFiles() {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  const std::string& dir = (*w)->Dir;
  auto chosen = shell().OpenFiles({.Title = i18n::T(".proto файлы"),
                                   .Folder = dir,
                                   .Filters = {{i18n::T("Protocol Buffers (*.proto)"), "*.proto"}}});
  if (!chosen) return base::Fail(chosen.error());
  std::vector<std::string> rels;
  for (const std::string& path : *chosen) {
    // With the folder /c, /c/protos/a.proto gives "protos/a.proto" and is kept, while /x.proto
    // gives "../x.proto" and is refused.
    auto rel = base::Rel(dir, path);
    // Outside means a first element "..", not a name that merely starts with two dots.
    if (!rel || *rel == ".." || rel->starts_with("../")) {
      return base::Fail(i18n::Errorf("файл %s вне папки коллекции — положите .proto в репозиторий", path));
    }
    rels.push_back(std::move(*rel));
  }
  return rels;
}

// Builds the callback through which a stream reports. Each event goes to the page first; a close
// event then takes the session out of the table, or marks the id if StreamOpen is still at work on
// it.
stream::Emit App::emitter(int64_t n) {
  std::string id = "s" + std::to_string(n);
  return [this, n, id](const stream::Event& e) {
    emit("stream:event", Encode(StreamEvent{id, e}));
    if (e.Kind != stream::KindClose) return;
    // Locals are destroyed in reverse order, so declaring this before the guard lets the mutex go
    // first and the session, if this was its last owner, after it.
    std::shared_ptr<session> gone;  // released outside the lock
    std::lock_guard l(streams.mu);
    if (auto it = streams.sessions.find(n); it != streams.sessions.end()) {
      gone = std::move(it->second);
      streams.sessions.erase(it);
    }
    // Uses find and not the index operator, because a close after opening has finished must not
    // create a new entry.
    if (auto it = streams.opening.find(n); it != streams.opening.end()) it->second = true;
  };
}

// The shared pointer keeps the session usable for the caller even if a close event drops it from
// the table meanwhile. A malformed id is looked up as 0.
base::Result<std::shared_ptr<session>> App::getSession(const std::string& id) {
  int64_t n = sessionNumber(id);
  std::lock_guard l(streams.mu);
  auto it = streams.sessions.find(n);
  if (it == streams.sessions.end()) return base::Fail(i18n::Errorf("соединение закрыто"));
  return it->second;
}

void App::goReader(std::function<void()> task) {
  {
    std::lock_guard l(readers.mu);
    // Counted before the thread exists, so waitReaders cannot see zero while a started task has
    // yet to run.
    ++readers.running;
  }
  std::thread([this, task = std::move(task)]() mutable {
    task();
    task = nullptr;  // what it holds goes before the App may
    std::lock_guard l(readers.mu);
    // Notifies with the mutex held: the waiter cannot go on, and perhaps destroy the App, until
    // this thread has released it. The thread is detached, so this count stands in for a join.
    if (--readers.running == 0) readers.idle.notify_all();
  }).detach();
}

// Blocks until the last reader task is done, and returns at once if none runs. It stops nothing
// itself, so the streams must be ended first.
void App::waitReaders() {
  std::unique_lock l(readers.mu);
  readers.idle.wait(l, [&] { return readers.running == 0; });
}

// Opens a stream in three steps: it registers the id as opening, starts the transport for the
// request's type, then moves the id to the session table. Returns the page's id, such as "s3".
base::Result<std::string> App::StreamOpen(collection::Request request, std::string envFile) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  int64_t n;
  {
    std::lock_guard l(streams.mu);
    n = ++streams.lastId;
    // Entered before anything can emit, so that a close event arriving during the opening finds an
    // entry to mark.
    streams.opening[n] = false;
  }
  stream::Emit emit = emitter(n);
  auto [sctx, cancel] = base::WithCancel(netCtx());
  auto s = std::make_shared<session>(session{.kind = request.Type, .rel = request.RelPath, .cancel = cancel});
  // The common way out for errors: ends the context and forgets the opening entry, so that a
  // failed attempt leaves nothing in either table.
  auto failed = [&](const base::Error& e) -> base::Result<std::string> {
    cancel();
    std::lock_guard l(streams.mu);
    streams.opening.erase(n);
    return base::Fail(e);
  };
  const Workspace& x = **w;

  if (request.Type == "grpc") {
    if (!request.GRPC || request.GRPC->Method.empty()) return failed(i18n::Errorf("gRPC: выберите метод"));
    const std::string method = request.GRPC->Method;
    auto target = x.GRPCTarget(sctx, request, envFile, runnerOpts().InsecureTLS);
    if (!target) return failed(target.error());
    auto call = grpcx::Open(sctx, *target, method);
    if (!call) return failed(call.error());
    s->grpc = std::move(*call);
    // Emitted before the reader task starts, so the page sees the opening ahead of any headers or
    // messages.
    emit(event(stream::KindOpen, i18n::Tf("вызов %s открыт", method)));
    // A method that takes a single message gets it here, variables resolved, and its sending side
    // is closed. A client-streaming call sends nothing yet and waits for StreamSend and
    // StreamCloseSend.
    if (!s->grpc->ClientStreaming()) {
      std::string message = x.VarsFor(envFile, request.RelPath).Scope().Resolve(request.GRPC->Message);
      if (auto st = s->grpc->Send(message); !st) {
        s->grpc->Close();
        return failed(st.error());
      }
      (void)s->grpc->CloseSend();
      emit(event(stream::KindOut, message));
    }
    // Captures the call and not the session, so the call outlives the session's removal from the
    // table by the close event below.
    goReader([call = s->grpc, c = sctx, emit] {
      bool first = true;
      for (;;) {
        auto msg = call->Recv();
        // Headers are asked for once, after the first Recv has returned, and are reported ahead of
        // that first message or ending.
        if (first) {
          first = false;
          if (grpcx::MD h = call->Headers(); !h.empty()) emit(event(stream::KindInfo, "headers: " + pairs(h)));
        }
        if (msg) {
          emit(event(stream::KindIn, std::move(*msg)));
          continue;
        }
        if (grpcx::IsEndOfStream(msg.error())) {
          emit(event(stream::KindClose, "OK " + pairs(call->Trailers())));
        } else {
          const grpcx::RPCStatus* st = grpcx::StatusOf(msg.error());
          // Status 1 is gRPC's CANCELLED. A cancelled call, or one whose context has ended, is no
          // error to the user, so only the close event follows.
          if (!c.Done() && !(st && st->code == 1)) emit(event(stream::KindError, msg.error().message()));
          emit(event(stream::KindClose, i18n::T("соединение закрыто")));
        }
        break;
      }
      call->Close();
    });
  } else if (request.Type == "websocket" || request.Type == "sse") {
    bool sse = request.Type == "sse";
    // An event stream is fetched with GET whatever method the request holds. The request is a
    // copy, so only this opening is affected.
    if (sse) request.Method = "GET";
    auto [prep, vars] = x.Prepare(sctx, request, envFile);
    if (!prep) return failed(prep.error());
    runner::HTTPRequest& req = prep->Req;
    // The jar's cookies go along unless the switch is off or the request sets its own.
    auto jarCookie = [&](std::string_view address, bool hasCookie) {
      return hasCookie || x.CookiesDisabled ? std::string() : x.CookieHeader(address);
    };
    if (sse) {
      // The cookie goes in before Sign, so signing sees the headers as they will be sent.
      if (std::string c = jarCookie(req.URL, req.Header.Has("Cookie")); !c.empty()) req.Header.Set("Cookie", c);
      if (auto st = runner::Sign(req); !st) return failed(st.error());
      stream::Request sr{.Method = req.Method, .URL = req.URL, .Header = req.Header.Rows(), .Body = prep->Body};
      goReader([c = sctx, sr = std::move(sr), emit]() mutable { stream::SSE(c, std::move(sr), emit); });
    } else {
      // Address and headers are read from req after signing, so whatever Sign changes there is
      // carried into the handshake.
      if (auto st = runner::Sign(req); !st) return failed(st.error());
      std::string address = wsAddress(req.URL);
      base::HeaderList headers = req.Header.Rows();
      headers.Del("User-Agent");
      if (std::string c = jarCookie(address, headers.Has("Cookie")); !c.empty()) headers.Add("Cookie", c);
      std::vector<std::string> protocols = takeSubprotocols(headers);
      auto conn = stream::DialWS(sctx, address, headers, protocols, emit);
      if (!conn) return failed(conn.error());
      s->ws = std::move(*conn);
    }
  } else {
    return failed(i18n::Errorf("тип %q не поддерживает потоки", request.Type));
  }

  bool closed;
  {
    std::lock_guard l(streams.mu);
    // The flag is read, the entry dropped and the session stored under one lock. A close event
    // therefore comes either before, and is seen in the flag, or after, and finds the session to
    // remove.
    closed = streams.opening[n];
    streams.opening.erase(n);
    if (!closed) streams.sessions[n] = s;
  }
  // A stream that ended while it was being opened stays out of the table; its context goes.
  if (closed) cancel();
  // The id is returned even for a stream that has already closed; a later StreamSend with it gets
  // the closed-connection error.
  return "s" + std::to_string(n);
}

base::Status App::StreamSend(std::string id, std::string text, std::string envFile) {
  auto s = getSession(id);
  if (!s) return base::Fail(s.error());
  // Resolved at sending time with the path kept from the opening request. Without a workspace the
  // text goes out unresolved.
  if (auto w = workspace()) text = (*w)->VarsFor(envFile, (*s)->rel).Scope().Resolve(text);
  if ((*s)->ws) return (*s)->ws->Send(ctx, text);
  if ((*s)->grpc) {
    if (auto st = (*s)->grpc->Send(text); !st) return st;
    // Comes after Send has succeeded, so a message that failed is not reported as sent.
    emitter(sessionNumber(id))(event(stream::KindOut, text));
    return base::Ok();
  }
  // Reached by server-sent events sessions, which have neither handle.
  return base::Fail(i18n::Errorf("этот поток только принимает данные"));
}

base::Status App::StreamCloseSend(std::string id) {
  auto s = getSession(id);
  if (!s) return base::Fail(s.error());
  if ((*s)->grpc) return (*s)->grpc->CloseSend();
  // The other stream types have no half-close here, so the call does nothing and succeeds.
  return base::Ok();
}

void App::StreamClose(std::string id) { closeStream(sessionNumber(id)); }

// The strings are the names by which methods are called from outside, as the tests do, so renaming
// one breaks its callers even though the C++ still compiles.
void bindProtocols(Bridge& b, App& a) {
  b.Bind("CodegenLangs", a, &App::CodegenLangs);
  b.Bind("Snippet", a, &App::Snippet);
  b.Bind("SaveTextFile", a, &App::SaveTextFile);
  b.Bind("SaveResponseBody", a, &App::SaveResponseBody);
  b.Bind("MockStart", a, &App::MockStart);
  b.Bind("MockStop", a, &App::MockStop);
  b.Bind("MockState", a, &App::MockState);
  b.Bind("GraphQLSchema", a, &App::GraphQLSchema);
  b.Bind("GrpcDescribe", a, &App::GrpcDescribe);
  b.Bind("PickProtoFiles", a, &App::PickProtoFiles);
  b.Bind("StreamOpen", a, &App::StreamOpen);
  b.Bind("StreamSend", a, &App::StreamSend);
  b.Bind("StreamCloseSend", a, &App::StreamCloseSend);
  b.Bind("StreamClose", a, &App::StreamClose);
}

}  // namespace corvane::desktop
