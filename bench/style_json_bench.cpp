// Re-indenting a 20 MB JSON body: prints MB/s of the style formatter and of `jq .` on the
// same file (bench/style_json_bench_setup.sh installs jq).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/base/atomicfile.h"
#include "core/style/style.h"
#include "testing/tempdir.h"

namespace {

// A compact array of records like an API's list answer, with {{var}}-free text, nested
// objects, numbers of several forms and escapes.
std::string body(size_t target) {
  // The size is tested before each record, so the result passes target by less than one record and
  // the closing bracket. A target of 0 or 1 gives "[]", which is still valid JSON.
  std::string out = "[";
  for (int i = 0; out.size() < target; ++i) {
    if (i) out += ',';
    std::string n = std::to_string(i);
    out += "{\"id\":" + n + ",\"name\":\"Пользователь " + n + "\",\"email\":\"user" + n +
           "@example.com\",\"active\":" + (i % 3 ? "true" : "false") + ",\"score\":" + n + ".25e-1" +
           ",\"tags\":[\"a\",\"b\\\"c\",\"\\u00e9\"],\"address\":{\"city\":\"Bishkek\",\"zip\":null,"
           "\"geo\":[42.87,74.59]},\"notes\":\"line one\\nline two\"}";
  }
  return out + "]";
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
  // 20u << 20 is 20,971,520 bytes. The division below uses the same 1 << 20, so all MB figures
  // here are units of 1,048,576 bytes.
  const std::string in = body(20u << 20);
  const double mb = double(in.size()) / (1 << 20);
  std::printf("style JSON re-indent of %.1f MB\n", mb);

  double best = 1e9;
  size_t outSize = 0;
  for (int rep = 0; rep < 5; ++rep) {
    auto t0 = std::chrono::steady_clock::now();
    // The output lives for one repetition and is freed after the clock has been read, so its
    // release is not part of the time.
    auto [out, ok] = corvane::style::JSON(in, "  ");
    double s = seconds(std::chrono::steady_clock::now() - t0);
    if (!ok) {
      std::printf("the formatter refused the body\n");
      return 1;
    }
    outSize = out.size();
    best = std::min(best, s);
  }
  // The rate divides the input size by the best time; the larger indented output is only printed
  // beside it.
  std::printf("  style::JSON  %8.1f MB/s  (best of 5: %.3f s, %.1f MB out)\n", mb / best, best,
              double(outSize) / (1 << 20));

  // A missing jq ends the program with status 0, because the formatter's own figures are already
  // printed by then.
  if (std::system("jq --version >/dev/null 2>&1") != 0) {
    std::printf("  jq .         not installed (bench/style_json_bench_setup.sh)\n");
    return 0;
  }
  corvane::testing::TempDir dir;
  std::string path = (dir.path() / "body.json").string();
  if (!corvane::base::WriteFileAtomic(path, in)) return 1;
  std::string cmd = "jq . '" + path + "' >/dev/null";
  double jqBest = 1e9;
  for (int rep = 0; rep < 3; ++rep) {
    auto t0 = std::chrono::steady_clock::now();
    // The time covers starting the shell and jq as well as the parsing, which the in-process
    // figure above does not have.
    if (std::system(cmd.c_str()) != 0) return 1;
    jqBest = std::min(jqBest, seconds(std::chrono::steady_clock::now() - t0));
  }
  std::printf("  jq .         %8.1f MB/s  (best of 3: %.3f s, reading the file included)\n", mb / jqBest, jqBest);
  return 0;
}
