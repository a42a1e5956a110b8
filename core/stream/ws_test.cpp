/*
 * Drives DialWS and WS against a real WebSocket peer, a Node process started for the test, and
 * against local proxies and a server that answers late. Events arrive on the read loop's thread,
 * so tests wait on a Collector for a condition before they look at the sequence. Index 0 is the
 * "open" event, and messages follow from index 1. Close codes are checked from the other side, by
 * asking the peer what it received.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "core/base/base64.h"
#include "core/base/json.h"
#include "core/i18n/i18n.h"
#include "core/netcfg/netcfg.h"
#include "core/stream/stream.h"
#include "core/stream/testutil.h"
#include "testing/certs.h"
#include "testing/proxy.h"
#include "testing/server.h"
#include "testing/tempdir.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace corvane::stream {
namespace {

namespace t = corvane::testing;
using testutil::Collector;

// The peer: node running testjs/peer.js on the npm package ws.
class Peer {
 public:
  // Starts the process and blocks until it has printed its first line, so the peer is listening
  // once the constructor returns. It does not throw when the start fails: the port stays 0, and
  // the tests check for that.
  explicit Peer(std::vector<std::string> tlsFiles = {}) {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's standard output becomes the write end of the pipe; it has no use for the read
    // end.
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<std::string> args = {"node", CORVANE_WS_PEER};
    args.insert(args.end(), tlsFiles.begin(), tlsFiles.end());
    // These pointers lead into the strings of args, so args must not change until the spawn is
    // done. The list must end with a null pointer, and the same holds for envp below.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // NODE_PATH lets the script find its package outside its own directory; the rest of the
    // environment is passed on so that node itself runs as usual.
    std::vector<std::string> env = {std::string("NODE_PATH=") + CORVANE_WS_MODULES};
    for (char** e = environ; *e; e++) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawnp(&pid_, "node", &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    // The write end is closed on this side by now, so if the child dies without a word the read
    // returns 0 instead of waiting for good.
    std::string line;
    char ch;
    while (::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    ::close(out[0]);
    // "PORT 8080" gives 8080; another first line, or none, leaves 0.
    if (line.starts_with("PORT ")) port_ = std::stoi(line.substr(5));
  }
  ~Peer() {
    // The check matters: kill with -1 would signal every process this user may signal. Waiting
    // afterwards leaves no zombie behind.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  int Port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string URL(std::string_view scheme, std::string_view path) const {
    return std::string(scheme) + "://" + Address() + std::string(path);
  }
  // The close codes the peer received, one per connection.
  std::vector<int> Closes() const {
    // Reads the peer's plain HTTP answer with SSE. A JSON line such as {"closes":[1000]} is no
    // event-stream field, so LineReader passes it through whole as the data of an "in" event.
    Collector c;
    SSE(base::Context::Background(), Request{.URL = URL("http", "/stats")}, c.Callback());
    for (const auto& e : c.Events()) {
      if (e.Kind != KindIn) continue;
      auto doc = base::ParseJSON(e.Data);
      if (doc) return (*doc)["closes"].get<std::vector<int>>();
    }
    // Also the result when the request failed or nothing parsed, so an empty list does not prove
    // that no connection was closed.
    return {};
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

class WSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::SetLanguage("en");
    // A failed ASSERT in SetUp skips the test body, so no test dials port 0.
    ASSERT_GT(peer.Port(), 0) << "node peer did not start (scripts/setup installs ws)";
  }
  void TearDown() override { i18n::SetLanguage("ru"); }

  // The callback points at c, so tests declare the collector before the session, which is then
  // destroyed first. Gives null after a failed dial, with the failure already recorded.
  std::shared_ptr<WS> dial(std::string_view path, Collector& c, base::HeaderList h = {},
                           std::vector<std::string> protos = {}) {
    auto ws = DialWS(base::Context::Background(), peer.URL("ws", path), h, protos, c.Callback());
    EXPECT_TRUE(ws) << (ws ? "" : ws.error().message());
    return ws ? *ws : nullptr;
  }

  // One process for each test, so the close codes it lists come from that test alone.
  Peer peer;
};

// At least n, not exactly n: more messages may arrive before the waiting thread gets to look.
bool hasIn(const std::vector<Event>& ev, size_t n) {
  return size_t(std::count_if(ev.begin(), ev.end(), [](const Event& e) { return e.Kind == KindIn; })) >= n;
}

TEST_F(WSTest, EchoTextAndBinary) {
  Collector c;
  auto ws = dial("/echo", c);
  ASSERT_TRUE(ws);
  ASSERT_TRUE(ws->Send(base::Context::Background(), "hello"));
  // Waiting for the echo before Close fixes the order, so the four events can be compared one by
  // one.
  ASSERT_TRUE(c.WaitFor([](const auto& ev) { return hasIn(ev, 1); }));
  ws->Close();
  ASSERT_TRUE(c.WaitClosed());
  auto got = c.JSON();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_TRUE(got[0].starts_with(R"({"kind":"open","data":"101 Switching Protocols\nConnection: Upgrade)")) << got[0];
  EXPECT_EQ(got[1], R"({"kind":"out","data":"hello"})");
  EXPECT_EQ(got[2], R"({"kind":"in","data":"hello"})");
  EXPECT_EQ(got[3], R"({"kind":"close","data":"connection closed"})");

  Collector b;
  auto bin = dial("/binary", b);
  ASSERT_TRUE(b.WaitFor([](const auto& ev) { return hasIn(ev, 1); }));
  EXPECT_EQ(b.JSON()[1], R"({"kind":"in","data":"AP8=","binary":true})");
  Collector u;
  auto bad = dial("/bad-utf8", u);
  // The peer sends this as text, but the bytes are not UTF-8, so the event carries Base64 and the
  // binary mark.
  ASSERT_TRUE(u.WaitFor([](const auto& ev) { return hasIn(ev, 1); }));
  EXPECT_EQ(u.JSON()[1], R"({"kind":"in","data":"aP9p","binary":true})");
  // The session goes on after a text that is not UTF-8.
  ASSERT_TRUE(bad->Send(base::Context::Background(), "still"));
  ASSERT_TRUE(u.WaitFor([](const auto& ev) { return hasIn(ev, 2); }));
}

TEST_F(WSTest, FramesOfEveryLengthAndFragments) {
  Collector c;
  auto ws = dial("/frames", c);
  ASSERT_TRUE(c.WaitFor([](const auto& ev) { return hasIn(ev, 4); }));
  auto ev = c.Events();
  // The "open" event and four messages: a message sent in fragments must come out as one event.
  ASSERT_EQ(ev.size(), 5u);
  EXPECT_EQ(ev[1].Data, "hello");
  EXPECT_FALSE(ev[1].Binary);
  EXPECT_EQ(ev[2].Data, std::string(1000, 'b'));
  EXPECT_TRUE(ev[3].Binary);
  // The lengths 5, 1000 and 70000 need the three length forms of a WebSocket frame: up to 125
  // bytes, up to 65535, and above.
  EXPECT_EQ(ev[3].Data, base::Base64Encode(std::string(70000, '\xff')));
  EXPECT_EQ(ev[4].Data, "AQI=");
  EXPECT_TRUE(ev[4].Binary);
}

TEST_F(WSTest, PeerCloseLimitAndHandshakeFailures) {
  Collector c;
  auto ws = dial("/going-away", c);
  ASSERT_TRUE(c.WaitClosed());
  // The peer closed first, so the close event carries its code and reason.
  EXPECT_EQ(c.JSON().back(), R"({"kind":"close","data":"closed by the server: 1001 going away"})");

  Collector big;
  auto ws2 = dial("/big", big);
  ASSERT_TRUE(big.WaitClosed(std::chrono::seconds(20)));
  auto got = big.Events();
  // "open", the error of the read that hit the size limit, and a close without text, because
  // neither side closed in the regular way.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].Kind, KindError);
  EXPECT_EQ(got[2].Data, "");
  // After the end, a send still reports "out" and then "error".
  EXPECT_FALSE(ws2->Send(base::Context::Background(), "late"));
  EXPECT_EQ(big.Events().size(), 5u);

  // Shared by the three failed dials below: a dial that fails must report no event at all, whether
  // the server refused, the input was bad or nobody listened.
  Collector none;
  auto refused = DialWS(base::Context::Background(), peer.URL("ws", "/forbidden"), {}, {}, none.Callback());
  ASSERT_FALSE(refused);
  // The server answered here, so its status stands between the prefix and the cause; the dial to
  // the closed port below has no status to show.
  EXPECT_TRUE(refused.error().message().starts_with("WebSocket: 403 Forbidden: ")) << refused.error().message();
  // The value would add a header line of its own, so it is turned down before a connection is
  // made, and the error names the field.
  auto injected = DialWS(base::Context::Background(), peer.URL("ws", "/echo"), {{"X-A", "1\r\nX-B: 2"}}, {},
                         none.Callback());
  ASSERT_FALSE(injected);
  EXPECT_EQ(injected.error().message(), "WebSocket: invalid header field \"X-A\"");
  auto noServer = DialWS(base::Context::Background(), "ws://127.0.0.1:1/", {}, {}, none.Callback());
  ASSERT_FALSE(noServer);
  EXPECT_TRUE(noServer.error().message().starts_with("WebSocket: ")) << noServer.error().message();
  EXPECT_TRUE(none.Events().empty());
}

TEST_F(WSTest, HeadersAndSubprotocol) {
  Collector c;
  auto ws = dial("/headers", c, {{"X-Token", "abc"}}, {"chat", "superchat"});
  ASSERT_TRUE(c.WaitFor([](const auto& ev) { return hasIn(ev, 1); }));
  auto ev = c.Events();
  // The line feed in front ties the match to the start of a header line. The name is in its
  // canonical form, with a small s in "socket".
  EXPECT_NE(ev[0].Data.find("\nSec-Websocket-Protocol: chat"), std::string::npos) << ev[0].Data;
  auto doc = base::ParseJSON(ev[1].Data);
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["headers"]["x-token"], "abc");
  // Both offers travel in one header, in the order given, and the peer picks the first.
  EXPECT_EQ((*doc)["headers"]["sec-websocket-protocol"], "chat, superchat");
  EXPECT_FALSE((*doc)["headers"].contains("user-agent"));
  EXPECT_EQ((*doc)["protocol"], "chat");
}

TEST_F(WSTest, ConcurrentSendsAndCloses) {
  Collector c;
  auto ws = dial("/echo", c);
  ASSERT_TRUE(ws);
  constexpr int kThreads = 8, kEach = 50;
  {
    // The threads are joined at the end of this block, so all 400 sends have returned before the
    // wait for their echoes begins.
    std::vector<std::jthread> senders;
    for (int i = 0; i < kThreads; i++) {
      // i is copied because the loop changes it while the threads run; the rest is shared by
      // reference.
      senders.emplace_back([&, i] {
        for (int j = 0; j < kEach; j++) {
          EXPECT_TRUE(ws->Send(base::Context::Background(), "m" + std::to_string(i) + "-" + std::to_string(j)));
        }
      });
    }
  }
  ASSERT_TRUE(c.WaitFor([](const auto& ev) { return hasIn(ev, kThreads * kEach); }));
  // A Close racing a Send and a second Close, while the read loop waits for the next message.
  {
    std::jthread a([&] { ws->Close(); });
    // The result is ignored: the send may win or lose against the closes.
    std::jthread b([&] { (void)ws->Send(base::Context::Background(), "racing"); });
    std::jthread d([&] { ws->Close(); });
  }
  ASSERT_TRUE(c.WaitClosed());
  auto ev = c.Events();
  // Two calls of Close must still give a single close event.
  EXPECT_EQ(std::count_if(ev.begin(), ev.end(), [](const Event& e) { return e.Kind == KindClose; }), 1);
  // Searched for and not taken from the end, as the racing Send may report after it.
  auto close = std::find_if(ev.begin(), ev.end(), [](const Event& e) { return e.Kind == KindClose; });
  EXPECT_EQ(close->Data, "connection closed");
  ws.reset();
  std::vector<int> closes;
  // The peer notes the code in its own time, so it is asked up to 40 times with 50 ms between.
  for (int i = 0; i < 40 && closes.empty(); i++) {
    closes = peer.Closes();
    if (closes.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Exactly one code, the normal closure: the second Close sent nothing.
  EXPECT_EQ(closes, std::vector<int>{1000});
}

TEST_F(WSTest, AWriteCutShortClosesTheSession) {
  Collector c;
  auto ws = dial("/deaf", c);
  ASSERT_TRUE(ws);
  std::string big(8 << 20, 'x');
  base::Status st;
  auto start = base::Clock::now();
  // The first messages may still fit into the socket buffers, so the loop sends up to four and
  // stops at the first that fails.
  for (int i = 0; i < 4 && st; i++) {
    auto [ctx, release] = base::WithTimeout(base::Context::Background(), std::chrono::milliseconds(300));
    st = ws->Send(ctx, big);
  }
  ASSERT_FALSE(st);
  // Four tries of 300 ms take 1.2 seconds at most by their deadlines. Staying under five shows
  // that the caller's deadline ended the write and not the 15 seconds of Send.
  EXPECT_LT(base::Clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(st.error().Is(base::ErrorKind::DeadlineExceeded)) << st.error().message();
  // Nobody called Close: after part of a frame has gone out the peer could not make sense of what
  // follows, so the failed write itself ends the session.
  ASSERT_TRUE(c.WaitClosed());
  EXPECT_FALSE(ws->Send(base::Context::Background(), "after"));
}

TEST_F(WSTest, CancelEndsTheSession) {
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  Collector c;
  auto ws = DialWS(ctx, peer.URL("ws", "/echo"), {}, {}, c.Callback());
  ASSERT_TRUE(ws);
  // The session context comes from ctx, so the cancel reaches the hook that aborts the connection.
  // The read loop then finds the session done and reports an ordinary close, not an error.
  cancel();
  ASSERT_TRUE(c.WaitClosed());
  EXPECT_EQ(c.JSON().back(), R"({"kind":"close","data":"connection closed"})");
}

TEST_F(WSTest, CancelStopsAHandshakeThatGetsNoAnswer) {
  // The answer is held back for 1500 ms and the cancel comes after 100, so returning within a
  // second means the dial did not wait for it.
  t::TestServer silent([](const t::Request&) { return t::Response{.delay = std::chrono::milliseconds(1500)}; });
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  std::jthread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel();
  });
  Collector none;
  auto start = base::Clock::now();
  auto ws = DialWS(ctx, "ws://" + silent.Address() + "/", {}, {}, none.Callback());
  EXPECT_LT(base::Clock::now() - start, std::chrono::seconds(1));
  ASSERT_FALSE(ws);
  // No answer came, so no status stands between the prefix and the cause.
  EXPECT_EQ(ws.error().message(), "WebSocket: context canceled");
  EXPECT_TRUE(none.Events().empty());
}

TEST_F(WSTest, ThroughProxiesAndBypass) {
  t::ConnectProxy http;
  t::Socks5Proxy socks;
  struct Case {
    std::string name, proxy, bypass;
    // Totals so far, not counts for one case, since both proxies live through the whole loop: the
    // SOCKS5 case leaves the first count at 1, and the bypassed case changes neither.
    int httpTunnels, socksTunnels;
  };
  for (const Case& k : std::vector<Case>{{"CONNECT", http.URL(), "", 1, 0},
                                         {"SOCKS5", socks.URL(), "", 1, 1},
                                         {"bypassed", http.URL(), "127.0.0.1", 1, 1}}) {
    SCOPED_TRACE(k.name);
    auto ctx = netcfg::WithConfig(base::Context::Background(),
                                  netcfg::Config{.ProxyMode = "manual", .ProxyURL = k.proxy, .ProxyBypass = k.bypass});
    Collector c;
    auto ws = DialWS(ctx, peer.URL("ws", "/echo"), {}, {}, c.Callback());
    ASSERT_TRUE(ws) << ws.error().message();
    ASSERT_TRUE((*ws)->Send(ctx, "via"));
    ASSERT_TRUE(c.WaitFor([](const auto& ev) { return hasIn(ev, 1); }));
    (*ws)->Close();
    EXPECT_EQ(http.Tunnels(), k.httpTunnels);
    EXPECT_EQ(socks.Tunnels(), k.socksTunnels);
  }
}

TEST(WSS, ClientCertificateAndOwnCA) {
  i18n::SetLanguage("en");
  t::TempDir dir;
  t::CertMaker certs(dir.path());
  auto server = certs.Server();
  auto client = certs.Client("alice");
  // A TLS peer of its own, given the CA file as well so that it can check client certificates.
  Peer peer({server.certFile, server.keyFile, certs.CAFile()});
  ASSERT_GT(peer.Port(), 0);
  std::string url = "wss://127.0.0.1:" + std::to_string(peer.Port()) + "/echo";
  Collector none;
  // Without the CA the server is not trusted; without a certificate the server refuses.
  auto untrusted = DialWS(base::Context::Background(), url, {}, {}, none.Callback());
  ASSERT_FALSE(untrusted);
  // The server passes the check now, but no client certificate is configured, so the dial still
  // has to fail.
  auto noCert = DialWS(netcfg::WithConfig(base::Context::Background(), netcfg::Config{.CACerts = {certs.CAFile()}}),
                       url, {}, {}, none.Callback());
  ASSERT_FALSE(noCert);
  t::ConnectProxy proxy;
  // By name (SNI and name checking) directly, by address through the proxy.
  for (auto [mode, host] : std::vector<std::pair<std::string, std::string>>{{"none", "localhost"}, {"manual", "127.0.0.1"}}) {
    SCOPED_TRACE(mode);
    url = "wss://" + host + ":" + std::to_string(peer.Port()) + "/echo";
    auto ctx = netcfg::WithConfig(
        base::Context::Background(),
        netcfg::Config{.ProxyMode = mode, .ProxyURL = proxy.URL(), .CACerts = {certs.CAFile()},
                       .ClientCerts = {{.Host = "*", .CertFile = client.certFile, .KeyFile = client.keyFile}}});
    Collector c;
    auto ws = DialWS(ctx, url, {}, {}, c.Callback());
    ASSERT_TRUE(ws) << ws.error().message();
    ASSERT_TRUE((*ws)->Send(ctx, "secure"));
    ASSERT_TRUE(c.WaitFor([](const auto& ev) { return hasIn(ev, 1); }));
    // Index 2, after "open" and "out".
    EXPECT_EQ(c.JSON()[2], R"({"kind":"in","data":"secure"})");
    (*ws)->Close();
    ASSERT_TRUE(c.WaitClosed());
    EXPECT_EQ(c.JSON().back(), R"({"kind":"close","data":"connection closed"})");
  }
  // Only the "manual" turn used the proxy: in mode "none" the proxy URL is set but has no effect.
  EXPECT_EQ(proxy.Tunnels(), 1);
  i18n::SetLanguage("ru");
}

}  // namespace
}  // namespace corvane::stream
