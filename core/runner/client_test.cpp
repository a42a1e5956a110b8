// The last request of an exchange, as a handshake copies it.

#include "core/runner/client.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "core/base/url.h"
#include "core/netcfg/transport.h"
#include "testing/server.h"

namespace corvane::runner {
namespace {

// Runs the same client over direct requests and redirects of several kinds, and checks what Do
// hands back for a handshake to copy.
TEST(Client, LastRequestAfterRedirects) {
  testing::TestServer srv([](const testing::Request& r) {
    // The number after "/r/" is the status to answer with, so "/r/303" gives a 303 that points to
    // "/landed".
    if (r.path.starts_with("/r/")) {
      return testing::Response{.status = std::stoi(r.path.substr(3)), .headers = {{"Location", "/landed"}}};
    }
    return testing::Response{.body = "ok"};
  });
  // Parsed ahead for the address most cases start at, as the sender does.
  Client client(netcfg::HTTPClient(std::make_shared<netcfg::Transport>()), srv.URL("/landed"),
                *base::ParseURL(srv.URL("/landed")));
  // An unset body and an empty one are different inputs and must stay so: the 301 row sends "" and
  // gets "" back, while the 303 row loses "data" and ends with no body at all.
  struct Case {
    std::string path;
    std::optional<std::string> body;  // the request's
    std::string method;               // of the last hop
    std::optional<std::string> lastBody;
  } cases[] = {
      {"/landed", "data", "PUT", "data"},
      {"/landed", "", "PUT", ""},
      {"/landed", std::nullopt, "PUT", std::nullopt},
      {"/r/303", "data", "GET", std::nullopt},
      {"/r/301", "", "GET", ""},
      {"/r/307", "data", "PUT", "data"},
      {"/r/308", std::nullopt, "PUT", std::nullopt},
  };
  for (const auto& c : cases) {
    HTTPRequest req;
    req.Method = "PUT";
    req.URL = srv.URL(c.path);
    req.Header.Set("X-Plain", "p");
    req.Body = c.body;
    auto ex = client.Do(req);
    ASSERT_TRUE(ex) << c.path << ": " << ex.error().message();
    EXPECT_EQ(ex->Response.Status, 200) << c.path;
    EXPECT_EQ(ex->Last.Method, c.method) << c.path;
    // Only the "/landed" rows match the address parsed ahead; the "/r/" rows go through Do without
    // it and must end at the same place.
    EXPECT_EQ(ex->Last.URL, srv.URL("/landed")) << c.path;
    EXPECT_EQ(ex->LastURL.path, "/landed") << c.path;
    EXPECT_EQ(ex->Last.Body, c.lastBody) << c.path;
    EXPECT_EQ(ex->Last.Header.Get("X-Plain"), "p") << c.path;
    EXPECT_EQ(ex->Sent.Get("X-Plain"), "p") << c.path;
  }
}

}  // namespace
}  // namespace corvane::runner
