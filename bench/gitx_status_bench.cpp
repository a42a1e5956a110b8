// Status of a repository with 5,000 files and 100 changes, next to bare git status.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/gitx/gitx.h"
#include "testing/gitkit.h"
#include "testing/tempdir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Takes the samples by value, so sorting leaves the caller's vector alone. The vector must not be
// empty. With 15 samples it returns index 7, the true middle.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  using namespace corvane;
  testing::TempDir dir;
  std::string root = dir.str() + "/repo";
  std::filesystem::create_directories(root + "/api");
  for (int i = 0; i < 5000; ++i) {
    std::ofstream(root + "/api/r" + std::to_string(i) + ".yaml") << "name: r" << i << "\n";
  }
  testing::MustSh(root, "git init -q -b master && git add -A && git commit -qm init");
  // The indexes run 0, 7, 14 up to 693, all different and all below 5,000, so exactly 100
  // committed files get new text. The check on Status below relies on that count.
  for (int i = 0; i < 100; ++i) {
    std::ofstream(root + "/api/r" + std::to_string(i * 7) + ".yaml") << "name: changed\n";
  }
  auto g = gitx::Find();
  if (!g) return 1;
  auto ctx = base::Context::Background();
  auto repo = g->Open(ctx, root + "/api");
  if (!repo) return 1;

  const int runs = 15;
  std::vector<double> ours, bare;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    auto st = repo->Status(ctx);
    ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    // The sample is already stored here, so the check adds nothing to the measured time.
    if (!st || st->changes.size() != 100) {
      std::fprintf(stderr, "unexpected status\n");
      return 1;
    }
    t0 = Clock::now();
    // The output is thrown away, and the time includes starting a shell, which the in-process call
    // above does not need.
    testing::Sh(root, "git status --porcelain=v2 -z >/dev/null");
    bare.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::printf("gitx Status, 5,000 files, 100 changes: %.1f ms a call (median of %d)\n",
              median(ours), runs);
  std::printf("git status --porcelain=v2 -z (through sh): %.1f ms a call\n", median(bare));
  return 0;
}
