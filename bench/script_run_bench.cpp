// Cost of one script run: a small test script, and one that loads crypto-js; medians, back to
// back and 5 ms apart. Beside them Node's vm running the same test script in a fresh context
// that defines the same prelude (bench/script_run_vm.js), and the memory one more script
// thread takes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/script/script.h"
#include "testing/command.h"
#include "testing/tempdir.h"

using namespace corvane;

namespace {

// A number from /proc/self/status ("VmRSS:" in KiB, "Threads:").
long status(const char* field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.starts_with(field)) return std::atol(line.c_str() + std::string_view(field).size());
  }
  return -1;
}

// Median microseconds per Run; with a pause, runs are spaced as sends space them and only the
// Run calls are timed.
double perRun(const char* code, int runs, std::chrono::microseconds pause = {}) {
  script::Vars vars = script::NewVars();
  vars.Environment.Values = {{"token", "abc"}};
  script::Request req{"GET", "http://api.example.test/users/1", {{"Accept", "application/json", false}}, ""};
  script::Response resp{200, "OK", {{"Content-Type", "application/json", false}}, R"({"id":1,"name":"Ann"})", 12.0, 21};
  script::Info info{"test", "dev", "Get user", "users/get.yaml", 0, 1};
  auto ctx = base::Context::Background();
  // The thread's first run pays for the engine and the programs; it is not counted.
  script::Run(ctx, "bench", code, vars, req, &resp, info, std::chrono::seconds(10));
  std::vector<double> took;
  for (int i = 0; i < runs; ++i) {
    if (pause.count()) std::this_thread::sleep_for(pause);
    auto start = std::chrono::steady_clock::now();
    auto r = script::Run(ctx, "bench", code, vars, req, &resp, info, std::chrono::seconds(10));
    took.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!r.Errors.empty()) {
      std::fprintf(stderr, "bench script failed: %s\n", r.Errors[0].c_str());
      return -1;
    }
  }
  std::sort(took.begin(), took.end());
  return took[took.size() / 2];
}

// The machine's load averages, since the machine is shared and figures move with it.
void printLoad(const char* when) {
  std::ifstream f("/proc/loadavg");
  double l1 = 0, l5 = 0, l15 = 0;
  f >> l1 >> l5 >> l15;
  std::printf("machine load %s: %.2f %.2f %.2f (1, 5, 15 min)\n", when, l1, l5, l15);
}

// Resident memory per script thread: runs that overlap in time each need a thread of their own.
void perThread(const char* code, int threads) {
  auto busy = std::string("var t0 = Date.now(); while (Date.now() - t0 < 200) {}") + code;
  long rss0 = status("VmRSS:"), threads0 = status("Threads:");
  {
    std::vector<std::jthread> ts;
    for (int i = 0; i < threads; ++i) ts.emplace_back([&] { perRun(busy.c_str(), 1); });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // their housekeeping after the runs
  long added = status("Threads:") - threads0;
  long rss = status("VmRSS:") - rss0;
  std::printf("script threads: %ld more after %d overlapping runs, %.1f MiB more resident, %.1f MiB per thread\n",
              added, threads, double(rss) / 1024, added > 0 ? double(rss) / 1024 / double(added) : 0.0);
}

}  // namespace

int main() {
  const char* small =
      "pm.test('status', function () { pm.response.to.have.status(200); });"
      "pm.test('body', function () { pm.expect(pm.response.json().name).to.equal('Ann'); });"
      "pm.environment.set('seen', pm.response.json().id);";
  const char* crypto =
      "pm.test('hmac', function () {"
      " pm.expect(CryptoJS.HmacSHA256('msg', pm.environment.get('token')).toString()).to.have.lengthOf(64); });";
  using std::chrono::milliseconds;
  printLoad("before");
  std::printf("script_run small test script, back to back: %.1f us/run (median)\n", perRun(small, 2000));
  std::printf("script_run small test script, 5 ms apart:   %.1f us/run (median)\n", perRun(small, 500, milliseconds(5)));
  std::printf("script_run with crypto-js, back to back:    %.1f us/run (median)\n", perRun(crypto, 200));
  std::printf("script_run with crypto-js, 5 ms apart:      %.1f us/run (median)\n", perRun(crypto, 200, milliseconds(5)));
  perThread(small, 4);

  testing::TempDir dir;
  std::string file = dir.str() + "/small.js";
  std::ofstream(file) << small;
  std::string out = testing::CommandOutput("node " CORVANE_BENCH_DIR "/script_run_vm.js " CORVANE_PRELUDE_DIR " " + file + " 2>&1");
  std::fputs(out.empty() ? "node vm: node did not run\n" : out.c_str(), stdout);
  printLoad("after");
  return 0;
}
