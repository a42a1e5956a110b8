#pragma once
// A gRPC C++ server on 127.0.0.1 for the tests and the benchmark. Services (shop/echo.proto):
//   shop.Echo/Unary         echoes the request; text "status:<code>:<message>" fails with that
//                           status; client metadata named x-* comes back in headers and trailers
//   shop.Echo/ServerStream  `count` replies; ClientStream joins the texts; Bidi echoes each
//   shop.Echo/FailAfterTwo  two replies, then FAILED_PRECONDITION "stopped after two"
//   shop.Echo/Slow          answers after delay_ms unless cancelled first
//   shop.Echo/Big           a reply whose blob has `size` bytes
// Reflection: our own v1 service answering from the program's descriptors (one file per
// answer, dependencies only when asked by file name), or the library's v1alpha plugin.

#include <memory>
#include <string>
#include <vector>

namespace corvane::grpcx::testpeer {

struct Options {
  bool echo = true;                // shop.Echo and shop.Shapes
  bool reflectionV1 = false;       // our v1 service
  bool reflectionV1Alpha = false;  // the library's plugin (older version only)
  std::string certFile{}, keyFile{};  // TLS when set
  std::string listError{};         // v1: list_services answers with this error message
};

class Peer {
 public:
  explicit Peer(Options o = {});
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  int Port() const;
  std::string Address() const;  // "127.0.0.1:port"
  int Calls() const;            // calls of shop.Echo methods that reached a handler
  int Cancelled() const;        // Slow calls that saw their cancellation
  std::vector<std::string> FilesAsked() const;  // v1 file_by_filename questions, in order

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::grpcx::testpeer
