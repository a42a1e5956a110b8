// corvane-cli run next to Newman on the same collection (one GET with two tests) against one
// loopback nginx, 400 and 10,000 iterations, in alternating rounds: iterations per second, peak
// memory and CPU seconds of each side, and the ratios, from the medians. Newman comes from
// bench/newman/package-lock.json (scripts/setup installs it under build/npm); wrk and nginx
// from bench/runner_send_setup.
//
//   build/bench/cli_newman_bench [rounds] [small iterations] [large iterations]

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/peers.h"
#include "testing/command.h"
#include "testing/tempdir.h"

using namespace corvane;

namespace {

// Times whole runs of two programs on the same work and reduces them to medians and ratios. main
// builds a Postman collection around the nginx URL, so jsonTarget has to come before it. For each
// iteration count it then spawns corvane-cli and Newman in turn, so that a drift in machine load
// touches both. Each run is added to that program's Side, which report turns into one printed
// line.
struct Side {
  std::vector<double> secs, cpu, rssMiB;
  int failed = 0;
  void add(const bench::Ran& r) {
    // A failed run is counted, yet its figures still enter the medians; report only marks the
    // line.
    if (r.status != 0) ++failed;
    secs.push_back(r.seconds);
    cpu.push_back(r.cpu);
    rssMiB.push_back(double(r.maxRssKiB) / 1024);
  }
};

void report(const char* name, int iterations, const Side& s) {
  double secs = bench::median(s.secs), cpu = bench::median(s.cpu);
  // The rate comes from the median time: 400 iterations in 2 s print as 200.0 iterations/s. CPU-s
  // per s can pass 1 when a program keeps more than one core busy: 3 CPU seconds in 2 s give 1.50.
  std::printf("  %-12s %8.1f iterations/s  %7.2f s  peak %6.1f MiB  CPU %7.2f s (%.2f CPU-s per s)%s\n", name,
              iterations / secs, secs, bench::median(s.rssMiB), cpu, cpu / secs,
              s.failed ? "  (a run failed)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  std::vector<int> sizes = {argc > 2 ? std::atoi(argv[2]) : 400, argc > 3 ? std::atoi(argv[3]) : 10000};
  std::string newman = std::string(CORVANE_NPM_DIR) + "/.bin/newman";
  if (::access(newman.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "cli_newman_bench: %s is missing (scripts/setup installs it)\n", newman.c_str());
    return 1;
  }
  testing::TempDir dir;
  auto nginx = bench::jsonTarget(dir.str(), "cli_newman_bench", CORVANE_BENCH_DIR "/runner_send_setup");
  if (!nginx) return 1;
  std::string url = nginx->URL("/r");
  std::string postman = R"({"info": {"name": "Bench", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
 "item": [{"name": "Get", "request": {"method": "GET", "url": ")" +
                        url + R"("},
   "event": [{"listen": "test", "script": {"type": "text/javascript", "exec": [)";
  for (const char* t : bench::kTwoTests) {
    std::string q;
    // The test source goes inside a JSON string and only double quotes are escaped, so the texts
    // in kTwoTests must hold no backslashes or line breaks.
    for (const char* c = t; *c; ++c) q += *c == '"' ? std::string("\\\"") : std::string(1, *c);
    // A trailing '[' means the exec array is still empty, so only later entries get a comma.
    postman += (postman.back() == '[' ? "\"" : ", \"") + q + "\"";
  }
  postman += "]}}]}]}\n";
  std::string postmanFile = dir.Write("bench.postman_collection.json", postman).string();

  std::printf("corvane-cli run and Newman, one GET with two tests against nginx, medians of %d alternating rounds\n",
              rounds);
  for (int n : sizes) {
    Side ours, theirs;
    std::string iters = std::to_string(n);
    for (int r = 0; r < rounds; ++r) {
      ours.add(bench::spawn({CORVANE_CLI_PATH, "run", dir.str() + "/col", "-n", iters}));
      theirs.add(bench::spawn({newman, "run", postmanFile, "-n", iters}));
    }
    std::printf("%d iterations (load %s):\n", n, bench::loadAverages().c_str());
    report("corvane-cli", n, ours);
    report("newman", n, theirs);
    // Time and CPU are Newman's over ours, memory is ours over Newman's: 10 s against 2 s prints
    // 5.0x faster, 50 MiB against 200 MiB prints 0.25.
    double speed = bench::median(theirs.secs) / bench::median(ours.secs);
    double memory = bench::median(ours.rssMiB) / bench::median(theirs.rssMiB);
    double cpu = bench::median(theirs.cpu) / bench::median(ours.cpu);
    std::printf("  ratios: %.1fx faster, %.2f of its memory, %.1fx less CPU\n", speed, memory, cpu);
  }
  return 0;
}
