// Snippets, saved files, the mock server, GraphQL schemas, gRPC service lists and .proto
// choice, through the bound methods with the dialog double and loopback peers.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "core/grpcx/testpeer/peer.h"
#include "core/netcfg/netcfg.h"
#include "desktop/testutil.h"
#include "testing/command.h"
#include "testing/filemode.h"
#include "testing/server.h"

namespace corvane::desktop {
namespace {

using nlohmann::json;

// The token stands in a header and in the body, so both places must be resolved. The apostrophe in
// the body tests the quoting of shell snippets.
json httpRequest(const std::string& url) {
  return {{"type", "http"}, {"name", "R"}, {"method", "POST"}, {"url", url},
          {"headers", {{{"name", "X-Token"}, {"value", "{{token}}"}}}},
          {"body", {{"type", "text"}, {"text", "it's {{token}}"}}}};
}

// Gives status and body, as in "200 first", or the error message when no answer came. Checks on a
// stopped server therefore only ask that the text doesn't begin with 200.
std::string get(const std::string& url) {
  netcfg::HTTPClient c = netcfg::Client(base::Context::Background(), url);
  auto r = c.Get(base::Context::Background(), url);
  return r ? std::to_string(r->Status) + " " + r->Body : r.error().message();
}

TEST(Protocols, SnippetLanguagesAndACurlSnippetThatRuns) {
  AppTest t;
  json langs = t.Ok("CodegenLangs");  // no collection needed
  std::vector<std::string> ids;
  for (const json& l : langs) ids.push_back(l["id"]);
  // Compares whole vectors, so the order of the languages is fixed here as well as the set.
  EXPECT_EQ(ids, (std::vector<std::string>{"curl", "httpie", "powershell", "fetch", "axios", "python", "go",
                                           "csharp", "java", "php"}));
  EXPECT_EQ(langs[0], json({{"id", "curl"}, {"label", "cURL"}, {"syntax", "shell"}}));

  testing::TestServer srv;
  // The token is defined only in this environment, so the "abc" expected below proves that
  // dev.yaml was applied.
  std::string dir = t.Collection("c", {{"environments/dev.yaml", "name: dev\nvariables:\n  - name: token\n    value: abc\n"}});
  t.Ok("OpenCollection", {dir, false});
  std::string snippet = t.Ok("Snippet", {httpRequest(srv.URL("/echo")), "dev.yaml", "curl"});
  // Really runs the snippet in a shell. The error stream is dropped so that curl's progress output
  // doesn't mix with the echoed request.
  std::string out = testing::CommandOutput(snippet + " 2>/dev/null");
  EXPECT_NE(out.find("POST /echo HTTP/1.1"), std::string::npos) << snippet << "\n" << out;
  EXPECT_NE(out.find("X-Token: abc"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("it's abc")) << out;
  EXPECT_EQ(t.Err("Snippet", {httpRequest(srv.URL("/")), "", "cobol"}).empty(), false);
}

TEST(Protocols, SavingALogAndAResponseBody) {
  AppTest t;
  std::string target = t.Work().str() + "/out.json";
  // Answers the next dialog only; a dialog with no answer waiting counts as cancelled, which the
  // end of this test uses.
  t.shell->Answer({target});
  EXPECT_EQ(t.Ok("SaveTextFile", {"../../etc/log.json", "{\"a\":1}"}), target);
  EXPECT_EQ(t.Work().Read("out.json"), "{\"a\":1}");
  EXPECT_EQ(testing::ModeOf(target), 0644u);

  // Base64 bodies are written as their bytes; text as it stands.
  std::string bin = t.Work().str() + "/body.bin";
  t.shell->Answer({bin});
  EXPECT_EQ(t.Ok("SaveResponseBody", {"sub/dir/body.bin", "AP8KDQ==", "base64"}), bin);
  // The explicit length is needed because the first byte is zero and would otherwise end the
  // string at once.
  EXPECT_EQ(t.Work().Read("body.bin"), std::string("\x00\xff\n\r", 4));
  t.shell->Answer({target});
  // The text would decode as Base64, so finding it unchanged shows that only the encoding argument
  // decides.
  t.Ok("SaveResponseBody", {"x", "AP8=", "utf8"});
  EXPECT_EQ(t.Work().Read("out.json"), "AP8=");
  // Invalid Base64 fails before any dialog; a cancelled dialog writes nothing.
  EXPECT_NE(t.Err("SaveResponseBody", {"x", "not base64!", "base64"}), "");
  EXPECT_EQ(t.Ok("SaveTextFile", {"y.json", "z"}), "");

  auto d = t.shell->Dialogs();
  // Five saves were asked for but only four dialogs opened: the invalid Base64 got none. Index 3
  // is therefore the cancelled y.json.
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0].Kind, "SaveFile");
  EXPECT_EQ(d[0].Options.Title, "Save log");
  EXPECT_EQ(d[0].Options.FileName, "log.json");  // the page's name only suggests the last element
  ASSERT_EQ(d[0].Options.Filters.size(), 1u);
  EXPECT_EQ(d[0].Options.Filters[0].Patterns, "*.json");
  EXPECT_EQ(d[1].Options.Title, "Save response");
  EXPECT_EQ(d[1].Options.FileName, "body.bin");
  EXPECT_TRUE(d[1].Options.Filters.empty());
  EXPECT_EQ(d[3].Options.FileName, "y.json");
}

TEST(Protocols, MockServer) {
  AppTest t;
  std::string dir = t.Collection(
      "m", {{"users.yaml", "type: http\nname: Users\nmethod: GET\nurl: http://x/users\n"
                           "examples:\n  - name: ok\n    status: 200\n    body: first\n"}});
  t.Ok("OpenCollection", {dir, false});

  // Without a server: the routes, not running.
  json state = t.Ok("MockState", {""});
  EXPECT_EQ(state["running"], false);
  EXPECT_EQ(state["url"], "");
  ASSERT_EQ(state["routes"].size(), 1u);
  EXPECT_EQ(state["routes"][0]["path"], "/users");

  // A port another program holds.
  int held = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(held, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(held, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  EXPECT_EQ(t.Err("MockStart", {port, ""}), "Port " + std::to_string(port) + " is in use — choose another one");
  // A failed start must not be reported as a running server.
  EXPECT_EQ(t.Ok("MockState", {""})["running"], false);
  ::close(held);

  json first = t.Ok("MockStart", {0, ""});
  ASSERT_EQ(first["running"], true);
  EXPECT_EQ(first["routes"].size(), 1u);
  std::string firstURL = first["url"];
  EXPECT_EQ(get(firstURL + "/users"), "200 first");
  // The hit is reported by the server's callback, apart from the client's answer, so the test
  // waits for the event.
  auto hits = t.shell->WaitEvents("mock:hit", 1);
  ASSERT_EQ(hits.size(), 1u);
  json hit = json::parse(hits[0].Payload);
  EXPECT_EQ(hit["method"], "GET");
  EXPECT_EQ(hit["path"], "/users");
  EXPECT_EQ(hit["status"], 200);
  EXPECT_EQ(hit["relPath"], "users.yaml");
  EXPECT_EQ(hit["example"], "ok");

  // A second start replaces the first; saving a request changes the answers at once.
  json second = t.Ok("MockStart", {0, ""});
  std::string url = second["url"];
  ASSERT_NE(url, firstURL);
  // The replaced server must no longer answer, even though its address is still known.
  EXPECT_NE(get(firstURL + "/users").substr(0, 3), "200");
  json req = t.Ok("GetRequest", {"users.yaml"});
  req["examples"][0]["body"] = "second";
  t.Ok("SaveRequest", {req});
  // Neither MockStart nor MockState was called since the save, so the new body can only have
  // reached the server through SaveRequest.
  EXPECT_EQ(get(url + "/users"), "200 second");
  EXPECT_EQ(t.Ok("MockState", {""})["url"], url);

  t.Ok("MockStop");
  EXPECT_EQ(t.Ok("MockState", {""})["running"], false);
  EXPECT_NE(get(url + "/users").substr(0, 3), "200");
  t.Ok("MockStop");  // nothing runs: nothing happens
  // 70000 is above the highest port, 65535, so this start fails for a reason other than a port in
  // use and gets the general message.
  EXPECT_TRUE(t.Err("MockStart", {70000, ""}).starts_with("could not start the mock server on port 70000: "));
}

TEST(Protocols, GraphQLSchemaAndGRPCServices) {
  // Answers only an introspection query. Anything else gets 400, so the schema check fails if
  // another query is sent.
  testing::TestServer srv([](const testing::Request& r) {
    if (r.body.find("IntrospectionQuery") == std::string::npos) return testing::Response{.status = 400};
    return testing::Response{.body = R"({"data": {"__schema": {"types": []}}})"};
  });
  // Reflection lets the peer list its own services, so the first call needs no .proto files.
  grpcx::testpeer::Peer peer({.reflectionV1 = true});
  AppTest t;
  t.Ok("OpenCollection", {t.Collection("g"), false});
  json gql = {{"type", "graphql"}, {"name", "Q"}, {"url", srv.URL("/graphql")}};
  // The expected text is the value of "data" with the server's own spacing, without the outer
  // object.
  EXPECT_EQ(t.Ok("GraphQLSchema", {gql, ""}), R"({"__schema": {"types": []}})");
  EXPECT_GE(t.shell->WaitEvents("net:trace", 1).size(), 1u);  // through the traced context

  json rpc = {{"type", "grpc"}, {"name", "E"}, {"url", peer.Address()}};
  json services = t.Ok("GrpcDescribe", {rpc, ""});
  std::vector<std::string> names;
  for (const json& s : services) names.push_back(s["name"]);
  EXPECT_NE(std::find(names.begin(), names.end(), "shop.Echo"), names.end()) << services;
  // A .proto path that leads out of the collection must be refused, though the same peer answered
  // just before.
  rpc["grpc"] = {{"protoFiles", {"../outside.proto"}}};
  EXPECT_NE(t.Err("GrpcDescribe", {rpc, ""}), "");
}

TEST(Protocols, PickProtoFilesInsideOnly) {
  AppTest t;
  std::string dir = t.Collection("p");
  t.Ok("OpenCollection", {dir, false});
  // "..b.proto" begins with two dots but lies inside the folder, so it must be accepted.
  t.shell->Answer({dir + "/protos/a.proto", dir + "/..b.proto"});
  EXPECT_EQ(t.Ok("PickProtoFiles"), json({"protos/a.proto", "..b.proto"}));
  std::string outside = t.Work().str() + "/x.proto";
  // The first file would be fine alone; the one outside makes the whole choice fail, and the
  // message names it.
  t.shell->Answer({dir + "/a.proto", outside});
  EXPECT_EQ(t.Err("PickProtoFiles"), "file " + outside +
                                         " is outside the collection folder — put the .proto into the repository");
  EXPECT_EQ(t.Ok("PickProtoFiles"), json::array());  // cancelled
  // A dialog that fails is not a cancelled one: its message must reach the caller unchanged.
  t.shell->Fail(base::Error("no display"));
  EXPECT_EQ(t.Err("PickProtoFiles"), "no display");
  auto d = t.shell->Dialogs();
  EXPECT_EQ(d[0].Kind, "OpenFiles");
  EXPECT_EQ(d[0].Options.Title, ".proto files");
  EXPECT_EQ(d[0].Options.Folder, dir);
  ASSERT_EQ(d[0].Options.Filters.size(), 1u);
  EXPECT_EQ(d[0].Options.Filters[0].Label, "Protocol Buffers (*.proto)");
  EXPECT_EQ(d[0].Options.Filters[0].Patterns, "*.proto");
}

}  // namespace
}  // namespace corvane::desktop
