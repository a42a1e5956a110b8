#pragma once
// The gRPC wire: one HTTP/2 connection on nghttp2 over a connection of the network settings,
// carrying length-prefixed messages on streams. One thread drives each nghttp2 session; the
// other threads talk to it through a command queue and wait on each stream's own state.

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/grpcx/grpcx.h"

namespace corvane::grpcx::internal {

// The largest message accepted from a server.
inline constexpr size_t kMaxRecvBytes = 32u << 20;

// Cuts the complete length-prefixed messages (a flag byte, a four-byte big-endian length, the
// message) out of in, the bytes of a stream received so far, onto msgs, adding their sizes to
// queued. False, with the stream's status error in failure, when the stream must fail.
bool CutMessages(std::string& in, std::deque<std::string>& msgs, size_t& queued, base::Error* failure);

struct StreamState;
struct ConnImpl;

// One call on the connection, as the callers see it.
class Stream {
 public:
  explicit Stream(std::shared_ptr<StreamState> s) : s_(std::move(s)) {}
  ~Stream();
  // Queues one serialised message; the end-of-stream error once the stream has ended.
  base::Status Send(std::string_view message);
  base::Status CloseSend();
  // The next serialised message, the end-of-stream error, or the stream's status error.
  base::Result<std::string> Recv();
  MD Headers();  // waits for the header block or the end
  MD Trailers();
  // Ends the stream now with the error's status (a reset is sent to the server).
  void Cancel(const base::Error& why);

 private:
  std::shared_ptr<StreamState> s_;
};

// One HTTP/2 connection, dialled on the first NewStream.
class ClientConn {
 public:
  ClientConn(std::string address, bool tls, std::shared_ptr<const netcfg::Config> net);
  ~ClientConn();
  ClientConn(const ClientConn&) = delete;
  ClientConn& operator=(const ClientConn&) = delete;

  // Opens a stream for path ("/pkg.Service/Method") under ctx: its deadline becomes
  // grpc-timeout and its cancellation resets the stream. Metadata travels with the headers.
  base::Result<std::unique_ptr<Stream>> NewStream(const base::Context& ctx, std::string_view path,
                                                  const MD& md);
  void Close();

 private:
  std::shared_ptr<ConnImpl> impl_;
};

// Errors with a status attached.
base::Error StatusError(int code, std::string message);
// The status a done context ends a stream with (CANCELED or DEADLINE_EXCEEDED).
base::Error ContextStatusError(const base::Error& ctxErr);
base::Error EndOfStream();

// The gRPC status for a non-200 HTTP answer.
int CodeForHTTPStatus(int status);
// grpc-timeout text: at most eight digits and a unit.
std::string EncodeTimeout(base::Clock::duration d);

}  // namespace corvane::grpcx::internal
