// Sending with cancellation, the history and the network trace, against a loopback server.

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "desktop/testutil.h"
#include "testing/server.h"

namespace corvane::desktop {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A minimal unsaved draft, for tests that need no request file in the collection.
json request(const std::string& url) { return {{"type", "http"}, {"name", "R"}, {"method", "GET"}, {"url", url}}; }

// One send through a redirect must give one result and one history entry but two traced exchanges.
TEST(Send, SendsRecordsHistoryAndTraces) {
  testing::TestServer srv([](const testing::Request& r) {
    // The first path answers 302 to /end, so the final URL differs from the one requested.
    if (r.path == "/start") return testing::Response{.status = 302, .headers = {{"Location", "/end"}}};
    return testing::Response{.body = "ua=" + r.Header("User-Agent")};
  });
  AppTest t;
  std::string dir = t.Collection("c", {{"start.yaml", "type: http\nname: Start\nmethod: GET\nurl: " + srv.URL("/start") + "\n"}});
  t.Ok("OpenCollection", {dir, false});
  json ex = t.Ok("Send", {"tab-1", t.Ok("GetRequest", {"start.yaml"}), ""});
  EXPECT_EQ(ex["status"], 200);
  EXPECT_EQ(ex["url"], srv.URL("/end"));

  // Each hop is one traced exchange, numbered from 1 in the order they were recorded.
  auto events = t.shell->WaitEvents("net:trace", 2);
  ASSERT_EQ(events.size(), 2u);
  std::vector<int64_t> ids;
  for (const auto& e : events) ids.push_back(json::parse(e.Payload)["id"]);
  // Events are pushed outside the log's lock, so their ids are sorted before comparing; the log
  // itself must already be in order.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(AppTestPeer::netLogIds(*t.app), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(json::parse(events[0].Payload)["url"], srv.URL("/start"));

  json history = t.Ok("History");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["relPath"], "start.yaml");
  // The list leaves the stored request out and only says that there is one; HistoryRequest fetches
  // it by id.
  EXPECT_FALSE(history[0].contains("request"));
  EXPECT_EQ(history[0]["hasRequest"], true);
  // History keeps the request as it was sent, with the /start address and not the redirect's
  // target.
  EXPECT_EQ(t.Ok("HistoryRequest", {history[0]["id"]})["url"], srv.URL("/start"));
  EXPECT_EQ(t.Err("HistoryRequest", {"nope"}), "history entry not found");
  t.Ok("ClearHistory");
  EXPECT_EQ(t.Ok("History"), json::array());
}

// Covers both ways to cancel a send: reusing its id and calling CancelSend.
TEST(Send, ASecondSendUnderOneIdCancelsTheFirst) {
  SlowServer srv;
  AppTest t;
  t.Ok("OpenCollection", {t.Collection("c"), false});
  auto first = dispatch(*t.bridge, "Send", {"tab", request(srv.URL("/slow")), ""});
  ASSERT_TRUE(srv.Arrived(1));
  json second = t.Ok("Send", {"tab", request(srv.URL("/fast")), ""});
  EXPECT_EQ(second["status"], 200);
  EXPECT_EQ(second["body"], "done /fast");
  json cancelled = first.get();
  // Cancellation comes back as a normal result with cancelled set and an error text, not as a
  // failed call.
  ASSERT_TRUE(cancelled.contains("ok")) << cancelled;
  EXPECT_EQ(cancelled["ok"]["cancelled"], true);
  EXPECT_FALSE(cancelled["ok"]["error"].get<std::string>().empty());
  // The second send erased its own entry, and the first found none that was its own, so the map
  // must be empty.
  EXPECT_EQ(AppTestPeer::sends(*t.app), 0u);

  // CancelSend ends the one running under its id; other ids and unknown ones are untouched.
  auto third = dispatch(*t.bridge, "Send", {"tab-3", request(srv.URL("/slow")), ""});
  ASSERT_TRUE(srv.Arrived(2));
  // An id with no send is ignored, and the send under tab-3 goes on.
  t.Ok("CancelSend", {"other"});
  t.Ok("CancelSend", {"tab-3"});
  EXPECT_EQ(third.get()["ok"]["cancelled"], true);
  EXPECT_EQ(AppTestPeer::sends(*t.app), 0u);
}

// Send blocks its task for as long as the server takes, so it must not hold mu meanwhile;
// GetConfig and Tree have to answer while it waits.
TEST(Send, ASlowSendDoesNotHoldUpOtherCalls) {
  SlowServer srv;
  AppTest t;
  t.Ok("OpenCollection", {t.Collection("c"), false});
  auto slow = dispatch(*t.bridge, "Send", {"tab", request(srv.URL("/slow")), ""});
  ASSERT_TRUE(srv.Arrived(1));
  json cfg = dispatch(*t.bridge, "GetConfig", json::array()).get();
  EXPECT_EQ(cfg["ok"]["timeoutSec"], 30);
  json tree = dispatch(*t.bridge, "Tree", json::array()).get();
  EXPECT_TRUE(tree.contains("ok"));
  EXPECT_EQ(slow.wait_for(0s), std::future_status::timeout);  // still waiting for its answer
  srv.Release();
  EXPECT_EQ(slow.get()["ok"]["status"], 200);
}

// The send belongs to the collection that was open when it began, so opening another one must
// cancel it.
TEST(Send, OpeningAnotherCollectionStopsRunningSends) {
  SlowServer srv;
  AppTest t;
  t.Ok("OpenCollection", {t.Collection("a"), false});
  auto slow = dispatch(*t.bridge, "Send", {"tab", request(srv.URL("/slow")), ""});
  ASSERT_TRUE(srv.Arrived(1));
  t.Ok("OpenCollection", {t.Collection("b"), false});
  EXPECT_EQ(slow.get()["ok"]["cancelled"], true);
}

// The answer comes after 200 ms, so a timeout that overflowed to a negative or tiny duration would
// end the request before it.
TEST(Send, AHugeTimeoutSaturates) {
  testing::TestServer srv([](const testing::Request&) { return testing::Response{.body = "late", .delay = 200ms}; });
  AppTest t;
  t.Ok("OpenCollection", {t.Collection("c"), false});
  // The first value is the largest int64. The second is the smallest number of whole seconds that
  // no longer fits int64 as nanoseconds: 9223372037000000000 is above 9223372036854775807.
  for (json timeout : {json(9223372036854775807LL), json(9223372037LL)}) {
    json cfg = t.Ok("GetConfig");
    cfg["timeoutSec"] = timeout;
    t.Ok("SaveConfig", {cfg});
    json ex = t.Ok("Send", {"tab", request(srv.URL("/")), ""});
    EXPECT_EQ(ex["status"], 200) << timeout << ": " << ex.dump();
  }
}

TEST(Send, TheNetworkLogKeepsTheNewest) {
  AppTest t;
  // One entry more than the log holds: id 1 is dropped, leaving 2 to 501.
  for (int i = 0; i < 501; ++i) t.app->trace(netcfg::TraceEntry{.Method = "GET"});
  std::vector<int64_t> ids = AppTestPeer::netLogIds(*t.app);
  ASSERT_EQ(ids.size(), kMaxNetLog);
  EXPECT_EQ(ids.front(), 2);
  EXPECT_EQ(ids.back(), 501);
  // The limit applies to the log alone; every exchange is still pushed to the page.
  EXPECT_EQ(t.shell->Events("net:trace").size(), 501u);
}

}  // namespace
}  // namespace corvane::desktop
