/*
 * Pins the exact JSON text of both forms, including key order, escaping and the difference between
 * null and empty.
 */
#include <gtest/gtest.h>

#include "core/netcfg/netcfg.h"

namespace corvane::netcfg {
namespace {

TEST(JSONForms, TraceEntry) {
  TraceEntry failed{.Time = "2026-01-02T03:04:05.5+01:00", .Method = "GET", .URL = "http://a.test/?x=<1>",
                    .Ms = 1.234, .Error = "refused", .ReqHeaders = {}};
  EXPECT_EQ(ToJSON(failed),
            R"({"id":0,"time":"2026-01-02T03:04:05.5+01:00","method":"GET","url":"http://a.test/?x=\u003c1\u003e",)"
            R"("status":0,"proto":"","ms":1.234,"error":"refused","reqHeaders":[],"resHeaders":null,"reqSize":0,"resSize":0})");
  // Here the header list is present but empty, so [] is expected, and a size of -1 must pass
  // through unchanged.
  TraceEntry ok{.Status = 200, .Proto = "HTTP/1.1", .ReqHeaders = {{"A", "1"}}, .ResHeaders = std::vector<TraceHeader>{},
                .ResSize = -1};
  std::string j = ToJSON(ok);
  EXPECT_EQ(j.find("\"error\""), std::string::npos);
  EXPECT_NE(j.find(R"("reqHeaders":[{"name":"A","value":"1"}],"resHeaders":[],"reqSize":0,"resSize":-1)"), std::string::npos) << j;
}

TEST(JSONForms, CertInfo) {
  // The second time is exactly one day after the epoch.
  CertInfo c{.Subject = "CN=a", .Issuer = "CN=b", .NotBefore = base::Time::Unix(0), .NotAfter = base::Time::Unix(86400)};
  EXPECT_EQ(ToJSON(c), R"({"subject":"CN=a","issuer":"CN=b","notBefore":"1970-01-01T00:00:00Z",)"
                       R"("notAfter":"1970-01-02T00:00:00Z","sha256":"","isCA":false,"selfSigned":false,"dnsNames":null,"pem":""})");
}

}  // namespace
}  // namespace corvane::netcfg
