// gRPC requests through Execute against the gRPC C++ test server.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/base/json.h"
#include "core/base/text.h"
#include "core/grpcx/testpeer/peer.h"
#include "core/i18n/i18n.h"
#include "core/workspace/testutil.h"
#include "testing/server.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvane::workspace {
namespace {

namespace fs = std::filesystem;

// Each test gets a minimal workspace and its own peer with reflection on, so calls can be made
// without proto files unless a test brings a peer of its own.
class GRPC : public ::testing::Test {
 protected:
  void SetUp() override {
    // The refusal texts compared below are Russian literals.
    i18n::SetLanguage("ru");
    fx.coll.Write("corvane.yaml", "version: 1\nname: Demo\n");
    ws = fx.Open();
  }

  // The message is JSON text and may hold placeholders, as may the address; both are resolved
  // during the call.
  static collection::Request call(std::string method, std::string message, std::string url) {
    collection::Request r;
    r.RelPath = "call.yaml";
    r.Name = "Call";
    r.Type = "grpc";
    r.URL = std::move(url);
    r.GRPC = collection::GRPC{.Method = std::move(method), .Message = std::move(message)};
    return r;
  }

  // Runs with no environment and leaves the history untouched.
  Execution exec(const collection::Request& r) { return ws->Execute({}, r, "", {.SkipHistory = true}); }

  // Collects the values of one name in list order. The comparison is case-sensitive, so sent
  // headers are looked up as "X-Trace" and received ones as "x-trace".
  static std::vector<std::string> values(const std::vector<runner::Header>& hs, std::string_view name) {
    std::vector<std::string> out;
    for (const auto& h : hs) {
      if (h.Name == name) out.push_back(h.Value);
    }
    return out;
  }

  test::Fixture fx;
  std::shared_ptr<Workspace> ws;
  grpcx::testpeer::Peer peer{{.reflectionV1 = true}};
};

// The message, the address and a header hold placeholders that only the pre-request script fills,
// so the call succeeds only if scripts run before the target is built and their values reach all
// three places.
TEST_F(GRPC, UnaryWithScriptValuesHeadersAndMetadata) {
  collection::Request r = call("shop.Echo/Unary", R"({"text": "{{word}}"})", "grpc://{{host}}");
  // The second header must be dropped because of its name and the third because it is disabled.
  r.Headers = {{"X-Trace", "{{trace}}"}, {"User-Agent", "mine"}, {"X-Off", "1", true}};
  r.GRPC->Metadata = {{"x-trace", "md"}};
  r.Scripts = collection::Scripts{
      "pm.variables.set('host', '" + peer.Address() + "'); pm.variables.set('trace', 'from-script');"
      "pm.variables.set('word', 'hi')",
      "pm.test('ok', () => pm.expect(pm.response.code).to.equal(200))"};
  Execution ex = exec(r);
  ASSERT_EQ(ex.Error, "");
  EXPECT_EQ(ex.Method, "gRPC");
  EXPECT_EQ(ex.URL, "grpc://" + peer.Address() + " shop.Echo/Unary");
  EXPECT_EQ(ex.Status, 200);
  EXPECT_EQ(ex.StatusText, "OK");
  EXPECT_EQ(ex.Proto, "gRPC");
  EXPECT_EQ(ex.ContentType, "application/json");
  EXPECT_EQ(nlohmann::json::parse(ex.Body)["text"], "hi");
  EXPECT_EQ(ex.Size, int64_t(ex.Body.size()));
  EXPECT_GT(ex.Timings.Total, 0);
  // A call reports only its total duration; the other phases stay zero.
  EXPECT_EQ(ex.Timings.TTFB, 0);

  // The header's value first, then the metadata entry's; no User-Agent, nothing disabled.
  EXPECT_EQ(values(ex.SentHeaders, "X-Trace"), (std::vector<std::string>{"from-script", "md"}));
  for (const auto& h : ex.SentHeaders) {
    EXPECT_NE(base::ToLower(h.Name), "user-agent");
    EXPECT_NE(h.Name, "X-Off");
  }
  // The server echoes x-* metadata as headers and trailers.
  EXPECT_EQ(values(ex.Headers, "x-trace"), (std::vector<std::string>{"from-script", "md"}));
  EXPECT_EQ(values(ex.Headers, "trailer: x-trace"), (std::vector<std::string>{"from-script", "md"}));
  EXPECT_EQ(values(ex.Headers, "trailer: trace-bin").size(), 1u);
  ASSERT_EQ(ex.Script.Tests.size(), 1u);
  EXPECT_TRUE(ex.Script.Tests[0].Passed);
}

// Covers the three body layouts, a non-OK status, and calls refused on the client's side.
TEST_F(GRPC, StreamsStatusesAndRefusals) {
  Execution ex = exec(call("shop.Echo/ServerStream", R"({"text": "s", "count": 3})", peer.Address()));
  ASSERT_EQ(ex.Error, "");
  // More than one message gives an array, with a line break after the bracket.
  ASSERT_TRUE(ex.Body.starts_with("[\n{"));
  auto arr = nlohmann::json::parse(ex.Body);
  ASSERT_TRUE(arr.is_array());
  EXPECT_EQ(arr.size(), 3u);

  // A stream that ends without a message gives an object, not an empty array.
  ex = exec(call("shop.Echo/ServerStream", R"({"count": 0})", peer.Address()));
  EXPECT_EQ(ex.Body, "{}");

  // The text asks the peer to fail with code 14, which is UNAVAILABLE and maps to 503. Error stays
  // empty because the server did answer.
  ex = exec(call("shop.Echo/Unary", R"({"text": "status:14:down"})", peer.Address()));
  EXPECT_EQ(ex.Error, "");
  EXPECT_EQ(ex.Status, 503);
  EXPECT_EQ(ex.StatusText, "UNAVAILABLE: down");

  // Taken before the two refusals, so that an unchanged count afterwards proves neither reached
  // the peer.
  int calls = peer.Calls();
  ex = exec(call("", "", peer.Address()));
  EXPECT_EQ(ex.Error, "gRPC: выберите метод");
  collection::Request outside = call("shop.Echo/Unary", "", peer.Address());
  // The path climbs out of the collection, so building the target fails before the call.
  outside.GRPC->ProtoFiles = {"../shop/echo.proto"};
  ex = exec(outside);
  EXPECT_EQ(ex.Error, "путь \"../shop/echo.proto\" ведёт за пределы коллекции");
  EXPECT_EQ(ex.Status, 0);
  EXPECT_EQ(peer.Calls(), calls);  // refused before anything was dialled

  // A bad message is the client's error, not a status.
  ex = exec(call("shop.Echo/Unary", R"({"nope": 1})", peer.Address()));
  EXPECT_NE(ex.Error, "");
  EXPECT_TRUE(ex.Headers.empty());

  // The last name is not in the table and must give 0 rather than some default error status.
  for (auto [code, status] : std::vector<std::pair<std::string, int>>{
           {"OK", 200}, {"CANCELED", 499}, {"UNAUTHENTICATED", 401}, {"RESOURCE_EXHAUSTED", 429}, {"CODE(17)", 0}}) {
    EXPECT_EQ(HTTPStatusOf(code), status) << code;
  }
}

TEST_F(GRPC, ProtoFilesInTheCollectionAndAnOAuthToken) {
  grpcx::testpeer::Peer plain;  // no reflection: the files must do
  fs::path src = CORVANE_GRPCX_PROTOS;
  // The files keep their shop/ folder below protos, so names that begin with "shop/" resolve
  // against the import path "protos".
  for (const char* f : {"shop/echo.proto", "shop/common.proto"}) {
    fs::create_directories(fx.coll.path() / "protos/shop");
    fs::copy_file(src / f, fx.coll.path() / "protos" / f);
  }
  // Answers every request with the same token, whatever credentials it receives.
  testing::TestServer tokens([](const testing::Request&) {
    return testing::Response{.headers = {{"Content-Type", "application/json"}},
                             .body = R"({"access_token": "tok-1", "token_type": "bearer", "expires_in": 3600})"};
  });
  collection::Request r = call("shop.Echo/Unary", R"({"text": "files"})", plain.Address());
  // Both settings are relative to the collection directory.
  r.GRPC->ProtoFiles = {"protos/shop/echo.proto"};
  r.GRPC->ImportPaths = {"protos"};
  r.Auth = collection::Auth{.Type = "oauth2",
                            .OAuth2 = collection::OAuth2{.GrantType = "client_credentials",
                                                         .AccessTokenURL = tokens.URL("/token"),
                                                         .ClientID = "c", .ClientSecret = "s"}};
  // Called directly, without layers, to see the absolute paths that the execution below uses but
  // does not report.
  auto target = ws->GRPCTarget({}, r, "", false);
  ASSERT_TRUE(target) << target.error().message();
  EXPECT_EQ(target->ProtoFiles, (std::vector<std::string>{fx.coll.str() + "/protos/shop/echo.proto"}));
  EXPECT_EQ(target->ImportPaths, (std::vector<std::string>{fx.coll.str() + "/protos"}));

  Execution ex = exec(r);
  ASSERT_EQ(ex.Error, "");
  EXPECT_EQ(nlohmann::json::parse(ex.Body)["text"], "files");
  // The token is fetched while the placeholder copy is prepared, and the resulting header travels
  // as metadata. Exactly one value is expected, with "bearer" from the token answer written as
  // "Bearer".
  EXPECT_EQ(values(ex.SentHeaders, "Authorization"), (std::vector<std::string>{"Bearer tok-1"}));
}

}  // namespace
}  // namespace corvane::workspace
