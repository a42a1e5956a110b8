// A collection run of 3,000 requests through the desktop's RunCollection, with its run:item
// and net:trace events pushed to the window's stand-in, next to the workspace's bare Run of
// the same collection, both against one loopback server: the time per item and what the
// desktop adds to it.
//
//   build/bench/desktop_run_bench [rounds]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/large_collection.h"
#include "core/httpauth/flow.h"
#include "core/secrets/secrets.h"
#include "core/workspace/workspace.h"
#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/methods.h"
#include "desktop/testshell.h"
#include "testing/server.h"
#include "testing/tempdir.h"

using namespace corvane;
using Clock = std::chrono::steady_clock;

namespace {

// Runs one collection twice per round, first through Workspace::Run and then through the desktop's
// bridge, and prints the difference per item. Both runs use the dev environment, whose baseUrl is
// the address of the in-process server, so that file is written before the collection is opened.
// The app must be started, its methods bound and the collection opened through the bridge before
// RunCollection is called.
double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 2;
  httpauth::InstallFlows();
  testing::TestServer srv([](const testing::Request&) {
    return testing::Response{.headers = {{"Content-Type", "application/json"}}, .body = R"({"ok":true})"};
  });
  testing::TempDir coll, state;
  bench::WriteLargeCollection(coll, 60, 50);
  coll.Write("environments/dev.yaml", "name: dev\nvariables:\n  - name: baseUrl\n    value: " + srv.URL("") + "\n");

  auto ws = workspace::Workspace::Open(coll.str(), nullptr, "");
  if (!ws) {
    std::fprintf(stderr, "open: %s\n", ws.error().message().c_str());
    return 1;
  }
  auto shell = std::make_shared<desktop::TestShell>();
  desktop::App app(shell, {.StateDir = state.str() + "/corvane",
                           .Store = secrets::NewFileStore(state.path() / "secrets.json")});
  app.startup(base::Context::Background());
  desktop::Bridge bridge;
  desktop::BindMethods(bridge, app);
  // The array holds the method's arguments in order. On failure Text carries the error message;
  // after a successful RunCollection it carries the summary as JSON.
  if (auto r = bridge.Call("OpenCollection", nlohmann::json::array({coll.str(), false})); !r.Ok) {
    std::fprintf(stderr, "OpenCollection: %s\n", r.Text.c_str());
    return 1;
  }

  for (int round = 1; round <= rounds; ++round) {
    workspace::RunOptions opts;
    opts.EnvFile = "dev.yaml";
    auto t0 = Clock::now();
    auto bare = (*ws)->Run(base::Context::Background(), opts, {});
    double bareMs = msSince(t0);
    if (!bare.Summary || bare.Summary->FailedCount != 0) {
      std::fprintf(stderr, "bare run failed\n");
      return 1;
    }
    // The shell's event list keeps growing over the rounds, so the count before the call is
    // subtracted to get this round's events.
    size_t before = shell->Events("run:item").size();
    t0 = Clock::now();
    // The outer array is the argument list, and its single element is the object {"envFile":
    // "dev.yaml"}, the same environment as the bare run.
    auto r = bridge.Call("RunCollection", nlohmann::json::array({{{"envFile", "dev.yaml"}}}));
    double appMs = msSince(t0);
    if (!r.Ok) {
      std::fprintf(stderr, "RunCollection: %s\n", r.Text.c_str());
      return 1;
    }
    auto summary = nlohmann::json::parse(r.Text);
    size_t items = shell->Events("run:item").size() - before;
    int n = summary["requests"];
    // Both times are divided by the request count of the desktop's summary. With 3,000 requests,
    // 600 ms bare and 900 ms through the desktop, the desktop adds 0.100 ms per item. Failed
    // requests are printed here but do not stop the benchmark, unlike in the bare run.
    std::printf("round %d: %d requests; bare Run %.0f ms (%.3f ms per item); RunCollection %.0f ms "
                "(%.3f ms per item, %zu run:item events, %d failed); the desktop adds %.3f ms per item\n",
                round, n, bareMs, bareMs / n, appMs, appMs / n, items, summary["failed"].get<int>(),
                (appMs - bareMs) / n);
  }
  return 0;
}
