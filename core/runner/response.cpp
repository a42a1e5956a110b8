/*
 * Writes a response record as one JSON object with a fixed key order, and turns durations into the
 * millisecond figures it shows. ToJSON walks the record once with a single writer and passes both
 * header lists through one helper. The keys error, errorDetail and cancelled appear only when set;
 * the other keys are present even when their value is empty or zero.
 */
#include "core/base/json.h"
#include "core/runner/response.h"

namespace corvane::runner {
namespace {

void headers(base::JSONWriter& w, const std::vector<Header>& hs) { base::WriteHeaders(w, hs, true); }

}  // namespace

std::string ToJSON(const Response& r) {
  base::JSONWriter w;
  w.BeginObject();
  w.Key("method").String(r.Method);
  w.Key("url").String(r.URL);
  w.Key("status").Int(r.Status);
  w.Key("statusText").String(r.StatusText);
  w.Key("proto").String(r.Proto);
  w.Key("headers");
  headers(w, r.Headers);
  w.Key("body").String(r.Body);
  w.Key("bodyEncoding").String(r.BodyEncoding);
  w.Key("contentType").String(r.ContentType);
  w.Key("size").Int(r.Size);
  w.Key("truncated").Bool(r.Truncated);
  w.Key("timings").BeginObject();
  w.Key("dns").Double(r.Timings.DNS).Key("connect").Double(r.Timings.Connect).Key("tls").Double(r.Timings.TLS);
  w.Key("ttfb").Double(r.Timings.TTFB).Key("total").Double(r.Timings.Total);
  w.EndObject();
  w.Key("sentHeaders");
  headers(w, r.SentHeaders);
  w.Key("cookies");
  if (r.Cookies.empty()) {
    w.Null();
  } else {
    w.BeginArray();
    for (const auto& c : r.Cookies) {
      w.BeginObject();
      w.Key("name").String(c.Name).Key("value").String(c.Value).Key("domain").String(c.Domain);
      w.Key("path").String(c.Path).Key("expires").String(c.Expires).Key("maxAge").Int(c.MaxAge);
      w.Key("httpOnly").Bool(c.HTTPOnly).Key("secure").Bool(c.Secure);
      w.EndObject();
    }
    w.EndArray();
  }
  if (!r.Error.empty()) w.Key("error").String(r.Error);
  if (!r.ErrorDetail.empty()) w.Key("errorDetail").String(r.ErrorDetail);
  if (r.Cancelled) w.Key("cancelled").Bool(true);
  w.EndObject();
  return w.Take();
}

double Millis(std::chrono::nanoseconds d) {
  // Integer division drops what is below a microsecond before scaling: 1234567 ns gives 1234 us,
  // then 1.234 ms.
  int64_t us = d.count() / 1000;
  return double(us) / 1000.0;
}

}  // namespace corvane::runner
