// The agent set-up: where .mcp.json goes, what writing it keeps, and an agent (the MCP SDK
// client) starting the server the way the written file says.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "desktop/testutil.h"
#include "testing/command.h"
#include "testing/filemode.h"
#include "testing/gitkit.h"

namespace corvane::desktop {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A Git work tree below the scratch folder with a collection at rel ("" for the top).
std::string repoWithCollection(AppTest& t, const std::string& rel) {
  std::string top = t.Work().str() + "/repo";
  fs::create_directories(top);
  testing::MustSh(top, "git init -q");
  // The root file makes the folder a collection: rel "api" writes repo/api/corvane.yaml and
  // returns the path ending in /repo/api, while "" uses the top itself.
  t.Work().Write("repo/" + (rel.empty() ? "" : rel + "/") + "corvane.yaml", "version: 1\nname: Shop API\n");
  return rel.empty() ? top : top + "/" + rel;
}

TEST(Agents, WritingKeepsEverythingElse) {
  AppTest t;
  std::string dir = repoWithCollection(t, "");
  t.Ok("OpenCollection", {dir, false});
  std::string file = dir + "/.mcp.json";
  // The exact bytes expected when there is nothing to keep. The argument is "." because this
  // collection sits at the top of the work tree.
  const std::string fresh =
      "{\n  \"mcpServers\": {\n    \"corvane\": {\n      \"command\": \"corvane-cli\",\n      \"args\": [\n"
      "        \"mcp\",\n        \".\"\n      ]\n    }\n  }\n}\n";
  struct Case {
    const char* name;
    std::optional<std::string> before;  // none: no file
    std::string after;                 // the file written; empty: refused, unchanged
  } cases[] = {
      {"missing", std::nullopt, fresh},
      {"blank", " \n", fresh},
      {"null", "null", fresh},
      {"servers null", R"({"mcpServers": null})", fresh},
      {"others kept, ours replaced",
       R"({"z": 1, "mcpServers": {"other": {"command": "x", "args": [1.50]}, "corvane": {"command": "old"}}, "a": {"k": [3, 2]}})",
       "{\n  \"a\": {\n    \"k\": [\n      3,\n      2\n    ]\n  },\n  \"mcpServers\": {\n    \"corvane\": {\n"
       "      \"command\": \"corvane-cli\",\n      \"args\": [\n        \"mcp\",\n        \".\"\n      ]\n    },\n"
       "    \"other\": {\n      \"command\": \"x\",\n      \"args\": [\n        1.50\n      ]\n    }\n  },\n  \"z\": 1\n}\n"},
      {"a list", "[1]", ""},
      {"malformed", "{", ""},
  };
  for (const Case& c : cases) {
    // All cases share one path, so the file left by the previous case is removed first; removing a
    // missing file is no error.
    fs::remove(file);
    if (c.before) t.Work().Write("repo/.mcp.json", *c.before);
    // A text search is enough for these inputs: only the case that already has our entry contains
    // the quoted name, so only it starts out configured.
    bool had = c.before && c.before->find("\"corvane\"") != std::string::npos;
    EXPECT_EQ(t.Ok("AgentSetup")["configured"], had) << c.name;
    if (c.after.empty()) {
      std::string err = t.Err("WriteMCPConfig");
      EXPECT_TRUE(err.starts_with("cannot read " + file + ": ")) << c.name << ": " << err;
      // A refusal must leave the file byte for byte as it was. Refused cases all start with a
      // file, so before holds a value here.
      EXPECT_EQ(t.Work().Read("repo/.mcp.json"), *c.before) << c.name;
      continue;
    }
    EXPECT_EQ(t.Ok("WriteMCPConfig"), file) << c.name;
    EXPECT_EQ(t.Work().Read("repo/.mcp.json"), c.after) << c.name;
    EXPECT_EQ(testing::ModeOf(file), 0644u) << c.name;
    EXPECT_EQ(t.Ok("AgentSetup")["configured"], true) << c.name;
  }
  // No temporary file is left beside it.
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_FALSE(e.path().filename().string().starts_with(".tmp")) << e.path();
}

TEST(Agents, ALinkIsNotRead) {
  AppTest t;
  std::string dir = repoWithCollection(t, "");
  t.Ok("OpenCollection", {dir, false});
  // The target does name the server, so following the link would report configured as true; false
  // shows that it was not followed.
  std::string outside = t.Work().Write("outside.json", R"({"mcpServers": {"corvane": {}}})").string();
  fs::create_symlink(outside, dir + "/.mcp.json");
  EXPECT_EQ(t.Ok("AgentSetup")["configured"], false);
  EXPECT_EQ(t.Err("WriteMCPConfig"), "cannot read " + dir + "/.mcp.json: it is a symbolic link");
  // An atomic replacement would have turned the link into a regular file, so its survival shows
  // that the refusal came before any writing.
  EXPECT_TRUE(fs::is_symlink(dir + "/.mcp.json"));
  EXPECT_EQ(t.Work().Read("outside.json"), R"({"mcpServers": {"corvane": {}}})");
}

TEST(Agents, WhereTheFileGoes) {
  AppTest t;
  EXPECT_EQ(t.Err("AgentSetup"), "no collection is open");
  std::string api = repoWithCollection(t, "api");
  // The repository root is reported with links resolved, while the collection path stays as it was
  // opened, so only this side is made canonical.
  std::string top = fs::canonical(t.Work().path() / "repo").string();
  t.Ok("OpenCollection", {api, false});
  json a = t.Ok("AgentSetup");
  EXPECT_EQ(a["collection"], api);
  EXPECT_EQ(a["repoRoot"], top);
  EXPECT_EQ(a["prefix"], "api");
  EXPECT_EQ(a["mcpFile"], top + "/.mcp.json");
  // With APPIMAGE unset, the running program is the test binary itself.
  EXPECT_EQ(a["app"], fs::canonical("/proc/self/exe").string());
  t.Ok("WriteMCPConfig");
  // The collection lies one folder below the file, so the argument is its prefix and not ".".
  EXPECT_EQ(json::parse(t.Work().Read("repo/.mcp.json"))["mcpServers"]["corvane"]["args"], json({"mcp", "api"}));

  // Outside a repository the file stays in the collection folder.
  std::string plain = t.Collection("plain");
  t.Ok("OpenCollection", {plain, false});
  a = t.Ok("AgentSetup");
  EXPECT_EQ(a["repoRoot"], "");
  EXPECT_EQ(a["prefix"], "");
  EXPECT_EQ(a["mcpFile"], plain + "/.mcp.json");
  EXPECT_EQ(a["configured"], false);

  // The program's own path from APPIMAGE; corvane-cli from the search path.
  std::string path = std::getenv("PATH");
  // Putting the folder in front makes this build's corvane-cli win over an installed one, while
  // the rest of the search path stays usable.
  setenv("PATH", (std::string(CORVANE_CLI_DIR) + ":" + path).c_str(), 1);
  setenv("APPIMAGE", "/opt/Corvane.AppImage", 1);
  a = t.Ok("AgentSetup");
  // The environment belongs to the whole process, so it is restored before the checks and later
  // tests do not inherit it.
  unsetenv("APPIMAGE");
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(a["app"], "/opt/Corvane.AppImage");
  EXPECT_EQ(a["cli"], std::string(CORVANE_CLI_DIR) + "/corvane-cli");
}

TEST(Agents, AnAgentStartsTheServerAsTheFileSays) {
  std::string modules = CORVANE_MCP_MODULES;
  if (!fs::exists(modules + "/@modelcontextprotocol/sdk")) {
    // A missing SDK fails the test instead of skipping it, so an incomplete set-up cannot pass
    // unnoticed.
    GTEST_FAIL() << "the MCP SDK is missing: run scripts/setup (" << modules << ")";
  }
  AppTest t;
  std::string api = repoWithCollection(t, "api");
  t.Ok("OpenCollection", {api, false});
  std::string file = t.Ok("WriteMCPConfig");
  // The agent is given the folder that holds the file, against which the relative "api" argument
  // has to resolve.
  std::string top = fs::path(file).parent_path().string();
  testing::TempDir home;
  // The variables apply to this one command. The scratch XDG_CONFIG_HOME keeps the user's own
  // settings out of the run, and timeout ends an agent that hangs after 120 seconds.
  std::string out = testing::CommandOutput("PATH=" CORVANE_CLI_DIR ":$PATH XDG_CONFIG_HOME=" + home.str() +
                                           " NODE_PATH=" + modules + " timeout 120 node " CORVANE_DESKTOP_TESTJS
                                           "/mcp-agent.cjs " + top);
  // With exceptions turned off, output that is not JSON gives a discarded value, and the next
  // check can print the raw text.
  json doc = json::parse(out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << out;
  ASSERT_FALSE(doc.contains("failure")) << doc["failure"];
  EXPECT_EQ(doc["isError"], false);
  // The server reports the canonical path of the api folder, which shows that it resolved the
  // relative argument to the right collection.
  EXPECT_EQ(doc["collections"]["default"], fs::canonical(api).string()) << doc;
  ASSERT_EQ(doc["collections"]["collections"].size(), 1u) << doc;
  EXPECT_EQ(doc["collections"]["collections"][0]["name"], "Shop API") << doc;
}

}  // namespace
}  // namespace corvane::desktop
