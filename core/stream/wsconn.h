#pragma once
// The WebSocket connection on Boost.Beast, behind a header that names no Beast type (Beast
// costs most of a minute to compile per file).
//
// All of Beast's state lives on one I/O thread per connection: the handshake runs it on the
// dialling thread, then Start hands it to a thread of its own that reads message after
// message. Write and Close post their work to that thread and wait for it, so one read, one
// write and one close are in flight at most and frames never interleave.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/header.h"
#include "core/netcfg/tls.h"

namespace corvane::stream::internal {

struct Dial {
  int fd = -1;               // the connected socket; the connection takes it over
  std::string buffered{};    // bytes a proxy sent after its answer, read before the socket
  bool tls = false;
  netcfg::TLSConfig tlsConfig{};
  std::string serverName{};  // SNI and host checking
  std::string host{};        // the Host header
  std::string target{};      // path and query
  base::HeaderList headers{};
  std::vector<std::string> subprotocols{};
};

struct Answer {
  int status = 0;  // 0 when no answer arrived
  std::string reason{};
  base::HeaderList headers{};
};

struct Message {
  std::string data{};
  bool binary = false;  // a binary frame (the bytes are not text)
  bool text = false;    // sent as text (its bytes may still not be UTF-8)
};

// How the read loop ended.
struct ReadEnd {
  bool peerClosed = false;  // the peer's close frame arrived
  int code = 0;
  std::string reason{};
  base::Error error{};  // the failure otherwise
};

class WSConn {
 public:
  ~WSConn();
  WSConn(const WSConn&) = delete;
  WSConn& operator=(const WSConn&) = delete;

  // Runs the handshake on this thread within the context. The answer is filled whenever one
  // arrived, also when the handshake fails.
  static base::Result<std::unique_ptr<WSConn>> Open(const base::Context& ctx, Dial d, Answer& answer,
                                                    size_t readLimit);

  // Starts the read loop on a thread of its own: onMessage for every message, then onEnd once.
  void Start(std::function<void(Message)> onMessage, std::function<void(ReadEnd)> onEnd);
  // Sends one text message within the limit and the context; a write cut short closes the
  // connection, which cannot be used any more.
  base::Status Write(const base::Context& ctx, std::string text, std::chrono::milliseconds limit);
  // Sends the close frame with the code and waits for the closing hand-shake within the limit.
  void Close(int code, std::chrono::milliseconds limit);
  // Drops the connection at once: blocked reads and writes fail.
  void Abort();
  // Abort as a function that stays safe to call after the connection is gone (a context's
  // cancel callback may still be running when it is removed).
  std::function<void()> Aborter() const;

  struct Impl;  // the Beast side, in the source file

 private:
  explicit WSConn(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace corvane::stream::internal
