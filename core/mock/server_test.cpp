// The running server against independent clients: curl for HTTP, the npm packages
// eventsource and ws for the replays.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "core/mock/testutil.h"
#include "testing/command.h"
#include "testing/tempdir.h"

namespace corvane::mock {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Every curl and node process of these tests starts here, from one shell command string, so
// callers must quote whatever the shell would otherwise split or expand.
std::string run(const std::string& cmd) { return testing::CommandOutput(cmd); }

// Single quotes switch off all shell expansion, and a quote inside closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'. A URL with ? or & reaches curl
// unchanged this way.
std::string shellQuote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// A status of 0 means that no complete head was found in curl's output. Headers keep their order
// and their repeats, which is how a test can tell one X-Request-Id from two.
struct Answer {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Names match without regard to case. Tests compare the whole vector, so a header sent twice
  // fails a check for one value, and an empty result means the header is absent.
  std::vector<std::string> values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : headers) {
      if (base::EqualFold(k, name)) out.push_back(v);
    }
    return out;
  }
};

// One request with curl; args are curl's options before the URL.
Answer curl(const std::string& url, const std::string& args = "") {
  // args goes to the shell unquoted so that it can hold several options, each with its own
  // quoting. The -i option puts the head in front of the body in the output, and --max-time turns
  // a hanging server into a failed check.
  std::string raw = run("curl -sS -i --max-time 20 " + args + " " + shellQuote(url));
  Answer a;
  // The prefix matches any 1xx status line. The second condition guards the erase: without a blank
  // line, find gives npos, and npos + 4 wraps round to 3.
  while (raw.starts_with("HTTP/1.1 1") && raw.find("\r\n\r\n") != std::string::npos) {
    raw.erase(0, raw.find("\r\n\r\n") + 4);  // an interim answer such as 100 Continue
  }
  size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return a;
  std::string head = raw.substr(0, end);
  a.body = raw.substr(end + 4);
  std::istringstream lines(head);
  std::string line;
  std::getline(lines, line);
  // In "HTTP/1.1 404 Not Found" the code starts at index 9 and is three digits long, so a shorter
  // line leaves the status at 0.
  if (line.size() > 12) a.status = std::stoi(line.substr(9, 3));
  while (std::getline(lines, line)) {
    // getline stops at \n and leaves the \r in place; the last header has none, because the head
    // was cut just before it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    a.headers.emplace_back(line.substr(0, colon), std::string(base::TrimSpace(line.substr(colon + 1))));
  }
  return a;
}

std::vector<json> jsonLines(const std::string& out) {
  std::vector<json> v;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // Parsing without exceptions turns a malformed line into a discarded value that still takes a
    // place in the result, so a size check counts it too.
    if (!line.empty()) v.push_back(json::parse(line, nullptr, false));
  }
  return v;
}

// The macros are string literals joined at compile time. NODE_PATH lets the scripts load their
// packages from that folder, and the result is left open at the end so that callers can append
// arguments.
std::string node(const std::string& script) {
  return "NODE_PATH=" CORVANE_MOCK_NODE_MODULES " node " CORVANE_MOCK_TESTJS "/" + script;
}

// Each test gets its own server and an empty hit list. The server's callback fills the list from
// other threads, so tests read it through hits() or hitsAtLeast() and not directly.
class MockServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(CORVANE_MOCK_NODE_MODULES "/ws")) << "run scripts/setup";
    // Port 0 lets the system pick a free port, so the address is known only from URL() after the
    // start.
    auto s = Server::Start("127.0.0.1:0", ShopRoutes(), [this](const Hit& h) {
      std::lock_guard lock(mu_);
      hits_.push_back(h);
    });
    ASSERT_TRUE(s) << s.error().message();
    srv_ = std::move(*s);
    base_ = srv_->URL();
    ws_ = "ws" + base_.substr(4);
  }

  // The server goes first: its connection tasks report into hits_.
  void TearDown() override { srv_.reset(); }

  std::vector<Hit> hits() {
    std::lock_guard lock(mu_);
    return hits_;
  }
  // Waits for the hit count to reach n: a session's hit comes once it has ended.
  std::vector<Hit> hitsAtLeast(size_t n) {
    // The wait ends after 200 rounds of 10 ms, about two seconds, and returns whatever is there,
    // so callers still have to assert the size before indexing.
    for (int i = 0; i < 200 && hits().size() < n; ++i) std::this_thread::sleep_for(10ms);
    return hits();
  }

  // Runs ws.js with the steps; extra is put in front of the command (environment).
  // after is put behind it (a pipe).
  std::vector<json> wsClient(const std::string& path, const json& steps, const std::string& extra = "",
                             const std::string& after = "") {
    // The counter gives each call its own steps file. It has no lock, so two wsClient calls must
    // not overlap within one test.
    std::string file = dir_.str() + "/steps-" + std::to_string(++files_) + ".json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before node opens it.
    std::ofstream(file) << steps.dump();
    return jsonLines(run(extra + " " + node("ws.js") + " " + shellQuote(ws_ + path) + " " + file + after));
  }

  testing::TempDir dir_;
  int files_ = 0;
  // Members are destroyed in reverse order, so mu_ and hits_ would go before the server if
  // TearDown did not reset it first.
  std::unique_ptr<Server> srv_;
  std::string base_, ws_;
  std::mutex mu_;
  std::vector<Hit> hits_;
};

TEST_F(MockServer, AnswersExamplesOverHTTP) {
  Answer me = curl(base_ + "/v1/users/me");
  EXPECT_EQ(me.status, 200);
  EXPECT_EQ(me.body, R"({"me": true})");
  EXPECT_EQ(me.values("X-Corvane-Mock"), std::vector<std::string>{"users/me.yaml"});
  EXPECT_EQ(me.values("X-Request-Id"), (std::vector<std::string>{"one", "two"}));
  // The body {"me": true} is 12 bytes long.
  EXPECT_EQ(me.values("Content-Length"), std::vector<std::string>{"12"});
  EXPECT_TRUE(me.values("Content-Encoding").empty());
  EXPECT_TRUE(me.values("Transfer-Encoding").empty());
  EXPECT_TRUE(me.values("X-Off").empty());
  EXPECT_EQ(me.values("Access-Control-Allow-Origin"), std::vector<std::string>{"*"});

  Answer head = curl(base_ + "/v1/users/me", "--head");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
  EXPECT_EQ(head.values("X-Corvane-Mock"), std::vector<std::string>{"users/me.yaml"});

  Answer headStream = curl(base_ + "/v1/ticks", "--head");
  EXPECT_EQ(headStream.status, 200);
  EXPECT_EQ(headStream.values("Content-Type"), std::vector<std::string>{"text/event-stream"});
  EXPECT_EQ(headStream.body, "");

  Answer options = curl(base_ + "/whatever", "-X OPTIONS");
  EXPECT_EQ(options.status, 204);
  EXPECT_EQ(options.values("Access-Control-Allow-Methods"),
            std::vector<std::string>{"GET, POST, PUT, PATCH, DELETE, OPTIONS, HEAD"});

  // The query parameter picks the example by its status, where the same path also has others to
  // offer.
  Answer picked = curl(base_ + "/v1/users/7?__status=404");
  EXPECT_EQ(picked.status, 404);
  EXPECT_EQ(picked.body, R"({"error": "no user"})");

  Answer png = curl(base_ + "/logo.png");
  EXPECT_EQ(png.values("Content-Type"), std::vector<std::string>{"image/png"});
  // The PNG signature holds \r\n but no zero byte, so the literal compares in full and any newline
  // conversion of a binary body would show.
  EXPECT_EQ(png.body.substr(0, 8), "\x89PNG\r\n\x1a\n");

  // The expected message below is English, so the language is set before the request that produces
  // it.
  i18n::SetLanguage("en");
  Answer none = curl(base_ + "/nothing/here");
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.values("Content-Type"), std::vector<std::string>{"application/json"});
  EXPECT_THAT(none.body, ::testing::StartsWith(R"({"error":"no example for GET /nothing/here","routes":["GET /v1/users/me",)"));
  EXPECT_THAT(none.body, ::testing::EndsWith("\"GET /items/:id/\"]}\n"));

  // A status that no status line can carry gets 500, and the server goes on.
  EXPECT_EQ(curl(base_ + "/bad").status, 500);
  EXPECT_EQ(curl(base_ + "/data").status, 200);

  // A hit may be recorded after curl has already returned, hence the wait.
  auto h = hitsAtLeast(8);
  ASSERT_EQ(h.size(), 8u);  // OPTIONS is not reported
  // Hits follow the order of the requests: 0 is the plain GET, 1 and 2 the HEADs, 3 the picked
  // 404, 4 the image, 5 the unknown path, 6 /bad and 7 /data.
  EXPECT_EQ(h[0].Method, "GET");
  EXPECT_EQ(h[0].Path, "/v1/users/me");
  EXPECT_EQ(h[0].Status, 200);
  EXPECT_EQ(h[0].RelPath, "users/me.yaml");
  EXPECT_EQ(h[0].Example, "Me");
  EXPECT_EQ(h[1].Method, "HEAD");
  EXPECT_EQ(h[3].Path, "/v1/users/7?__status=404");
  EXPECT_EQ(h[3].Example, "Not found");
  EXPECT_EQ(h[5].Status, 404);
  EXPECT_EQ(h[5].RelPath, "");
  EXPECT_EQ(h[6].Status, 500);
}

TEST_F(MockServer, KeptAliveConnectionsStayInStep) {
  // Two HEAD answers and a GET on one connection: a HEAD answer carries no body, a 404 neither.
  std::string out = run("curl -sS -I " + base_ + "/nothing " + base_ + "/v1/users/me --next -sS -i " + base_ + "/data");
  EXPECT_NE(out.find("HTTP/1.1 404 Not Found"), std::string::npos) << out;
  EXPECT_NE(out.find("HTTP/1.1 200 OK"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with(R"({"ok": true})")) << out;
  // These words open the JSON error body of a 404. On a HEAD answer they would be read as the
  // start of the next answer on the same connection.
  EXPECT_EQ(out.find("no example"), std::string::npos);

  // A body sent after "Expect: 100-continue" goes out at once and is dropped.
  auto t0 = Clock::now();
  Answer posted = curl(base_ + "/v1/users", "-H 'Expect: 100-continue' --data-binary @" CORVANE_MOCK_TESTDATA "/shop/users/me.yaml");
  EXPECT_EQ(posted.status, 201);
  EXPECT_EQ(posted.body, "created");
  // curl waits about one second for the interim answer before it sends the body anyway, so a total
  // under 900 ms shows that this wait did not run out.
  EXPECT_LT(Clock::now() - t0, 900ms);
}

// Only the first value may delay the answer. The other two must be ignored without an error, and
// the one-second ceiling would catch "1500" being taken as milliseconds.
TEST_F(MockServer, DelayQueryParameter) {
  struct Case {
    std::string query;
    bool waits;
  } cases[] = {{"__delay=1500ms", true}, {"__delay=30s", false}, {"__delay=1500", false}};
  for (const auto& c : cases) {
    auto t0 = Clock::now();
    EXPECT_EQ(curl(base_ + "/data?" + c.query).status, 200);
    auto took = Clock::now() - t0;
    if (c.waits) {
      EXPECT_GE(took, 1500ms) << c.query;
      EXPECT_LT(took, 3s) << c.query;
    } else {
      EXPECT_LT(took, 1s) << c.query;
    }
  }
}

// An allowed local origin is echoed back, and Vary tells caches that the answer depends on it. A
// foreign origin still gets its 200 but no allow header, while a foreign Host is refused outright.
TEST_F(MockServer, OriginsAndHosts) {
  Answer local = curl(base_ + "/data", "-H 'Origin: http://localhost:5173'");
  EXPECT_EQ(local.values("Access-Control-Allow-Origin"), std::vector<std::string>{"http://localhost:5173"});
  EXPECT_EQ(local.values("Vary"), std::vector<std::string>{"Origin"});

  Answer foreign = curl(base_ + "/data", "-H 'Origin: https://evil.example'");
  EXPECT_EQ(foreign.status, 200);
  EXPECT_TRUE(foreign.values("Access-Control-Allow-Origin").empty());

  Answer rebound = curl(base_ + "/data", "-H 'Host: evil.example:8080'");
  EXPECT_EQ(rebound.status, 403);
  // The example body is {"ok": true}, so finding "ok" would mean that the refused request still
  // got the data.
  EXPECT_EQ(rebound.body.find("ok"), std::string::npos);

  // The assignment in front of the command sets the variable for this one node process; its JSON
  // sits in single quotes so that the shell leaves the double quotes alone.
  auto refused = wsClient("/chat", json::array(), "WS_HEADERS='{\"Origin\":\"https://evil.example\"}'");
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(refused[0]["kind"], "refused");
  EXPECT_EQ(refused[0]["status"], 403);
  auto h = hitsAtLeast(4);
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h[2].Status, 403);
  // The hit of the refused upgrade carries 400 although the client was given 403, and it still
  // names the route that matched.
  EXPECT_EQ(h[3].Status, 400);
  EXPECT_EQ(h[3].RelPath, "streams/chat.yaml");
}

TEST_F(MockServer, EventStreamReplayWithEventSource) {
  auto events = jsonLines(run(node("sse.js") + " " + shellQuote(base_ + "/v1/ticks") + " 2 tick"));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["type"], "tick");
  // An event stream cannot carry a newline inside a data line, so the text goes out as two data
  // lines that the client joins again. The raw body further down shows that form.
  EXPECT_EQ(events[0]["data"], "a\nb");
  // An event sent without a name reaches the client as "message".
  EXPECT_EQ(events[1]["type"], "message");
  EXPECT_EQ(events[1]["data"], "second");
  // The client's clock starts before it connects, so the second event, which the server sends
  // 300 ms into the stream, cannot reach it sooner; the gap the client sees between the two
  // events has no such floor (the first may arrive late), only a ceiling.
  EXPECT_GE(events[1]["ms"].get<int>(), 250);
  EXPECT_LT(events[1]["ms"].get<int>() - events[0]["ms"].get<int>(), 1500);

  Answer raw = curl(base_ + "/v1/ticks");
  EXPECT_EQ(raw.body, "event: tick\ndata: a\ndata: b\n\ndata: second\n\n");
  EXPECT_EQ(raw.values("Cache-Control"), std::vector<std::string>{"no-cache"});
}

TEST_F(MockServer, WebSocketReplayWithWs) {
  auto chat = wsClient("/chat", json::parse(R"([{"recv":1},{"send":"ping"},{"recv":1}])"));
  std::vector<std::string> kinds;
  // Each event is flattened to kind, data, hex and code, with missing fields as empty text, so a
  // close with code 1000 reads "close:1000" and a whole session compares as one list.
  for (const auto& e : chat) kinds.push_back(e["kind"].get<std::string>() + ":" + e.value("data", "") + e.value("hex", "") + (e.contains("code") ? std::to_string(e["code"].get<int>()) : ""));
  EXPECT_EQ(kinds, (std::vector<std::string>{"open:", "in:welcome", "in:pong", "close:1000"}));

  // The first zzz draws "got second" and the next one must draw nothing during the 300 ms of
  // idling, while pool is answered both times. A stray answer to the second zzz would show up as
  // an extra entry in the list.
  auto talk = wsClient("/talk", json::parse(R"([{"recv":2},{"send":"{\"a\": 1}"},{"recv":1},{"send":"pool"},
      {"recv":1},{"send":"zzz"},{"recv":1},{"send":"zzz"},{"idle":300},{"send":"pool"},{"recv":1},{"close":1000}])"));
  kinds.clear();
  for (const auto& e : talk) kinds.push_back(e["kind"].get<std::string>() + ":" + e.value("data", "") + e.value("hex", ""));
  EXPECT_EQ(kinds, (std::vector<std::string>{"open:", "in:hi", "in:000102", "in:got a", "in:from pool", "in:got second",
                                             "in:from pool", "close:"}));

  auto big = wsClient("/talk", json::parse(R"([{"recv":2},{"sendBytes":40000},{"recv":1}])"));
  ASSERT_FALSE(big.empty());
  EXPECT_EQ(big.back()["kind"], "close");
  // 1009 is the WebSocket close code for a message that is too big, here one of 40000 bytes.
  EXPECT_EQ(big.back()["code"], 1009);

  // A valid key is the base64 form of 16 bytes, which "short" is not, so the upgrade must fail
  // with a plain HTTP answer.
  Answer badKey = curl(base_ + "/chat", "-H 'Connection: Upgrade' -H 'Upgrade: websocket' "
                                        "-H 'Sec-WebSocket-Version: 13' -H 'Sec-WebSocket-Key: short'");
  EXPECT_EQ(badKey.status, 400);

  auto h = hitsAtLeast(4);
  ASSERT_EQ(h.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(h[i].Status, 101);
    EXPECT_EQ(h[i].Example, i == 0 ? "session" : "main");
  }
  EXPECT_EQ(h[3].Status, 400);
}

TEST_F(MockServer, RoutesAreReplacedWhole) {
  auto all = ShopRoutes();
  EXPECT_EQ(srv_->Routes().size(), all.size());
  // The index depends on the order in which ShopRoutes returns the routes; if that changes, the
  // /data checks below fail.
  std::vector<Route> one(all.begin() + 4, all.begin() + 5);  // GET /data
  srv_->SetRoutes(one);
  EXPECT_EQ(curl(base_ + "/v1/users/me").status, 404);
  EXPECT_EQ(curl(base_ + "/data").status, 200);
  ASSERT_EQ(srv_->Routes().size(), 1u);
  EXPECT_EQ(srv_->Routes()[0].RelPath, "media/data.yaml");
}

TEST_F(MockServer, CloseWaitsTwoSecondsAndLeavesSessionsRunning) {
  // Both clients copy what they receive into files, so the close starts only once each session
  // is under way: a fixed pause loses that race when the machine is busy starting node.
  std::string wsSeen = dir_.str() + "/ws.seen", sseSeen = dir_.str() + "/sse.seen";
  // launch::async makes the client start at once. A deferred task would run only at get(), and the
  // wait below would never see its output.
  auto ws = std::async(std::launch::async, [&] {
    // tee copies the output to the file while passing it on to the JSON parser. The 8000 ms of
    // idling keep the session open well past the two seconds of Close.
    return wsClient("/chat", json::parse(R"([{"recv":1},{"idle":8000}])"), "", " | tee " + shellQuote(wsSeen));
  });
  auto sse = std::async(std::launch::async, [&] {
    // With -N curl does not buffer its output, so the first event reaches the file while the
    // stream is still open.
    std::string raw = run("curl -sS -N --max-time 20 " + shellQuote(base_ + "/long") + " 2>/dev/null | tee " + shellQuote(sseSeen));
    Answer a;
    a.body = raw;
    return a;
  });
  // A file that does not exist yet reads as empty, so polling may begin before tee has created it.
  auto holds = [](const std::string& file, const std::string& text) {
    std::ifstream in(file);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.find(text) != std::string::npos;
  };
  // At most 1500 rounds of 10 ms, about 15 seconds, for both clients to get going.
  for (int i = 0; i < 1500 && !(holds(wsSeen, "welcome") && holds(sseSeen, "data: first")); ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(holds(wsSeen, "welcome") && holds(sseSeen, "data: first"));
  auto t0 = Clock::now();
  auto closed = srv_->Close();
  auto took = Clock::now() - t0;
  // Close gives false when sessions are still running at the end of its wait.
  EXPECT_FALSE(closed);
  EXPECT_GE(took, 1900ms);
  EXPECT_LT(took, 3s);
  // The listening socket must be gone even though the old sessions live on. curl's error text goes
  // to stderr, so it is merged into the output that is searched.
  EXPECT_NE(run("curl -sS --max-time 2 " + base_ + "/data 2>&1").find("Failed to connect"), std::string::npos);
  EXPECT_TRUE(hits().empty());  // both still running

  // Destroying the server ends them.
  t0 = Clock::now();
  srv_.reset();
  // The client would idle for 8 seconds, so finishing within one shows that the server breaks the
  // sessions off and does not wait for them.
  EXPECT_LT(Clock::now() - t0, 1s);
  auto events = ws.get();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[1]["data"], "welcome");
  EXPECT_EQ(events.back()["kind"], "close");
  EXPECT_EQ(sse.get().body, "data: first\n\n");
  EXPECT_LT(Clock::now() - t0, 3s);
}

// With no session open, Close gives true and must not use up its two-second wait.
TEST_F(MockServer, IdleCloseIsQuick) {
  EXPECT_EQ(curl(base_ + "/data").status, 200);
  auto t0 = Clock::now();
  EXPECT_TRUE(srv_->Close());
  EXPECT_LT(Clock::now() - t0, 500ms);
}

// A raw socket is used because curl would send a complete head.
TEST_F(MockServer, SlowRequestHeadIsCutAfterTenSeconds) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(std::stoi(base_.substr(base_.rfind(':') + 1))));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Timed from before the connection: the server's ten seconds cannot start any sooner.
  auto t0 = Clock::now();
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The blank line that ends a head is missing, so the request stays incomplete however long the
  // server waits.
  std::string partial = "GET /data HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  ASSERT_EQ(::write(fd, partial.data(), partial.size()), static_cast<ssize_t>(partial.size()));
  char c;
  // The read blocks until the server acts. It gives 0 on an orderly close and -1 on a reset, and
  // both count as closed.
  EXPECT_LE(::read(fd, &c, 1), 0);  // the server closes the connection
  auto took = Clock::now() - t0;
  EXPECT_GE(took, 9s);
  EXPECT_LT(took, 12s);
  ::close(fd);
}

TEST(MockStart, HeaderTooLongForHTTPIsLeftOut) {
  auto req = std::make_shared<collection::Request>();
  req->RelPath = "big.yaml";
  req->URL = "/big";
  collection::Example ex;
  ex.Name = "Big";
  ex.Status = 200;
  // The oversized header comes first, so the test also shows that leaving it out does not lose the
  // headers after it.
  ex.Headers.push_back({"X-Big", std::string(70000, 'a'), false, ""});
  ex.Headers.push_back({"X-Small", "b", false, ""});
  ex.Body = "ok";
  req->Examples.push_back(ex);
  auto root = std::make_shared<collection::Folder>();
  root->Requests.push_back(req);
  collection::Collection c;
  c.Root = root;
  auto srv = Server::Start("127.0.0.1:0", RoutesWith(c, {}));
  ASSERT_TRUE(srv);
  Answer a = curl((*srv)->URL() + "/big");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "ok");
  EXPECT_TRUE(a.values("X-Big").empty());
  EXPECT_EQ(a.values("X-Small"), std::vector<std::string>{"b"});
}

TEST(MockStart, ListenErrorKeepsTheSystemError) {
  auto first = Server::Start("127.0.0.1:0", {});
  ASSERT_TRUE(first);
  std::string addr = (*first)->URL().substr(7);
  auto second = Server::Start(addr, {});
  ASSERT_FALSE(second);
  const ListenError* le = second.error().As<ListenError>();
  ASSERT_NE(le, nullptr);
  EXPECT_EQ(le->Code, std::errc::address_in_use);
  EXPECT_EQ(le->Address, addr);

  // One value has no port, one names a service in place of a number, one exceeds 65535 and one
  // leaves its bracket open.
  for (std::string bad : {"nonsense", "127.0.0.1:http", "127.0.0.1:99999", "[::1"}) {
    auto s = Server::Start(bad, {});
    EXPECT_FALSE(s) << bad;
  }
  auto v6 = Server::Start("[::1]:0", {});
  // A machine without IPv6 cannot bind this address, so the URL is checked only if the start
  // succeeded.
  if (v6) {
    EXPECT_THAT((*v6)->URL(), ::testing::StartsWith("http://[::1]:"));
  }
  // An empty host must mean loopback and not every interface.
  auto dflt = Server::Start(":0", {});
  ASSERT_TRUE(dflt);
  EXPECT_THAT((*dflt)->URL(), ::testing::StartsWith("http://127.0.0.1:"));
}

}  // namespace
}  // namespace corvane::mock
