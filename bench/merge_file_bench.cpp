// The field-level merge of a request with 500 headers and 200 examples changed on both
// sides, next to git merge-file on the same three texts.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/merge/merge.h"
#include "testing/gitkit.h"
#include "testing/tempdir.h"

namespace {

using Clock = std::chrono::steady_clock;

// The copy is sorted, not the caller's samples. It must hold at least one value; for 31 runs the
// result is at index 15.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// side 0 is the base; sides 1 and 2 change different headers and examples, and both change
// every fiftieth header.
std::string request(int side) {
  std::string s = "type: http\nname: Big request\nmethod: POST\nurl: https://api.example.com/items\nheaders:\n";
  for (int i = 0; i < 500; ++i) {
    std::string value = "value-" + std::to_string(i);
    // Side 1 changes the 250 even headers, which already include the multiples of 50. Side 2
    // changes the 250 odd ones and those multiples. Header 51 is thus changed by one side, while
    // header 50 becomes value-50-ours and value-50-theirs and conflicts.
    if (side == 1 && (i % 2 == 0 || i % 50 == 0)) value += "-ours";
    if (side == 2 && (i % 2 == 1 || i % 50 == 0)) value += "-theirs";
    s += "  - name: X-Header-" + std::to_string(i) + "\n    value: " + value + "\n";
  }
  s += "examples:\n";
  for (int i = 0; i < 200; ++i) {
    // Side 2 changes the status of examples 1, 4, 7 and so on, side 1 the body of 0, 3, 6 and so
    // on. No example is changed by both, so the examples add no conflicts.
    int status = side == 2 && i % 3 == 1 ? 201 : 200;
    std::string body = "{\"id\": " + std::to_string(i) + (side == 1 && i % 3 == 0 ? ", \"ours\": true" : "") + "}";
    s += "  - name: Example " + std::to_string(i) + "\n    status: " + std::to_string(status) +
         "\n    body: '" + body + "'\n";
  }
  return s;
}

}  // namespace

int main() {
  using namespace corvane;
  const std::string base = request(0), ours = request(1), theirs = request(2);
  auto first = merge::File("api/big.yaml", base, ours, theirs);
  // Headers 0, 50, 100 up to 450 are the ten changed differently on both sides. This call is not
  // timed; it confirms the input before the runs.
  if (!first || first->Conflicts.size() != 10) {
    std::fprintf(stderr, "unexpected merge result\n");
    return 1;
  }

  testing::TempDir dir;
  // The files get the names used in the git command below. The pairs hold pointers, so the texts
  // are not copied.
  for (auto [name, text] : {std::pair{"base", &base}, {"ours", &ours}, {"theirs", &theirs}}) {
    std::ofstream(dir.str() + "/" + name) << *text;
  }

  const int runs = 31;
  std::vector<double> field, lines;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    auto r = merge::File("api/big.yaml", base, ours, theirs);
    field.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    if (!r) return 1;
    t0 = Clock::now();
    // With -p the merge goes to standard output and the file ours stays as it was, so each run
    // merges the same input. git merge-file exits with the number of conflicts, so a nonzero
    // status is expected here.
    testing::Sh(dir.str(), "git merge-file -p ours base theirs >/dev/null");
    lines.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::printf("merge File, 500 headers and 200 examples, %zu bytes, 10 conflicts: %.0f µs a call (median of %d)\n",
              ours.size(), median(field), runs);
  std::printf("git merge-file -p on the same texts (through sh): %.0f µs a call\n", median(lines));
  return 0;
}
