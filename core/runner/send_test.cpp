// Building and sending against real loopback servers.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "core/base/base64.h"
#include "core/i18n/i18n.h"
#include "core/runner/runner.h"
#include "core/runner/testutil.h"
#include "testing/certs.h"
#include "testing/proxy.h"
#include "testing/server.h"
#include "testing/tempdir.h"

// The records are plain aggregates: designated initialisers leave the other fields empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvane::runner {
namespace {

using namespace std::chrono_literals;
using collection::KV;

using testutil::request;

// Gives each test a loopback server and a shortcut from a collection request to its response
// record. The fixture has the same name as the function under test, so inside it the function must
// be called as runner::Send.
class Send : public testutil::Building {
 protected:
  // The default options mean no pool, no jar, no redirects, and zeros that Send replaces with 30
  // seconds and 20 MiB.
  Response send(const collection::Request& r, Options o = {}, const collection::Auth* auth = nullptr) {
    return runner::Send(ctx, build(r, auth), o);
  }

  // GoogleTest makes a new fixture object for each test, so handlers and recorded requests do not
  // carry over; within one test, Clear separates the steps.
  testing::TestServer srv;
};

TEST_F(Send, EveryBodyType) {
  // The explicit length is needed because of the zero byte: a plain C string would end after PNG.
  dir.Write("photo.PNG", std::string("\x89PNG\0\x01", 6));
  // The quote in this name has to come out escaped in the multipart part header checked at the
  // end.
  dir.Write("q\"uote.txt", "text file");
  // Each row pairs a body with the content type and bytes the server must receive. The id is
  // 9007199254740993, one above 2^53, so passing it through a double would give ...992 and fail.
  // In the form row the field flagged true and the nameless one are left out, names are sorted,
  // and the two b values keep their order.
  struct Case {
    const char* type;
    collection::Body body;
    std::string contentType;  // prefix
    std::string wantBody;     // empty: checked below
  } cases[] = {
      {"json", {.Type = "json", .JSON = "{\"id\":{{id}}}"}, "application/json", "{\"id\":9007199254740993}"},
      {"json empty", {.Type = "json"}, "application/json", ""},
      {"text", {.Type = "text", .Text = "hi {{host}}"}, "text/plain; charset=utf-8", "hi 127.0.0.1"},
      {"xml", {.Type = "xml", .XML = "<a/>"}, "application/xml", "<a/>"},
      {"form",
       {.Type = "form",
        .Form = {{"b", "2"}, {"a", "1"}, {"b", "3"}, {"off", "x", true}, {"", "noname"}, {"sp ace", "a&b"}}},
       "application/x-www-form-urlencoded",
       "a=1&b=2&b=3&sp+ace=a%26b"},
      {"binary", {.Type = "binary", .File = "photo.PNG"}, "image/png", std::string("\x89PNG\0\x01", 6)},
      {"none", {.Type = "none"}, "", ""},
  };
  for (const auto& c : cases) {
    // Forgets the previous row's request, so that at(0) below is the one just sent.
    srv.Clear();
    auto r = request("POST", srv.URL("/b"));
    r.Body = c.body;
    auto res = send(r);
    ASSERT_EQ(res.Status, 200) << c.type << ": " << res.Error;
    auto got = srv.Requests().at(0);
    EXPECT_EQ(got.Header("Content-Type"), c.contentType) << c.type;
    EXPECT_EQ(got.body, c.wantBody) << c.type;
  }

  srv.Clear();
  auto r = request("POST", srv.URL("/m"));
  r.Body = collection::Body{.Type = "multipart",
                            .Multipart = {{"field", "v {{host}}"}, {"up", "q\"uote.txt", false, "file"},
                                          {"skip", "x", true}}};
  auto res = send(r);
  ASSERT_EQ(res.Status, 200) << res.Error;
  auto got = srv.Requests().at(0);
  std::string ct = got.Header("Content-Type");
  ASSERT_TRUE(ct.starts_with("multipart/form-data; boundary=")) << ct;
  // The prefix check above puts the first equals sign right before the boundary. The expected body
  // is then spelled out with the boundary from the header, so header and body must agree on it.
  std::string b = ct.substr(ct.find('=') + 1);
  EXPECT_EQ(b.size(), 60u);
  // The part flagged true is missing, the plain field has no Content-Type line, and the file part
  // gets one along with its file name.
  EXPECT_EQ(got.body, "--" + b + "\r\nContent-Disposition: form-data; name=\"field\"\r\n\r\nv 127.0.0.1\r\n--" + b +
                          "\r\nContent-Disposition: form-data; name=\"up\"; filename=\"q\\\"uote.txt\"\r\n"
                          "Content-Type: text/plain; charset=utf-8\r\n\r\ntext file\r\n--" + b + "--\r\n");
}

TEST_F(Send, RecordOfAPlainExchange) {
  srv.SetHandler([](const testing::Request&) {
    return testing::Response{.status = 299,
                             .headers = {{"Content-Type", "text/plain"}, {"Set-Cookie", "a=1; Path=/; HttpOnly"},
                                         {"Set-Cookie", "b=2; Max-Age=0; Expires=Sat, 31 Jan 2026 08:00:00 GMT"},
                                         {"Set-Cookie", "c=3; Expires=Fri, 31 Dec 9999 23:59:59 GMT"},
                                         {"x-lower-CASE", "1"}},
                             .body = "ok"};
  });
  auto r = request("GET", srv.URL("/p?x=1"));
  r.Headers = {{"Host", "example.test"}, {"Content-Length", "999"}};
  auto res = send(r);
  EXPECT_EQ(res.Error, "");
  EXPECT_EQ(res.Status, 299);
  // Send looks the text up from the status code instead of taking the server's reason phrase, and
  // 299 has no standard one.
  EXPECT_EQ(res.StatusText, "");
  EXPECT_EQ(res.Proto, "HTTP/1.1");
  EXPECT_EQ(res.Body, "ok");
  EXPECT_EQ(res.BodyEncoding, "utf8");
  EXPECT_EQ(res.ContentType, "text/plain");
  EXPECT_EQ(res.Size, 2);
  EXPECT_EQ(res.URL, srv.URL("/p?x=1"));
  ASSERT_EQ(res.Cookies.size(), 3u);
  EXPECT_EQ(res.Cookies[0], (SetCookie{"a", "1", "", "/", "", 0, true, false}));
  EXPECT_EQ(res.Cookies[1].Expires, "2026-01-31T08:00:00Z");
  // Max-Age=0 is recorded as -1 and so stays distinct from cookie a, which has no Max-Age and
  // records 0.
  EXPECT_EQ(res.Cookies[1].MaxAge, -1);
  EXPECT_EQ(res.Cookies[2].Expires, "9999-12-31T23:59:59Z");
  // Response header names are canonical, whatever case the server wrote.
  bool canonical = false;
  for (const auto& h : res.Headers) {
    EXPECT_NE(h.Name, "x-lower-CASE");
    // The flag starts out false, so a header that is missing altogether fails the test too, not
    // just a wrongly cased one.
    if (h.Name == "X-Lower-Case") canonical = h.Value == "1";
  }
  EXPECT_TRUE(canonical);
  EXPECT_GT(res.Timings.Total, 0);
  EXPECT_GT(res.Timings.TTFB, 0);
  EXPECT_EQ(res.Timings.DNS, 0);  // an IP literal
  EXPECT_EQ(res.Timings.TLS, 0);
  // Host and Content-Length rows are listed but the wire carries the real ones.
  auto got = srv.Requests().at(0);
  EXPECT_EQ(got.Header("Host"), srv.Address());
  EXPECT_EQ(got.Header("Content-Length"), "");
  auto listed = [&](std::string name) {
    for (const auto& h : res.SentHeaders)
      if (h.Name == name) return h.Value;
    // The marker differs from the values expected below, so an unlisted header shows up as a
    // mismatch.
    return std::string("(none)");
  };
  EXPECT_EQ(listed("Host"), "example.test");
  EXPECT_EQ(listed("User-Agent"), UserAgent());
  // curl can add Accept and Expect on its own; neither may reach the server when the request did
  // not ask for it.
  EXPECT_FALSE(got.Has("Accept"));
  EXPECT_FALSE(got.Has("Expect"));

  // The byte 0xff cannot occur in UTF-8, so Send stores the whole body as base64. The length of 3
  // keeps the zero byte in the string.
  srv.SetHandler([](const testing::Request&) { return testing::Response{.body = std::string("\xff\x00\x01", 3)}; });
  res = send(request("GET", srv.URL("/bin")));
  EXPECT_EQ(res.BodyEncoding, "base64");
  EXPECT_EQ(res.Body, base::Base64Encode(std::string("\xff\x00\x01", 3)));
  srv.SetHandler([](const testing::Request&) { return testing::Response{.status = 204}; });
  res = send(request("GET", srv.URL("/empty")));
  EXPECT_EQ(res.Body, "");
  // An empty body counts as valid UTF-8. An exchange without any response leaves this field empty
  // instead.
  EXPECT_EQ(res.BodyEncoding, "utf8");
  EXPECT_EQ(res.Size, 0);
  EXPECT_NE(ToJSON(res).find("\"cookies\":null"), std::string::npos);
}

TEST_F(Send, Redirects) {
  testing::TestServer other;  // another host: "localhost" against 127.0.0.1
  srv.SetHandler([&](const testing::Request& r) {
    if (r.path.starts_with("/r/")) {
      // For /r/302 the three characters from index 3 are the status to answer with. The query
      // picks the target: "away" is the second server under another host name, "port" the second
      // server under the same one, anything else a path on this server.
      std::string code = r.path.substr(3, 3);
      std::string to = r.query == "away" ? other.LocalhostURL("/landed")
                       : r.query == "port" ? other.URL("/landed")
                                           : "/landed";
      return testing::Response{.status = std::stoi(code), .headers = {{"Location", to}}};
    }
    if (r.path == "/loop") return testing::Response{.status = 302, .headers = {{"Location", "/loop"}}};
    return testing::TestServer::Echo(r);
  });
  // The method and body that must arrive after a PUT carrying "data": 301, 302 and 303 turn it
  // into a GET without a body, while 307 and 308 repeat it unchanged.
  struct Case {
    int code;
    std::string method, body;
  } cases[] = {{301, "GET", ""}, {302, "GET", ""}, {303, "GET", ""}, {307, "PUT", "data"}, {308, "PUT", "data"}};
  // Unlike Authorization, X-Key is not known as a credential by its name, so dropping it on the
  // way to another host depends on the request's CredentialHeaders.
  collection::Auth key{.Type = "apikey", .APIKey = collection::APIKeyAuth{"X-Key", "k1", "header"}};
  for (const auto& c : cases) {
    for (bool away : {false, true}) {
      srv.Clear();
      other.Clear();
      auto r = request("PUT", srv.URL("/r/" + std::to_string(c.code)) + (away ? "?away" : ""));
      r.Body = collection::Body{.Type = "text", .Text = "data"};
      r.Headers = {{"Authorization", "Bearer t"}, {"X-Plain", "p"}};
      auto res = send(r, {.FollowRedirects = true}, &key);
      ASSERT_EQ(res.Status, 200) << c.code << " " << res.Error;
      auto& last = away ? other : srv;
      auto reqs = last.Requests();
      ASSERT_FALSE(reqs.empty());
      // The landing request is the last one recorded: srv also holds the redirecting request
      // before it, while other holds the landing alone.
      auto got = reqs.back();
      EXPECT_EQ(got.path, "/landed");
      EXPECT_EQ(got.method, c.method) << c.code;
      EXPECT_EQ(got.body, c.body) << c.code;
      // Content-Type describes the body, so it must disappear together with it when the method
      // becomes GET.
      EXPECT_EQ(got.Has("Content-Type"), !c.body.empty()) << c.code;
      EXPECT_EQ(got.Header("X-Plain"), "p");
      EXPECT_EQ(got.Has("Authorization"), !away) << c.code;
      EXPECT_EQ(got.Has("X-Key"), !away) << c.code;
      EXPECT_EQ(res.URL, away ? other.LocalhostURL("/landed") : srv.URL("/landed"));
    }
  }
  // Another port (or scheme) on the same host name keeps the credentials.
  {
    other.Clear();
    auto r = request("GET", srv.URL("/r/302?port"));
    r.Headers = {{"Authorization", "Bearer t"}};
    auto res = send(r, {.FollowRedirects = true}, &key);
    ASSERT_EQ(res.Status, 200) << res.Error;
    auto got = other.Requests().at(0);
    EXPECT_EQ(got.Header("Authorization"), "Bearer t");
    EXPECT_EQ(got.Header("X-Key"), "k1");
  }
  // Redirects are off by default, so the 302 itself is the result and the record keeps the address
  // first asked for.
  auto res = send(request("GET", srv.URL("/r/302")));
  EXPECT_EQ(res.Status, 302);
  EXPECT_EQ(res.URL, srv.URL("/r/302"));
  EXPECT_EQ(res.Headers.at(0), (Header{"Location", "/landed"}));
  srv.Clear();
  res = send(request("GET", srv.URL("/loop")), {.FollowRedirects = true});
  EXPECT_EQ(res.Error, "stopped after 10 redirects");
  // Eleven requests are the first one plus the ten redirects followed before the limit stopped the
  // exchange.
  EXPECT_EQ(srv.Requests().size(), 11u);
}

TEST_F(Send, ProxyChosenPerHop) {
  testing::ConnectProxy proxy;
  testing::TestServer other;
  srv.SetHandler([&](const testing::Request&) {
    return testing::Response{.status = 302, .headers = {{"Location", other.LocalhostURL("/landed")}}};
  });
  auto cfg = std::make_shared<const netcfg::Config>(
      netcfg::Config{.ProxyMode = "manual", .ProxyURL = proxy.URL(), .ProxyBypass = "localhost"});
  auto res = send(request("GET", srv.URL("/start")), {.FollowRedirects = true, .Net = cfg});
  ASSERT_EQ(res.Status, 200) << res.Error;
  EXPECT_EQ(res.URL, other.LocalhostURL("/landed"));
  auto heads = proxy.Heads();
  // A proxy chosen once for the whole exchange would have seen both hops here, or neither.
  ASSERT_EQ(heads.size(), 1u);
  // A plain HTTP request sent through a proxy names the full address in its request line, not just
  // the path.
  EXPECT_NE(heads[0].find(srv.URL("/start")), std::string::npos) << heads[0];
  EXPECT_EQ(other.Requests().size(), 1u);
}

TEST_F(Send, CookiesThroughTheJar) {
  srv.SetHandler([](const testing::Request& r) {
    if (r.path == "/login") {
      return testing::Response{.status = 302, .headers = {{"Location", "/home"}, {"Set-Cookie", "sid=abc; Path=/"}}};
    }
    return testing::TestServer::Echo(r);
  });
  auto jar = cookies::Jar::Open("");
  auto r = request("GET", srv.URL("/login"));
  r.Headers = {{"Cookie", "mine=1"}};
  auto res = send(r, {.FollowRedirects = true, .Jar = jar});
  ASSERT_EQ(res.Status, 200) << res.Error;
  EXPECT_EQ(srv.Requests().at(0).Header("Cookie"), "mine=1");
  // The jar took sid from the redirect response itself. On the second hop it is appended to the
  // request's own cookie and does not replace it.
  EXPECT_EQ(srv.Requests().at(1).Header("Cookie"), "mine=1; sid=abc");
  bool listed = false;
  // The record has to show the Cookie line as it went out on the second hop, including the part
  // the jar added.
  for (const auto& h : res.SentHeaders) listed |= h.Name == "Cookie" && h.Value == "mine=1; sid=abc";
  EXPECT_TRUE(listed);
  srv.Clear();
  // This request has no Cookie row of its own, so what arrives can come only from the jar.
  send(request("GET", srv.URL("/again")), {.Jar = jar});
  EXPECT_EQ(srv.Requests().at(0).Header("Cookie"), "sid=abc");
  srv.Clear();
  send(request("GET", srv.URL("/nojar")));
  EXPECT_FALSE(srv.Requests().at(0).Has("Cookie"));
}

TEST_F(Send, GzipAndTheBodyLimit) {
  // The compressed data contains zero bytes, so the string needs its length given explicitly.
  static const std::string gz(
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\x57\x48\xaf\xca\x2c\x50\xc8\x18\x6e\x4c\x00\xd9"
      "\x94\xfb\xac\xdc\x00\x00\x00",
      34);
  std::string body;
  srv.SetHandler([&](const testing::Request& r) {
    if (r.path == "/gz") {
      return testing::Response{.headers = {{"Content-Encoding", "gzip"}, {"Content-Type", "text/plain"}}, .body = gz};
    }
    // The lambda holds body by reference, so assigning it before a send changes the reply. It
    // needs at least three characters by then, since substr(3) throws on a shorter string.
    return testing::Response{.chunks = {body.substr(0, 3), body.substr(3)}};
  });
  std::string plain;
  // Twenty copies of 11 characters: the 220 bytes that the compressed body must expand to.
  for (int i = 0; i < 20; ++i) plain += "hello gzip ";
  auto res = send(request("GET", srv.URL("/gz")));
  EXPECT_EQ(res.Body, plain);
  // The record holds the decoded body, so a row still calling it compressed would be wrong.
  for (const auto& h : res.Headers) EXPECT_NE(h.Name, "Content-Encoding");
  EXPECT_EQ(srv.Requests().at(0).Header("Accept-Encoding"), "gzip");

  body = "abcdefghij";
  // A body exactly as long as the limit is complete; with the limit at 9, the tenth byte is what
  // sets Truncated.
  res = send(request("GET", srv.URL("/")), {.MaxBodyBytes = 10});
  EXPECT_EQ(res.Body, "abcdefghij");
  EXPECT_FALSE(res.Truncated);
  res = send(request("GET", srv.URL("/")), {.MaxBodyBytes = 9});
  EXPECT_EQ(res.Body, "abcdefghi");
  EXPECT_TRUE(res.Truncated);
  EXPECT_EQ(res.Size, 9);
  body = "ab\xd0\x98\xd0\x98";  // cut inside the second letter
  // The body is 6 bytes: two ASCII letters and two letters of two bytes each. A limit of 5 leaves
  // a lone \xd0 at the end, which TrimPartialRune drops. The remaining 4 bytes are valid UTF-8, so
  // the record does not fall back to base64.
  res = send(request("GET", srv.URL("/")), {.MaxBodyBytes = 5});
  EXPECT_EQ(res.Body, "ab\xd0\x98");
  EXPECT_EQ(res.BodyEncoding, "utf8");
  EXPECT_TRUE(res.Truncated);
}

TEST_F(Send, TimeOutAndCancel) {
  srv.SetHandler([](const testing::Request&) { return testing::Response{.delay = 1200ms}; });
  auto res = send(request("GET", srv.URL("/slow")), {.Timeout = 300ms});
  EXPECT_EQ(res.Error, "Timed out (0.3 s)");
  EXPECT_FALSE(res.Cancelled);
  // Send counts the total from the same instant as the deadline, so about 300 ms or more is
  // expected; 290 leaves a little slack.
  EXPECT_GE(res.Timings.Total, 290);
  // A negative time-out puts the deadline in the past before the exchange starts, and the message
  // then names no duration. Zero would not do here, as it selects the 30 second default.
  res = send(request("GET", srv.URL("/slow")), {.Timeout = -1s});
  EXPECT_EQ(res.Error, "Timed out");

  // Running out of time inside the body keeps what arrived.
  srv.SetHandler([](const testing::Request&) {
    // With a delay of 200 ms per chunk, the 300 ms limit falls between the two: the status and
    // "first" have arrived, "second" has not.
    return testing::Response{.chunks = {"first", "second"}, .chunkDelay = 200ms};
  });
  res = send(request("GET", srv.URL("/trickle")), {.Timeout = 300ms});
  EXPECT_EQ(res.Error, "error reading response body: Timed out (0.3 s)");
  EXPECT_EQ(res.Status, 200);
  EXPECT_EQ(res.Body, "first");
  srv.SetHandler([](const testing::Request&) { return testing::Response{.delay = 1200ms}; });

  auto [cctx, cancel] = base::WithCancel(ctx);
  // The request is built under ctx, which nobody cancels, but sent under cctx. Send replaces the
  // request's own context with one derived from its argument, so the cancellation reaches the
  // exchange.
  auto req = Build(ctx, request("GET", srv.URL("/slow")), nullptr, scope);  // the caller's context governs
  // Cancels after 200 ms, while the server is still holding back its answer for 1200 ms. The
  // thread keeps its own copy of the canceller and is joined when the test ends.
  std::jthread t([c = cancel] {
    std::this_thread::sleep_for(200ms);
    c();
  });
  auto start = base::Clock::now();
  res = runner::Send(cctx, *req, {});
  EXPECT_LT(base::Clock::now() - start, 1500ms);
  EXPECT_EQ(res.Error, "Request canceled");
  EXPECT_TRUE(res.Cancelled);
  EXPECT_FALSE(res.ErrorDetail.empty());
  EXPECT_NE(ToJSON(res).find("\"cancelled\":true"), std::string::npos);
}

// A server that answers every connection with fixed bytes (maybe none) and closes it in
// an orderly way, as a peer that is not HTTP or that gives up would.
class RawServer {
 public:
  explicit RawServer(std::string reply) : reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, so the system picks a free one and getsockname
    // reads it back. Listening begins before the thread starts, so a client can connect as soon as
    // the constructor returns.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    thread_ = std::jthread([this] {
      while (true) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        // One read waits until the client has sent something; its content is not looked at.
        char buf[4096];
        (void)::recv(c, buf, sizeof buf, 0);
        // MSG_NOSIGNAL keeps a client that has already gone away from ending the test process with
        // SIGPIPE.
        if (!reply_.empty()) (void)::send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        ::shutdown(c, SHUT_WR);
        // Drains the input until the client closes. Closing a socket with unread data would send a
        // reset, and the client would report a different error than for an orderly end.
        while (::recv(c, buf, sizeof buf, 0) > 0) {
        }
        ::close(c);
      }
    });
  }
  // Shutting down the listening socket makes the blocked accept fail on Linux, which is the loop's
  // only way out. The thread is joined after this body, when the members are destroyed.
  ~RawServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  std::string reply_;
  int fd_ = -1;
  int port_ = 0;
  // Must stay the last member: it is then destroyed, and so joined, before the reply text and
  // descriptor that its loop uses.
  std::jthread thread_;
};

// Lets the system choose a port and closes the socket again without ever listening, so that a
// connection to the returned port is refused.
int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

TEST_F(Send, BrokenExchanges) {
  auto res = send(request("GET", "http://127.0.0.1:" + std::to_string(freePort()) + "/"));
  EXPECT_EQ(res.Error, "Connection refused — the server is not accepting connections on this address and port");
  EXPECT_FALSE(res.ErrorDetail.empty());
  EXPECT_EQ(res.Status, 0);
  // No response came, so the encoding keeps its empty default; a response with an empty body would
  // say utf8.
  EXPECT_EQ(res.BodyEncoding, "");
  // No route: a TCP connect to the broadcast address fails with ENETUNREACH on Linux.
  res = send(request("GET", "http://255.255.255.255:9/"));
  EXPECT_EQ(res.Error, "Network or host unreachable") << res.ErrorDetail;

  srv.SetHandler([](const testing::Request& r) {
    if (r.path == "/reset") return testing::Response{.reset = true};
    // Announces 100 bytes but sends the 7 of "partial" and closes. The /cut request below must
    // keep the status, headers and those bytes, and report the error beside them.
    return testing::Response{.close = true,
                             .raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nContent-Type: text/plain\r\n\r\npartial"};
  });
  res = send(request("GET", srv.URL("/reset")));
  EXPECT_EQ(res.Error, "Connection reset by the server");
  EXPECT_FALSE(res.ErrorDetail.empty());
  // Closes in an orderly way without sending a byte, which has to give another message than the
  // reset above.
  RawServer silent("");
  res = send(request("GET", "http://" + silent.Address() + "/"));
  EXPECT_EQ(res.Error, "The server closed the connection without sending a response");
  EXPECT_FALSE(res.ErrorDetail.empty());
  res = send(request("GET", srv.URL("/cut")));
  EXPECT_TRUE(res.Error.starts_with("error reading response body: ")) << res.Error;
  EXPECT_EQ(res.Body, "partial");
  EXPECT_EQ(res.ContentType, "text/plain");
  EXPECT_EQ(res.Status, 200);

  // The .invalid domain is reserved and never resolves, so the lookup fails on any network.
  res = send(request("GET", "http://nosuch.invalid/"));
  EXPECT_EQ(res.Error, "Host “nosuch.invalid” not found — check the address");
}

TEST_F(Send, TLSFailures) {
  testing::CertMaker certs(dir.path());
  auto good = certs.Server();
  auto expired = certs.Server({.expired = true});
  auto wrongHost = certs.Server({.hosts = {"other.test"}});
  auto ok = testing::TestServer::TLS(good.certFile, good.keyFile);
  auto old = testing::TestServer::TLS(expired.certFile, expired.keyFile);
  auto misnamed = testing::TestServer::TLS(wrongHost.certFile, wrongHost.keyFile);
  // Trusts the test authority, so that the failures seen with it come from the expiry date or the
  // host name and not from an unknown issuer.
  auto trusted = std::make_shared<const netcfg::Config>(netcfg::Config{.CACerts = {certs.CAFile()}});

  auto res = send(request("GET", ok->URL("/")));
  EXPECT_TRUE(res.Error.starts_with("The server certificate is issued by an unknown certificate authority")) << res.Error;
  res = send(request("GET", ok->URL("/")), {.Net = trusted});
  EXPECT_EQ(res.Status, 200) << res.Error;
  EXPECT_GT(res.Timings.TLS, 0);
  // No Net is given, so Send copies its default settings and turns the switch on in the copy. The
  // server refused in the first request is now accepted.
  res = send(request("GET", ok->URL("/")), {.InsecureTLS = true});
  EXPECT_EQ(res.Status, 200) << res.Error;
  res = send(request("GET", old->URL("/")), {.Net = trusted});
  EXPECT_EQ(res.Error, "The server certificate has expired (or is not yet valid)");
  res = send(request("GET", misnamed->URL("/")), {.Net = trusted});
  EXPECT_EQ(res.Error, "The server certificate was issued for a different host name");
  RawServer plain("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
  res = send(request("GET", "https://" + plain.Address() + "/"));
  EXPECT_EQ(res.Error, "The server did not respond over TLS — you may need http:// instead of https://");
}

TEST_F(Send, PoolSharesConnections) {
  auto pool = std::make_shared<Pool>(4);
  // Uses the localhost name because Send forces the DNS time to 0 for an IP literal, and the check
  // below needs a real lookup.
  auto first = send(request("GET", srv.LocalhostURL("/")), {.Pool = pool});
  EXPECT_GT(first.Timings.Connect, 0);
  EXPECT_GT(first.Timings.DNS, 0);
  for (int i = 0; i < 2; ++i) {
    auto again = send(request("GET", srv.LocalhostURL("/")), {.Pool = pool});
    EXPECT_EQ(again.Status, 200);
    EXPECT_EQ(again.Timings.Connect, 0);  // a reused connection
    // A hop on a reused connection leaves the connection timings alone, so they keep their initial
    // 0.
    EXPECT_EQ(again.Timings.DNS, 0);
  }
  EXPECT_EQ(srv.Connections(), 1);
  pool->Close();
  // Close forgets the transports but leaves the pool usable: this send makes a new transport and
  // opens the second connection.
  EXPECT_EQ(send(request("GET", srv.LocalhostURL("/")), {.Pool = pool}).Status, 200);
  EXPECT_EQ(srv.Connections(), 2);
  for (int i = 0; i < 2; ++i) send(request("GET", srv.URL("/")));
  // Without a pool each send has its own transport with keep-alive off, so these two add one
  // connection each: 2 + 2 = 4.
  EXPECT_EQ(srv.Connections(), 4);
}

}  // namespace
}  // namespace corvane::runner

namespace corvane::runner {
namespace {

// A scheme that signs, then answers one 401 challenge, as the deferred flows do.
class ChallengeFlow : public Flow {
 public:
  explicit ChallengeFlow(bool failSign) : failSign_(failSign) {}
  std::string Kind() const override { return "digest"; }
  base::Status Sign(HTTPRequest& r) const override {
    if (failSign_) return base::Fail("signing failed");
    // Appending with & requires an address that already has a query: a=1 becomes a=1&sig=1.
    r.URL += "&sig=1";
    r.Header.Set("X-Signature", "s");
    r.CredentialHeaders.insert("X-Signature");
    return base::Ok();
  }
  base::Result<Exchange> Do(const Client& c, const HTTPRequest& r) const override {
    auto first = c.Do(r);
    // A failure or any status other than 401 is passed on as it is; only a challenge leads to a
    // second call.
    if (!first || first->Response.Status != 401) return first;
    // Starts from the last request of the exchange, not from r. After the redirect that is /auth,
    // so the answer goes straight there and /start is not asked again.
    HTTPRequest again = first->Last;
    again.Header.Set("Authorization", "Answer");
    return c.Do(again);
  }

 private:
  bool failSign_;
};

TEST_F(Send, AuthFlowHook) {
  // Only a digest block that has its credentials gets a flow. The user name "bad" selects one
  // whose signing fails.
  SetFlowMaker([](const collection::Auth& a, const vars::Scope&) -> std::shared_ptr<const Flow> {
    if (a.Type == "digest" && a.Digest) return std::make_shared<ChallengeFlow>(a.Digest->Username == "bad");
    return nullptr;
  });
  srv.SetHandler([](const testing::Request& r) {
    if (r.path == "/start") {
      return testing::Response{.status = 302, .headers = {{"Location", "/auth?x=1"}, {"Set-Cookie", "c=1"}}};
    }
    if (r.Header("Authorization") != "Answer") return testing::Response{.status = 401};
    return testing::Response{.body = "in"};
  });
  collection::Auth digest{.Type = "digest", .Digest = collection::DigestAuth{"u", "p"}};
  auto built = build(request("GET", srv.URL("/start?a=1")), &digest);
  EXPECT_EQ(AuthKind(built), "digest");
  auto jar = cookies::Jar::Open("");
  auto res = runner::Send(ctx, built, {.FollowRedirects = true, .Jar = jar});
  EXPECT_EQ(res.Status, 200) << res.Error;
  auto reqs = srv.Requests();
  // The three are /start answered with 302, /auth answered with 401, and /auth again with the
  // answer.
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].query, "a=1&sig=1");
  EXPECT_EQ(reqs[0].Header("X-Signature"), "s");
  EXPECT_EQ(reqs[2].path, "/auth");
  EXPECT_EQ(reqs[2].Header("Cookie"), "c=1");  // once, not again for the retry
  EXPECT_EQ(res.URL, srv.URL("/auth?x=1"));

  // The type is set but the credentials are missing, so the maker returns null and the request has
  // no kind.
  collection::Auth none{.Type = "digest"};
  EXPECT_EQ(AuthKind(build(request("GET", srv.URL("/")), &none)), "");
  collection::Auth bad{.Type = "digest", .Digest = collection::DigestAuth{"bad", "p"}};
  res = runner::Send(ctx, build(request("GET", srv.URL("/x")), &bad), {});
  EXPECT_EQ(res.Error, "signing failed");
  EXPECT_EQ(res.Method, "GET");
  EXPECT_EQ(res.URL, srv.URL("/x"));
  // Send returns as soon as signing fails, before any code that fills the sent headers; method and
  // address were recorded earlier.
  EXPECT_TRUE(res.SentHeaders.empty());
  // The maker is shared by the whole process, so it is removed to keep later tests from building
  // flows with it.
  SetFlowMaker(nullptr);
}

}  // namespace
}  // namespace corvane::runner
