/*
 * Drives sessions against a live test peer, with descriptors compiled from the .proto files on
 * disk. The cases follow a session through its life: opening, sending, half-closing, reading until
 * the end, then headers and trailers. They also cover streams that fail, closing during a blocked
 * read, several senders at once, and opens that must not reach the server.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "core/grpcx/grpcx.h"
#include "core/grpcx/testpeer/peer.h"
#include "core/i18n/i18n.h"

namespace corvane::grpcx {
namespace {

using nlohmann::json;

class Sessions : public ::testing::Test {
 protected:
  void SetUp() override { i18n::SetLanguage("en"); }
  base::Context bg = base::Context::Background();
  // Must stay above target, whose initializer asks the peer for its address. The metadata there is
  // out of order on purpose, so that sorting can be seen.
  testpeer::Peer peer;
  Target target{.Addr = peer.Address(),
                .ProtoFiles = {std::string(CORVANE_GRPCX_PROTOS) + "/shop/echo.proto"},
                .ImportPaths = {CORVANE_GRPCX_PROTOS},
                .Metadata = {{"x-b", "2"}, {"x-a", "1"}}};

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. Tests check the
  // returned pointer for null themselves.
  std::unique_ptr<Session> open(std::string_view method) {
    auto s = Open(bg, target, method);
    EXPECT_TRUE(s) << s.error().message();
    return s ? std::move(*s) : nullptr;
  }
};

TEST_F(Sessions, UnaryOnASession) {
  auto s = open("shop.Echo/Unary");
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->ClientStreaming());
  EXPECT_FALSE(s->ServerStreaming());
  ASSERT_TRUE(s->Send(R"({"text":"one"})"));
  ASSERT_TRUE(s->CloseSend());
  auto m = s->Recv();
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(json::parse(*m)["text"], "one");
  auto end = s->Recv();
  ASSERT_FALSE(end);
  EXPECT_TRUE(IsEndOfStream(end.error()));
  MD h = s->Headers();
  // Gives the index of the first pair with the name, or the size when there is none. "Less than
  // size" therefore means present.
  auto pos = [&](const MD& md, const std::string& n) {
    return std::find_if(md.begin(), md.end(), [&](const auto& p) { return p.first == n; }) - md.begin();
  };
  ASSERT_LT(pos(h, "x-b"), std::ptrdiff_t(h.size()));
  EXPECT_LT(pos(h, "x-a"), pos(h, "x-b"));
  MD tr = s->Trailers();
  // This also proves that x-a is there: a missing name would give the size, which is less than no
  // other position.
  EXPECT_LT(pos(tr, "x-a"), pos(tr, "x-b"));
  EXPECT_LT(pos(tr, "trace-bin"), std::ptrdiff_t(tr.size()));
}

TEST_F(Sessions, FailedStreamTellsItsStatusAndRefusesBadMessages) {
  auto s = open("shop.Echo/FailAfterTwo");
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->ServerStreaming());
  // The unknown field is refused while the JSON is converted, before anything is written to the
  // stream.
  auto bad = s->Send(R"({"unknownField": 1})");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message().starts_with("message does not match shop.EchoRequest")) << bad.error().message();
  ASSERT_TRUE(s->Send("{}"));  // still usable
  ASSERT_TRUE(s->CloseSend());
  EXPECT_TRUE(s->Recv());
  EXPECT_TRUE(s->Recv());
  auto end = s->Recv();
  ASSERT_FALSE(end);
  // An end with a status is a failure, not a clean end, and must not be mistaken for one.
  EXPECT_FALSE(IsEndOfStream(end.error()));
  ASSERT_TRUE(StatusOf(end.error()));
  EXPECT_EQ(codeName(StatusOf(end.error())->code), "FAILED_PRECONDITION");
  EXPECT_EQ(StatusOf(end.error())->message, "stopped after two");
  auto late = s->Send("{}");  // after the end: the end-of-stream signal
  ASSERT_FALSE(late);
  EXPECT_TRUE(IsEndOfStream(late.error()));
}

TEST_F(Sessions, CloseTwiceAndDuringABlockedRecv) {
  auto s = open("shop.Echo/Bidi");
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->ClientStreaming());
  // Written by the receiver thread and read only after the join, so it needs no lock.
  std::optional<base::Result<std::string>> got;
  std::jthread receiver([&] { got = s->Recv(); });
  // Gives the receiver time to get into Recv, which has nothing to read because no message was
  // sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto t0 = std::chrono::steady_clock::now();
  s->Close();
  s->Close();
  receiver.join();
  // Close itself has to end the waiting Recv; the bound shows that nothing waited for a timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  ASSERT_TRUE(got && !*got);
  ASSERT_TRUE(StatusOf(got->error()));
  EXPECT_EQ(StatusOf(got->error())->code, 1);  // CANCELED
  EXPECT_FALSE(s->Send("{}"));
  EXPECT_TRUE(s->Headers().empty());  // never arrived: no wait, no metadata
}

TEST_F(Sessions, ConcurrentSendsWithOneReceiver) {
  auto s = open("shop.Echo/Bidi");
  ASSERT_TRUE(s);
  constexpr int kThreads = 4, kEach = 100;
  std::multiset<std::string> seen;
  // Reads while the senders are still writing, so the echoed messages do not pile up unread.
  std::jthread receiver([&] {
    for (;;) {
      auto m = s->Recv();
      if (!m) {
        EXPECT_TRUE(IsEndOfStream(m.error())) << m.error().message();
        return;
      }
      seen.insert(json::parse(*m)["text"].get<std::string>());
    }
  });
  {
    // The block ends by joining all senders, so the half-close below cannot come before a message.
    std::vector<std::jthread> senders;
    for (int t = 0; t < kThreads; t++) {
      senders.emplace_back([&, t] {
        for (int i = 0; i < kEach; i++) {
          // The padding grows with i from 0 to 99 * 37 = 3663 characters, which mixes short and
          // long messages. Each text is unique, and "0:0" is the one of thread 0 without padding.
          json msg = {{"text", std::to_string(t) + ":" + std::to_string(i) + std::string(size_t(i * 37), 'p')}};
          EXPECT_TRUE(s->Send(msg.dump()));
        }
      });
    }
  }
  ASSERT_TRUE(s->CloseSend());
  receiver.join();
  // 4 threads with 100 messages each make 400. Overlapping writes would show up as lost or damaged
  // messages.
  EXPECT_EQ(seen.size(), size_t(kThreads * kEach));
  EXPECT_EQ(seen.count("0:0"), 1u);
  s->Close();
}

TEST_F(Sessions, OpenFailuresLeaveNothingOpen) {
  auto s = Open(bg, target, "shop.Echo/Missing");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "method Missing not found in shop.Echo");
  // The .proto files load without the context, so the cancelled one is first noticed when the
  // stream is opened.
  auto [ctx, cancel] = base::WithCancel(bg);
  cancel();
  s = Open(ctx, target, "shop.Echo/Unary");
  ASSERT_FALSE(s);
  ASSERT_TRUE(StatusOf(s.error()));
  EXPECT_EQ(StatusOf(s.error())->code, 1);
  // Neither the unknown method nor the cancelled open may count as a call on the server.
  EXPECT_EQ(peer.Calls(), 0);
}

}  // namespace
}  // namespace corvane::grpcx
