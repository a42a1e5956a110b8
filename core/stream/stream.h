#pragma once
// Stream sessions: a server-sent event stream read to its end, and a WebSocket session kept
// open. Everything that happens in a session is reported as an Event to a callback the
// caller gives; the package knows nothing of who shows them.
//
// Lock rule: a WS guards its connection itself. Send, Close and the read loop may run on
// different threads at once; the callback is called from all of them, so it must accept
// calls from several threads.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/header.h"
#include "core/base/timeutil.h"

namespace corvane::stream {

// The kinds of Event.
inline constexpr std::string_view KindOpen = "open";    // response head or handshake answer
inline constexpr std::string_view KindInfo = "info";    // the answer is not an event stream
inline constexpr std::string_view KindIn = "in";        // an event or a message arrived
inline constexpr std::string_view KindOut = "out";      // a text is about to be sent
inline constexpr std::string_view KindError = "error";  // something failed
inline constexpr std::string_view KindClose = "close";  // the session ended; always last

struct Event {
  base::Time Time{};  // local clock
  std::string Kind{};
  std::string Data{};
  std::string Name{};    // server-sent events: the event name
  std::string ID{};      // server-sent events: the last event id
  bool Binary = false;   // WebSocket: Data is the padded standard Base64 of the bytes
};

// {"time", "kind", "data", "name", "id", "binary"}: time as RFC 3339 with its fraction and
// offset; name and id left out when empty, binary when false.
std::string ToJSON(const Event& e);

// The status line without the protocol ("200 OK"), then for each header name in byte order
// (canonical names) and each of its values in order, a line feed, the name, ": " and the value.
std::string headerText(std::string_view status, const base::HeaderList& headers);

using Emit = std::function<void(const Event&)>;

// What SSE sends: the prepared request of a saved request.
struct Request {
  std::string Method = "GET";
  std::string URL{};
  base::HeaderList Header{};
  std::string Body{};
};

// Sends the request under the context's network settings and reads the event stream on this
// thread until it ends or the context is cancelled. Never fails as a call: everything, errors
// included, goes to emit, and the last event is always "close".
void SSE(const base::Context& ctx, Request request, const Emit& emit);

namespace internal {
class WSConn;
struct WSState;
}  // namespace internal

// One open WebSocket session; made by DialWS. Its read loop runs on a thread of its own until
// the peer closes, reading fails, Close is called or the dial context is cancelled.
class WS {
 public:
  ~WS();
  WS(const WS&) = delete;
  WS& operator=(const WS&) = delete;

  // Reports "out", then sends one text message within 15 seconds; a failure is reported as
  // "error" and returned.
  base::Status Send(const base::Context& ctx, std::string_view text);
  // Closes with the normal closure code and an empty reason, then ends the session; only the
  // first call acts.
  void Close();

 private:
  friend base::Result<std::shared_ptr<WS>> DialWS(const base::Context&, std::string_view, const base::HeaderList&,
                                                  const std::vector<std::string>&, Emit);
  WS() = default;
  std::shared_ptr<internal::WSState> state_;
  std::unique_ptr<internal::WSConn> conn_;
  uint64_t cancelHook_ = 0;
};

// Opens a session to a ws:// or wss:// address with extra handshake headers and subprotocols,
// within 20 seconds. On success "open" has been reported and the read loop runs. A failed
// handshake reports nothing and returns "WebSocket: <status>: <cause>" when the server
// answered, else "WebSocket: <cause>".
base::Result<std::shared_ptr<WS>> DialWS(const base::Context& ctx, std::string_view url,
                                         const base::HeaderList& headers,
                                         const std::vector<std::string>& subprotocols, Emit emit);

}  // namespace corvane::stream
