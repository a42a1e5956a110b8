// Reads the 5.4 MB page of orders into a document and frees it again, with the library's
// event parser and with our own reader, and prints the medians beside Node's JSON.parse of
// the same text (bench/base_json_parse.js). The rows marked "glibc default" run with the
// allocator's small freed blocks kept aside unmerged, as before base changed that setting.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/orders_body.h"
#include "core/base/json.h"
#include "core/base/json_library.h"
#include "testing/command.h"

namespace {

using namespace corvane;
using clock_type = std::chrono::steady_clock;

double ms(clock_type::time_point a, clock_type::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Timing {
  std::vector<double> parse, free;
};

// glibc's own limit for the blocks it keeps aside, and none.
constexpr int kDefaultFast = 64 * int(sizeof(size_t)) / 4;
constexpr int kNoFast = 0;

template <class Parse>
bool measure(const std::string& text, Parse parse, Timing& t, int fast = kNoFast) {
  mallopt(M_MXFAST, fast);
  auto t0 = clock_type::now();
  auto doc = parse(text);
  auto t1 = clock_type::now();
  if (!doc) return false;
  { auto gone = std::move(*doc); }
  auto t2 = clock_type::now();
  mallopt(M_MXFAST, kNoFast);
  t.parse.push_back(ms(t0, t1));
  t.free.push_back(ms(t1, t2));
  return true;
}

void print(const char* name, const Timing& t) {
  std::printf("  %-30s parse %6.1f ms, free %5.1f ms, together %6.1f ms\n", name, median(t.parse),
              median(t.free), median(t.parse) + median(t.free));
}

}  // namespace

int main() {
  const std::string text = bench::OrdersBody();
  const int runs = 15;
  auto library = [](const std::string& s) { return base::ParseJSONByLibrary(s); };
  auto ours = [](const std::string& s) { return base::ParseJSON(s); };
  auto libraryOrdered = [](const std::string& s) { return base::ParseOrderedJSONByLibrary(s); };
  auto oursOrdered = [](const std::string& s) { return base::ParseOrderedJSON(s); };

  // Both readers must agree before their times mean anything.
  if (*library(text) != *ours(text) || *libraryOrdered(text) != *oursOrdered(text)) {
    std::fprintf(stderr, "the readers disagree on the body\n");
    return 1;
  }
  Timing a0, b0, a, b, c0, c, d;
  // Alternating runs share whatever the machine's load does to them.
  for (int r = 0; r < runs; ++r) {
    if (!measure(text, library, a0, kDefaultFast) || !measure(text, ours, b0, kDefaultFast) ||
        !measure(text, library, a) || !measure(text, ours, b) ||
        !measure(text, libraryOrdered, c0, kDefaultFast) || !measure(text, libraryOrdered, c) ||
        !measure(text, oursOrdered, d)) {
      std::fprintf(stderr, "the body did not parse\n");
      return 1;
    }
  }
  std::printf("json parse: %.1f MB body, medians of %d runs\n", double(text.size()) / (1 << 20),
              runs);
  print("library, glibc default", a0);
  print("ParseJSON, glibc default", b0);
  print("library", a);
  print("ParseJSON", b);
  print("ordered library, glibc def.", c0);
  print("ordered library", c);
  print("ParseOrderedJSON", d);

  auto dir = std::filesystem::temp_directory_path() / "corvane-json-parse-bench";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "body.json") << text;
  std::string out = testing::CommandOutput("node " CORVANE_BENCH_DIR "/base_json_parse.js " +
                                           (dir / "body.json").string() + " " +
                                           std::to_string(runs) + " 2>&1");
  std::fputs(out.empty() ? "  JSON.parse: node did not run\n" : out.c_str(), stdout);
  std::filesystem::remove_all(dir);
  return 0;
}
