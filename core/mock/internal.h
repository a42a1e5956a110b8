#pragma once
// The mock server's logic without any network code: routes, choosing what to answer, the
// event-stream blocks and the WebSocket scripts. The Beast side (server.cpp, ws.cpp) only
// reads requests and writes what these functions decide.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/timeutil.h"
#include "core/base/url.h"
#include "core/mock/mock.h"

namespace corvane::mock {

using collection::Example;
using collection::ExampleEvent;
using Header = std::pair<std::string, std::string>;

// Routes (routes.cpp).

// The path part of a request address; a leading placeholder is resolved in scope first.
std::string pathOf(std::string_view url, const vars::Scope& scope);

struct Pattern {
  std::string Path;                    // placeholders as {name}
  std::shared_ptr<const re2::RE2> re;  // null when the pattern does not compile
  int wild = 0;
};
Pattern compile(std::string_view path);

// Requests and answers (answer.cpp).

struct Incoming {
  std::string method;
  std::string target;            // as on the request line
  std::vector<Header> headers;   // in wire order

  // The first value of a header (name without case), empty when absent.
  std::string header(std::string_view name) const;
};

// The Upgrade header says "websocket" (letter case ignored).
bool isUpgrade(const Incoming& req);

// The example a request asks for by X-Mock-Example / __example, then X-Mock-Status /
// __status, else the first one. examples is never empty.
const Example& pick(const std::vector<Example>& examples, const Incoming& req,
                    const base::Values& query);

// The wait that __delay asks for: a duration with a unit, not negative, under 30 s.
std::optional<base::Duration> delayOf(const base::Values& query);

// "localhost", 127.0.0.0/8 or ::1 (brackets allowed), with no port.
bool isLoopbackName(std::string_view host);

// What the connection task has to do with one request.
struct Plan {
  enum class Kind {
    Preflight,  // OPTIONS: 204, not reported
    Plain,      // status, headers and body (403, 404, bad example status)
    Example,    // an example's answer, maybe an event-stream replay
    WebSocket,  // accept the upgrade and replay the conversation
  };
  Kind kind = Kind::Plain;
  int status = 200;
  std::vector<Header> headers;  // in order, to be written as they stand
  std::string body;
  bool head = false;            // HEAD: the headers only, whatever the kind
  bool sse = false;             // replay example->Events instead of the body
  std::optional<base::Duration> delay;
  // The route list the request took; route and example point into it.
  std::shared_ptr<const std::vector<Route>> routes;
  const Route* route = nullptr;
  const Example* example = nullptr;
  Hit hit;
};

// Decides the answer. loopbackOnly: the listener is on a loopback address, so requests
// naming another host are refused (DNS rebinding).
Plan plan(std::shared_ptr<const std::vector<Route>> routes, const Incoming& req, bool loopbackOnly);

// One event-stream block: the "event:" line when named, a "data:" line per line of data,
// and an empty line.
std::string sseBlock(const ExampleEvent& e);

// Plays the "in" events with their gaps (each at most 10 s). wait returns false when the
// client left; write returns false when writing failed. Either stops the replay.
void replaySSE(const std::function<bool(base::Duration)>& wait,
               const std::function<bool(std::string_view)>& write,
               const std::vector<ExampleEvent>& events);

// WebSocket scripts (wsscript.cpp).

struct wsStep {
  std::string trigger;               // empty for the opening step
  std::vector<ExampleEvent> replies;  // the "in" events
  int close = 0;                      // close code after the replies, 0 for none
};

std::vector<wsStep> wsScript(const std::vector<ExampleEvent>& events);
// The first whole-word number 1000..4999 in text, 0 when none.
int closeCode(std::string_view text);
// Equal after trimming white space, or equal JSON once white space outside strings is gone.
bool sameMessage(std::string_view a, std::string_view b);

// Which step answers each client message: the expected step, else the first matching step of
// any recording of the route, else the expected step anyway, else none.
class wsConversation {
 public:
  wsConversation(const std::vector<Example>& examples, const Example& chosen);
  const wsStep& opening() const { return script_.front(); }
  // The step for a client message, or null when nothing is to be sent.
  const wsStep* next(std::string_view message);

 private:
  std::vector<wsStep> script_;
  std::vector<wsStep> pool_;
  size_t expected_ = 1;
};

// The side of a WebSocket connection that a step is played to.
class wsPeer {
 public:
  virtual ~wsPeer() = default;
  // false when the server is stopping.
  virtual bool wait(base::Duration d) = 0;
  virtual bool sendText(std::string_view data) = 0;
  virtual bool sendBinary(std::string_view bytes) = 0;
  virtual void close(int code) = 0;
};

// Plays a step's replies with their gaps (each at most 10 s) and its close code; true when the
// conversation is over.
bool sendStep(wsPeer& peer, const wsStep& step);

}  // namespace corvane::mock
