// Diff and Describe of 50 changed request files, as the suggested commit message reads them,
// next to one `git diff HEAD` of the same files.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/gitx/gitx.h"
#include "core/semdiff/semdiff.h"
#include "testing/gitkit.h"
#include "testing/tempdir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Two calls with the same i but another url and header give the same YAML except for the URL and
// the second header's name, so each changed file carries two small edits.
std::string request(int i, const char* url, const char* header) {
  return "name: Request " + std::to_string(i) + "\nmethod: GET\nurl: " + url +
         "\nheaders:\n  - name: Accept\n    value: application/json\n  - name: " + header +
         "\n    value: x\nbody:\n  type: json\n  json: '{\"id\": " + std::to_string(i) + "}'\n";
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main() {
  using namespace corvane;
  testing::TempDir dir;
  std::string root = dir.str() + "/repo";
  std::filesystem::create_directories(root + "/api");
  for (int i = 0; i < 50; ++i) {
    std::ofstream(root + "/api/r" + std::to_string(i) + ".yaml") << request(i, "/a", "X-Old");
  }
  // The commit makes the first version HEAD. The rewrite below is left uncommitted, so git has 50
  // modified files to report.
  testing::MustSh(root, "git init -q -b master && git add -A && git commit -qm init");
  for (int i = 0; i < 50; ++i) {
    std::ofstream(root + "/api/r" + std::to_string(i) + ".yaml") << request(i, "/b", "X-New");
  }
  auto g = gitx::Find();
  if (!g) return 1;
  auto ctx = base::Context::Background();
  auto repo = g->Open(ctx, root + "/api");
  if (!repo) return 1;

  std::vector<double> ours, bare;
  std::string message;
  for (int run = 0; run < 5; ++run) {
    // The clock covers Status, one Diff and one Describe for each changed file, and the single
    // Message over them all, so the figure grows with the number of files.
    auto t0 = Clock::now();
    auto st = repo->Status(ctx);
    std::vector<semdiff::File> files;
    for (const auto& c : st->changes) {
      auto d = repo->Diff(ctx, c.path);
      files.push_back(semdiff::Describe(c.relPath, d->old, d->new_));
    }
    message = semdiff::Message(files);
    ours.push_back(ms(Clock::now() - t0));
    t0 = Clock::now();
    // This time includes starting the shell and git; the diff goes to /dev/null, so showing it
    // costs nothing.
    testing::Sh(root, "git diff HEAD -- api >/dev/null");
    bare.push_back(ms(Clock::now() - t0));
  }
  // Once sorted, the five runs have their median at index 2, which is read below; another run
  // count needs another index.
  std::sort(ours.begin(), ours.end());
  std::sort(bare.begin(), bare.end());
  std::printf("Status + Diff + Describe + Message of 50 changed requests: %.1f ms in all (median of 5)\n",
              ours[2]);
  std::printf("one git diff HEAD of the same files: %.1f ms\n", bare[2]);
  std::printf("message starts: %.60s\n", message.c_str());
  return 0;
}
