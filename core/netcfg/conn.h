#pragma once
// Raw byte streams: a TCP connection (possibly with bytes already read by a proxy hand-shake)
// and a TLS client connection over any stream. Used by the dialer, the certificate-chain fetch
// and protocol clients that speak their own framing (WebSocket, gRPC).

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"

struct ssl_st;

namespace corvane::netcfg {

struct TLSConfig;

// A connected byte stream. Reads and writes block until done, the deadline passes (Timeout)
// or the peer goes away (EndOfFile on a clean end). Not safe for concurrent reads or
// concurrent writes; one reader and one writer at a time is fine.
class Conn {
 public:
  virtual ~Conn() = default;
  // Reads at least one byte into buf; EndOfFile once the peer has closed.
  virtual base::Result<size_t> Read(char* buf, size_t n) = 0;
  virtual base::Status Write(std::string_view data) = 0;
  virtual void Close() = 0;
  // A point after which blocked and future reads and writes fail with Timeout; nullopt clears.
  virtual void SetDeadline(std::optional<base::Clock::time_point> t) = 0;
  // The socket under the stream (for polling); -1 once closed.
  virtual int Fd() const = 0;
  virtual std::string RemoteAddr() const = 0;
};

// A TCP connection. Bytes given as `buffered` (what a proxy sent right after its answer) are
// delivered by the first reads, before anything from the socket.
class TCPConn : public Conn {
 public:
  TCPConn(int fd, std::string buffered = {});
  ~TCPConn() override;
  base::Result<size_t> Read(char* buf, size_t n) override;
  base::Status Write(std::string_view data) override;
  void Close() override;
  void SetDeadline(std::optional<base::Clock::time_point> t) override;
  int Fd() const override { return fd_; }
  std::string RemoteAddr() const override;
  size_t Buffered() const { return buffered_.size() - pos_; }
  // Makes the next reads deliver these bytes before the unread rest.
  void PutBack(std::string bytes);

 private:
  int fd_;
  std::string buffered_;
  size_t pos_ = 0;
  std::optional<base::Clock::time_point> deadline_;
};

// Opens a TCP connection to host:port, bounded by ctx and `timeout`, with TCP keep-alive
// every `keepAlive`.
base::Result<std::unique_ptr<TCPConn>> DialTCP(const base::Context& ctx, std::string_view address,
                                               std::chrono::milliseconds timeout,
                                               std::chrono::seconds keepAlive);

// A TLS client connection over another stream.
class TLSConn : public Conn {
 public:
  ~TLSConn() override;
  base::Result<size_t> Read(char* buf, size_t n) override;
  base::Status Write(std::string_view data) override;
  void Close() override;
  void SetDeadline(std::optional<base::Clock::time_point> t) override { inner_->SetDeadline(t); }
  int Fd() const override { return inner_->Fd(); }
  std::string RemoteAddr() const override { return inner_->RemoteAddr(); }
  ssl_st* SSL() const { return ssl_; }
  // The protocol the server chose by ALPN, empty when none.
  std::string ALPN() const;

 private:
  friend base::Result<std::unique_ptr<TLSConn>> ClientHandshake(const base::Context&, std::unique_ptr<Conn>,
                                                              const TLSConfig&, std::string_view,
                                                              const std::vector<std::string>&);
  TLSConn() = default;
  std::unique_ptr<Conn> inner_;
  ssl_st* ssl_ = nullptr;
  void* ctx_ = nullptr;  // SSL_CTX, owned
};

// Runs a TLS client hand-shake over conn with SNI and host checking for serverName (an IP
// literal is checked as an address and sent without SNI), bounded by ctx. `alpn` lists
// protocols to offer ("h2", "http/1.1"). Failures have kind TLS.
base::Result<std::unique_ptr<TLSConn>> ClientHandshake(const base::Context& ctx, std::unique_ptr<Conn> conn,
                                                     const TLSConfig& cfg, std::string_view serverName,
                                                     const std::vector<std::string>& alpn = {});

}  // namespace corvane::netcfg
