// Stream sessions as the page sees them: the stream:event sequences of server-sent events from
// a loopback server, WebSocket sessions against the npm ws peer, and gRPC calls against the
// gRPC C++ test server; and the session table they leave behind.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/cookies/cookies.h"
#include "core/grpcx/testpeer/peer.h"
#include "desktop/testutil.h"
#include "testing/certs.h"
#include "testing/process.h"
#include "testing/server.h"

namespace corvane::desktop {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The events of one session in order.
std::vector<json> eventsOf(const TestShell& shell, const std::string& id) {
  // Payloads carry the session id beside the event, so sessions running at the same time can be
  // told apart; the order of arrival is kept.
  std::vector<json> out;
  for (const auto& e : shell.Events("stream:event")) {
    json p = json::parse(e.Payload);
    if (p["id"] == id) out.push_back(p["event"]);
  }
  return out;
}

// Waits until the session's events hold one of the kind; returns them all.
std::vector<json> waitKind(const TestShell& shell, const std::string& id, const std::string& kind,
                           size_t count = 1) {
  // Polls for up to about 10 seconds (1000 tries of 10 ms). On a timeout it returns what has come
  // so far, so that the caller's assertion fails and can print it. The result holds events of
  // every kind, not just the one waited for.
  for (int i = 0; i < 1000; ++i) {
    auto ev = eventsOf(shell, id);
    if (size_t(std::count_if(ev.begin(), ev.end(), [&](const json& e) { return e["kind"] == kind; })) >= count) {
      return ev;
    }
    std::this_thread::sleep_for(10ms);
  }
  return eventsOf(shell, id);
}

// "kind data" of each event.
std::vector<std::string> brief(const std::vector<json>& events) {
  std::vector<std::string> out;
  // An event without data becomes its kind and a trailing blank, instead of throwing.
  for (const json& e : events) out.push_back(e["kind"].get<std::string>() + " " + e.value("data", ""));
  return out;
}

size_t tableSize(App& a) {
  // Sessions still opening count as well as running ones, so 0 means that neither table kept
  // anything.
  std::lock_guard l(a.streams.mu);
  return a.streams.sessions.size() + a.streams.opening.size();
}

testing::Response eventStream(std::vector<std::string> chunks, std::chrono::milliseconds gap = 0ms) {
  return {.headers = {{"Content-Type", "text/event-stream"}}, .chunks = std::move(chunks), .chunkDelay = gap};
}

TEST(Streams, ServerSentEventsAndSessionIds) {
  testing::TestServer srv([](const testing::Request& r) {
    // 200 chunks 50 ms apart keep the stream open for about 10 seconds, long enough to be closed
    // by hand. Lines starting with a colon are comments in server-sent events, so they carry no
    // message.
    if (r.path == "/long") return eventStream(std::vector<std::string>(200, ": ping\n\n"), 50ms);
    return eventStream({"data: a\n\n", "id: 7\nevent: tick\ndata: b\n\n"});
  });
  AppTest t;
  t.Ok("OpenCollection", {t.Collection("s"), false});
  auto w = t.app->workspace();
  ASSERT_TRUE(w);
  (*w)->Cookies->Set({.Name = "sid", .Value = "1", .Domain = "127.0.0.1", .Path = "/"});
  // POST is given on purpose: the request must still go out as a GET. The signing settings are
  // there to show that the cookie is covered by the signature.
  json sse = {{"type", "sse"}, {"name", "S"}, {"method", "POST"}, {"url", srv.URL("/short")},
              {"auth", {{"type", "awsv4"}, {"awsv4", {{"accessKey", "AK"}, {"secretKey", "SK"},
                                                      {"region", "us-east-1"}, {"service", "execute-api"}}}}}};
  ASSERT_EQ(t.Ok("StreamOpen", {sse, ""}), "s1");
  auto ev = waitKind(*t.shell, "s1", "close");
  auto b = brief(ev);
  // One open, two messages and one close; the close comes by itself when the server's response
  // ends.
  ASSERT_EQ(b.size(), 4u) << json(b);
  EXPECT_TRUE(b[0].starts_with("open 200 OK\n")) << b[0];
  EXPECT_EQ(b[1], "in a");
  EXPECT_EQ(b[2], "in b");
  // The event and id fields of the stream arrive as name and id beside the data.
  EXPECT_EQ(ev[2]["name"], "tick");
  EXPECT_EQ(ev[2]["id"], "7");
  EXPECT_EQ(ev[3]["kind"], "close");
  // A GET whatever the request says, with the jar's cookie and signed over both.
  testing::Request got = srv.Requests()[0];
  EXPECT_EQ(got.method, "GET");
  EXPECT_EQ(got.Header("Cookie"), "sid=1");
  EXPECT_TRUE(got.Header("Authorization").starts_with("AWS4-HMAC-SHA256 Credential=AK/")) << got.Header("Authorization");
  // The authorization value lists the names of the signed headers, so finding "cookie" there shows
  // that the jar's cookie was added before signing.
  EXPECT_NE(got.Header("Authorization").find("cookie"), std::string::npos) << got.Header("Authorization");
  // Gone from the table after its close event.
  EXPECT_EQ(t.Err("StreamSend", {"s1", "x", ""}), "connection closed");
  EXPECT_EQ(tableSize(*t.app), 0u);

  // A type without streams takes an id too.
  EXPECT_EQ(t.Err("StreamOpen", {{{"type", "http"}, {"url", srv.URL("/")}}, ""}),
            "type \"http\" does not support streams");
  sse["url"] = srv.URL("/long");
  // The refused http request used up s2, so this one is s3.
  ASSERT_EQ(t.Ok("StreamOpen", {sse, ""}), "s3");
  // Waits until the stream is open, so the refusal below comes from its kind and not from a
  // missing session.
  waitKind(*t.shell, "s3", "open");
  EXPECT_EQ(t.Err("StreamSend", {"s3", "x", ""}), "this stream only receives data");
  // Closing the sending side of a receive-only stream is accepted and does not end it; the next
  // call does.
  t.Ok("StreamCloseSend", {"s3"});
  t.Ok("StreamClose", {"s3"});
  EXPECT_EQ(brief(waitKind(*t.shell, "s3", "close")).back(), "close connection closed");
  EXPECT_EQ(t.Err("StreamSend", {"s3", "x", ""}), "connection closed");
  // An unknown id is an error for sending and for closing the sending side, but not for
  // StreamClose.
  EXPECT_EQ(t.Err("StreamCloseSend", {"nope"}), "connection closed");
  t.Ok("StreamClose", {"s99"});  // unknown: nothing happens
  EXPECT_EQ(tableSize(*t.app), 0u);
}

TEST(Streams, AStreamThatEndsWhileOpeningLeavesNoEntry) {
  // A response without chunks ends at once, so the close event can come before StreamOpen has
  // finished its own bookkeeping.
  testing::TestServer srv([](const testing::Request&) { return eventStream({}); });
  AppTest t;
  t.Ok("OpenCollection", {t.Collection("s"), false});
  json sse = {{"type", "sse"}, {"name", "S"}, {"url", srv.URL("/")}};
  // The close event races the entry; whichever comes first, nothing stays behind.
  for (int i = 1; i <= 20; ++i) {
    // Repeated 20 times to give both orders of the race a chance; ids count up from s1 without
    // being reused.
    std::string id = t.Ok("StreamOpen", {sse, ""});
    ASSERT_EQ(id, "s" + std::to_string(i));
    waitKind(*t.shell, id, "close");
    // Checked without another wait: once the id is returned and the close event is seen, the entry
    // must already be gone.
    EXPECT_EQ(tableSize(*t.app), 0u) << id;
  }
}

// Runs the node WebSocket server for one test, on a plain and a TLS port. The order of the members
// matters: the folder must exist before the certificates made in it, and those before the process
// that is given their paths. Destruction runs the other way, so the process goes before its files.
class WSPeer {
 public:
  WSPeer()
      : certs_(dir_.path()),
        files_(certs_.Server()),
        proc_({"node", CORVANE_DESKTOP_TESTJS "/ws-peer.js", files_.certFile, files_.keyFile},
              {"NODE_PATH=" CORVANE_WS_MODULES}) {
    // The script's first line tells the ports, as in "PORTS 4001 4002". Any other line leaves both
    // at 0, and ok() is false.
    std::sscanf(proc_.FirstLine().c_str(), "PORTS %d %d", &plain_, &tls_);
  }
  bool ok() const { return plain_ > 0 && tls_ > 0; }
  // The scheme is http, not ws, so sessions opened through it also test the switch of scheme.
  std::string URL(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(plain_) + std::string(path); }
  std::string TLSURL(std::string_view path) const { return "https://localhost:" + std::to_string(tls_) + std::string(path); }
  std::string CAFile() const { return certs_.CAFile(); }

 private:
  testing::TempDir dir_;
  testing::CertMaker certs_;
  testing::CertFiles files_;
  testing::Background proc_;
  int plain_ = 0, tls_ = 0;
};

TEST(Streams, WebSocket) {
  WSPeer peer;
  ASSERT_TRUE(peer.ok()) << "the ws peer did not start (scripts/setup installs the npm package ws)";
  AppTest t;
  std::string dir = t.Collection("w", {{"environments/dev.yaml", "name: dev\nvariables:\n  - name: word\n    value: there\n"}});
  t.Ok("OpenCollection", {dir, false});
  {
    // The test authority must be in the settings before the TLS session below, or the peer's
    // certificate would not verify. The settings are changed under the application's mutex.
    std::lock_guard l(AppTestPeer::mu(*t.app));
    AppTestPeer::cfg(*t.app).Net.CACerts = std::vector<std::string>{peer.CAFile()};
  }
  auto w = t.app->workspace();
  ASSERT_TRUE(w);
  (*w)->Cookies->Set({.Name = "sid", .Value = "1", .Domain = "127.0.0.1", .Path = "/"});

  // Stray blanks around the names are deliberate: the peer must see a clean "chat, superchat".
  json ws = {{"type", "websocket"}, {"name", "W"}, {"url", peer.URL("/headers")},
             {"headers", {{{"name", "Sec-WebSocket-Protocol"}, {"value", " chat ,superchat "}}}}};
  std::string id = t.Ok("StreamOpen", {ws, "dev.yaml"});
  // The peer answers /headers with a message describing the handshake it received, so the checks
  // below look at what really went over the wire.
  auto ev = waitKind(*t.shell, id, "in");
  ASSERT_EQ(ev.size(), 2u) << json(ev);
  EXPECT_EQ(ev[0]["kind"], "open");
  json seen = json::parse(ev[1]["data"].get<std::string>());
  EXPECT_EQ(seen["protocol"], "chat");
  EXPECT_EQ(seen["headers"]["sec-websocket-protocol"], "chat, superchat");  // asked for both, the header not sent
  EXPECT_EQ(seen["headers"]["cookie"], "sid=1");
  EXPECT_FALSE(seen["headers"].contains("user-agent")) << seen;
  EXPECT_EQ(seen["tls"], false);
  // The variable is resolved from dev.yaml before sending, so the "out" event shows the resolved
  // text and the echo matches it.
  t.Ok("StreamSend", {id, "hi {{word}}", "dev.yaml"});
  // The handshake description was the first "in", so the echo is the second; the list is then
  // open, in, out, in.
  auto b = brief(waitKind(*t.shell, id, "in", 2));
  EXPECT_EQ(b[2], "out hi there");
  EXPECT_EQ(b[3], "in hi there");
  t.Ok("StreamClose", {id});
  EXPECT_EQ(brief(waitKind(*t.shell, id, "close")).back(), "close connection closed");

  // https becomes wss; an http address in the query stays as it is.
  ws = {{"type", "websocket"}, {"name", "W"}, {"url", peer.TLSURL("/headers?next=http://127.0.0.1/x")}};
  id = t.Ok("StreamOpen", {ws, ""});
  ev = waitKind(*t.shell, id, "in");
  ASSERT_EQ(ev.size(), 2u) << json(ev);
  seen = json::parse(ev[1]["data"].get<std::string>());
  EXPECT_EQ(seen["tls"], true);
  EXPECT_EQ(seen["url"], "/headers?next=http://127.0.0.1/x");

  // Binary messages arrive as Base64.
  ws["url"] = peer.URL("/binary");
  id = t.Ok("StreamOpen", {ws, ""});
  ev = waitKind(*t.shell, id, "in");
  ASSERT_EQ(ev.size(), 2u) << json(ev);
  EXPECT_EQ(ev[1]["data"], "AP8B");
  // The flag tells the page to treat the data as encoded bytes rather than text.
  EXPECT_EQ(ev[1]["binary"], true);

  // A refused handshake is the call's error and leaves no session.
  ws["url"] = "ws://127.0.0.1:9/none";
  // Nothing is expected to listen there, so the handshake fails inside the call; only the start of
  // the message is fixed.
  EXPECT_TRUE(t.Err("StreamOpen", {ws, ""}).starts_with("WebSocket: "));

  // Opening another collection closes what is still open.
  t.Ok("OpenCollection", {t.Collection("other"), false});
  // The failed open did not assign id, so it still names the binary session. The TLS session was
  // left open as well, and the empty table covers both.
  EXPECT_EQ(brief(waitKind(*t.shell, id, "close")).back(), "close connection closed");
  EXPECT_EQ(tableSize(*t.app), 0u);
}

TEST(Streams, GRPC) {
  // With reflection on, the server can describe its own methods and types; the requests below name
  // only a method and carry no schema.
  grpcx::testpeer::Peer peer({.reflectionV1 = true});
  AppTest t;
  std::string dir = t.Collection("g", {{"environments/dev.yaml", "name: dev\nvariables:\n  - name: word\n    value: hello\n"}});
  t.Ok("OpenCollection", {dir, false});
  // Each call sends the same metadata entry, which the peer returns, so the checks can look for
  // x-trace=t1 in its headers and in the closing event.
  auto call = [&](const std::string& method, const std::string& message) {
    return json{{"type", "grpc"}, {"name", "E"}, {"url", peer.Address()},
                {"grpc", {{"method", method}, {"message", message},
                          {"metadata", {{{"name", "x-trace"}, {"value", "t1"}}}}}}};
  };

  // Unary: the message goes at once, resolved.
  std::string id = t.Ok("StreamOpen", {call("shop.Echo/Unary", R"({"text": "{{word}}"})"), "dev.yaml"});
  auto ev = waitKind(*t.shell, id, "close");
  auto b = brief(ev);
  // At least open, out, in and close; a headers event may come between out and in.
  ASSERT_GE(b.size(), 4u) << json(b);
  EXPECT_EQ(b[0], "open call shop.Echo/Unary opened");
  EXPECT_EQ(b[1], R"(out {"text": "hello"})");
  size_t i = 2;
  // Steps over the headers event if there is one, so i points at the reply either way and the
  // total is 4 or 5.
  if (b[i].starts_with("info ")) {
    EXPECT_TRUE(b[i].starts_with("info headers: ")) << b[i];
    EXPECT_NE(b[i].find("x-trace=t1"), std::string::npos) << b[i];
    ++i;
  }
  ASSERT_EQ(b.size(), i + 2) << json(b);
  EXPECT_TRUE(b[i].starts_with("in ")) << b[i];
  // Searches for the field instead of comparing the whole text, which leaves the layout of the
  // reply free.
  EXPECT_NE(b[i].find("\"text\": \"hello\""), std::string::npos) << b[i];
  EXPECT_TRUE(b[i + 1].starts_with("close OK ")) << b[i + 1];
  EXPECT_NE(b[i + 1].find("x-trace=t1"), std::string::npos) << b[i + 1];
  EXPECT_EQ(t.Err("StreamSend", {id, "{}", ""}), "connection closed");

  // Bidi: messages as the user sends them, then the sending side closed.
  id = t.Ok("StreamOpen", {call("shop.Echo/Bidi", ""), ""});
  t.Ok("StreamSend", {id, R"({"text": "one"})", ""});
  waitKind(*t.shell, id, "in");
  // The bad message fails only its own call: the session stays open and can still end with OK.
  EXPECT_NE(t.Err("StreamSend", {id, R"({"nope": 1})", ""}), "");  // not the input type
  t.Ok("StreamCloseSend", {id});
  b = brief(waitKind(*t.shell, id, "close"));
  EXPECT_EQ(b[1], R"(out {"text": "one"})");
  EXPECT_TRUE(b.back().starts_with("close OK ")) << json(b);

  // Closing by hand ends with "connection closed" and no error.
  id = t.Ok("StreamOpen", {call("shop.Echo/Bidi", ""), ""});
  t.Ok("StreamClose", {id});
  b = brief(waitKind(*t.shell, id, "close"));
  // A close by hand must not show up as a failed call, so the list is searched for error events
  // too.
  EXPECT_EQ(b.back(), "close connection closed");
  for (const std::string& e : b) EXPECT_FALSE(e.starts_with("error")) << e;

  // A server error arrives as error, then close.
  id = t.Ok("StreamOpen", {call("shop.Echo/FailAfterTwo", "{}"), ""});
  b = brief(waitKind(*t.shell, id, "close"));
  // Only the last two events are checked; the replies sent before the failure are not counted
  // here.
  ASSERT_GE(b.size(), 2u);
  EXPECT_TRUE(b[b.size() - 2].starts_with("error ")) << json(b);
  EXPECT_NE(b[b.size() - 2].find("stopped after two"), std::string::npos) << json(b);

  EXPECT_EQ(t.Err("StreamOpen", {{{"type", "grpc"}, {"url", peer.Address()}}, ""}), "gRPC: select a method");
  // Covers the sessions that ended, the one closed by hand and the call refused for having no
  // method.
  EXPECT_EQ(tableSize(*t.app), 0u);
}

}  // namespace
}  // namespace corvane::desktop
