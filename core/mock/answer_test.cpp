/*
 * Checks how a request is turned into an answer plan, without opening a socket: requests are built
 * by hand, given to plan together with a shared set of sample routes, and the returned fields are
 * compared. The smaller functions behind it, for choosing an example, reading the delay,
 * recognising loopback names and replaying event streams, are tested directly. Most tests run a
 * table of cases in a loop and print the input on failure. The message language is shared state,
 * which the test of the 404 listing changes.
 */
#include <gtest/gtest.h>

#include "core/base/http.h"
#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "core/mock/internal.h"
#include "core/mock/testutil.h"

namespace corvane::mock {
namespace {

using namespace std::chrono_literals;

Incoming get(std::string target, std::vector<Header> headers = {}) {
  return Incoming{.method = "GET", .target = std::move(target), .headers = std::move(headers)};
}

// Built on the first call and shared by the tests; the list is const, so no test can disturb
// another through it.
std::shared_ptr<const std::vector<Route>> shop() {
  static auto routes = std::make_shared<const std::vector<Route>>(ShopRoutes());
  return routes;
}

Example ex(std::string name, int64_t status) {
  Example e;
  e.Name = std::move(name);
  e.Status = status;
  return e;
}

// The time and the name come last because many events need neither.
ExampleEvent ev(std::string kind, std::string data, int64_t at = 0, std::string name = "") {
  ExampleEvent e;
  e.Kind = std::move(kind);
  e.Data = std::move(data);
  e.Name = std::move(name);
  e.At = at;
  return e;
}

// Collects each occurrence in order, so a comparison with the result catches a doubled header as
// well as a missing one.
std::vector<std::string> values(const Plan& p, std::string_view name) {
  std::vector<std::string> out;
  for (const auto& [k, v] : p.headers) {
    if (base::EqualFold(k, name)) out.push_back(v);
  }
  return out;
}

// Two examples have status 404, so a result of "Missing" shows that the first in order is taken.
// The Cyrillic case checks that letter case is folded beyond ASCII. An unknown name falls through
// to the status, and a status written as "0404" or with a leading space matches nothing and leaves
// the first example.
TEST(Pick, NameThenStatusThenFirst) {
  std::vector<Example> examples = {ex("OK", 200), ex("Error", 500), ex("Missing", 404), ex("Ошибка", 404)};
  struct Case {
    std::vector<Header> headers;
    std::string query, want;
  } cases[] = {
      {{{"X-Mock-Example", "error"}}, "", "Error"},
      {{}, "__example=ERROR", "Error"},
      {{{"X-Mock-Example", "ОШИБКА"}}, "", "Ошибка"},
      {{{"X-Mock-Example", "nothing"}}, "__status=404", "Missing"},
      {{{"X-Mock-Example", "Error"}}, "__example=OK", "Error"},  // the header wins
      {{{"X-Mock-Status", "500"}}, "__status=404", "Error"},
      {{}, "__status=0404", "OK"},
      {{}, "__status=%20404", "OK"},
      {{}, "__status=404&__status=500", "Missing"},
      {{}, "", "OK"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pick(examples, get("/", c.headers), base::ParseQuery(c.query)).Name, c.want) << c.query;
  }
}

// The cases sit on both sides of the limit: 29.9s passes and 30s does not. A number without a
// unit, a negative time and an empty value all mean no delay, and of two values the first counts.
TEST(DelayOf, DurationsWithUnitsUnderThirtySeconds) {
  struct Case {
    std::string query;
    std::optional<base::Duration> want;
  } cases[] = {
      {"__delay=1500ms", 1500ms}, {"__delay=2s", 2s}, {"__delay=29.9s", 29900ms},
      {"__delay=30s", std::nullopt}, {"__delay=1m", std::nullopt}, {"__delay=1500", std::nullopt},
      {"__delay=-1s", std::nullopt}, {"__delay=soon", std::nullopt}, {"__delay=", std::nullopt},
      {"__delay=1s&__delay=5s", 1s}, {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(delayOf(base::ParseQuery(c.query)), c.want) << c.query;
}

TEST(IsLoopbackName, NamesAndAddresses) {
  for (auto h : {"localhost", "LocalHost", "127.0.0.1", "127.8.9.10", "::1", "[::1]"}) EXPECT_TRUE(isLoopbackName(h)) << h;
  for (auto h : {"", "example.test", "localhost.example.test", "10.0.0.1", "128.0.0.1", "::2", "0.0.0.0"}) {
    EXPECT_FALSE(isLoopbackName(h)) << h;
  }
}

TEST(Plan, ExampleHeadersAreFilteredAndCanonical) {
  Plan p = plan(shop(), get("/v1/users/me"), true);
  ASSERT_EQ(p.kind, Plan::Kind::Example);
  EXPECT_EQ(p.status, 200);  // status 0
  EXPECT_EQ(p.hit.Status, 200);
  // The whole list is compared, so order counts: CORS headers first, then the example's own in
  // canonical case with the repeated one kept twice, and the mock header last.
  std::vector<Header> want = {
      {"Access-Control-Allow-Origin", "*"},
      {"Access-Control-Allow-Headers", "*"},
      {"Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS, HEAD"},
      {"X-Request-Id", "one"},
      {"X-Request-Id", "two"},
      {"Content-Type", "application/json"},
      {"X-Corvane-Mock", "users/me.yaml"},
  };
  EXPECT_EQ(p.headers, want);
  // The body must arrive byte for byte, with the space after the colon, which shows that the JSON
  // is not written anew.
  EXPECT_EQ(p.body, R"({"me": true})");
  EXPECT_EQ(p.hit.RelPath, "users/me.yaml");
  EXPECT_EQ(p.hit.Example, "Me");
}

// Each row gives a request and the status, file and example expected in the log entry. An empty
// file and example mean that no route matched. "/v1/users/me" also fits the pattern that serves
// "/v1/users/7", so its rows depend on the order of the routes.
TEST(Plan, MatchingRules) {
  struct Case {
    std::string method, target;
    std::vector<Header> headers;
    int status;
    std::string relPath, example;
  } cases[] = {
      {"GET", "/v1/users/me", {}, 200, "users/me.yaml", "Me"},
      {"GET", "/v1/users/7", {}, 200, "users/get-user.yaml", "OK"},
      {"GET", "/v1/users/7?__status=404", {}, 404, "users/get-user.yaml", "Not found"},
      {"GET", "/v1/users/7", {{"X-Mock-Example", "error"}}, 500, "users/get-user.yaml", "Error"},
      {"GET", "/v1/users/m%65", {}, 200, "users/me.yaml", "Me"},       // decoded before matching
      {"GET", "/v1/users/%252F", {}, 404, "", ""},                      // decoded twice: "/"
      {"GET", "/v1/users/a%2Bb", {}, 200, "users/get-user.yaml", "OK"},  // '+' stays '+'
      {"GET", "/v1/users/%zz", {}, 404, "", ""},
      {"POST", "/v1/users/me", {}, 404, "", ""},
      {"post", "/v1/users", {}, 404, "", ""},  // methods compare exactly
      {"POST", "/v1/users", {}, 201, "users/create-user.yaml", "Created"},
      {"HEAD", "/v1/users/me", {}, 200, "users/me.yaml", "Me"},
      {"POST", "/graphql", {}, 200, "graphql.yaml", "Data"},
      {"GET", "/items/7/", {}, 200, "items.yaml", "Item"},
      {"GET", "/items/7//", {}, 200, "items.yaml", "Item"},
      {"GET", "/items/7", {}, 404, "", ""},
      {"GET", "/chat", {}, 404, "", ""},  // a plain GET passes over the WebSocket route
      {"GET", "/chat", {{"Upgrade", "WebSocket"}}, 101, "streams/chat.yaml", "session"},
      {"GET", "/v1/users/me", {{"Upgrade", "websocket"}}, 404, "", ""},
      {"GET", "/bad", {}, 500, "media/bad-status.yaml", "Huge"},
  };
  for (const auto& c : cases) {
    // No row sends Host, so the loopback check lets them all through.
    Plan p = plan(shop(), Incoming{.method = c.method, .target = c.target, .headers = c.headers}, true);
    // The logged status is checked here, not the one in the plan.
    EXPECT_EQ(p.hit.Status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(p.hit.RelPath, c.relPath) << c.target;
    EXPECT_EQ(p.hit.Example, c.example) << c.target;
    // The log keeps the target as it was sent, escapes and query included, even for "%zz", which
    // cannot be decoded.
    EXPECT_EQ(p.hit.Path, c.target);
    EXPECT_EQ(p.hit.Method, c.method);
  }
}

TEST(Plan, NotFoundListsEveryRoute) {
  // The setting outlasts this call, so the test switches to "ru" before it ends.
  i18n::SetLanguage("en");
  // Two routes keep the expected listing short and fix its order.
  auto few = std::make_shared<const std::vector<Route>>(std::vector<Route>(shop()->begin(), shop()->begin() + 2));
  Plan p = plan(few, get("/nope/%3C%C3%A9%3E?x=1"), true);
  EXPECT_EQ(p.status, 404);
  EXPECT_EQ(values(p, "Content-Type"), std::vector<std::string>{"application/json"});
  EXPECT_EQ(p.body,
            "{\"error\":\"no example for GET /nope/\\u003c\xc3\xa9\\u003e\","
            "\"routes\":[\"GET /v1/users/me\",\"POST /v1/users\"]}\n");
  EXPECT_EQ(p.hit.Path, "/nope/%3C%C3%A9%3E?x=1");

  // An empty route list is written as null, not as an empty array.
  Plan none = plan(std::make_shared<const std::vector<Route>>(), get("/"), true);
  EXPECT_EQ(none.body, "{\"error\":\"no example for GET /\",\"routes\":null}\n");
  i18n::SetLanguage("ru");
  // A null route pointer must behave like an empty list.
  Plan ru = plan(nullptr, get("/x"), true);
  EXPECT_EQ(ru.body, "{\"error\":\"нет примера для GET /x\",\"routes\":null}\n");
}

// Covers both sources of a content type: guessed from the body when the example has none, or taken
// from the example. The event stream gets its type from neither, but from being a stream.
TEST(Plan, SniffedTypesAndStreams) {
  struct Case {
    std::string target, type;
  } cases[] = {
      {"/data", "text/plain; charset=utf-8"},  // JSON is not sniffed as JSON
      {"/page", "text/html; charset=utf-8"},
      {"/logo.png", "image/png"},
      {"/v1/users/7", "application/json"},  // the example's own, name case as written
      {"/v1/ticks", "text/event-stream"},
  };
  for (const auto& c : cases) {
    Plan p = plan(shop(), get(c.target), true);
    // Comparing with a list of one also proves that no second Content-Type was added.
    EXPECT_EQ(values(p, "Content-Type"), std::vector<std::string>{c.type}) << c.target;
  }
  Plan sse = plan(shop(), get("/v1/ticks"), true);
  EXPECT_TRUE(sse.sse);
  EXPECT_EQ(values(sse, "Cache-Control"), std::vector<std::string>{"no-cache"});
  Plan logo = plan(shop(), get("/logo.png"), true);
  // The eight bytes of the PNG signature contain a carriage return, line feeds and a byte outside
  // ASCII, so they would show any text conversion of the body.
  EXPECT_EQ(logo.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST(Plan, OriginsHostsAndPreflight) {
  const std::string methods = "GET, POST, PUT, PATCH, DELETE, OPTIONS, HEAD";
  struct Case {
    std::vector<Header> headers;
    std::vector<std::string> allow, vary;
    int status;
  } cases[] = {
      {{}, {"*"}, {}, 200},
      {{{"Origin", "http://localhost:5173"}}, {"http://localhost:5173"}, {"Origin"}, 200},
      {{{"Origin", "https://127.0.0.1"}}, {"https://127.0.0.1"}, {"Origin"}, 200},
      {{{"Origin", "http://[::1]:8080"}}, {"http://[::1]:8080"}, {"Origin"}, 200},
      {{{"Origin", "https://evil.example"}}, {}, {}, 200},
      {{{"Origin", "null"}}, {}, {}, 200},
      {{{"Origin", "file://localhost"}}, {}, {}, 200},
      {{{"Host", "127.0.0.1:8080"}}, {"*"}, {}, 200},
      {{{"Host", "localhost"}}, {"*"}, {}, 200},
      {{{"Host", "[::1]:80"}}, {"*"}, {}, 200},
      {{{"Host", "rebind.example:8080"}}, {"*"}, {}, 403},
  };
  for (const auto& c : cases) {
    Plan p = plan(shop(), get("/data", c.headers), true);
    EXPECT_EQ(p.status, c.status) << (c.headers.empty() ? "" : c.headers[0].second);
    EXPECT_EQ(values(p, "Access-Control-Allow-Origin"), c.allow);
    EXPECT_EQ(values(p, "Vary"), c.vary);
    // The list of methods is sent in each case, refusals included.
    EXPECT_EQ(values(p, "Access-Control-Allow-Methods"), std::vector<std::string>{methods});
  }
  // A listener on another address answers any host.
  EXPECT_EQ(plan(shop(), get("/data", {{"Host", "rebind.example"}}), false).status, 200);

  // No sample route is needed for this path, since preflights are answered before routing.
  Incoming options{.method = "OPTIONS", .target = "/anything", .headers = {}};
  Plan pre = plan(shop(), options, true);
  EXPECT_EQ(pre.kind, Plan::Kind::Preflight);
  EXPECT_EQ(pre.status, 204);
  EXPECT_TRUE(pre.body.empty());
  EXPECT_EQ(values(pre, "Access-Control-Allow-Headers"), std::vector<std::string>{"*"});

  // A page from elsewhere cannot open the WebSocket replay.
  Plan ws = plan(shop(), get("/chat", {{"Upgrade", "websocket"}, {"Origin", "https://evil.example"}}), true);
  EXPECT_EQ(ws.kind, Plan::Kind::Plain);
  // The client is told 403 while the log entry says 400; both values are fixed here.
  EXPECT_EQ(ws.status, 403);
  EXPECT_EQ(ws.hit.Status, 400);
}

TEST(SSE, BlocksAndTiming) {
  // The three cases are data of several lines with a name, empty data, which still gives one data
  // line, and data that ends in a line feed, which gives an empty last line.
  EXPECT_EQ(sseBlock(ev("in", "a\nb", 0, "tick")), "event: tick\ndata: a\ndata: b\n\n");
  EXPECT_EQ(sseBlock(ev("in", "")), "data: \n\n");
  EXPECT_EQ(sseBlock(ev("in", "x\n")), "data: x\ndata: \n\n");

  // The list mixes in events that must be skipped, a gap above the 10 second limit and a time that
  // runs backwards.
  std::vector<ExampleEvent> events = {
      ev("open", "", 0),      ev("in", "1", 0),      ev("out", "", 200),   ev("in", "2", 500),
      ev("in", "3", 20000),   ev("in", "4", 100),    ev("close", "", 30000),
  };
  // Waits and writes go into one log, so their order is checked along with their values.
  std::vector<std::string> log;
  replaySSE([&](base::Duration d) { log.push_back("wait " + base::FormatDuration(d)); return true; },
            [&](std::string_view b) { log.emplace_back(b); return true; }, events);
  // Event 1 is at 0 and needs no wait. The "out" event at 200 is skipped, so event 2 waits the
  // full 500 ms. Event 3 comes 19.5 s later and is cut to 10 s. Event 4 lies earlier, at 100, and
  // follows at once; the closing event adds nothing.
  std::vector<std::string> want = {"data: 1\n\n", "wait 500ms", "data: 2\n\n", "wait 10s",
                                   "data: 3\n\n", "data: 4\n\n"};
  EXPECT_EQ(log, want);

  // A client that leaves, or a write that fails, ends the replay.
  int writes = 0;
  // The first event needs no wait, so one write happens before the first wait fails.
  replaySSE([](base::Duration) { return false; }, [&](std::string_view) { return ++writes, true; }, events);
  EXPECT_EQ(writes, 1);
  writes = 0;
  // Here the waits succeed and the first write fails, so nothing may follow it.
  replaySSE([](base::Duration) { return true; }, [&](std::string_view) { return ++writes, false; }, events);
  EXPECT_EQ(writes, 1);
}

}  // namespace
}  // namespace corvane::mock
