// JSON forms of the trace entry and the certificate description.
#include "core/base/json.h"
#include "core/base/timeutil.h"
#include "core/netcfg/netcfg.h"

namespace corvane::netcfg {

// Writes trace entries and certificate descriptions as JSON objects with a fixed key order. Absent
// optional values are written as null, while an entry's empty error text drops its key altogether.
std::string ToJSON(const TraceEntry& e) {
  base::JSONWriter w;
  w.BeginObject();
  w.Key("id").Int(e.ID);
  w.Key("time").String(e.Time);
  w.Key("method").String(e.Method);
  w.Key("url").String(e.URL);
  w.Key("status").Int(e.Status);
  w.Key("proto").String(e.Proto);
  w.Key("ms").Double(e.Ms);
  if (!e.Error.empty()) w.Key("error").String(e.Error);
  w.Key("reqHeaders");
  base::WriteHeaders(w, e.ReqHeaders, false);
  w.Key("resHeaders");
  // Null means no response headers were recorded; a response with none gives an empty list
  // instead.
  if (e.ResHeaders) {
    base::WriteHeaders(w, *e.ResHeaders, false);
  } else {
    w.Null();
  }
  w.Key("reqSize").Int(e.ReqSize);
  w.Key("resSize").Int(e.ResSize);
  w.EndObject();
  return w.Take();
}

// Times are written in RFC 3339 form, so Unix second 86400 becomes "1970-01-02T00:00:00Z".
std::string ToJSON(const CertInfo& c) {
  base::JSONWriter w;
  w.BeginObject();
  w.Key("subject").String(c.Subject);
  w.Key("issuer").String(c.Issuer);
  w.Key("notBefore").String(base::FormatRFC3339Nano(c.NotBefore));
  w.Key("notAfter").String(base::FormatRFC3339Nano(c.NotAfter));
  w.Key("sha256").String(c.SHA256);
  w.Key("isCA").Bool(c.IsCA);
  w.Key("selfSigned").Bool(c.SelfSigned);
  w.Key("dnsNames");
  // An absent list stays distinct from an empty one: null against [].
  if (c.DNSNames) {
    w.BeginArray();
    for (const auto& n : *c.DNSNames) w.String(n);
    w.EndArray();
  } else {
    w.Null();
  }
  w.Key("pem").String(c.PEM);
  w.EndObject();
  return w.Take();
}

}  // namespace corvane::netcfg
