#pragma once
// The window host: one GTK window whose whole content is a WebKit view showing the built
// interface from app://, with the page binding of binding.md and the dialogs of the shell.
//
// Calls: the page posts {"method", "args"} to the script message handler "corvane"; the bridge
// runs each on a task of its own and the reply goes back through the GTK main loop. Events:
// Emit hands name and payload to the injected script's dispatcher, also through the main
// loop, as arguments, never as script text. The bridge answers only while the view shows the
// built-in page: the view never leaves app://, other addresses go to the system browser.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/shell.h"

namespace corvane::desktop {

class App;
class Bridge;
struct WindowImpl;

class WindowShell : public Shell {
 public:
  WindowShell();
  ~WindowShell() override;

  // Opens the window, calls app.startup with the window's context, shows the interface and
  // runs until the window is closed (the context is then cancelled). Returns the exit status:
  // 1 when the window cannot start, after writing why to the error output.
  int Run(App& app, Bridge& bridge, int argc, char** argv);

  base::Result<std::string> PickFolder(const DialogOptions& o) override;
  base::Result<std::string> OpenFile(const DialogOptions& o) override;
  base::Result<std::vector<std::string>> OpenFiles(const DialogOptions& o) override;
  base::Result<std::string> SaveFile(const DialogOptions& o) override;
  base::Status OpenURL(std::string_view url) override;
  void SetTitle(std::string_view title) override;
  void Quit() override;
  void Emit(std::string_view name, std::string payload) override;

  // The window's close hook: false keeps the window open. Empty: closing always goes ahead.
  std::function<bool()> beforeClose{};

 private:
  std::unique_ptr<WindowImpl> impl_;
};

}  // namespace corvane::desktop
