#pragma once
// What the application object needs of the window: dialogs, the system browser, the title,
// quitting and pushing events to the page.
//
// The window's implementation (window.cpp) runs every dialog on the GTK main loop while the
// calling task waits for the user's choice; every other call may come from any task. Tests use
// TestShell (testshell.h), which answers dialogs from a script and records every call.
//
// Adding a facility: add a virtual function here, implement it in WindowShell (window.cpp,
// on the main loop through onMain) and in TestShell (scripted or recorded), and document what
// a cancelled or failed use gives. App code reaches the shell only through App::shell().
//
// Dialog results: the chosen absolute path(s); an empty text (or list) when the user
// cancelled, which is no error; an error only when the dialog could not be shown.

#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"

namespace corvane::desktop {

// One entry of a dialog's file type list: a label and patterns separated by ";"
// ("*.pem;*.crt;*.cer").
struct FileFilter {
  std::string Label{};
  std::string Patterns{};
};

struct DialogOptions {
  std::string Title{};
  std::string Folder{};    // the folder the dialog starts in; empty: the toolkit's choice
  std::string FileName{};  // save dialogs: the proposed file name
  std::vector<FileFilter> Filters{};
};

class Shell {
 public:
  virtual ~Shell() = default;

  virtual base::Result<std::string> PickFolder(const DialogOptions& o) = 0;
  virtual base::Result<std::string> OpenFile(const DialogOptions& o) = 0;
  virtual base::Result<std::vector<std::string>> OpenFiles(const DialogOptions& o) = 0;
  virtual base::Result<std::string> SaveFile(const DialogOptions& o) = 0;

  // Opens an address in the system browser without waiting for it. Only http:, https: and
  // mailto: addresses are opened (BrowserURL); others fail.
  virtual base::Status OpenURL(std::string_view url) = 0;

  virtual void SetTitle(std::string_view title) = 0;
  // Closes the window; the program ends when the window is gone.
  virtual void Quit() = 0;
  // Pushes the event name with one payload (a JSON text) to the page; from any task, without
  // waiting for the page.
  virtual void Emit(std::string_view name, std::string payload) = 0;
};

// Whether the system browser may be handed this address: an http, https or mailto address
// (scheme in any letter case) without control characters.
bool BrowserURL(std::string_view url);
// The error for an address that BrowserURL refuses.
base::Error NotBrowserURL(std::string_view url);

}  // namespace corvane::desktop
