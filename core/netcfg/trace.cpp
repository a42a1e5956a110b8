// The exchange trace: a round tripper that reports every exchange to the settings' callback.
#include <algorithm>
#include <ctime>

#include "core/base/format.h"
#include "core/base/http.h"
#include "core/netcfg/netcfg.h"

namespace corvane::netcfg {
namespace {

// RFC 3339 in local time with its offset, nanoseconds without trailing zeros.
std::string localTime(std::chrono::system_clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  time_t secs = time_t(ns / 1000000000);
  long frac = long(ns % 1000000000);
  if (frac < 0) {
    frac += 1000000000;
    secs--;
  }
  struct tm tm{};
  localtime_r(&secs, &tm);
  std::string out = base::Format("%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                 tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (frac) {
    std::string f = base::Format("%09d", frac);
    while (f.back() == '0') f.pop_back();
    out += "." + f;
  }
  long off = tm.tm_gmtoff;
  if (off == 0) return out + "Z";
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  return out + base::Format("%c%02d:%02d", std::string(1, sign), off / 3600, off / 60 % 60);
}

class traced : public RoundTripper {
 public:
  traced(std::shared_ptr<RoundTripper> rt, TraceFunc fn) : rt_(std::move(rt)), fn_(std::move(fn)) {}

  base::Result<Response> RoundTrip(const base::Context& ctx, const Request& req) override {
    auto wall = std::chrono::system_clock::now();
    auto start = base::Clock::now();
    auto res = rt_->RoundTrip(ctx, req);
    auto end = res ? res->HeadAt : base::Clock::now();
    TraceEntry e;
    e.Time = localTime(wall);
    e.Method = req.Method;
    e.URL = req.URL;
    e.Ms = double(std::chrono::duration_cast<std::chrono::microseconds>(end - start).count()) / 1000.0;
    e.ReqHeaders = TraceHeaders(req.Header);
    e.ReqSize = int64_t(req.Body.size());
    if (!res) {
      e.Error = res.error().message();
    } else {
      e.Status = res->Status;
      e.Proto = res->Proto;
      e.ResSize = res->ContentLength;
      e.ResHeaders = TraceHeaders(res->Header);
    }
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
