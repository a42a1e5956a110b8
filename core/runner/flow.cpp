#include "core/runner/client.h"
#include "core/runner/request.h"

namespace corvane::runner {
namespace {

// The context value that carries a request's flow.
struct flowKey {
  std::shared_ptr<const Flow> flow;
};

}  // namespace

base::Status Flow::Sign(HTTPRequest&) const { return base::Ok(); }

base::Result<Exchange> Flow::Do(const Client& client, const HTTPRequest& req) const { return client.Do(req); }

HTTPRequest WithFlow(HTTPRequest req, std::shared_ptr<const Flow> flow) {
  if (!flow) return req;
  req.Ctx = req.Ctx.WithValue(flowKey{std::move(flow)});
  return req;
}

std::shared_ptr<const Flow> FlowOf(const HTTPRequest& req) {
  auto v = req.Ctx.Value<flowKey>();
  return v ? v->flow : nullptr;
}

std::string AuthKind(const HTTPRequest& req) {
  auto f = FlowOf(req);
  return f ? f->Kind() : std::string{};
}

}  // namespace corvane::runner
