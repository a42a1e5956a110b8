#pragma once
// A loopback HTTP/1.1 server for tests, plain or TLS, that records every request and answers
// through a handler the test gives. It binds 127.0.0.1 on an ephemeral port, serves each
// connection on its own thread with keep-alive, and stops in the destructor.
//
//   testing::TestServer srv([](const testing::Request& r) {
//     if (r.path == "/old") return testing::Response{.status = 302, .headers = {{"Location", "/new"}}};
//     return testing::Response{.body = "hello"};
//   });
//   ... send to srv.URL("/old") ...
//   EXPECT_EQ(srv.Requests().size(), 2u);
//
// Scripted misbehaviour: `delay` before the head, `chunks` with `chunkDelay` for slow or
// chunked bodies, `reset` to drop the connection without an answer, `raw` to write exact bytes,
// `close` to end the connection after the answer. TLS servers can demand a client certificate.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::testing {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method{};
  std::string target{};   // as on the request line
  std::string path{};     // target up to '?'
  std::string query{};    // raw text after '?', empty when none
  std::string version{};  // "HTTP/1.1"
  Headers headers{};      // in wire order, names as sent
  std::string body{};
  int connection = 0;   // 1 for the first connection accepted, 2 for the next, ...
  bool tls = false;
  std::string clientCert{};  // subject of the client certificate, RFC 2253 text; empty when none

  // The first value of the header (case-insensitive name), empty when absent.
  std::string Header(std::string_view name) const;
  // Every value of the header, in order.
  std::vector<std::string> HeaderValues(std::string_view name) const;
  bool Has(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::string reason{};   // empty: the standard phrase
  Headers headers{};      // written as given; Content-Length is added unless chunked or given
  std::string body{};
  std::vector<std::string> chunks{};  // when not empty: Transfer-Encoding: chunked with these
  std::chrono::milliseconds delay{0};       // before writing anything
  std::chrono::milliseconds chunkDelay{0};  // before each chunk
  bool close = false;   // close the connection after this answer
  bool reset = false;   // close at once without answering (the client sees a reset / EOF)
  std::string raw{};      // when not empty, written exactly instead of the formatted answer
};

using Handler = std::function<Response(const Request&)>;

struct ServerOptions {
  bool tls = false;
  std::string certFile{}, keyFile{};  // PEM (certificate file may hold a chain)
  std::string clientCAFile{};       // verify client certificates against this
  bool requireClientCert = false;
};

class TestServer {
 public:
  explicit TestServer(Handler h = nullptr, ServerOptions o = {});
  // A TLS server with the given certificate.
  static std::unique_ptr<TestServer> TLS(const std::string& certFile, const std::string& keyFile,
                                         Handler h = nullptr);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  uint16_t Port() const;
  std::string Address() const;  // "127.0.0.1:port"
  // "http://127.0.0.1:port" or "https://..." followed by path.
  std::string URL(std::string_view path = "/") const;
  // Same with "localhost" as the host (certificates name it too).
  std::string LocalhostURL(std::string_view path = "/") const;

  void SetHandler(Handler h);
  std::vector<Request> Requests() const;
  int Connections() const;         // accepted so far
  int FailedHandshakes() const;    // TLS hand-shakes that did not complete
  void Clear();                    // forgets the recorded requests

  // The default handler: 200 with a text/plain body listing the request line, the headers in
  // order and the body, and the headers X-Method, X-Path, X-Query.
  static Response Echo(const Request& r);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::testing
