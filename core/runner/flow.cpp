// The flow hook: a request's deferred auth flow, and the process-wide maker that Build asks.

#include <atomic>

#include "core/runner/client.h"
#include "core/runner/request.h"
#include "core/runner/runner.h"

namespace corvane::runner {
namespace {

// Read by every build on any thread, replaced whole: never changed in place.
std::atomic<std::shared_ptr<const FlowMaker>>& makerSlot() {
  static std::atomic<std::shared_ptr<const FlowMaker>> slot;
  return slot;
}

// The context value that carries a request's flow.
struct flowKey {
  std::shared_ptr<const Flow> flow;
};

}  // namespace

void SetFlowMaker(FlowMaker maker) {
  makerSlot().store(maker ? std::make_shared<const FlowMaker>(std::move(maker)) : nullptr);
}

namespace internal {
std::shared_ptr<const FlowMaker> InstalledFlowMaker() { return makerSlot().load(); }
}  // namespace internal

std::string Flow::Kind() const { return {}; }

bool Flow::OneConnection() const { return false; }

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

base::Status Sign(HTTPRequest& req) {
  auto f = FlowOf(req);
  return f ? f->Sign(req) : base::Ok();
}

}  // namespace corvane::runner
