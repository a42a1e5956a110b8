// The transport against a scripted HTTP/2 server: answers that are not well-formed gRPC.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nghttp2/nghttp2.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "core/grpcx/grpcx.h"
#include "core/i18n/i18n.h"

namespace corvane::grpcx {
namespace {

// Runs a gRPC client call against a small in-process HTTP/2 server that replies with canned
// frames, and checks the status code and message the caller ends up with. Each test case holds a
// script and starts its own server on a loopback port. The server thread feeds received bytes to
// an nghttp2 session, whose frame callback queues the scripted reply and whose body callback
// supplies the DATA bytes and then the trailers. The script is set before the thread starts, and
// destroying the server joins that thread.
struct Script {
  MD headers{};        // the response head, ":status" first
  std::string body{};  // DATA bytes as they go on the wire
  MD trailers{};       // none: the body ends the stream
  uint32_t reset = 0;  // answer with RST_STREAM and this code instead
};

// Answers the first request of each connection as the script says.
class ScriptedH2 {
 public:
  // Binding with port 0 lets the kernel pick a free port, which getsockname reads back. The socket
  // listens before the thread starts, so an early client waits in the backlog instead of being
  // refused.
  explicit ScriptedH2(Script s) : script_(std::move(s)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // Shutting down the listener wakes a blocked accept, but not a recv on an accepted connection,
  // so the join also waits for the client to close its end.
  ~ScriptedH2() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  struct Conn {
    ScriptedH2* self;
    nghttp2_session* session = nullptr;
    // Counted per connection, not per stream, so a second request on the same connection would
    // find the body already used up.
    size_t bodyPos = 0;
  };

  // The entries point into md, which must outlive the submit call; with no flags set, nghttp2 then
  // makes its own copies.
  static std::vector<nghttp2_nv> nvs(MD& md) {
    std::vector<nghttp2_nv> out;
    for (auto& [n, v] : md) {
      out.push_back({reinterpret_cast<uint8_t*>(n.data()), reinterpret_cast<uint8_t*>(v.data()), n.size(), v.size(),
                     NGHTTP2_NV_FLAG_NONE});
    }
    return out;
  }

  static ssize_t readBody(nghttp2_session* session, int32_t id, uint8_t* buf, size_t length, uint32_t* flags,
                          nghttp2_data_source*, void* user) {
    auto* c = static_cast<Conn*>(user);
    Script& s = c->self->script_;
    size_t n = std::min(length, s.body.size() - c->bodyPos);
    memcpy(buf, s.body.data() + c->bodyPos, n);
    c->bodyPos += n;
    // A five-byte body fits in one call: n is 5, bodyPos reaches 5 and EOF is set at once. An
    // empty body gets here on the first call with n at 0.
    if (c->bodyPos == s.body.size()) {
      *flags |= NGHTTP2_DATA_FLAG_EOF;
      // Without NO_END_STREAM the last DATA frame would end the stream and leave no room for
      // trailers, which carry the end of the stream themselves.
      if (!s.trailers.empty()) {
        *flags |= NGHTTP2_DATA_FLAG_NO_END_STREAM;
        auto nv = nvs(s.trailers);
        nghttp2_submit_trailer(session, id, nv.data(), nv.size());
      }
    }
    return ssize_t(n);
  }

  static int onFrame(nghttp2_session* session, const nghttp2_frame* f, void* user) {
    auto* c = static_cast<Conn*>(user);
    // Waits for the end of the request. The stream 0 check matters because SETTINGS and PING
    // acknowledgements use the same flag bit as END_STREAM.
    if (!(f->hd.flags & NGHTTP2_FLAG_END_STREAM) || f->hd.stream_id == 0) return 0;
    Script& s = c->self->script_;
    if (s.reset) return nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, f->hd.stream_id, s.reset);
    auto nv = nvs(s.headers);
    nghttp2_data_provider prd{};
    prd.read_callback = readBody;
    // With neither body nor trailers, the null provider makes the response HEADERS frame end the
    // stream.
    bool body = !s.body.empty() || !s.trailers.empty();
    return nghttp2_submit_response(session, f->hd.stream_id, nv.data(), nv.size(), body ? &prd : nullptr);
  }

  void serve() {
    for (;;) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      Conn conn{this};
      nghttp2_session_callbacks* cbs;
      nghttp2_session_callbacks_new(&cbs);
      nghttp2_session_callbacks_set_on_frame_recv_callback(cbs, onFrame);
      nghttp2_session_server_new(&conn.session, cbs, &conn);
      nghttp2_session_callbacks_del(cbs);
      nghttp2_submit_settings(conn.session, NGHTTP2_FLAG_NONE, nullptr, 0);
      char buf[16384];
      // Pending output is drained before each blocking recv; otherwise a reply queued by onFrame
      // would sit unsent while both sides waited.
      for (;;) {
        const uint8_t* out;
        ssize_t n;
        while ((n = nghttp2_session_mem_send(conn.session, &out)) > 0) ::send(c, out, size_t(n), MSG_NOSIGNAL);
        ssize_t r = ::recv(c, buf, sizeof buf, 0);
        if (r <= 0 || nghttp2_session_mem_recv(conn.session, reinterpret_cast<uint8_t*>(buf), size_t(r)) < 0) break;
      }
      nghttp2_session_del(conn.session);
      ::close(c);
    }
  }

  Script script_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// The explicit length keeps the NUL bytes: flag 0 and length 0, a valid frame around an empty
// message.
const std::string kEmptyMessage("\0\0\0\0\0", 5);
const MD kGRPCHead = {{":status", "200"}, {"content-type", "application/grpc"}};

// The expected texts are English, hence the fixed language. The "compressed" case shows a bad flag
// byte overriding a grpc-status of 0, and "status" checks percent-decoding, where %D1%8F is the
// UTF-8 for я.
TEST(Transport, AnswersThatAreNotWellFormedGRPC) {
  i18n::SetLanguage("en");
  struct Case {
    std::string name;
    Script script;
    std::string code, message;
  } cases[] = {
      {"503", {{{":status", "503"}}}, "UNAVAILABLE", "the server answered with HTTP status 503"},
      {"404", {{{":status", "404"}, {"content-type", "text/html"}}, "<h1>no</h1>"}, "UNIMPLEMENTED",
       "the server answered with HTTP status 404"},
      {"401", {{{":status", "401"}}}, "UNAUTHENTICATED", "the server answered with HTTP status 401"},
      {"no trailers", {kGRPCHead, kEmptyMessage}, "INTERNAL", "the server closed the stream without a status"},
      {"not gRPC", {{{":status", "200"}, {"content-type", "text/plain"}}, "hello"}, "UNKNOWN",
       "unexpected content type \"text/plain\""},
      {"bad status", {kGRPCHead, "", {{"grpc-status", "x1"}}}, "INTERNAL", "invalid grpc-status \"x1\""},
      {"reset", {.reset = NGHTTP2_REFUSED_STREAM}, "UNAVAILABLE", "the stream was reset by the server (HTTP/2 code 7)"},
      {"compressed", {kGRPCHead, std::string("\1\0\0\0\0", 5), {{"grpc-status", "0"}}}, "INTERNAL",
       "a compressed message although no compression was agreed"},
      {"status", {kGRPCHead, kEmptyMessage, {{"grpc-status", "3"}, {"grpc-message", "bad%20arg%3A%20%D1%8F"}}},
       "INVALID_ARGUMENT", "bad arg: я"},
      {"unknown code", {kGRPCHead, "", {{"grpc-status", "42"}}}, "CODE(42)", ""},
  };
  for (auto& c : cases) {
    ScriptedH2 server(c.script);
    Target t{.Addr = server.Address(),
             .ProtoFiles = {std::string(CORVANE_GRPCX_PROTOS) + "/shop/echo.proto"},
             .ImportPaths = {CORVANE_GRPCX_PROTOS}};
    auto r = Call(base::Context::Background(), t, "shop.Echo/Ping", "{}");
    // A failed status still comes back as a result, with the failure in Code and Message, so an
    // error here means that the call produced no status to compare.
    ASSERT_TRUE(r) << c.name << ": " << r.error().message();
    EXPECT_EQ(r->Code, c.code) << c.name;
    EXPECT_EQ(r->Message, c.message) << c.name;
  }
}

}  // namespace
}  // namespace corvane::grpcx
