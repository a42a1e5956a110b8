/*
 * Runs whole calls and service listings against a test peer, a plain HTTP server and local
 * proxies, and checks what a caller of the public interface gets back. Targets are built from
 * .proto files on disk, so these tests do not go through reflection. The tests keep two kinds of
 * failure apart: trouble before the stream runs makes the returned value false, while a status
 * that ends the stream arrives in Code and Message. Both fixtures switch the language to English
 * first, because error texts are compared literally.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/grpcx/grpcx.h"
#include "core/grpcx/testpeer/peer.h"
#include "core/i18n/i18n.h"
#include "testing/certs.h"
#include "testing/proxy.h"
#include "testing/server.h"
#include "testing/tempdir.h"

namespace corvane::grpcx {
namespace {

namespace t = corvane::testing;
using nlohmann::json;

std::string protoDir() { return CORVANE_GRPCX_PROTOS; }

Target echoTarget(const std::string& addr) {
  return Target{.Addr = addr, .ProtoFiles = {protoDir() + "/shop/echo.proto"}, .ImportPaths = {protoDir()}};
}

// Member order matters: target's initialiser asks peer for its address, so peer must be declared,
// and thus constructed, before it.
class Calls : public ::testing::Test {
 protected:
  void SetUp() override { i18n::SetLanguage("en"); }
  base::Context bg = base::Context::Background();
  testpeer::Peer peer;
  Target target = echoTarget(peer.Address());
};

TEST_F(Calls, UnaryAnswerIsCompleteJSON) {
  // The tags are given as b, a and must come back as a, b; price is left out and comes back with
  // its defaults filled in by the peer.
  auto r = Call(bg, target, "shop.Echo/Unary", R"({"text":"hi","tags":{"b":2,"a":1},"at":"2026-05-01T10:00:00Z"})");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->Code, "OK");
  EXPECT_EQ(r->Message, "");
  ASSERT_EQ(r->Messages.size(), 1u);
  // Every field is written: defaults, empty lists, unset messages as null, maps in key order.
  EXPECT_EQ(r->Messages[0], R"({
  "text": "hi",
  "index": 0,
  "blob": "",
  "price": {
    "currency": "",
    "units": "0"
  },
  "at": "2026-05-01T10:00:00Z",
  "tags": {
    "a": 1,
    "b": 2
  },
  "items": [],
  "state": "UNKNOWN"
})");
  EXPECT_GT(r->DurationMs, 0);
  // Inside the result the message is a JSON string, so its line breaks and quotes appear escaped.
  EXPECT_TRUE(ToJSON(*r).starts_with(R"({"messages":["{\n  \"text\": \"hi\",)")) << ToJSON(*r);
  EXPECT_NE(ToJSON(*r).find(R"("code":"OK","message":"","durationMs":)"), std::string::npos);
}

TEST_F(Calls, DescribeFromFilesDialsNothing) {
  // Nothing is expected to listen on port 1, so an attempt to connect would turn the listing into
  // an error.
  auto services = Describe(bg, echoTarget("127.0.0.1:1"));
  ASSERT_TRUE(services) << services.error().message();
  ASSERT_EQ(services->size(), 2u);
  EXPECT_EQ((*services)[0].Name, "shop.Echo");
  EXPECT_EQ((*services)[1].Name, "shop.Shapes");
  EXPECT_EQ((*services)[1].Methods[0].FullName, "shop.Shapes/Make");
  EXPECT_NE((*services)[1].Methods[0].Template.find(R"("createdAt": "2026-01-01T00:00:00Z")"), std::string::npos);
  EXPECT_TRUE(ToJSON(*services).starts_with(R"([{"name":"shop.Echo","methods":[{"name":"Unary","fullName":"shop.Echo/Unary","clientStreaming":false,)"));
}

// A leading slash, no slash, and a dot before the method name all select the same method. The
// message of three spaces stands for the empty message, so text comes back as its default.
TEST_F(Calls, MethodFormsAndBlankMessage) {
  for (const char* m : {"/shop.Echo/Unary", "shop.Echo/Unary", "shop.Echo.Unary"}) {
    auto r = Call(bg, target, m, "   ");
    ASSERT_TRUE(r) << m << ": " << r.error().message();
    EXPECT_EQ(json::parse(r->Messages.at(0))["text"], "") << m;
  }
  // Without a separator the whole text is taken for a service name, which is why the error speaks
  // of a service and not of a method.
  auto r = Call(bg, target, "Unary", "{}");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "service Unary not found");
  r = Call(bg, target, "shop.Echo/Nope", "{}");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "method Nope not found in shop.Echo");
}

TEST_F(Calls, MessageThatDoesNotFitIsRefusedBeforeTheServerSeesACall) {
  // The three texts fail in different ways: an unknown field, a word where a number belongs, and
  // JSON that is cut off.
  for (const char* msg : {R"({"nope": 1})", R"({"count": "many"})", "{"}) {
    for (const char* method : {"shop.Echo/Unary", "shop.Echo/ClientStream", "shop.Echo/Bidi"}) {
      auto r = Call(bg, target, method, msg);
      ASSERT_FALSE(r) << msg;
      EXPECT_TRUE(r.error().message().starts_with("message does not match shop.EchoRequest: ")) << r.error().message();
    }
  }
  // Nine refused calls, three texts times three methods, must leave the peer's counter untouched.
  EXPECT_EQ(peer.Calls(), 0);
}

TEST_F(Calls, StreamingKinds) {
  auto r = Call(bg, target, "shop.Echo/ServerStream", R"({"text":"s","count":3})");
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->Messages.size(), 3u);
  // The index counts from zero, so the third of three answers carries 2.
  EXPECT_EQ(json::parse(r->Messages[2])["index"], 2);

  r = Call(bg, target, "shop.Echo/ClientStream", R"({"text":"one"})");  // one message, then half-close
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(json::parse(r->Messages.at(0))["text"], "one");
  EXPECT_EQ(json::parse(r->Messages.at(0))["index"], 1);

  r = Call(bg, target, "shop.Echo/Bidi", R"({"text":"b"})");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->Messages.size(), 1u);
  EXPECT_EQ(r->Code, "OK");
}

TEST_F(Calls, StatusesAreResultsNotErrors) {
  auto r = Call(bg, target, "shop.Echo/FailAfterTwo", "{}");
  ASSERT_TRUE(r) << r.error().message();
  // Messages that arrived before the failure stay in the result next to the status.
  EXPECT_EQ(r->Messages.size(), 2u);
  EXPECT_EQ(r->Code, "FAILED_PRECONDITION");
  EXPECT_EQ(r->Message, "stopped after two");

  // A trailers-only answer; the message arrives percent-encoded.
  r = Call(bg, target, "shop.Echo/Unary", R"({"text":"status:5:нет товара, 100% \n конец"})");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_TRUE(r->Messages.empty());
  EXPECT_EQ(r->Code, "NOT_FOUND");
  EXPECT_EQ(r->Message, "нет товара, 100% \n конец");
}

TEST_F(Calls, MetadataTravelsBothWays) {
  // The binary value starts with a zero byte, so its length is given explicitly; a plain C string
  // would end there. The names are in mixed case, yet the lookups below use lower case, the form
  // in which HTTP/2 carries them.
  target.Metadata = {{"X-Team", "core"}, {"x-team", "edge"}, {"X-Data-Bin", std::string("\x00\xff\x10", 3)}};
  auto r = Call(bg, target, "shop.Echo/Unary", "{}");
  ASSERT_TRUE(r) << r.error().message();
  auto has = [](const MD& md, const std::string& n, const std::string& v) {
    return std::find(md.begin(), md.end(), std::pair(n, v)) != md.end();
  };
  EXPECT_TRUE(has(r->Headers, "x-team", "core"));
  EXPECT_TRUE(has(r->Headers, "x-team", "edge"));
  EXPECT_TRUE(has(r->Headers, "x-data-bin", std::string("\x00\xff\x10", 3)));
  EXPECT_TRUE(has(r->Trailers, "x-data-bin", std::string("\x00\xff\x10", 3)));
  EXPECT_TRUE(has(r->Trailers, "trace-bin", std::string("\x00\x01\xfe\xff", 4)));
  // The comparison looks at names alone, so equal names with different values still count as
  // sorted.
  EXPECT_TRUE(std::is_sorted(r->Headers.begin(), r->Headers.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));
  // The values of one name keep their order.
  auto first = std::find_if(r->Headers.begin(), r->Headers.end(), [](const auto& p) { return p.first == "x-team"; });
  ASSERT_NE(first, r->Headers.end());
  EXPECT_EQ(first->second, "core");

  // A space in a name, or a line break in a plain value, makes the call fail as an error instead
  // of reaching the server.
  target.Metadata = {{"bad name", "v"}};
  EXPECT_FALSE(Call(bg, target, "shop.Echo/Unary", "{}"));
  target.Metadata = {{"x-a", "line\r\nbreak"}};
  EXPECT_FALSE(Call(bg, target, "shop.Echo/Unary", "{}"));
}

TEST_F(Calls, DeadlineAndCancel) {
  // The peer would answer after 5000 ms and the deadline is 150 ms, so a duration under 2000 shows
  // that the call did not wait for the answer.
  auto [ctx, cancel] = base::WithTimeout(bg, std::chrono::milliseconds(150));
  auto r = Call(ctx, target, "shop.Echo/Slow", R"({"delayMs": 5000})");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->Code, "DEADLINE_EXCEEDED");
  EXPECT_LT(r->DurationMs, 2000);

  auto [cctx, ccancel] = base::WithCancel(bg);
  // Cancels from a second thread while Call is blocked on this one. The jthread joins when it
  // leaves scope, so it cannot outlive the test body.
  std::jthread later([c = ccancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c();
  });
  r = Call(cctx, target, "shop.Echo/Slow", R"({"delayMs": 5000})");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->Code, "CANCELED");
  // The server hears of it too.
  for (int i = 0; i < 200 && peer.Cancelled() < 1; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(peer.Cancelled(), 1);
}

TEST_F(Calls, AnswerOverTheLimitIsRefused) {
  // 32 MiB is 33554432 bytes; the requested size is 32 below that, which leaves room for the
  // field's tag and length inside the message.
  auto r = Call(bg, target, "shop.Echo/Big", R"({"size": 33554400})");  // just under 32 MiB with framing
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->Code, "OK");
  // The length prefix alone shows that this message is too big, so it is refused with status 8 and
  // never joins Messages.
  r = Call(bg, target, "shop.Echo/Big", R"({"size": 34603008})");  // 33 MiB
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->Code, "RESOURCE_EXHAUSTED");
  EXPECT_TRUE(r->Messages.empty());
}

TEST_F(Calls, UnreachableServerIsAnError) {
  std::string addr;
  {
    // The peer is destroyed at the end of this block; what remains is an address where nobody
    // should be listening any more.
    testpeer::Peer gone;
    addr = gone.Address();
  }
  auto r = Call(bg, echoTarget(addr), "shop.Echo/Unary", "{}");
  EXPECT_FALSE(r);
}

// The connection itself succeeds, and the failure appears when the driver reads an answer that is
// not HTTP/2. By then the stream exists, so it ends with status 14 in the result, unlike the
// unreachable server above, which is an error.
TEST_F(Calls, ServerThatDoesNotSpeakGRPCGivesAStatus) {
  t::TestServer http1([](const t::Request&) { return t::Response{.body = "hello"}; });
  auto t0 = std::chrono::steady_clock::now();
  auto r = Call(bg, echoTarget(http1.Address()), "shop.Echo/Unary", "{}");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->Code, "UNAVAILABLE");
  EXPECT_FALSE(r->Message.empty());
  // The call must fail promptly rather than wait for an HTTP/2 answer that never comes.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST_F(Calls, ThroughProxiesAndAroundThem) {
  t::ConnectProxy http;
  t::Socks5Proxy socks;
  struct Case {
    std::string url, bypass;
    // Expected totals, not counts per case: the proxies live through the whole loop, so the second
    // row still shows the tunnel of the first, and the bypassed third row adds nothing.
    int httpTunnels, socksTunnels;
  } cases[] = {
      {http.URL(), "", 1, 0},
      {socks.URL(), "", 1, 1},
      {http.URL(), "127.0.0.1", 1, 1},  // bypassed: nothing more through either
  };
  for (const auto& c : cases) {
    // A call dials a connection of its own, so changed settings take effect on the next call
    // without any reset.
    target.Net = std::make_shared<const netcfg::Config>(
        netcfg::Config{.ProxyMode = "manual", .ProxyURL = c.url, .ProxyBypass = c.bypass});
    auto r = Call(bg, target, "shop.Echo/Unary", R"({"text":"p"})");
    ASSERT_TRUE(r) << c.url << ": " << r.error().message();
    EXPECT_EQ(r->Code, "OK");
    EXPECT_EQ(http.Tunnels(), c.httpTunnels) << c.url << " " << c.bypass;
    EXPECT_EQ(socks.Tunnels(), c.socksTunnels) << c.url << " " << c.bypass;
  }
  ASSERT_FALSE(socks.Targets().empty());
  // The SOCKS proxy was asked for the peer's own address.
  EXPECT_EQ(socks.Targets()[0], peer.Address());
}

class TLSCalls : public ::testing::Test {
 protected:
  void SetUp() override { i18n::SetLanguage("en"); }
  base::Context bg = base::Context::Background();
  t::TempDir dir;
  // certs writes into dir and pair comes from certs, so these three members must stay in this
  // order.
  t::CertMaker certs{dir.path()};
  t::CertFiles pair = certs.Server();
};

TEST_F(TLSCalls, VerifiedAgainstTheSettingsCAOrSwitchedOff) {
  testpeer::Peer peer({.certFile = pair.certFile, .keyFile = pair.keyFile});
  Target target = echoTarget("grpcs://" + peer.Address());

  auto r = Call(bg, target, "shop.Echo/Unary", "{}");  // system roots do not know our CA
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(base::ErrorKind::TLS)) << r.error().message();

  auto net = std::make_shared<const netcfg::Config>(netcfg::Config{.CACerts = {certs.CAFile()}});
  target.Net = net;
  r = Call(bg, target, "shop.Echo/Unary", R"({"text":"tls"})");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->Code, "OK");

  // TLS runs inside the CONNECT tunnel here, and the server is still verified against the CA from
  // the settings.
  t::ConnectProxy http;
  target.Net = std::make_shared<const netcfg::Config>(
      netcfg::Config{.ProxyMode = "manual", .ProxyURL = http.URL(), .CACerts = {certs.CAFile()}});
  r = Call(bg, target, "shop.Echo/Unary", "{}");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(http.Tunnels(), 1);

  // The pointer is kept so that the shared settings can be inspected after the call has run with
  // verification switched off.
  auto unchecked = std::make_shared<const netcfg::Config>();
  target.Net = unchecked;
  target.InsecureTLS = true;
  r = Call(bg, target, "shop.Echo/Unary", "{}");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->Code, "OK");
  EXPECT_FALSE(unchecked->InsecureTLS);  // switched on in a copy only

  // The TLS flag of the target alone also turns it on; plain text to a TLS server fails.
  Target plain = echoTarget(peer.Address());
  r = Call(bg, plain, "shop.Echo/Unary", "{}");
  // Plain text to a TLS port may fail while the call is opened or after the stream exists, so both
  // outcomes are accepted.
  EXPECT_TRUE(!r || r->Code != "OK");
  plain.TLS = true;
  plain.Net = net;
  r = Call(bg, plain, "shop.Echo/Unary", "{}");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->Code, "OK");
}

TEST_F(TLSCalls, UnreadableCAIsTheError) {
  testpeer::Peer peer({.certFile = pair.certFile, .keyFile = pair.keyFile});
  Target target = echoTarget("grpcs://" + peer.Address());
  target.Net = std::make_shared<const netcfg::Config>(netcfg::Config{.CACerts = {dir.str() + "/missing.pem"}});
  auto r = Call(bg, target, "shop.Echo/Unary", "{}");
  ASSERT_FALSE(r);
  // The error must name the file, so that the user can tell which setting to correct.
  EXPECT_NE(r.error().message().find("missing.pem"), std::string::npos) << r.error().message();
}

}  // namespace
}  // namespace corvane::grpcx
