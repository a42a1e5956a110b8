#pragma once
// The loopback HTTP listener of the browser sign-in, kept apart so that only one file
// compiles the HTTP server library.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/base/error.h"

namespace corvane::oauth2::internal {

struct Answer {
  int status = 200;
  std::string contentType{};
  std::string body{};
};

// Called for every request that reaches the listener, from the server's own thread.
using Handler = std::function<Answer(const std::string& method, const std::string& target)>;

class Loopback {
 public:
  // Listens on 127.0.0.1:port (0 takes a free port). Fails with the platform's text.
  static base::Result<std::unique_ptr<Loopback>> Listen(uint16_t port);
  // Stops serving and closes the listener and every connection.
  ~Loopback();
  Loopback(const Loopback&) = delete;
  Loopback& operator=(const Loopback&) = delete;

  uint16_t Port() const;
  // Serves HTTP/1.1 on a background thread; each request must send its head within 10 s.
  void Serve(Handler h);

 private:
  Loopback();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::oauth2::internal
