#pragma once
// The window host's state, shared by window.cpp and the test build's hooks.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "core/base/context.h"

namespace corvane::desktop {

class App;
class Bridge;
class WindowShell;

struct WindowImpl {
  WindowShell* shell = nullptr;
  App* app = nullptr;
  Bridge* bridge = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  base::Canceller cancel{};
  int exitCode = 0;
  // The shell's close hook: false keeps the window open.
  std::function<bool()> closeHook{};
  // Set when the page's process has ended: no page is left to ask about unsaved tabs (their
  // edits went with it), so the close hook no longer keeps the window.
  bool pageGone = false;
  // Hands an address to the system browser (the test build records it instead).
  std::function<void(const std::string& url)> openExternal{};
  // The file drag over the view: its context (referenced while it lasts), the local paths of
  // its file list once delivered, and whether it was dropped before they came (and where).
  GdkDragContext* drag = nullptr;
  std::vector<std::string> dragPaths{};
  bool dragHasList = false;
  bool dropPending = false;
  double dropX = 0, dropY = 0;
  gulong dropHook = 0;
  // The test build's permission for one navigation away from app:// (to show that such a page
  // gets no answer); empty in the shipped program.
  std::string allowOnce{};
};

// The built-in page's address and whether an address belongs to it.
inline constexpr const char* kStartURL = "app://corvane/index.html";
bool IsAppURL(const char* uri);

// The page binding for these method names, injected before the page's own scripts.
std::string BindingScript(const std::vector<std::string>& names);

// Runs f on the GTK main loop and waits for it (at once when called there).
void OnMain(std::function<void()> f);

// Runs f on the GTK main loop later, without waiting.
void OnMainLater(std::function<void()> f);

// The files of this machine in a text/uri-list, as absolute paths; other addresses are left
// out.
std::vector<std::string> DropPaths(const char* uriList);
// Hands dropped paths to the page's onFileDrop subscribers, the position in the page's CSS
// pixels; nothing when there are none or the view does not show the built-in page.
void DeliverDrop(WindowImpl& w, const std::vector<std::string>& paths, double x, double y);

// Adds what the test build needs to the window (window_testhooks.cpp); the shipped program
// links window_nohooks.cpp, which adds nothing.
void InstallTestHooks(WindowImpl& w);

}  // namespace corvane::desktop
