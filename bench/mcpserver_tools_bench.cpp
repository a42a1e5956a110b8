// The agent's read tools on a collection of 5,000 requests in 500 folders, next to a bare load
// of the same folder: prints the median, best and worst time of each.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/large_collection.h"
#include "core/collection/collection.h"
#include "core/mcpserver/mcpserver.h"
#include "testing/tempdir.h"

namespace {

constexpr int kFolders = 500, kPerFolder = 10, kRuns = 7;

// Times run() kRuns times and gives up at the first false without printing figures. The clock
// stops after run() has returned, so a sample also covers the checks inside it and the freeing of
// its local results.
bool timed(const char* what, const std::function<bool()>& run) {
  std::vector<double> ms;
  for (int i = 0; i < kRuns; ++i) {
    auto start = std::chrono::steady_clock::now();
    if (!run()) {
      std::fprintf(stderr, "mcpserver_tools_bench: %s failed\n", what);
      return false;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("mcpserver_tools_bench: %-18s %d requests: median %.1f ms, best %.1f ms, worst %.1f ms\n", what,
              kFolders * kPerFolder, ms[ms.size() / 2], ms.front(), ms.back());
  return true;
}

}  // namespace

int main() {
  corvane::testing::TempDir tmp;
  corvane::bench::WriteLargeCollection(tmp, kFolders, kPerFolder);
  corvane::mcpserver::Server s;
  s.Paths = {corvane::mcpserver::canon(tmp.str())};
  s.App = false;
  auto tools = s.tools();
  // The inner lambda copies name, because the parameter is gone once the outer one returns, but
  // refers to tools, which must outlive it. A name that matches no tool gives false and counts as
  // a failure.
  auto tool = [&](const std::string& name) {
    return [&tools, name] {
      for (auto& t : tools) {
        if (t.name == name) {
          auto r = t.handler(corvane::base::Context::Background(), "{}");
          // The size limit keeps a short answer from being timed as a success: over 5,000 requests
          // it is only about 20 bytes each.
          return r.has_value() && r->size() > 100000;
        }
      }
      return false;
    };
  };
  bool ok = timed("Load", [&] {
    auto c = corvane::collection::Load(tmp.str());
    return c && c->AllRequests().size() == size_t(kFolders * kPerFolder);
  });
  // Once a step has failed, ok stays false and the remaining tools are not run.
  ok = ok && timed("validate", tool("validate"));
  ok = ok && timed("list_collection", tool("list_collection"));
  ok = ok && timed("get_api_reference", tool("get_api_reference"));
  return ok ? 0 : 1;
}
