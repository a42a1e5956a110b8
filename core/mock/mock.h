#pragma once
// The mock server: a collection's saved examples answered on a local HTTP port, event
// streams and WebSocket conversations replayed with their recorded gaps.
//
//   auto routes = mock::RoutesWith(col, [&](const collection::Request& r) { return scopeFor(r); });
//   auto srv = mock::Server::Start("127.0.0.1:0", routes, [](const mock::Hit& h) { ... });
//   if (!srv) ...;  // srv.error().As<mock::ListenError>() holds the system error
//   (*srv)->URL();  // "http://127.0.0.1:40123"
//
// Locking: `SetRoutes` replaces the route list under the server's read-write lock; a request
// answers from the list it took when it arrived. Routes and their examples are never changed
// once built, so they are read without a lock. `onHit` is called from connection tasks,
// several at once, after each answer has been written.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/base/error.h"
#include "core/base/timeutil.h"
#include "core/collection/collection.h"
#include "core/vars/vars.h"

namespace re2 {
class RE2;
}
namespace corvane::base {
class JSONWriter;
}

namespace corvane::mock {

// One answerable request.
struct Route {
  std::string Method;   // upper case
  std::string Path;     // as shown: {{name}} written {name}, :name segments unchanged
  std::string RelPath;  // the request file
  std::string Name;
  std::string Type;     // "websocket" or empty
  // The request's examples in saved order, shared with the collection snapshot; never empty.
  std::shared_ptr<const std::vector<collection::Example>> Examples;
  std::shared_ptr<const re2::RE2> re;  // full match of the path
  int wild = 0;                        // wildcard segments in the pattern
};

// One answered request.
struct Hit {
  base::Time Time;
  std::string Method;
  std::string Path;     // escaped path, plus "?" and the query when there is one
  int Status = 0;
  std::string RelPath;  // empty for 404
  std::string Example;  // empty for 404
};

// JSON towards the interface: Route without its pattern, Hit with its RFC 3339 time.
void WriteJSON(base::JSONWriter& w, const Route& r);
void WriteJSON(base::JSONWriter& w, const Hit& h);

// The scope in which a request's address is resolved.
using VarsFor = std::function<vars::Scope(const collection::Request&)>;

// Every request with examples (gRPC ones excepted) as a route, walking the tree in display
// order depth first, then sorted stably by wildcard count, fewest first.
std::vector<Route> RoutesWith(const collection::Collection& c, const VarsFor& varsFor);

// Detail of a listen failure: the system error, such as address in use.
struct ListenError : base::ErrorDetail {
  std::string Address;
  std::error_code Code;
};

using OnHit = std::function<void(const Hit&)>;

class Server {
 public:
  // Listens at once on address ("host:port", "[::1]:port"; an empty host means 127.0.0.1)
  // and serves in the background. The only error is the listener's.
  static base::Result<std::unique_ptr<Server>> Start(std::string_view address,
                                                     std::vector<Route> routes, OnHit onHit = {});
  // Ends every connection, session and replay still running and waits for their tasks.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // "http://" and the listener's actual host and port.
  std::string URL() const;
  void SetRoutes(std::vector<Route> routes);
  std::vector<Route> Routes() const;
  // Stops listening and waits up to 2 s for answers in progress; fails with a deadline error
  // when some are still running. Open WebSocket sessions and replays are not cut: they end
  // with their script, when the client leaves, or when the server is destroyed.
  base::Status Close();

  struct Impl;

 private:
  explicit Server(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::mock
