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

#include <memory>
#include <nlohmann/json.hpp>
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
