#pragma once
// The records of the protocol methods (protocols.cpp): the mock server's state, one stream
// session as the session table holds it, and the payload of the stream:event event.

#include <memory>
#include <string>
#include <vector>

#include "core/base/context.h"
#include "core/codegen/codegen.h"
#include "core/grpcx/grpcx.h"
#include "core/mock/mock.h"
#include "core/stream/stream.h"
#include "desktop/fields.h"

namespace corvane::desktop {

// What MockStart and MockState report.
struct MockState {
  bool Running = false;
  std::string URL{};  // "http://127.0.0.1:<port>"; empty when not running
  std::vector<mock::Route> Routes{};
};

template <>
struct Fields<MockState> {
  template <class V, class R>
  static void Describe(V& v, R& r) {
    v(r.Running, "running");
    v(r.URL, "url");
    v(r.Routes, "routes");
  }
};

// One open stream session. Its reader (the gRPC reader task, the SSE task or the WebSocket
// read loop) pushes the events; the session leaves the table with its close event.
struct session {
  std::string kind{};  // the request's type: sse, websocket or grpc
  std::string rel{};   // the request's path, for resolving variables of later messages
  base::Canceller cancel{};
  std::shared_ptr<stream::WS> ws{};
  std::shared_ptr<grpcx::Session> grpc{};

  // Cancels the context, then closes the WebSocket (normal closure) or the gRPC call.
  void Close();
};

// The stream:event payload.
struct StreamEvent {
  std::string ID{};
  stream::Event Event{};
};

template <>
struct Fields<StreamEvent> {
  template <class V, class R>
  static void Describe(V& v, R& r) {
    v(r.ID, "id");
    v(r.Event, "event");
  }
};

template <>
struct Fields<codegen::Lang> {
  template <class V, class R>
  static void Describe(V& v, R& r) {
    v(r.ID, "id");
    v(r.Label, "label");
    v(r.Syntax, "syntax");
  }
};

}  // namespace corvane::desktop
