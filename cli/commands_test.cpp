// The fmt and import commands and the agent hand-over, as the built program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "cli/testutil.h"
#include "testing/command.h"

namespace corvane::cli {
namespace {

using test::Cli;
using test::Coll;
namespace fs = std::filesystem;

std::string readFile(const fs::path& p) { return test::ReadAll(p.string()); }

constexpr std::string_view kStyled = "version: 1\nname: Demo\nstyle:\n  indent: 2\n  requestNames: lower\n";
constexpr std::string_view kUnformatted =
    "type: http\nname: get\nseq: 1\nmethod: POST\nurl: http://x/\nbody:\n  type: json\n  json: '{\"a\":1}'\n";

TEST(Fmt, CheckThenFormat) {
  Coll coll{kStyled};
  coll.Write("users/get.yaml", std::string(kUnformatted));
  coll.Write("users/Bad.yaml", "type: http\nname: Bad\nseq: 2\nmethod: GET\nurl: http://x/\n");
  coll.Write("broken.yaml", "name: [\n");
  fs::path file = coll.dir.path() / "users/get.yaml";

  auto r = Cli({"fmt", coll.path(), "--check"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(readFile(file), kUnformatted);  // --check writes nothing
  EXPECT_NE(r.out.find("not formatted: users/get.yaml\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("users/Bad.yaml: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("broken.yaml: "), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("Files not formatted: 1, style issues: 1\n")) << r.out;

  r = Cli({"fmt", coll.path()});
  EXPECT_EQ(r.code, 1);  // the style issue remains
  EXPECT_NE(r.out.find("formatted: users/get.yaml\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("Files formatted: 1, style issues: 1\n")) << r.out;
  EXPECT_NE(readFile(file), kUnformatted);

  fs::remove(coll.dir.path() / "users/Bad.yaml");
  fs::remove(coll.dir.path() / "broken.yaml");
  r = Cli({"fmt", "--check", coll.path()});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "Files not formatted: 0, style issues: 0\n");
}

TEST(Fmt, NoStyleAndBadArguments) {
  Coll coll;
  coll.Write("get.yaml", std::string(kUnformatted));
  auto r = Cli({"fmt", coll.path()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "corvane.yaml has no style block: nothing to format or check.\n");
  EXPECT_EQ(readFile(coll.dir.path() / "get.yaml"), kUnformatted);

  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"fmt", "-x"}, "unknown flag \"-x\"\n"},
      {{"fmt", "--check=true"}, "unknown flag \"--check=true\"\n"},
      {{"fmt", "a", "b"}, "usage: corvane-cli fmt [collection-folder] [--check]\n"},
  };
  for (const auto& c : cases) {
    r = Cli(c.args);
    EXPECT_EQ(r.code, 2) << c.args[1];
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  r = Cli({"fmt", (coll.dir.path() / "missing").string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_FALSE(r.err.empty());
}

constexpr std::string_view kOpenAPI = R"({"openapi":"3.0.0","info":{"title":"Pets","version":"1"},
  "paths":{"/pets":{"get":{"summary":"List pets","responses":{"200":{"description":"ok"}}}}}})";

TEST(Import, DownloadWithHeaderAndArguments) {
  testing::TestServer srv([](const testing::Request&) {
    testing::Response resp;
    resp.headers = {{"Content-Type", "application/json"}};
    resp.body = std::string(kOpenAPI);
    return resp;
  });
  testing::TempDir tmp;
  std::string target = (tmp.path() / "deep/pets").string();
  // --header may stand anywhere.
  auto r = Cli({"import", "--header", "X-Api-Key: k1", srv.URL("/openapi.json"), target});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(srv.Requests().size(), 1u);
  EXPECT_EQ(srv.Requests()[0].Header("X-Api-Key"), "k1");
  EXPECT_TRUE(r.out.starts_with("Imported (openapi): \"Pets\" — requests: 1, folders: ")) << r.out;
  EXPECT_NE(r.out.find(" → " + target + "\n"), std::string::npos) << r.out;
  auto run = Cli({"run", target, "--no-color", "--timeout", "2"});
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("Summary  requests: 1"), std::string::npos) << run.out;

  // An upper-case scheme is a local path; nothing is downloaded.
  srv.Clear();
  std::string upper = "HTTP://" + srv.Address() + "/openapi.json";
  r = Cli({"import", upper, (tmp.path() / "u").string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.starts_with("import: ")) << r.err;
  EXPECT_TRUE(srv.Requests().empty());

  // A download that fails names the status.
  srv.SetHandler([](const testing::Request&) { return testing::Response{.status = 404, .body = "gone"}; });
  r = Cli({"import", srv.URL("/x"), (tmp.path() / "v").string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.starts_with("import: ")) << r.err;
  EXPECT_FALSE(fs::exists(tmp.path() / "v"));

  const std::string usageLine = "usage: corvane-cli import <source> <new-folder> [--header \"X-Api-Key: ...\"]\n";
  for (std::vector<std::string> args : {std::vector<std::string>{"import", srv.URL("/"), "dir", "--header"},
                                        {"import", "one"},
                                        {"import", "a", "b", "c"}}) {
    r = Cli(args);
    EXPECT_EQ(r.code, 2) << args.size();
    EXPECT_EQ(r.err, usageLine);
  }
}

TEST(Import, SecretsAreCountedNotStored) {
  testing::TempDir tmp;
  fs::path env = tmp.Write("Stage.postman_environment.json",
                           R"({"name":"Stage","values":[
      {"key":"token","value":"s3cr3t-one","type":"secret","enabled":true},
      {"key":"password","value":"s3cr3t-two","type":"secret","enabled":true},
      {"key":"host","value":"example.test","type":"default","enabled":true}]})");
  std::string target = (tmp.path() / "out").string();
  auto r = Cli({"import", env.string(), target});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("Imported (postman-env): ")) << r.out;
  EXPECT_NE(r.out.find("environments: 1 → "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  ! secret variable values (2) were not saved"), std::string::npos) << r.out;
  for (const auto& e : fs::recursive_directory_iterator(target)) {
    if (!e.is_regular_file()) continue;
    std::string text = readFile(e.path());
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << e.path();
  }
  // The folder now holds a collection: a second import into it is refused.
  r = Cli({"import", env.string(), target});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.starts_with("write: ")) << r.err;
  r = Cli({"import", (tmp.path() / "missing.json").string(), (tmp.path() / "w").string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.starts_with("import: ")) << r.err;
}

// The numbered command of the shared cURL sample file.
std::string curlCommand(const fs::path& file, std::string_view number) {
  std::istringstream in(readFile(file));
  std::string line, out;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.starts_with("# ")) {
      inside = line.substr(2, number.size()) == number && line.size() > 2 + number.size() &&
               line[2 + number.size()] == ' ';
      continue;
    }
    if (inside) out += line + "\n";
  }
  return out;
}

TEST(Import, EverySharedSampleOpensInRun) {
  auto root = testing::TestdataDir();
  if (root.empty()) GTEST_SKIP() << "no shared test data";
  fs::path samples = root / "import-samples";
  std::istringstream manifest(readFile(samples / "MANIFEST.tsv"));
  std::string row;
  std::getline(manifest, row);  // the header
  testing::TempDir tmp;
  int n = 0;
  while (std::getline(manifest, row)) {
    if (row.empty()) continue;
    std::string sample = row.substr(0, row.find('\t'));
    SCOPED_TRACE(sample);
    std::string source = (samples / sample).string();
    if (auto hash = sample.find('#'); hash != std::string::npos) {
      std::string cmd = curlCommand(samples / sample.substr(0, hash), sample.substr(hash + 1));
      ASSERT_FALSE(cmd.empty());
      source = tmp.Write("curl-" + sample.substr(hash + 1) + ".txt", cmd).string();
    }
    std::string target = (tmp.path() / ("c" + std::to_string(++n))).string();
    auto r = Cli({"import", source, target});
    // Format detection leaves an Insomnia v4 export written as YAML unrecognised on purpose.
    if (sample == "insomnia/03-toggl-v4-yaml/insomnia.yaml") {
      EXPECT_EQ(r.code, 2);
      EXPECT_TRUE(r.err.starts_with("import: could not detect the format")) << r.err;
      continue;
    }
    ASSERT_EQ(r.code, 0) << r.err;
    // Every request fails fast at a closed port, so the run only shows the collection opens.
    auto run = Cli({"run", target, "--proxy", "http://127.0.0.1:1", "--timeout", "2", "--no-color"},
                   {.timeout = std::chrono::seconds(120)});
    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(run.code == 0 || run.code == 1) << run.code << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("\nSummary  requests: "), std::string::npos);
  }
  EXPECT_GT(n, 30);
}

TEST(Agent, SdkClientDrivesMcpAndGuideMatches) {
  std::string modules = CORVANE_MCP_NODE_MODULES;
  if (!fs::exists(modules + "/@modelcontextprotocol/sdk"))
    GTEST_FAIL() << "the MCP SDK is missing: run scripts/setup (" << modules << ")";
  testing::TempDir project, home;
  project.Write("api/corvane.yaml", "version: 1\nname: Shop API\n");
  std::string out = testing::CommandOutput("cd " + project.str() + " && XDG_CONFIG_HOME=" + home.str() +
                                           " NODE_PATH=" + modules + " timeout 120 node " CORVANE_MCP_TESTJS
                                           "/client.cjs " CORVANE_CLI_PATH " " + project.str() + " mcp");
  auto doc = nlohmann::json::parse(out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << out;
  ASSERT_FALSE(doc.contains("failure")) << doc["failure"];
  EXPECT_EQ(doc["serverVersion"]["name"], "corvane");
  EXPECT_EQ(doc["serverVersion"]["version"], "0.12.0");
  EXPECT_EQ(doc["list"]["collections"]["collections"][0]["id"], "shop-api");
  EXPECT_EQ(doc["open"]["isError"], false);
  EXPECT_EQ(doc["session"]["collection"]["isError"], false) << doc["session"];
  EXPECT_EQ(nlohmann::json::parse(doc["session"]["validate"]["text"].get<std::string>())["ok"], true);
  EXPECT_EQ(doc["noSend"].size(), 13u);
  auto guideRun = Cli({"guide"});
  EXPECT_EQ(guideRun.code, 0);
  EXPECT_EQ(doc["guide"], guideRun.out);
  EXPECT_EQ(guideRun.out, guide());
}

}  // namespace
}  // namespace corvane::cli
