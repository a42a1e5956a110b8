/*
 * Reads service descriptions from a test peer's reflection service through the public Describe and
 * Call. The peer's options choose which reflection version it offers, whether the echo services
 * exist and whether listing fails. The cases cover a full description, a server with only the
 * older protocol, one with nothing but reflection, and errors from a live and a vanished server.
 */
#include <gtest/gtest.h>

#include "core/grpcx/grpcx.h"
#include "core/grpcx/testpeer/peer.h"
#include "core/i18n/i18n.h"

namespace corvane::grpcx {
namespace {

class Reflection : public ::testing::Test {
 protected:
  // The messages in the code are Russian keys. The language is set before each test because the
  // expected texts are English.
  void SetUp() override { i18n::SetLanguage("en"); }
  base::Context bg = base::Context::Background();
};

TEST_F(Reflection, DescribesFromTheServerAndFetchesDependenciesByName) {
  testpeer::Peer peer({.reflectionV1 = true});
  Target target{.Addr = peer.Address(), .Metadata = {{"X-Token", "t"}}};
  auto services = Describe(bg, target);
  ASSERT_TRUE(services) << services.error().message();
  ASSERT_EQ(services->size(), 2u);
  EXPECT_EQ((*services)[0].Name, "shop.Echo");
  EXPECT_EQ((*services)[1].Name, "shop.Shapes");
  const auto& m = (*services)[0].Methods;
  ASSERT_EQ(m.size(), 8u);
  EXPECT_EQ(m[0].Name, "Unary");
  EXPECT_EQ(m[0].FullName, "shop.Echo/Unary");
  EXPECT_EQ(m[0].Input, "shop.EchoRequest");
  EXPECT_EQ(m[0].Output, "shop.EchoReply");
  EXPECT_FALSE(m[0].ClientStreaming);
  EXPECT_TRUE(m[3].ClientStreaming && m[3].ServerStreaming);  // Bidi
  EXPECT_EQ(m[7].Template, "{}");                           // google.protobuf.Empty
  // The user's dependency is asked by name; the well-known types are built in.
  EXPECT_EQ(peer.FilesAsked(), std::vector<std::string>{"shop/common.proto"});

  auto r = Call(bg, target, "shop.Echo/Unary", R"({"text":"refl","price":{"units":"5"}})");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->Code, "OK");
  EXPECT_NE(r->Messages.at(0).find(R"("units": "5")"), std::string::npos);
}

// The v1 path is unknown to this peer, so both entry points must give the hint about .proto files
// and not a raw status.
TEST_F(Reflection, OlderProtocolOnlyCountsAsNone) {
  testpeer::Peer peer({.reflectionV1Alpha = true});
  Target target{.Addr = peer.Address()};
  auto services = Describe(bg, target);
  ASSERT_FALSE(services);
  EXPECT_EQ(services.error().message(), "the server does not support reflection — specify .proto files");
  auto r = Call(bg, target, "shop.Echo/Unary", "{}");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "the server does not support reflection — specify .proto files");
}

TEST_F(Reflection, OnlyReflectionServicesGiveAnEmptyList) {
  testpeer::Peer peer({.echo = false, .reflectionV1 = true});
  Target target{.Addr = peer.Address()};
  auto services = Describe(bg, target);
  ASSERT_TRUE(services) << services.error().message();
  EXPECT_TRUE(services->empty());
  // Loading succeeds with no services, so the failure comes from the method lookup and names the
  // service.
  auto r = Call(bg, target, "shop.Echo/Unary", "{}");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "service shop.Echo not found");
}

TEST_F(Reflection, Failures) {
  testpeer::Peer failing({.reflectionV1 = true, .listError = "boom"});
  auto services = Describe(bg, Target{.Addr = failing.Address()});
  ASSERT_FALSE(services);
  // There is no status code name before "boom": the error came as an answer on the stream, not as
  // the stream's status.
  EXPECT_EQ(services.error().message(), "reflection: boom");

  std::string addr;
  {
    // The peer is destroyed at the end of this block, which leaves an address where it no longer
    // listens.
    testpeer::Peer gone;
    addr = gone.Address();
  }
  services = Describe(bg, Target{.Addr = addr});
  ASSERT_FALSE(services);
  // Only the prefix is compared, since the rest is the text of the connection failure.
  EXPECT_TRUE(services.error().message().starts_with("reflection: ")) << services.error().message();
}

}  // namespace
}  // namespace corvane::grpcx
