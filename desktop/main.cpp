// corvane, the desktop program. The first argument chooses the mode: `mcp` hands the process
// to the agent server, `guide` prints the collection-format guide, anything else opens the
// window (a folder argument is the first collection). Neither of the first two needs a
// display.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/appstate/appstate.h"
#include "core/httpauth/flow.h"
#include "core/i18n/i18n.h"
#include "core/mcpserver/catalogue.h"
#include "core/mcpserver/mcpserver.h"
#include "core/runner/runner.h"
#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/methods.h"
#include "desktop/state.h"
#include "desktop/window.h"

int main(int argc, char** argv) {
  using namespace corvane;
  // Before the mode is chosen, so the agent server sends this user agent too.
  runner::SetUserAgent(runner::DesktopUserAgent());
  httpauth::InstallFlows();

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!args.empty() && args.front() == "mcp") {
    std::vector<std::string> rest(args.begin() + 1, args.end());
    return mcpserver::Main(rest, desktop::kVersion, std::cin, std::cout, std::cerr);
  }
  if (!args.empty() && args.front() == "guide") {
    const std::string& guide = mcpserver::guideText();
    (void)std::fwrite(guide.data(), 1, guide.size(), stdout);
    return 0;
  }

  i18n::SetLanguage(desktop::startupLanguage(appstate::ConfigHome()));
  auto shell = std::make_shared<desktop::WindowShell>();
  desktop::App app(shell, {.Args = args});
  app.installShellHooks();
  shell->beforeClose = [&app] { return app.beforeClose(); };
  desktop::Bridge bridge;
  desktop::BindMethods(bridge, app);
  return shell->Run(app, bridge, argc, argv);
}
