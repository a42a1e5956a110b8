// The Git panel's snapshot (GitState) of a collection of 3,000 requests with 100 changed
// files, in milliseconds a call, next to a bare git status of the same repository.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/large_collection.h"
#include "core/base/context.h"
#include "core/secrets/secrets.h"
#include "desktop/app.h"
#include "desktop/testshell.h"
#include "testing/gitkit.h"
#include "testing/tempdir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times App::GitState against a plain git status on one repository, alternating the two so they
// share the machine's load. The generated collection is committed first and 100 files are written
// afterwards, so those writes are the changes. The app has to be started and the collection opened
// before the first snapshot. A snapshot without exactly 100 changes ends the run.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Reads the clock when called, so it has to come straight after the work being timed.
double ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

}  // namespace

int main() {
  using namespace corvane;
  testing::TempDir col, state;
  bench::WriteLargeCollection(col, 60, 50);
  testing::MustSh(col.str(), "git init -q -b master && git add -A && git commit -qm init");
  for (int i = 0; i < 100; ++i) {
    // The 100 paths are distinct, as folder i % 60 and request i / 60 together identify i. For i =
    // 59 the path is group-1/folder-59/request-0.yaml, for i = 75 it is
    // group-0/folder-15/request-1.yaml.
    col.Write("group-" + std::to_string(i % 60 / 50) + "/folder-" + std::to_string(i % 60) + "/request-" +
                  std::to_string(i / 60) + ".yaml",
              "type: http\nname: Changed " + std::to_string(i) + "\nmethod: GET\nurl: http://x\n");
  }

  auto shell = std::make_shared<desktop::TestShell>();
  desktop::App app(shell, {.StateDir = state.str() + "/corvane",
                           .Store = secrets::NewFileStore(state.path() / "secrets.json")});
  app.startup(base::Context::Background());
  if (!app.OpenCollection(col.str(), false)) return 1;

  const int runs = 15;
  std::vector<double> ours, bare;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    auto st = app.GitState();
    ours.push_back(ms(t0));
    if (!st || !st->Status || st->Status->changes.size() != 100) {
      std::fprintf(stderr, "unexpected state\n");
      return 1;
    }
    t0 = Clock::now();
    // The output is discarded, so this time covers starting sh and git but no parsing of the
    // result.
    testing::Sh(col.str(), "git status --porcelain=v2 -z >/dev/null");
    bare.push_back(ms(t0));
  }
  std::printf("GitState, 3,000 requests, 100 changes: %.1f ms a call (median of %d)\n", median(ours), runs);
  std::printf("git status --porcelain=v2 -z (through sh): %.1f ms a call\n", median(bare));
  return 0;
}
