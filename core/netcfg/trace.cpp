// The exchange trace: a round tripper that reports every exchange to the settings' callback.
#include <algorithm>

#include "core/base/format.h"
#include "core/base/http.h"
#include "core/base/timeutil.h"
#include "core/netcfg/netcfg.h"

namespace corvane::netcfg {
namespace {

// Passes the exchange through unchanged and reports it on the way back. Traced() builds one only
// for a set callback, so fn_ is called without a test.
class traced : public RoundTripper {
 public:
  traced(std::shared_ptr<RoundTripper> rt, TraceFunc fn) : rt_(std::move(rt)), fn_(std::move(fn)) {}

  base::Result<Response> RoundTrip(const base::Context& ctx, const Request& req) override {
    auto wall = std::chrono::system_clock::now();
    auto start = base::Clock::now();
    auto res = rt_->RoundTrip(ctx, req);
    // Time is measured to the end of the response head, not of the body; a failure is measured to
    // its return.
    auto end = res ? res->HeadAt : base::Clock::now();
    TraceEntry e;
    e.Time = base::FormatRFC3339Nano(base::Time::FromSystem(wall).Local());
    e.Method = req.Method;
    e.URL = req.URL;
    // Microseconds keep the fraction: 1234 become 1.234 ms.
    e.Ms = double(std::chrono::duration_cast<std::chrono::microseconds>(end - start).count()) / 1000.0;
    e.ReqHeaders = TraceHeaders(req.Header);
    e.ReqSize = int64_t(req.Body.size());
    if (!res) {
      e.Error = res.error().message();
    } else {
      e.Status = res->Status;
      e.Proto = res->Proto;
      // The declared length, not a count of the bytes received; Transport sets it to -1 after
      // decoding a gzip body.
      e.ResSize = res->ContentLength;
      e.ResHeaders = TraceHeaders(res->Header);
    }
    // Runs before the caller gets the result, so a slow callback delays it.
    fn_(e);
    return res;
  }

 private:
  std::shared_ptr<RoundTripper> rt_;
  TraceFunc fn_;
};

}  // namespace

std::vector<TraceHeader> TraceHeaders(const HeaderList& h) {
  std::vector<TraceHeader> out;
  out.reserve(h.size());
  for (const auto& [k, v] : h) out.push_back({base::CanonicalHeaderKey(k), v});
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
  return out;
}

std::shared_ptr<RoundTripper> Config::Traced(std::shared_ptr<RoundTripper> rt) const {
  if (!Trace) return rt;
  return std::make_shared<traced>(std::move(rt), Trace);
}

}  // namespace corvane::netcfg
