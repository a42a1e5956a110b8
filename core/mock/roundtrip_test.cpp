// Sessions recorded with the stream clients, saved as examples and replayed by the mock: the
// replay gives the client the same events.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "core/mock/mock.h"
#include "core/stream/stream.h"
#include "testing/server.h"

// The records are plain aggregates: designated initialisers leave the other fields empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvane::mock {
namespace {

using Clock = std::chrono::steady_clock;

// Collects a session's events and turns them into example events with their offsets.
struct Recorder {
  // Guards events and at: the session's callback appends to them while the test waits or reads.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<stream::Event> events;
  // Taken when the recorder is built, before the session is opened, so the first offset includes
  // the time to connect.
  Clock::time_point start = Clock::now();
  // Milliseconds since start. at[i] belongs to events[i]: both grow together under mu, and saved()
  // relies on equal lengths.
  std::vector<int64_t> at;

  stream::Emit emit() {
    // The callback keeps a bare pointer to this recorder, which therefore has to outlive the
    // session it is given to.
    return [this](const stream::Event& e) {
      std::lock_guard lock(mu);
      events.push_back(e);
      at.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
      cv.notify_all();
    };
  }
  // Counts every event of the kind since the start, not just new ones: after one "in",
  // waitFor("in", 3) needs two more. Returns false after 10 s.
  bool waitFor(std::string_view kind, size_t count = 1) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] {
      size_t n = 0;
      for (const auto& e : events) n += e.Kind == kind;
      return n >= count;
    });
  }
  // The saved form: what went out and came in, and how the session closed.
  std::vector<collection::ExampleEvent> saved() {
    std::lock_guard lock(mu);
    std::vector<collection::ExampleEvent> out;
    // Goes by index because the offset lies in the parallel list. Events of other kinds are
    // dropped, but the rest keep their real offsets, so the gaps survive.
    for (size_t i = 0; i < events.size(); ++i) {
      const auto& e = events[i];
      if (e.Kind != "in" && e.Kind != "out" && e.Kind != "close") continue;
      out.push_back({.Kind = e.Kind, .Data = e.Data, .Name = e.Name, .Binary = e.Binary, .At = at[i]});
    }
    return out;
  }
  // Kinds, data and names of the messages, the part a replay must give back.
  std::vector<std::string> messages() {
    std::lock_guard lock(mu);
    std::vector<std::string> out;
    for (const auto& e : events) {
      // The suffix keeps a binary message from comparing equal to a text message with the same
      // characters. Close events are not listed, so tests wait for them separately.
      if (e.Kind == "in" || e.Kind == "out") out.push_back(e.Kind + "|" + e.Name + "|" + e.Data + (e.Binary ? "|bin" : ""));
    }
    return out;
  }
};

// Builds a collection of one request in the root folder and runs it through RoutesWith, as a
// loaded collection would be. The method stays empty, which gives GET for both types used here.
std::vector<Route> routesFor(std::string type, std::string url, collection::Example ex) {
  auto req = std::make_shared<collection::Request>();
  req->RelPath = "live/" + type + ".yaml";
  req->Type = type;
  req->URL = std::move(url);
  req->Examples.push_back(std::move(ex));
  auto root = std::make_shared<collection::Folder>();
  root->Requests.push_back(req);
  collection::Collection c;
  c.Root = root;
  // The empty function stands for no variables. The local collection may go away afterwards, since
  // each route shares ownership of its request.
  return RoutesWith(c, {});
}

TEST(RoundTrip, EventStreamRecordedThenReplayed) {
  testing::TestServer origin([](const testing::Request&) {
    return testing::Response{
        .headers = {{"Content-Type", "text/event-stream"}},
        .chunks = {"event: greet\ndata: hello\n\n", "data: line1\ndata: line2\n\n", ": note\nid: 7\ndata: x\n\n"},
        .chunkDelay = std::chrono::milliseconds(20)};
  });
  Recorder first;
  // The messages are checked right after this call without waiting, so the test relies on it
  // returning only when the stream has ended.
  stream::SSE(base::Context::Background(), stream::Request{.URL = origin.URL("/events")}, first.emit());
  ASSERT_EQ(first.messages(), (std::vector<std::string>{"in|greet|hello", "in||line1\nline2", "in||x"}));

  collection::Example ex;
  ex.Name = "recorded";
  ex.Status = 200;
  ex.Events = first.saved();
  auto srv = Server::Start("127.0.0.1:0", routesFor("sse", "/events", ex));
  ASSERT_TRUE(srv);
  Recorder replay;
  stream::SSE(base::Context::Background(), stream::Request{.URL = (*srv)->URL() + "/events"}, replay.emit());
  EXPECT_EQ(replay.messages(), first.messages());
}

TEST(RoundTrip, WebSocketConversationRecordedThenReplayed) {
  // The peer being recorded: a mock playing a hand-written conversation.
  collection::Example script;
  script.Name = "chat";
  script.Events = {{.Kind = "in", .Data = "welcome"},
                   {.Kind = "out", .Data = R"({"op":"ping"})"},
                   {.Kind = "in", .Data = R"({"op":"pong"})"},
                   {.Kind = "in", .Data = "AP8=", .Binary = true},
                   {.Kind = "out", .Data = "bye"},
                   {.Kind = "close", .Data = "1000"}};
  auto peer = Server::Start("127.0.0.1:0", routesFor("websocket", "/chat", script));
  ASSERT_TRUE(peer);
  std::string wsURL = "ws" + (*peer)->URL().substr(4) + "/chat";

  auto converse = [&](const std::string& url, Recorder& rec) {
    // An ASSERT in this lambda leaves only the lambda. The test goes on, and the comparison of
    // messages after the call then fails too.
    auto ws = stream::DialWS(base::Context::Background(), url, {}, {}, rec.emit());
    ASSERT_TRUE(ws) << ws.error().message();
    ASSERT_TRUE(rec.waitFor("in", 1));
    // Spaced differently from the scripted {"op":"ping"} on purpose: white space outside strings
    // does not count when the mock compares JSON messages.
    ASSERT_TRUE((*ws)->Send(base::Context::Background(), R"({ "op": "ping" })"));
    // The welcome, the pong and the binary message make three.
    ASSERT_TRUE(rec.waitFor("in", 3));
    ASSERT_TRUE((*ws)->Send(base::Context::Background(), "bye"));
    // Without this wait saved() could run before the close had been recorded, and the replayed
    // script would lack it.
    ASSERT_TRUE(rec.waitFor("close"));
  };
  Recorder first;
  converse(wsURL, first);
  ASSERT_EQ(first.messages(), (std::vector<std::string>{"in||welcome", R"(out||{ "op": "ping" })",
                                                        R"(in||{"op":"pong"})", "in||AP8=|bin", "out||bye"}));

  collection::Example ex;
  ex.Name = "recorded";
  ex.Events = first.saved();
  auto srv = Server::Start("127.0.0.1:0", routesFor("websocket", "/chat", ex));
  ASSERT_TRUE(srv);
  Recorder replay;
  converse("ws" + (*srv)->URL().substr(4) + "/chat", replay);
  EXPECT_EQ(replay.messages(), first.messages());
}

}  // namespace
}  // namespace corvane::mock
