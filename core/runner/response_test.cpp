// The response record's JSON form.

#include <gtest/gtest.h>

#include "core/i18n/i18n.h"
#include "core/runner/response.h"

namespace corvane::runner {
namespace {

using base::Error;
using base::ErrorKind;
using namespace std::chrono_literals;

TEST(Response, JSONForm) {
  Response r;
  r.Method = "GET";
  r.URL = "http://x/?a=<b>";
  EXPECT_EQ(ToJSON(r),
            R"({"method":"GET","url":"http://x/?a=\u003cb\u003e","status":0,"statusText":"","proto":"","headers":null,)"
            R"("body":"","bodyEncoding":"","contentType":"","size":0,"truncated":false,)"
            R"("timings":{"dns":0,"connect":0,"tls":0,"ttfb":0,"total":0},"sentHeaders":null,"cookies":null})");
  r.Headers = {{"A", "1"}};
  r.Cookies = {{"s", "v", ".x", "/", "2026-01-31T08:00:00Z", -1, true, false}};
  // The 567 ns beyond 1234 us are cut off, not rounded, hence the 1.234 expected below.
  r.Timings.Total = Millis(1234567ns);
  r.Error = "e";
  r.Cancelled = true;
  std::string j = ToJSON(r);
  EXPECT_NE(j.find(R"("headers":[{"name":"A","value":"1"}])"), std::string::npos) << j;
  EXPECT_NE(j.find(R"("cookies":[{"name":"s","value":"v","domain":".x","path":"/","expires":"2026-01-31T08:00:00Z","maxAge":-1,"httpOnly":true,"secure":false}])"),
            std::string::npos)
      << j;
  EXPECT_NE(j.find(R"("total":1.234})"), std::string::npos) << j;
  // ErrorDetail was left empty, so no key of its own may stand between error and cancelled.
  EXPECT_TRUE(j.ends_with(R"("error":"e","cancelled":true})")) << j;
}

}  // namespace
}  // namespace corvane::runner
