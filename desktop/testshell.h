#pragma once
// The window's stand-in for tests of the application object: dialogs answer from a script,
// and every call is recorded. Safe from several tasks at once.
//
//   auto shell = std::make_shared<desktop::TestShell>();
//   shell->Answer({"/tmp/x"});           // the next dialog chooses /tmp/x
//   shell->Answer({});                   // the one after that is cancelled
//   shell->Fail(base::Error("no display"));
//   ... app.PickDirectory("Folder") ...
//   shell->Dialogs()[0].Kind == "PickFolder"; shell->Dialogs()[0].Options.Title == "Folder"
//   shell->WaitEvents("net:trace", 2);   // the events pushed so far, once two have come
//   shell->Browser([](const std::string& url) { ... });  // the system browser's stand-in

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/shell.h"

namespace corvane::desktop {

class TestShell : public Shell {
 public:
  struct Dialog {
    std::string Kind;  // "PickFolder", "OpenFile", "OpenFiles", "SaveFile"
    DialogOptions Options;
  };
  struct Event {
    std::string Name;
    std::string Payload;
  };

  // The next dialog's answer: the chosen paths (single-file dialogs take the first), none for
  // a cancelled dialog. Without a scripted answer a dialog is cancelled.
  void Answer(std::vector<std::string> paths) {
    std::lock_guard l(mu_);
    answers_.emplace_back(std::move(paths));
  }
  // The next dialog fails to show.
  void Fail(base::Error e) {
    std::lock_guard l(mu_);
    answers_.emplace_back(std::move(e));
  }

  base::Result<std::string> PickFolder(const DialogOptions& o) override { return single("PickFolder", o); }
  base::Result<std::string> OpenFile(const DialogOptions& o) override { return single("OpenFile", o); }
  base::Result<std::string> SaveFile(const DialogOptions& o) override { return single("SaveFile", o); }
  base::Result<std::vector<std::string>> OpenFiles(const DialogOptions& o) override { return next("OpenFiles", o); }

  // Every address OpenURL opens is also handed to f, on the calling task and without a lock
  // held; a test's browser follows it from a task of its own, since OpenURL must not wait.
  void Browser(std::function<void(const std::string& url)> f) {
    std::lock_guard l(mu_);
    browser_ = std::move(f);
  }

  base::Status OpenURL(std::string_view url) override {
    std::function<void(const std::string&)> browser;
    {
      std::lock_guard l(mu_);
      if (!BrowserURL(url)) return base::Fail(NotBrowserURL(url));
      urls_.emplace_back(url);
      browser = browser_;
    }
    if (browser) browser(std::string(url));
    return base::Ok();
  }
  void SetTitle(std::string_view title) override {
    std::lock_guard l(mu_);
    titles_.emplace_back(title);
  }
  void Quit() override {
    std::lock_guard l(mu_);
    ++quits_;
  }
  void Emit(std::string_view name, std::string payload) override {
    std::lock_guard l(mu_);
    events_.push_back({std::string(name), std::move(payload)});
    cv_.notify_all();
  }

  std::vector<Dialog> Dialogs() const {
    std::lock_guard l(mu_);
    return dialogs_;
  }
  std::vector<std::string> Titles() const {
    std::lock_guard l(mu_);
    return titles_;
  }
  std::vector<std::string> URLs() const {
    std::lock_guard l(mu_);
    return urls_;
  }
  int Quits() const {
    std::lock_guard l(mu_);
    return quits_;
  }
  // The events of that name pushed so far (every event when name is empty).
  std::vector<Event> Events(std::string_view name = {}) const {
    std::lock_guard l(mu_);
    return matching(name);
  }
  // Waits until at least count events of that name came (at most timeout) and returns them.
  std::vector<Event> WaitEvents(std::string_view name, size_t count,
                                std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock l(mu_);
    cv_.wait_for(l, timeout, [&] { return matching(name).size() >= count; });
    return matching(name);
  }

 private:
  std::vector<Event> matching(std::string_view name) const {
    std::vector<Event> out;
    for (const Event& e : events_) {
      if (name.empty() || e.Name == name) out.push_back(e);
    }
    return out;
  }

  base::Result<std::vector<std::string>> next(const char* kind, const DialogOptions& o) {
    std::lock_guard l(mu_);
    dialogs_.push_back({kind, o});
    if (answers_.empty()) return std::vector<std::string>{};
    auto a = std::move(answers_.front());
    answers_.pop_front();
    if (auto* e = std::get_if<base::Error>(&a)) return base::Fail(*e);
    return std::get<std::vector<std::string>>(std::move(a));
  }
  base::Result<std::string> single(const char* kind, const DialogOptions& o) {
    auto r = next(kind, o);
    if (!r) return base::Fail(r.error());
    return r->empty() ? std::string() : r->front();
  }

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::deque<std::variant<std::vector<std::string>, base::Error>> answers_;
  std::vector<Dialog> dialogs_;
  std::vector<std::string> titles_;
  std::vector<std::string> urls_;
  std::vector<Event> events_;
  std::function<void(const std::string&)> browser_;
  int quits_ = 0;
};

}  // namespace corvane::desktop
