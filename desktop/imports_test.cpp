// Import through the bound methods: previews, the pending import written as a new collection
// or into the open one, secrets kept out of the files, downloads, and cURL both ways.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/importer/importer.h"
#include "desktop/testutil.h"
#include "testing/command.h"

namespace corvane::desktop {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Runs import end to end through the bound methods and inspects the result on disk, in the secret
// store and in the open collection. Many steps lean on the pending import left by an earlier call,
// so their order matters. A local server plays the remote address and echoes other requests back,
// which lets an exported cURL command be run and checked. This sample holds the folder Orders with
// the request List, and Ping beside it: two requests and one folder in a preview.
const char* kPostman = R"({
  "info": {"name": "Shop Api", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
  "item": [{"name": "Orders", "item": [{"name": "List", "request": {"method": "GET", "url": "http://x/orders"}}]},
           {"name": "Ping", "request": {"method": "GET", "url": "http://x/ping"}}]
})";

// Here host is a plain variable and token a secret one, so s3cret must end up in the secret store
// and not in the environment file.
const char* kPostmanEnv = R"({"name": "Prod", "_postman_variable_scope": "environment", "values": [
  {"key": "host", "value": "h", "enabled": true},
  {"key": "token", "value": "s3cret", "type": "secret", "enabled": true}]})";

TEST(Imports, PreviewsOfPublishedSamples) {
  fs::path root = testing::TestdataDir() / "import-samples";
  if (!fs::is_directory(root)) GTEST_SKIP() << "no shared test data at " << root;
  const char* samples[] = {
      "postman/11-adyen-binlookup/BinLookupService-v54.json",
      "postman-env/01-crapi/crAPI.postman_environment.json",
      "openapi/05-oai-uspto-30/uspto.yaml",
      "insomnia/05-eduwallet-v5-yaml/insomnia.yaml",
      "har/05-chrome51-multi-origin/chrome51.har",
      "bruno/03-craftnet-api/collection",
  };
  AppTest t;
  for (const char* s : samples) {
    std::string path = (root / s).string();
    // The expected values come from calling the importer directly, so this checks that the preview
    // carries the result over unchanged, not that the formats are parsed correctly.
    auto direct = importer::Path(path);
    ASSERT_TRUE(direct) << s << ": " << direct.error().message();
    json p = t.Ok("ImportFromPath", {path});
    EXPECT_EQ(p["format"], direct->Format) << s;
    EXPECT_EQ(p["name"], direct->Name) << s;
    EXPECT_EQ(p["requests"], direct->Stats().Requests) << s;
    EXPECT_EQ(p["folders"], direct->Stats().Folders) << s;
    json envs = json::array();
    for (const auto& e : direct->Environments) envs.push_back(e.Name);
    EXPECT_EQ(p["environments"], envs) << s;
    EXPECT_EQ(p["warnings"], json(direct->Warnings)) << s;
  }
}

TEST(Imports, NewCollectionsFromThePendingImport) {
  AppTest t;
  std::string parent = t.Work().str() + "/imported";
  // This has to come before the first successful preview, as there would be a pending import from
  // then on.
  EXPECT_EQ(t.Err("ImportNew", {parent, ""}), "nothing to import");
  EXPECT_EQ(t.Err("ImportFromText", {" \n\t"}), "empty text");
  EXPECT_EQ(t.Err("ImportFromFile", {"x.json", ""}), "empty text");

  json p = t.Ok("ImportFromText", {kPostman});
  EXPECT_EQ(p, json({{"format", "postman"}, {"name", "Shop Api"}, {"requests", 2}, {"folders", 1},
                     {"environments", json::array()}, {"warnings", json::array()}}));
  EXPECT_NE(t.Err("ImportFromText", {"no format at all"}), "");  // the pending import stays

  // A blank name keeps the import's own; the same import again meets the folder it wrote.
  json info = t.Ok("ImportNew", {parent, "  "});
  EXPECT_EQ(info["path"], parent + "/shop-api");
  EXPECT_EQ(info["name"], "Shop Api");
  // The two children are the Orders folder and the Ping request; List sits inside Orders.
  EXPECT_EQ(info["tree"]["children"].size(), 2u);
  EXPECT_EQ(t.shell->Titles().back(), "Shop Api — Corvane");
  EXPECT_EQ(t.Err("ImportNew", {parent, ""}), "folder " + parent + "/shop-api is not empty");
  // The new name is trimmed and leads to another folder, so the same import can be written again.
  info = t.Ok("ImportNew", {parent, " Shop Copy "});
  EXPECT_EQ(info["path"], parent + "/shop-copy");
  EXPECT_EQ(info["name"], "Shop Copy");
  EXPECT_EQ(t.Err("ImportNew", {parent, ""}), "folder " + parent + "/shop-copy is not empty");  // renamed for good

  // A named file is read by its content.
  EXPECT_EQ(t.Ok("ImportFromFile", {"prod.json", kPostmanEnv})["format"], "postman-env");
}

TEST(Imports, IntoTheOpenCollectionWithSecretsInTheStore) {
  AppTest t;
  std::string dir = t.Collection("c");
  t.Ok("ImportFromFile", {"prod.json", kPostmanEnv});
  // The pending import survives this failure: it is written two calls later without a new preview.
  EXPECT_EQ(t.Err("ImportInto", {""}), "no collection is open");
  t.Ok("OpenCollection", {dir, false});
  json report = t.Ok("ImportInto", {""});
  EXPECT_EQ(report["environments"], 1);
  json info = t.Ok("Info");
  ASSERT_EQ(info["environments"].size(), 1u);
  json env = info["environments"][0];
  // The import chooses the file name, so it is taken from Info to find both the file and the scope
  // of its secret.
  std::string file = env["fileName"];
  for (const json& v : env["variables"]) {
    if (v["name"] == "token") {
      EXPECT_EQ(v["secret"], true);
      EXPECT_EQ(v["value"], "s3cret");  // read back from the secret store
    }
  }
  // The raw file is searched because Info fills the secret in again and so cannot show where it is
  // kept.
  std::string text = t.Work().Read("c/environments/" + file);
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  // The scope is the collection's folder with the environment's file name, the same pair the
  // import used when saving.
  EXPECT_EQ(t.app->secretStore()->Get(secrets::Scope(dir, file), "token").value_or(""), "s3cret");

  // Into a folder of the collection, then reloaded.
  t.Ok("ImportFromText", {kPostman});
  // The folder is created as Vendors but addressed below by its path, vendors.
  t.Ok("CreateFolder", {"", "Vendors"});
  report = t.Ok("ImportInto", {"vendors"});
  EXPECT_EQ(report["folder"], "vendors/shop-api");
  EXPECT_EQ(report["requests"], 2);
  // GetFolder finds the new folder without a call to Reload in between, so ImportInto has reloaded
  // the collection itself.
  EXPECT_EQ(t.Ok("GetFolder", {"vendors/shop-api"})["name"], "Shop Api");
}

TEST(Imports, FromAnAddressAndCurlBothWays) {
  testing::TestServer srv([](const testing::Request& r) {
    if (r.path == "/shop.json") return testing::Response{.body = kPostman};
    if (r.path == "/missing") return testing::Response{.status = 404};
    return testing::TestServer::Echo(r);
  });
  AppTest t;
  // The second argument is a header line sent with the download; the server's record of the
  // request confirms it below.
  json p = t.Ok("ImportFromURL", {srv.URL("/shop.json"), "X-Key: k1"});
  EXPECT_EQ(p["name"], "Shop Api");
  EXPECT_EQ(srv.Requests().back().Header("X-Key"), "k1");
  // The download also sends the page one net:trace event that carries its address.
  auto traces = t.shell->WaitEvents("net:trace", 1);
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_EQ(json::parse(traces[0].Payload)["url"], srv.URL("/shop.json"));
  EXPECT_TRUE(t.Err("ImportFromURL", {srv.URL("/missing"), ""}).starts_with("the server returned 404"));

  // The explicit -X PUT has to win over the POST that curl assumes when -d is given.
  json req = t.Ok("ParseCurl", {"curl -X PUT -H 'X-A: b' " + srv.URL("/items") + " -d 'n=1'"});
  EXPECT_EQ(req["method"], "PUT");
  EXPECT_EQ(req["url"], srv.URL("/items"));
  EXPECT_EQ(req["headers"][0]["name"], "X-A");
  EXPECT_EQ(req["headers"][0]["value"], "b");
  EXPECT_EQ(t.Err("ParseCurl", {"wget http://x"}), "the command must start with curl");

  std::string dir = t.Collection("c", {{"environments/dev.yaml", "name: dev\nvariables:\n  - name: who\n    value: ann\n"}});
  t.Ok("OpenCollection", {dir, false});
  // The address now ends in a variable that dev.yaml sets to ann, so the exported command must
  // hold the value and not the braces.
  req["url"] = srv.URL("/items/{{who}}");
  std::string cmd = t.Ok("CopyAsCurl", {req, "dev.yaml"});
  // The command is really run. The server echoes what it receives, so the output starts with the
  // request line and ends with the body; dropping stderr keeps curl's progress output away from
  // it.
  std::string out = testing::CommandOutput(cmd + " 2>/dev/null");
  EXPECT_TRUE(out.starts_with("PUT /items/ann HTTP/1.1")) << cmd << "\n" << out;
  EXPECT_NE(out.find("X-A: b"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("n=1")) << out;
}

}  // namespace
}  // namespace corvane::desktop
