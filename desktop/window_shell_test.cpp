// The real program's shell: its modes without a display, and one run of the window under Xvfb
// showing the built interface with a collection argument: the title, the remembered state, the
// start-up update check, a file drop and the close guard.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/base/fsutil.h"
#include "core/base/text.h"
#include "core/mcpserver/catalogue.h"
#include "desktop/window_testutil.h"
#include "testing/command.h"
#include "testing/server.h"
#include "testing/tempdir.h"

namespace corvane::desktop {
namespace {

using nlohmann::json;

std::string jsonText(const std::string& s) { return json(s).dump(); }

// The shell command that runs the shipped program without any display.
std::string noDisplay(const testing::TempDir& home, const std::string& args) {
  return "env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME=" + home.str() + " " CORVANE_PROGRAM " " + args;
}

TEST(Program, ModesWithoutADisplay) {
  testing::TempDir home;
  // The guide, unchanged, whatever follows.
  for (const char* args : {"guide", "guide extra"}) {
    EXPECT_EQ(testing::CommandOutput(noDisplay(home, args)), mcpserver::guideText()) << args;
  }

  // The agent server on the standard streams, with the program's version; the arguments after
  // mcp are its own.
  std::string init = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
                     R"("capabilities":{},"clientInfo":{"name":"test","version":"1"}}})";
  std::string out = testing::CommandOutput("printf '%s\\n' '" + init + "' | " + noDisplay(home, "mcp"));
  json answer = json::parse(base::TrimSpace(out), nullptr, false);
  ASSERT_TRUE(answer.is_object()) << out;
  EXPECT_EQ(answer["result"]["serverInfo"]["version"], "0.12.0") << out;
  out = testing::CommandOutput(noDisplay(home, "mcp --bogus < /dev/null 2>&1; echo \"status $?\""));
  EXPECT_TRUE(out.starts_with("unknown flag \"--bogus\"")) << out;
  EXPECT_TRUE(out.ends_with("status 2\n")) << out;

  // The window cannot open: one dated line in the start-up language, status 1.
  home.Write("corvane/config.json", R"({"language": "en"})");
  out = testing::CommandOutput(noDisplay(home, "2>&1; echo \"status $?\""));
  EXPECT_TRUE(out.ends_with(" cannot open the program's window: no graphical display\nstatus 1\n")) << out;
  EXPECT_EQ(out.find('/'), 4u) << "dated 2006/01/02 15:04:05: " << out;
}

const char* kScript = R"JS((async () => {
  const T = (o) => window.webkit.messageHandlers.corvaneTest.postMessage(JSON.stringify(o));
  const log = (o) => T({ print: JSON.stringify(o) });
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const until = async (f, ms) => {
    for (const end = Date.now() + ms; Date.now() < end; await sleep(50)) {
      const v = await f();
      if (v) return v;
    }
    return null;
  };
  const titled = (want) => until(async () => (await T({ title: true })) === want, 10000).then(() => T({ title: true }));
  const updates = [];
  corvane.on('update:available', (u) => updates.push(u));
  const drops = [];
  corvane.onFileDrop((paths, x, y) => drops.push({ paths, x, y }));
  try {
    log({ step: 'title', title: await titled('Shop — Corvane'), lang: document.documentElement.lang });
    // The request's tab, opened as a person does it; the interface remembers it.
    const row = await until(() => document.querySelector('.tree-row[data-path="ping.yaml"]'), 5000);
    if (row) row.click();
    await until(async () => (await main.GetUIState()).openTabs.length > 0, 5000);
    const banner = await until(() => updates.length > 0 && document.querySelector('.update-banner .update-title'), 15000);
    log({ step: 'update', updates, banner: banner ? banner.textContent : null });
    log({ step: 'shot', result: await T({ snapshot: @SHOT@ }) });
    await T({ drop: { uris: @URIS@, x: 120, y: 240 } });
    log({ step: 'drop', drops, title: await titled('Other — Corvane') });
    await main.SetDirtyCount(2);
    T({ close: true });
  } catch (e) {
    log({ step: 'fail', err: String(e) });
    T({ quit: 3 });
  }
})();
)JS";

TEST(Window, ShellWithTheInterface) {
  testing::TempDir home, work;
  std::string one = work.str() + "/one", other = work.str() + "/other api";
  work.Write("one/corvane.yaml", "version: 1\nname: Shop\n");
  work.Write("one/ping.yaml", "type: http\nname: Ping\nmethod: GET\nurl: http://127.0.0.1:9/ping\n");
  work.Write("other api/corvane.yaml", "version: 1\nname: Other\n");
  std::string config = home.str() + "/.config";
  home.Write(".config/corvane/config.json", R"({"language": "en"})");
  testing::TestServer manifest([](const testing::Request&) {
    return testing::Response{.headers = {{"Content-Type", "application/json"}},
                             .body = R"({"version": "0.13.0", "notes": "Faster tree.", "assets": []})"};
  });

  std::filesystem::path shot = std::filesystem::path(CORVANE_ARTEFACT_DIR) / "window_shell.png";
  std::filesystem::remove(shot);
  std::string uris = "# dragged from a file manager\r\nfile://" + base::ReplaceAll(other, " ", "%20") +
                     "\r\nhttps://example.com/page\r\nfile://elsewhere/etc/hosts\r\n";
  std::string script = base::ReplaceAll(kScript, "@SHOT@", jsonText(shot.string()));
  script = base::ReplaceAll(script, "@URIS@", jsonText(uris));
  auto scriptFile = work.Write("test.js", script);

  testing::Ran ran = RunTestBuild({"XDG_CONFIG_HOME=" + config, "CORVANE_TEST_SCRIPT=" + scriptFile.string(),
                                   "CORVANE_UPDATE_URL=" + manifest.URL("/manifest.json")},
                                  {"one"}, work.str(), home.str());
  ASSERT_FALSE(ran.timedOut) << ran.out << ran.err;
  auto [steps, opened, lines] = ParsePrinted(ran.out);
  ASSERT_FALSE(steps.count("fail")) << steps["fail"].dump();

  // The folder argument opened first, in the language of the settings.
  EXPECT_EQ(steps["title"]["title"], "Shop — Corvane");
  EXPECT_EQ(steps["title"]["lang"], "en");

  // The start-up check read the loopback manifest once, and the page shows it.
  EXPECT_EQ(manifest.Requests().size(), 1u);
  EXPECT_EQ(steps["update"]["updates"], json::array({{{"available", true},
                                                      {"current", "0.12.0"},
                                                      {"version", "0.13.0"},
                                                      {"notes", "Faster tree."},
                                                      {"canInstall", false}}}));
  EXPECT_EQ(steps["update"]["banner"], "Version 0.13.0 is available");
  EXPECT_EQ(steps["shot"]["result"], "saved");
  EXPECT_TRUE(std::filesystem::exists(shot) && std::filesystem::file_size(shot) > 0);

  // A drop reaches the page with the local paths only, where it was dropped; the interface
  // opened the dropped collection.
  EXPECT_EQ(steps["drop"]["drops"], json::array({{{"paths", {other}}, {"x", 120}, {"y", 240}}}));
  EXPECT_EQ(steps["drop"]["title"], "Other — Corvane");

  // Closing with unsaved tabs was vetoed and handed to the page, whose Quit ended the program.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "close vetoed"), 1) << ran.out;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "close allowed"), 0) << ran.out;
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_TRUE(opened.empty());

  // The settings file gained the recent list and the remembered tab.
  json saved = json::parse(base::ReadFile(config + "/corvane/config.json").value_or("null"));
  EXPECT_EQ(saved["language"], "en");
  EXPECT_EQ(saved["recent"], json({other, one}));
  EXPECT_EQ(saved["uiState"][one]["openTabs"], json({"ping.yaml"})) << saved.dump(2);
}

// With the page's process gone, nothing can answer a close request: unsaved tabs no longer keep
// the window open.
TEST(Window, ClosesWhenThePageIsGone) {
  testing::TempDir home, work;
  auto scriptFile = work.Write("test.js", R"JS((async () => {
  const T = (o) => window.webkit.messageHandlers.corvaneTest.postMessage(JSON.stringify(o));
  await main.SetDirtyCount(3);
  T({ crash: true });
})();
)JS");
  testing::Ran ran =
      RunTestBuild({"XDG_CONFIG_HOME=" + home.str() + "/.config", "CORVANE_TEST_SCRIPT=" + scriptFile.string()}, {},
                   work.str(), home.str());
  ASSERT_FALSE(ran.timedOut) << ran.out << ran.err;
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out.find("close vetoed"), std::string::npos) << ran.out;
}

}  // namespace
}  // namespace corvane::desktop
