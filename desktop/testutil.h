#pragma once
// A test of the application object: a real state folder and collection folders in temporary
// folders, the dialog double, and calls through the bound method table as the page makes them.
//
//   AppTest t;                                        // started, English messages
//   std::string dir = t.Collection("shop", {{"ping.yaml", "name: Ping\nurl: http://x\n"}});
//   auto info = t.Ok("OpenCollection", {dir, false}); // the result, parsed
//   EXPECT_EQ(t.Err("OpenCollection", {"/nope", false}), "DIR_NOT_FOUND");
//   t.Restart();                                      // a new App on the same state folder
//   t.Options.GitHubUserURL = srv.URL("/user");       // options of the next start...
//   t.Restart();                                      // ...which takes them

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "core/base/context.h"
#include "core/httpauth/flow.h"
#include "core/i18n/i18n.h"
#include "core/secrets/secrets.h"
#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/methods.h"
#include "desktop/testshell.h"
#include "testing/server.h"
#include "testing/tempdir.h"

namespace corvane::desktop {

// Reaches the App's private state.
struct AppTestPeer {
  static std::mutex& mu(App& a) { return a.mu; }
  static Config& cfg(App& a) { return a.cfg; }
  static size_t sends(App& a) {
    std::lock_guard l(a.mu);
    return a.sends.size();
  }
  // Waits until the start-up update check has ended.
  static void waitUpdateCheck(App& a) {
    if (a.updateCheck.thread.joinable()) a.updateCheck.thread.join();
  }
  static std::vector<int64_t> netLogIds(App& a) {
    std::lock_guard l(a.netMu);
    std::vector<int64_t> ids;
    for (const auto& e : a.netLog) ids.push_back(e.ID);
    return ids;
  }
};

// A server whose /slow answers only once released (or after ten seconds), and that counts the
// slow requests that arrived.
class SlowServer {
 public:
  SlowServer()
      : gate_(release_.get_future().share()),
        srv_([this](const testing::Request& r) {
          if (r.path == "/slow") {
            ++arrived_;
            gate_.wait_for(std::chrono::seconds(10));
          }
          return testing::Response{.body = "done " + r.path};
        }) {}
  ~SlowServer() { Release(); }

  void Release() {
    if (!released_.exchange(true)) release_.set_value();
  }
  // Waits until n slow requests arrived.
  bool Arrived(int n) {
    for (int i = 0; i < 1000 && arrived_ < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return arrived_ >= n;
  }
  std::string URL(const std::string& path) const { return srv_.URL(path); }
  const testing::TestServer& server() const { return srv_; }

 private:
  std::promise<void> release_;
  std::shared_future<void> gate_;
  std::atomic<bool> released_{false};
  std::atomic<int> arrived_{0};
  testing::TestServer srv_;
};

// Runs one method through the bridge's own threads, as the window does; the future holds the
// envelope ({"ok": result} or {"err": text}).
inline std::future<nlohmann::json> dispatch(Bridge& b, const std::string& method, nlohmann::json args) {
  auto p = std::make_shared<std::promise<nlohmann::json>>();
  b.Dispatch(nlohmann::json({{"method", method}, {"args", args}}).dump(),
             [p](std::string envelope) { p->set_value(nlohmann::json::parse(envelope)); });
  return p->get_future();
}

class AppTest {
 public:
  explicit AppTest(std::vector<std::string> args = {}) : args_(std::move(args)) {
    i18n::SetLanguage("en");
    httpauth::InstallFlows();
    Start();
  }
  ~AppTest() {
    Stop();
    i18n::SetLanguage("ru");
  }

  // The state folder (inside a temporary folder, made by startup).
  std::string StateDir() const { return state_.str() + "/corvane"; }
  // A scratch folder for collections and other files.
  const testing::TempDir& Work() const { return work_; }

  // A collection folder below the scratch folder with a root file and the given files.
  std::string Collection(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files = {}) {
    work_.Write(name + "/corvane.yaml", "version: 1\nname: " + name + "\n");
    for (const auto& [rel, text] : files) work_.Write(name + "/" + rel, text);
    return work_.str() + "/" + name;
  }

  void Start() {
    shell = std::make_shared<TestShell>();
    AppOptions o = Options;
    o.StateDir = StateDir();
    o.Store = secrets::NewFileStore(state_.path() / "secrets.json");
    o.Args = args_;
    app = std::make_unique<App>(shell, std::move(o));
    app->startup(base::Context::Background());
    bridge = std::make_unique<Bridge>();
    BindMethods(*bridge, *app);
  }
  void Stop() {
    bridge.reset();
    app.reset();
  }
  // A new App on the same state folder, as when the program starts again.
  void Restart() {
    Stop();
    Start();
  }

  Bridge::Reply Call(const std::string& method, nlohmann::json args = nlohmann::json::array()) {
    return bridge->Call(method, args);
  }
  // The result of a call that must succeed.
  nlohmann::json Ok(const std::string& method, nlohmann::json args = nlohmann::json::array()) {
    Bridge::Reply r = Call(method, args);
    EXPECT_TRUE(r.Ok) << method << ": " << r.Text;
    if (!r.Ok) return nullptr;
    return nlohmann::json::parse(r.Text);
  }
  // The error text of a call that must fail.
  std::string Err(const std::string& method, nlohmann::json args = nlohmann::json::array()) {
    Bridge::Reply r = Call(method, args);
    EXPECT_FALSE(r.Ok) << method << " succeeded: " << r.Text;
    return r.Ok ? std::string() : r.Text;
  }

  // The options of the next Start (state folder, store and arguments are the test's own).
  AppOptions Options{};
  std::shared_ptr<TestShell> shell;
  std::unique_ptr<App> app;
  std::unique_ptr<Bridge> bridge;

 private:
  std::vector<std::string> args_;
  testing::TempDir state_, work_;
};

}  // namespace corvane::desktop
