#include <gtest/gtest.h>

#include "core/mock/internal.h"

namespace corvane::mock {
namespace {

using namespace std::chrono_literals;

ExampleEvent ev(std::string kind, std::string data = "", int64_t at = 0, bool binary = false) {
  ExampleEvent e;
  e.Kind = std::move(kind);
  e.Data = std::move(data);
  e.Binary = binary;
  e.At = at;
  return e;
}
ExampleEvent in(std::string data, int64_t at = 0, bool binary = false) { return ev("in", std::move(data), at, binary); }
ExampleEvent out(std::string data, int64_t at = 0) { return ev("out", std::move(data), at); }
ExampleEvent closed(std::string data) { return ev("close", std::move(data)); }

Example recording(std::string name, std::vector<ExampleEvent> events) {
  Example e;
  e.Name = std::move(name);
  e.Events = std::move(events);
  return e;
}

wsStep step(std::vector<ExampleEvent> replies, int close = 0) {
  wsStep s;
  s.replies = std::move(replies);
  s.close = close;
  return s;
}

TEST(WSScript, StepsFromARecording) {
  auto s = wsScript({ev("open"), in("hello"), out("ping"), in("pong"), closed("1000 normal closure")});
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].trigger, "");
  ASSERT_EQ(s[0].replies.size(), 1u);
  EXPECT_EQ(s[0].replies[0].Data, "hello");
  EXPECT_EQ(s[0].close, 0);
  EXPECT_EQ(s[1].trigger, "ping");
  ASSERT_EQ(s[1].replies.size(), 1u);
  EXPECT_EQ(s[1].replies[0].Data, "pong");
  EXPECT_EQ(s[1].close, 1000);

  // A close before any client message belongs to the opening step; a later one replaces it;
  // one without a code sets nothing.
  auto early = wsScript({in("x"), closed("4000"), closed("code=4001"), closed("gone"), ev("error")});
  ASSERT_EQ(early.size(), 1u);
  EXPECT_EQ(early[0].close, 4001);
}

TEST(WSScript, CloseCodes) {
  struct Case {
    std::string text;
    int want;
  } cases[] = {
      {"closed 1000 normal", 1000}, {"code=1001", 1001}, {"closed by the server: 4999 bye", 4999},
      {"x1000", 0}, {"10000", 0}, {"1000x", 0}, {"_1000", 0}, {"999", 0}, {"5000", 0},
      {"0999 then 2000", 2000}, {"1000-ish", 1000}, {"", 0}, {"é1000", 1000},
  };
  for (const auto& c : cases) EXPECT_EQ(closeCode(c.text), c.want) << c.text;
}

TEST(WSScript, SameMessage) {
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {"ping", "ping", true},
      {"  ping\n", "ping", true},
      {"ping", "Ping", false},
      {R"({"a": 1})", R"({"a":1})", true},
      {R"({"a":1.0})", R"({"a":1})", false},
      {R"({"a":1,"b":2})", R"({"b":2,"a":1})", false},
      {"[1, 2,\n 3]", "[1,2,3]", true},
      {R"({"s":"a b"})", R"({"s":"ab"})", false},  // white space inside strings counts
      {R"({"s":"a\" b"})", R"({ "s" : "a\" b" })", true},
      {"{a: 1}", "{a:1}", false},  // not JSON
  };
  for (const auto& c : cases) EXPECT_EQ(sameMessage(c.a, c.b), c.same) << c.a << " | " << c.b;
}

TEST(WSConversation, ExpectedThenPoolThenNextAnyway) {
  std::vector<Example> examples = {
      recording("main", {in("hi"), out(R"({"a":1})"), in("got a"), out("second"), in("got second")}),
      recording("other", {out("pool"), in("from pool"), out("second"), in("other second")}),
  };
  wsConversation conv(examples, examples[0]);
  EXPECT_EQ(conv.opening().replies[0].Data, "hi");
  auto reply = [&](std::string_view msg) -> std::string {
    const wsStep* s = conv.next(msg);
    return s ? s->replies.at(0).Data : "(none)";
  };
  EXPECT_EQ(reply(R"({"a": 1})"), "got a");
  EXPECT_EQ(reply("pool"), "from pool");    // from the other recording; the position stays
  EXPECT_EQ(reply("what?"), "got second");  // nothing matches: the script goes on
  EXPECT_EQ(reply("what?"), "(none)");      // used up
  EXPECT_EQ(reply("second"), "got second");  // the pool holds this script's steps too
  EXPECT_EQ(reply("pool"), "from pool");
}

class FakePeer : public wsPeer {
 public:
  bool wait(base::Duration d) override {
    log.push_back("wait " + base::FormatDuration(d));
    return waitOK;
  }
  bool sendText(std::string_view d) override {
    log.push_back("text " + std::string(d));
    return sendOK;
  }
  bool sendBinary(std::string_view b) override {
    std::string hex;
    for (unsigned char c : b) hex += std::to_string(c) + ",";
    log.push_back("binary " + hex);
    return sendOK;
  }
  void close(int code) override { log.push_back("close " + std::to_string(code)); }
  std::vector<std::string> log;
  bool waitOK = true, sendOK = true;
};

TEST(SendStep, GapsBinaryAndClose) {
  wsStep played = step({in("a", 100), in("AAEC", 600, true), in("not base64!", 30600, true)}, 1000);
  FakePeer peer;
  EXPECT_TRUE(sendStep(peer, played));
  std::vector<std::string> want = {"text a", "wait 500ms", "binary 0,1,2,", "wait 10s", "text not base64!",
                                   "close 1000"};
  EXPECT_EQ(peer.log, want);

  wsStep open = step({in("x", 5), in("y", 5)});
  FakePeer keep;
  EXPECT_FALSE(sendStep(keep, open));  // no close code: the conversation goes on
  EXPECT_EQ(keep.log, (std::vector<std::string>{"text x", "text y"}));

  FakePeer stopping;
  stopping.waitOK = false;
  EXPECT_TRUE(sendStep(stopping, played));
  EXPECT_EQ(stopping.log, (std::vector<std::string>{"text a", "wait 500ms"}));

  FakePeer broken;
  broken.sendOK = false;
  EXPECT_TRUE(sendStep(broken, played));
  EXPECT_EQ(broken.log, (std::vector<std::string>{"text a"}));
}

}  // namespace
}  // namespace corvane::mock
