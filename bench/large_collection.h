#pragma once
// A large collection for the benchmarks: a root file, one environment and `folders` folders
// (in groups of 50) of `perFolder` requests each, every request a realistic POST with
// parameters, headers, auth, a JSON body, a test script and docs.

#include <string>

#include "testing/tempdir.h"

namespace corvane::bench {

inline std::string LargeRequestFile(int folder, int i) {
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

inline void WriteLargeCollection(const testing::TempDir& tmp, int folders, int perFolder) {
  tmp.Write("corvane.yaml", "version: 1\nname: bench\n");
  tmp.Write("environments/dev.yaml", "name: dev\nvariables:\n  - name: baseUrl\n    value: http://x\n");
  for (int f = 0; f < folders; ++f) {
    std::string folder = "group-" + std::to_string(f / 50) + "/folder-" + std::to_string(f);
    tmp.Write(folder + "/folder.yaml", "name: Folder " + std::to_string(f) + "\nseq: " + std::to_string(f % 3) + "\n");
    for (int i = 0; i < perFolder; ++i) {
      tmp.Write(folder + "/request-" + std::to_string(i) + ".yaml", LargeRequestFile(f, i));
    }
  }
}

}  // namespace corvane::bench
