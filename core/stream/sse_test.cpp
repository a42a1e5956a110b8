/*
 * Runs SSE against a local test server and LineReader on bodies held in memory, and checks the
 * events that come out. run gathers a whole session through a Collector, whose JSON leaves out the
 * time, so sequences compare as plain strings built by ev. SSE returns only after its last event,
 * so nothing here has to wait for a thread. The fixture sets the language to English because the
 * expected messages are the translated ones.
 */
#include <gtest/gtest.h>

#include "core/i18n/i18n.h"
#include "core/netcfg/netcfg.h"
#include "core/stream/internal.h"
#include "core/stream/stream.h"
#include "core/stream/testutil.h"
#include "testing/certs.h"
#include "testing/proxy.h"
#include "testing/server.h"
#include "testing/tempdir.h"

namespace corvane::stream {
namespace {

namespace t = corvane::testing;
using testutil::Collector;

// An event as Collector::JSON gives it; data and extra hold JSON text.
std::string ev(std::string_view kind, std::string_view data, std::string_view extra = "") {
  // Nothing is escaped here: a caller writes "a\\nb" in C++ to get the two characters \n that JSON
  // uses for a line feed. extra must begin with its own comma, and the keys must come in the order
  // ToJSON writes them.
  return "{\"kind\":\"" + std::string(kind) + "\",\"data\":\"" + std::string(data) + "\"" + std::string(extra) + "}";
}

// Each string is given to the server as one chunk, so a test chooses where lines are cut. The
// expected heads therefore name Transfer-Encoding: chunked.
t::Response stream(std::vector<std::string> chunks, std::string type = "text/event-stream") {
  return t::Response{.headers = {{"Content-Type", type}}, .chunks = std::move(chunks)};
}

// SSE reads on this thread to the end of the session, so the collector is complete when the call
// returns.
std::vector<std::string> run(const std::string& url, base::HeaderList h = {}) {
  Collector c;
  SSE(base::Context::Background(), Request{.URL = url, .Header = std::move(h)}, c.Callback());
  return c.JSON();
}

class SSETest : public ::testing::Test {
 protected:
  void SetUp() override { i18n::SetLanguage("en"); }
  void TearDown() override { i18n::SetLanguage("ru"); }
};

TEST_F(SSETest, EventStreamCases) {
  struct Case {
    std::string name;
    std::vector<std::string> chunks;
    std::vector<std::string> in;  // the "in" events between "open" and "close"
  };
  // Cases worth tracing: the id comes back with y because dispatch clears the data and the name
  // but not the id. "data:  x" loses one of its two spaces and gives " x". The blank line after
  // the retry field dispatches nothing, since neither data nor a name was gathered. In "data:
  // c\rd" the carriage return stays, as it is not right before the line feed.
  std::vector<Case> cases = {
      {"joined data lines", {"data: a\n", "data: b\n\n"}, {ev("in", "a\\nb")}},
      {"name only", {"event: ping\n\n"}, {ev("in", "", ",\"name\":\"ping\"")}},
      {"id carried over", {"id: 7\ndata: x\n\n", "data: y\n\n"},
       {ev("in", "x", ",\"id\":\"7\""), ev("in", "y", ",\"id\":\"7\"")}},
      {"one space dropped", {"data:x\n\ndata:  x\n\n"}, {ev("in", "x"), ev("in", " x")}},
      {"bare data line", {"data\n\n"}, {ev("in", "")}},
      {"comments and retry", {": keep-alive\nretry: 3000\n\ndata: z\n\n"}, {ev("in", "z")}},
      {"CRLF, lone CR kept", {"data: a\r\ndata: b\r\n\r\n", "data: c\rd\n\n"}, {ev("in", "a\\nb"), ev("in", "c\\rd")}},
      {"other fields as lines", {"foo: bar\ndata: x\n\n"}, {ev("in", "foo: bar\\nx")}},
      {"split across chunks", {"da", "ta: sp", "lit\n", "\n"}, {ev("in", "split")}},
      {"dispatch at the end", {"data: last"}, {ev("in", "last")}},
  };
  t::TestServer srv;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler holds a reference to this turn's c, so it is replaced before each request.
    srv.SetHandler([&](const t::Request&) { return stream(c.chunks); });
    std::vector<std::string> want = {ev("open", "200 OK\\nContent-Type: text/event-stream\\nTransfer-Encoding: chunked")};
    want.insert(want.end(), c.in.begin(), c.in.end());
    want.push_back(ev("close", "connection closed"));
    EXPECT_EQ(run(srv.URL("/events")), want);
  }
  // The request of the last case stands for all: run passed no headers, so SSE filled in Accept
  // itself, while it sets Cache-Control on each request.
  auto r = srv.Requests().back();
  EXPECT_EQ(r.Header("Accept"), "text/event-stream");
  EXPECT_EQ(r.Header("Cache-Control"), "no-cache");
}

TEST_F(SSETest, AnswersThatAreNoEventStream) {
  t::TestServer srv([](const t::Request& r) {
    if (r.path == "/plain") return stream({"hello\nworld\n"}, "text/plain");
    if (r.path == "/missing") return t::Response{.status = 404, .body = "  not found\n"};
    // Breaks off inside a chunked body.
    return t::Response{.raw = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n"
                              "9\r\ndata: a\n\n\r\n5\r\nda"};
  });
  // "hello" and "world" are no known fields, so each line is kept whole as data. No blank line
  // comes, so they stay one event, joined by a line feed, until Finish dispatches it.
  EXPECT_EQ(run(srv.URL("/plain")),
            (std::vector<std::string>{
                ev("open", "200 OK\\nContent-Type: text/plain\\nTransfer-Encoding: chunked"),
                ev("info", "Content-Type: text/plain (expected text/event-stream) — showing lines as is"),
                ev("in", "hello\\nworld"), ev("close", "connection closed")}));
  // The body is 2 spaces, 9 letters and spaces, and a line feed: 12 bytes, as Content-Length says.
  // The error shows it trimmed, and the close after a refusal carries no text.
  EXPECT_EQ(run(srv.URL("/missing")),
            (std::vector<std::string>{ev("open", "404 Not Found\\nContent-Length: 12"),
                                      ev("error", "the server responded 404 Not Found: not found"), ev("close", "")}));
  // The first chunk is complete: "data: a" and two line feeds make 9 bytes. The second announces 5
  // bytes and delivers "da", which Finish takes as a last line with an unknown field and passes
  // through as it stands.
  auto cut = run(srv.URL("/cut"));
  // What arrived is dispatched, the broken line too, before the error.
  ASSERT_EQ(cut.size(), 5u);
  EXPECT_EQ(cut[1], ev("in", "a"));
  EXPECT_EQ(cut[2], ev("in", "da"));
  EXPECT_TRUE(cut[3].starts_with("{\"kind\":\"error\"")) << cut[3];
  EXPECT_EQ(cut[4], ev("close", "connection closed"));
  // Nothing listens on a closed port: the request itself fails.
  auto refused = run("http://127.0.0.1:1/");
  // Without a response head there is no "open", only the error and an empty close.
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_TRUE(refused[0].starts_with("{\"kind\":\"error\"")) << refused[0];
  EXPECT_EQ(refused[1], ev("close", ""));
}

TEST_F(SSETest, OverlongLineEndsTheRead) {
  t::TestServer srv([](const t::Request&) {
    // The first 3 MiB wait as an unfinished line under the 4 MiB bound; with the next 2 MiB the
    // line passes it and reading stops. The event before it has already gone out.
    return stream({"data: ok\n\n", std::string(3 << 20, 'a'), std::string(2 << 20, 'a'), "\n\n"});
  });
  auto got = run(srv.URL("/"));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[1], ev("in", "ok"));
  EXPECT_EQ(got[2], ev("error", "an event stream line is longer than 4194304 bytes"));
  EXPECT_EQ(got[3], ev("close", "connection closed"));
}

// Feeds body in pieces of `piece` bytes (0: whole); the events read, and whether reading
// stopped as too long.
std::pair<std::vector<std::string>, bool> readLines(std::string_view body, size_t piece) {
  std::vector<std::string> got;
  // LineReader keeps a reference to the Emit, not a copy, so it needs a named object that outlives
  // the reader. A lambda passed straight to the constructor would become a temporary that is gone
  // after that statement.
  Emit emit = [&](const Event& e) { got.push_back(e.Name + "|" + std::to_string(e.Data.size())); };
  internal::LineReader lines(emit);
  bool going = true;
  // A piece of 0 steps over the whole body at once; substr shortens the last piece to what is
  // left.
  for (size_t pos = 0; going && pos < body.size(); pos += piece ? piece : body.size()) {
    going = lines.Feed(body.substr(pos, piece ? piece : body.size()));
  }
  if (going) lines.Finish();
  return {got, lines.TooLong()};
}

TEST(LineReader, LinesAndEventsAreBoundHoweverTheBodyIsCut) {
  constexpr size_t kMax = internal::LineReader::kMaxLine;
  // Each line takes 1007 bytes but adds only 1001 to the event, its line feed included. The extra
  // 64 KiB covers that difference: 4231 lines gather 4235230 bytes, past the bound of 4194304.
  std::string manyLines;  // one event of data lines past the bound, no blank line
  while (manyLines.size() < kMax + (64 << 10)) manyLines += "data: " + std::string(1000, 'x') + "\n";
  struct Case {
    std::string name, body;
    bool tooLong;
    // Events emitted before the end or the stop. The overlong line gives 0, because "data: after"
    // behind it is never read.
    size_t events;
  } cases[] = {
      {"an event of many data lines", "data: ok\n\n" + manyLines, true, 1},
      {"a line past the bound", "data: " + std::string(5 << 20, 'a') + "\n\ndata: after\n\n", true, 0},
      {"a line at the bound", "data:" + std::string(kMax - 5, 'a') + "\r\n\r\ndata: after\n\n", false, 2},
  };
  for (const auto& c : cases) {
    // The bound is a multiple of both 16 KiB and 1 MiB, so for the line at the bound a piece ends
    // exactly after kMax bytes. The pending line is then judged at its full length with its line
    // end still to come, and must pass.
    for (size_t piece : {size_t(0), size_t(16 << 10), size_t(1 << 20)}) {
      SCOPED_TRACE(c.name + " in pieces of " + std::to_string(piece));
      auto [events, tooLong] = readLines(c.body, piece);
      EXPECT_EQ(tooLong, c.tooLong);
      EXPECT_EQ(events.size(), c.events);
    }
  }
}

TEST_F(SSETest, EventsGoOutAsTheyArriveAndCancelGivesOnlyClose) {
  std::vector<std::string> chunks = {"data: first\n\n"};
  // With 100 ms set between chunks, the 51 chunks would take about five seconds, so ending within
  // two shows that the cancel stopped the read.
  for (int i = 0; i < 50; i++) chunks.push_back("data: more\n\n");
  t::TestServer srv([&](const t::Request&) {
    auto r = stream(chunks);
    r.chunkDelay = std::chrono::milliseconds(100);
    return r;
  });
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  Collector c;
  auto emit = c.Callback();
  auto start = base::Clock::now();
  SSE(ctx, Request{.URL = srv.URL("/")}, [&](const Event& e) {
    emit(e);
    // This runs inside SSE on the reading thread. Once the context is done SSE reports no error,
    // which leaves open, the first event and close.
    if (e.Kind == KindIn) cancel();  // the first event arrives long before the stream ends
  });
  EXPECT_LT(base::Clock::now() - start, std::chrono::seconds(2));
  auto got = c.JSON();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1], ev("in", "first"));
  EXPECT_EQ(got[2], ev("close", "connection closed"));
}

TEST_F(SSETest, TLSThroughProxyAndRedirectToAnotherHost) {
  t::TempDir dir;
  t::CertMaker certs(dir.path());
  auto pair = certs.Server();
  auto target = t::TestServer::TLS(pair.certFile, pair.keyFile, [](const t::Request&) { return stream({"data: safe\n\n"}); });
  auto first = t::TestServer::TLS(pair.certFile, pair.keyFile, [&](const t::Request&) {
    // The redirect leads to the same machine under another host name, which is what makes the
    // client treat it as another host.
    return t::Response{.status = 302, .headers = {{"Location", target->LocalhostURL("/events")}}};
  });
  t::ConnectProxy proxy;
  auto ctx = netcfg::WithConfig(base::Context::Background(),
                                netcfg::Config{.ProxyMode = "manual", .ProxyURL = proxy.URL(), .CACerts = {certs.CAFile()}});
  Collector c;
  SSE(ctx, Request{.URL = first->URL("/start"), .Header = {{"Authorization", "Bearer secret"}}}, c.Callback());
  auto got = c.JSON();
  // The 302 leaves no event, because SSE treats a redirect that is followed as a hop: the only
  // "open" is the target's.
  ASSERT_EQ(got.size(), 3u) << got[0];
  EXPECT_TRUE(got[0].starts_with("{\"kind\":\"open\",\"data\":\"200 OK")) << got[0];
  EXPECT_EQ(got[1], ev("in", "safe"));
  // One tunnel for each of the two hosts: the redirected request goes through the proxy too.
  EXPECT_EQ(proxy.Tunnels(), 2);
  ASSERT_EQ(first->Requests().size(), 1u);
  EXPECT_EQ(first->Requests()[0].Header("Authorization"), "Bearer secret");
  ASSERT_EQ(target->Requests().size(), 1u);
  // The credentials given for the first host must not travel on to the second.
  EXPECT_FALSE(target->Requests()[0].Has("Authorization"));
}

}  // namespace
}  // namespace corvane::stream
