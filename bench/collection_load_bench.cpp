// Loading a collection of 5,000 requests in 500 folders: prints the time of each load.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/collection/collection.h"
#include "testing/tempdir.h"

namespace {

using corvane::collection::Load;

std::string RequestFile(int folder, int i) {
  return "type: http\n"
         "name: Request " + std::to_string(i) + " of folder " + std::to_string(folder) + "\n"
         "seq: " + std::to_string(i % 4) + "\n"
         "method: POST\n"
         "url: '{{baseUrl}}/items/:id'\n"
         "params:\n"
         "  - name: page\n"
         "    value: \"2\"\n"
         "pathVars:\n"
         "  - name: id\n"
         "    value: \"42\"\n"
         "headers:\n"
         "  - name: Accept\n"
         "    value: application/json\n"
         "  - name: X-Trace\n"
         "    value: '{{trace}}'\n"
         "auth:\n"
         "  type: inherit\n"
         "body:\n"
         "  type: json\n"
         "  json: |\n"
         "    {\n"
         "      \"name\": \"Алия\",\n"
         "      \"count\": 3\n"
         "    }\n"
         "scripts:\n"
         "  post: |-\n"
         "    pm.test(\"ok\", () => pm.response.to.have.status(200));\n"
         "docs: |-\n"
         "  Creates an item.\n";
}

}  // namespace

int main() {
  constexpr int kFolders = 500, kPerFolder = 10, kRuns = 7;
  corvane::testing::TempDir tmp;
  tmp.Write("corvane.yaml", "version: 1\nname: bench\n");
  tmp.Write("environments/dev.yaml", "name: dev\nvariables:\n  - name: baseUrl\n    value: http://x\n");
  for (int f = 0; f < kFolders; ++f) {
    std::string folder = "group-" + std::to_string(f / 50) + "/folder-" + std::to_string(f);
    tmp.Write(folder + "/folder.yaml", "name: Folder " + std::to_string(f) + "\nseq: " + std::to_string(f % 3) + "\n");
    for (int i = 0; i < kPerFolder; ++i) {
      tmp.Write(folder + "/request-" + std::to_string(i) + ".yaml", RequestFile(f, i));
    }
  }

  std::vector<double> ms;
  for (int run = 0; run < kRuns; ++run) {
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
  std::printf("collection_load_bench: %d requests in %d folders: median %.1f ms, best %.1f ms, worst %.1f ms\n",
              kFolders * kPerFolder, kFolders, ms[ms.size() / 2], ms.front(), ms.back());
  return 0;
}
