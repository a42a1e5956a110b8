// Importing an API description of 2,000 operations (about 10 MB of YAML): prints the time of
// each import.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/importer/importer.h"

namespace {

// 1,000 paths with a get and a post each; every operation carries parameters, an inline
// request schema, a referenced one and long descriptions, as generated descriptions do.
std::string description() {
  // Nesting in this YAML comes from the leading blanks alone, so each piece must keep its exact
  // indentation and its place in the order.
  std::string y = "openapi: 3.0.3\ninfo:\n  title: Large API\n  version: '1'\nservers:\n  - url: https://api.example.com/v1\n"
                  "components:\n  securitySchemes:\n    key: {type: apiKey, name: X-Key, in: header}\n  schemas:\n"
                  "    Item:\n      type: object\n      properties:\n";
  // These lines continue the properties of Item, so they have to come before "paths:" returns to
  // the first column.
  for (int p = 0; p < 30; ++p) y += "        field" + std::to_string(p) + ": {type: string, format: date-time}\n";
  y += "paths:\n";
  const std::string text(200, 'x');
  for (int i = 0; i < 1000; ++i) {
    std::string n = std::to_string(i);
    // The id parameter sits on the path, next to the methods, and so applies to both of them. Its
    // name has to match {id} in the path.
    y += "  /resources" + n + "/{id}/items:\n    parameters:\n      - {name: id, in: path, required: true, schema: {type: integer, example: 7}}\n";
    // Two methods on each of 1,000 paths give the 2,000 operations that main expects.
    for (const char* method : {"get", "post"}) {
      // i % 40 spreads the operations over 40 tags: 25 paths, and so 50 operations, for each tag.
      y += std::string("    ") + method + ":\n      tags: [group" + std::to_string(i % 40) + "]\n      summary: " + method +
           " resource " + n + "\n      description: |\n";
      // The lines of the block text are indented by eight blanks, two more than the description
      // key, or YAML would end the block.
      for (int l = 0; l < 3; ++l) y += "        " + text + "\n";
      y += "      parameters:\n";
      for (int q = 0; q < 5; ++q) {
        y += "        - name: filter" + std::to_string(q) + "\n          in: query\n          description: " + text +
             "\n          schema: {type: string, enum: [a, b, c]}\n";
      }
      y += "      requestBody:\n        content:\n          application/json:\n            schema:\n"
           "              type: object\n              properties:\n";
      for (int p = 0; p < 25; ++p) {
        // One-line braces keep each property on a single line. The description is quoted and cut
        // to the first 60 characters of text.
        y += "                prop" + std::to_string(p) + ": {type: integer, description: '" + text.substr(0, 60) + "'}\n";
      }
      // Every operation refers to the one Item schema, so the importer meets the same reference
      // 2,000 times, next to 25 inline properties each time.
      y += "                item: {$ref: '#/components/schemas/Item'}\n"
           "      responses:\n        200:\n          description: ok\n";
    }
  }
  return y;
}

}  // namespace

int main() {
  constexpr int kRuns = 5;
  // Built once, outside the clock, so that the runs time the import alone, on identical input.
  const std::string doc = description();
  std::vector<double> ms;
  for (int run = 0; run < kRuns; ++run) {
    auto start = std::chrono::steady_clock::now();
    auto r = corvane::importer::OpenAPI(doc);
    auto end = std::chrono::steady_clock::now();
    // One request per operation is expected. The check comes after the end time is taken, and a
    // wrong count stops the program before it prints any timing.
    if (!r || r->Stats().Requests != 2000) {
      std::fprintf(stderr, "importer_openapi_bench: unexpected import result\n");
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  // Sorting puts the best time first, the worst last and the median of the five at index 2.
  std::sort(ms.begin(), ms.end());
  std::printf("importer_openapi_bench: 2000 operations, %.1f MB of YAML: median %.0f ms, best %.0f ms, worst %.0f ms\n",
              double(doc.size()) / 1e6, ms[ms.size() / 2], ms.front(), ms.back());
  return 0;
}
