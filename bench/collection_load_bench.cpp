// Loading a collection of 5,000 requests in 500 folders: prints the time of each load.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/large_collection.h"
#include "core/collection/collection.h"
#include "testing/tempdir.h"

using corvane::collection::Load;

// Writes one generated collection to a temporary directory, loads it several times and prints the
// median, best and worst time. A load counts only if it has the full number of requests and no
// problems.
int main() {
  constexpr int kFolders = 500, kPerFolder = 10, kRuns = 7;
  corvane::testing::TempDir tmp;
  corvane::bench::WriteLargeCollection(tmp, kFolders, kPerFolder);

  std::vector<double> ms;
  for (int run = 0; run < kRuns; ++run) {
    // Both clock readings are taken before the checks, and c is destroyed at the end of the pass,
    // so neither checking nor freeing is timed.
    auto start = std::chrono::steady_clock::now();
    auto c = Load(tmp.str());
    auto end = std::chrono::steady_clock::now();
    if (!c || c->AllRequests().size() != size_t(kFolders * kPerFolder) || !c->Problems.empty()) {
      std::fprintf(stderr, "collection_load_bench: unexpected load result\n");
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());
  // Seven sorted runs make ms[3] the true middle value.
  std::printf("collection_load_bench: %d requests in %d folders: median %.1f ms, best %.1f ms, worst %.1f ms\n",
              kFolders * kPerFolder, kFolders, ms[ms.size() / 2], ms.front(), ms.back());
  return 0;
}
