// corvane, the desktop program: sets the user agent and the auth flows, creates the
// application object, binds its methods to the page and runs the window.
#include <memory>
#include <string>
#include <vector>

#include "core/httpauth/flow.h"
#include "core/runner/runner.h"
#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/methods.h"
#include "desktop/window.h"

int main(int argc, char** argv) {
  using namespace corvane;
  runner::SetUserAgent(runner::DesktopUserAgent());
  httpauth::InstallFlows();

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto shell = std::make_shared<desktop::WindowShell>();
  desktop::App app(shell, {.Args = args});
  desktop::Bridge bridge;
  desktop::BindMethods(bridge, app);
  return shell->Run(app, bridge, argc, argv);
}
