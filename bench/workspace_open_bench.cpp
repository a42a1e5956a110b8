// Opening a workspace on a collection of 5,000 requests in 500 folders and building its tree:
// prints the time of Open, of Tree and of both together.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/large_collection.h"
#include "core/workspace/workspace.h"
#include "testing/tempdir.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

void Report(const char* what, std::vector<double> ms) {
  // The vector is a copy, so sorting leaves the caller's run order alone. With seven runs the
  // median is index 3, and front and back are the best and the worst.
  std::sort(ms.begin(), ms.end());
  std::printf("workspace_open_bench: %-10s median %7.1f ms, best %7.1f ms, worst %7.1f ms\n", what, ms[ms.size() / 2],
              ms.front(), ms.back());
}

}  // namespace

int main() {
  constexpr int kFolders = 500, kPerFolder = 10, kRuns = 7;
  corvane::testing::TempDir tmp, state;
  corvane::bench::WriteLargeCollection(tmp, kFolders, kPerFolder);

  std::vector<double> open, tree, both;
  for (int run = 0; run < kRuns; ++run) {
    auto t0 = Clock::now();
    // Every run opens a new workspace, so no tree built earlier in memory is reused. The state
    // folder is shared by all the runs.
    auto ws = corvane::workspace::Workspace::Open(tmp.str(), nullptr, state.str());
    // One reading ends Open and starts Tree, so for each run the two times add up to the third.
    auto t1 = Clock::now();
    if (!ws) {
      std::fprintf(stderr, "workspace_open_bench: %s\n", ws.error().message().c_str());
      return 1;
    }
    auto root = (*ws)->Tree();
    auto t2 = Clock::now();
    // This runs after the last clock reading and costs no measured time. It stops the benchmark
    // from reporting a load that lost part of the collection; ten entries are expected at the top,
    // so the 500 folders are not all siblings there.
    if (root.Children.size() != 10 || !(*ws)->Problems().empty()) {
      std::fprintf(stderr, "workspace_open_bench: unexpected tree\n");
      return 1;
    }
    open.push_back(Ms(t0, t1));
    tree.push_back(Ms(t1, t2));
    both.push_back(Ms(t0, t2));
  }
  std::printf("workspace_open_bench: %d requests in %d folders, %d runs\n", kFolders * kPerFolder, kFolders, kRuns);
  Report("Open", open);
  Report("Tree", tree);
  Report("Open+Tree", both);
  return 0;
}
