// The one HTTP client: its redirect loop and its options, against loopback servers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "core/base/timeutil.h"
#include "core/base/url.h"
#include "core/i18n/i18n.h"
#include "core/netcfg/netcfg.h"
#include "testing/proxy.h"
#include "testing/server.h"

namespace corvane::netcfg {
namespace {

namespace t = corvane::testing;
using namespace std::chrono_literals;

// Drives the client against loopback servers and a recording proxy. One test covers the fallback
// from broken settings, a chain of redirects and its trace; the other goes through the client
// options one by one. The servers' request logs serve as evidence, so a test can show what was
// sent and also that nothing was sent. Proxy variables are process-wide, so the fixture removes
// them before and after each test.
class Clients : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::SetLanguage("en");
    for (const char* v : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "NO_PROXY", "no_proxy"}) unsetenv(v);
  }
  void TearDown() override { SetUp(); }
  base::Context ctx = base::Context::Background();
};

// A cookie store that records what the client asked and handed over.
struct RecordingJar : base::CookieJar {
  // The same cookie is returned for every address, so its presence in a request shows that the jar
  // was asked.
  std::string Header(const base::URL& u) override {
    asked.push_back(u.String());
    return "jar=1";
  }
  void SetCookies(const base::URL& u, std::span<const base::SetCookie> cs) override {
    // The host is stored with the name to show which hop's address the cookie was filed under.
    for (const auto& c : cs) stored.push_back(u.Hostname() + ":" + c.name);
  }
  std::vector<std::string> asked, stored;
};

// The path is /one with 302, /two with 307, then an echo, all on one server, so the method change
// and the kept credentials can be seen hop by hop.
TEST_F(Clients, FallBackAndFollowRedirects) {
  t::TestServer srv([](const t::Request& r) {
    if (r.path == "/one") return t::Response{.status = 302, .headers = {{"Location", "/two"}}};
    if (r.path == "/two") return t::Response{.status = 307, .headers = {{"Location", "/three"}}};
    return t::TestServer::Echo(r);
  });
  // No server in this test answers 418, so that status proves that a request went through the
  // proxy.
  t::ConnectProxy proxy({.rejectStatus = 418, .rejectReason = "From The Proxy"});
  setenv("HTTP_PROXY", proxy.URL().c_str(), 1);
  setenv("NO_PROXY", "", 1);
  std::mutex mu;
  std::vector<TraceEntry> trace;
  // The ftp proxy address makes Config::Transport fail, which sends Client to its system proxy
  // fallback. Trace belongs to the same broken settings and must still be called.
  Config broken{.ProxyMode = "manual", .ProxyURL = "ftp://nowhere", .Trace = [&](const TraceEntry& e) {
                  std::lock_guard l(mu);
                  trace.push_back(e);
                }};
  auto ctx = WithConfig(base::Context::Background(), broken);
  auto client = Client(ctx, srv.URL("/one"));
  Request req{.Method = "POST", .Header = {{"Authorization", "Bearer x"}}, .Body = "b"};
  req.URL = srv.URL("/one");
  auto res = client.Do(ctx, req);
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->Status, 200);
  auto reqs = srv.Requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[1].method, "GET");  // 302 turns into GET without body
  // 307 repeats the method, but the method it repeats is the GET that the 302 before it left
  // behind.
  EXPECT_EQ(reqs[2].method, "GET");
  EXPECT_EQ(reqs[2].Header("Authorization"), "Bearer x");  // same host
  // 127.0.0.1 is loopback: the system proxy is never used for it; other hosts use it.
  EXPECT_TRUE(proxy.Heads().empty());

  // One trace entry per hop, not one per exchange.
  ASSERT_EQ(trace.size(), 3u);
  for (size_t i = 0; i < 3; i++) {
    // A date written YYYY-MM-DD fills indexes 0 to 9, so the T before the time stands at index 10.
    EXPECT_EQ(trace[i].Time[10], 'T') << trace[i].Time;
    EXPECT_TRUE(trace[i].ResHeaders.has_value());
    if (i) {
      // Compared as parsed instants, with equality allowed because two quick hops may share a time
      // stamp.
      EXPECT_GE(*base::ParseRFC3339(trace[i].Time), *base::ParseRFC3339(trace[i - 1].Time));
    }
  }
  EXPECT_EQ(trace[0].Status, 302);
  EXPECT_EQ(trace[0].Method, "POST");
  EXPECT_EQ(trace[0].ReqSize, 1);
  // Exact equality: the trace holds the caller's header rows without any added by the transport.
  EXPECT_EQ(trace[0].ReqHeaders, (std::vector<TraceHeader>{{"Authorization", "Bearer x"}}));
  EXPECT_EQ(trace[2].URL, srv.URL("/three"));
  EXPECT_EQ(trace[2].ResSize, int64_t(res->Body.size()));
  EXPECT_EQ(trace[2].Proto, "HTTP/1.1");

  auto viaSystem = Client(ctx, "http://fallback.test/x").Get(ctx, "http://fallback.test/x");
  ASSERT_TRUE(viaSystem) << viaSystem.error().message();
  EXPECT_EQ(viaSystem->Status, 418);
  ASSERT_EQ(proxy.Heads().size(), 1u);
  // For plain http the proxy receives the absolute address in the request line, not a CONNECT, so
  // the invented host name is left to the proxy.
  EXPECT_TRUE(proxy.Heads()[0].starts_with("GET http://fallback.test/x HTTP/1.1")) << proxy.Heads()[0];
}

TEST_F(Clients, Options) {
  t::TestServer other;  // another host name: "localhost" against 127.0.0.1
  t::TestServer srv([&](const t::Request& r) {
    if (r.path == "/port") return t::Response{.status = 302, .headers = {{"Location", other.URL("/landed")}}};
    if (r.path == "/away") return t::Response{.status = 308, .headers = {{"Location", other.LocalhostURL("/landed")}}};
    if (r.path == "/set") return t::Response{.status = 302, .headers = {{"Set-Cookie", "s=1"}, {"Location", "/echo"}}};
    if (r.path == "/big") return t::Response{.body = std::string(1000, 'x')};
    if (r.path == "/slow") return t::Response{.body = "late", .delay = 700ms};
    return t::TestServer::Echo(r);
  });
  auto req = [](std::string url) {
    Request r{.Header = {{"Authorization", "Bearer x"}, {"X-Key", "k"}, {"X-Plain", "p"}}};
    r.URL = std::move(url);
    return r;
  };

  // Another port on the same host name keeps the credentials; another host loses them,
  // the named credential headers with them.
  auto res = Client(ctx, srv.URL("/")).Do(ctx, req(srv.URL("/port")));
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(other.Requests().at(0).Header("Authorization"), "Bearer x");
  other.Clear();
  // X-Key is dropped only because it is named in CredentialHeaders; X-Plain goes through the same
  // redirect and stays.
  res = Client(ctx, srv.URL("/"), {.CredentialHeaders = {"X-Key"}}).Do(ctx, req(srv.URL("/away")));
  ASSERT_TRUE(res) << res.error().message();
  auto got = other.Requests().at(0);
  EXPECT_FALSE(got.Has("Authorization"));
  EXPECT_FALSE(got.Has("X-Key"));
  EXPECT_EQ(got.Header("X-Plain"), "p");

  // A hop callback that refuses another origin hands back the redirect itself.
  other.Clear();
  ClientOptions same;
  // Both redirect servers sit on other addresses, so this comparison refuses the /away target
  // before anything is sent to it.
  same.OnRedirect = [&](const Response&, const base::URL& next) { return next.host == base::ParseURL(srv.URL("/"))->host; };
  res = Client(ctx, srv.URL("/"), same).Do(ctx, req(srv.URL("/away")));
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->Status, 308);
  EXPECT_TRUE(other.Requests().empty());
  res = Client(ctx, srv.URL("/"), {.FollowRedirects = false}).Do(ctx, req(srv.URL("/port")));
  // With following switched off a redirect is an ordinary success, Location and all.
  EXPECT_EQ(res->Status, 302);

  // The cookie store is asked for every hop and given every hop's cookies.
  auto jar = std::make_shared<RecordingJar>();
  auto ex = Client(ctx, srv.URL("/"), {.Jar = jar}).Send(ctx, req(srv.URL("/set")));
  ASSERT_TRUE(ex) << ex.error().message();
  EXPECT_EQ(jar->asked, (std::vector<std::string>{srv.URL("/set"), srv.URL("/echo")}));
  // Only the /set answer carries a Set-Cookie line, so the /echo hop adds nothing here.
  EXPECT_EQ(jar->stored, std::vector<std::string>{"127.0.0.1:s"});
  // The request had no Cookie row of its own, so the jar's value stands alone.
  EXPECT_EQ(srv.Requests().back().Header("Cookie"), "jar=1");
  EXPECT_EQ(ex->Sent.Get("Cookie"), "jar=1");
  EXPECT_FALSE(ex->Last.Header.Has("Cookie"));  // what a handshake copies has no jar cookies
  EXPECT_EQ(ex->LastURL.path, "/echo");

  // The body limit cuts; the time-out bounds the whole exchange.
  res = Client(ctx, srv.URL("/"), {.MaxBody = 10}).Do(ctx, req(srv.URL("/big")));
  // A body cut by the limit is a success with Truncated set, unlike one that broke off, which Do
  // reports as a failure.
  ASSERT_TRUE(res);
  EXPECT_EQ(res->Body, std::string(10, 'x'));
  EXPECT_TRUE(res->Truncated);
  auto start = base::Clock::now();
  // The server holds its answer for 700 ms and the limit is 100 ms. Returning within 600 ms shows
  // that the client gave up instead of waiting for the answer.
  res = Client(ctx, srv.URL("/"), {.Timeout = 100ms}).Do(ctx, req(srv.URL("/slow")));
  ASSERT_FALSE(res);
  EXPECT_TRUE(res.error().Is(base::ErrorKind::DeadlineExceeded)) << res.error().message();
  EXPECT_LT(base::Clock::now() - start, 600ms);

  // A method that is not one token never reaches the wire.
  srv.Clear();
  // A whole smuggled request, a space, an empty method and a tab: none of them is a single token.
  for (std::string m : {"GET /x HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET", "GE T", "", "G\tT"}) {
    auto r = req(srv.URL("/echo"));
    r.Method = m;
    res = Client(ctx, srv.URL("/")).Do(ctx, r);
    ASSERT_FALSE(res) << m;
    // The client words this error in Russian; the English text is its translation, chosen by the
    // language set in SetUp.
    EXPECT_TRUE(res.error().message().starts_with("invalid method ")) << res.error().message();
  }
  // An empty log shows that the refusal came before sending, not from the server.
  EXPECT_TRUE(srv.Requests().empty());
}

}  // namespace
}  // namespace corvane::netcfg
