// Parsing a large query or form body: 50,000 distinct keys (about 440 KB), the size an OAuth
// 1.0a signature reads from a form body, and the same keys repeated.
//
//   build/bench/base_query_bench [keys]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/base/url.h"

using namespace corvane;

int main(int argc, char** argv) {
  int keys = argc > 1 ? std::atoi(argv[1]) : 50000;
  std::string distinct, repeated;
  for (int i = 0; i < keys; ++i) {
    if (i) {
      distinct += '&';
      repeated += '&';
    }
    distinct += "key" + std::to_string(i) + "=value";
    repeated += "key" + std::to_string(i % 100) + "=value";
  }
  for (auto [name, text] : {std::pair{"distinct keys", &distinct}, std::pair{"100 keys repeated", &repeated}}) {
    auto start = std::chrono::steady_clock::now();
    base::Values v = base::ParseQuery(*text);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("ParseQuery, %d pairs, %s (%zu bytes): %zu keys in %.1f ms\n", keys, name, text->size(),
                v.entries().size(), ms);
  }
  return 0;
}
