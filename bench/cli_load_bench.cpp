// corvane-cli load of one GET against one loopback nginx, beside Debian's wrk (-t4) on the same
// nginx with the same number of connections, at 10, 50 and 500 connections, without and with
// --scripts (a test script of two tests), in alternating rounds: requests per second, p95, CPU
// time per request and peak memory of each side, medians. bench/runner_send_setup installs
// wrk and nginx when missing.
//
//   build/bench/cli_load_bench [rounds] [seconds] [connections...]

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/peers.h"
#include "testing/tempdir.h"

using namespace corvane;

namespace {

// wrk prints no 95th percentile by itself; its script hook can.
constexpr const char* kWrkScript = R"(done = function(summary, latency, requests)
  io.write(string.format("p95_us %d\n", latency:percentile(95)))
end
)";

struct Side {
  std::vector<double> rate, p95, cpuUs, rssMiB;
  int failed = 0;
  void add(double r, double p, double cpu, double total, long rssKiB) {
    rate.push_back(r);
    p95.push_back(p);
    cpuUs.push_back(total > 0 ? cpu * 1e6 / total : 0);
    rssMiB.push_back(double(rssKiB) / 1024);
  }
};

// corvane-cli load for `seconds`; its figures from the JSON report.
void ours(Side& s, const std::string& dir, const std::string& request, int conns, int seconds, bool scripts) {
  std::string report = dir + "/load.json";
  std::vector<std::string> argv = {CORVANE_CLI_PATH, "load", dir + "/col", request, "-c", std::to_string(conns),
                                   "-d", std::to_string(seconds) + "s", "--json", report};
  if (scripts) argv.push_back("--scripts");
  bench::Ran r = bench::spawn(argv);
  nlohmann::json stats;
  try {
    std::ifstream f(report);
    stats = nlohmann::json::parse(f)["stats"];
  } catch (const std::exception&) {
    r.status = -1;
  }
  if (r.status != 0 || stats["failed"].get<long long>() > 0) {
    ++s.failed;
    if (!stats.is_object()) return;
  }
  double total = double(stats["total"].get<long long>());
  s.add(stats["rps"].get<double>(), stats["latency"]["p95"].get<double>(), r.cpu, total, r.maxRssKiB);
}

void wrk(Side& s, const std::string& dir, const std::string& url, int conns, int seconds) {
  int threads = conns < 4 ? conns : 4;
  bench::Ran r = bench::spawn({"wrk", "-t" + std::to_string(threads), "-c" + std::to_string(conns),
                               "-d" + std::to_string(seconds) + "s", "-s", dir + "/p95.lua", url},
                              dir + "/wrk.out");
  double reqs = 0, rate = 0, p95 = 0;
  if (auto at = r.out.find(" requests in "); at != std::string::npos) {
    reqs = std::atof(r.out.c_str() + r.out.rfind('\n', at) + 1);
  }
  if (auto at = r.out.find("Requests/sec:"); at != std::string::npos) rate = std::atof(r.out.c_str() + at + 13);
  if (auto at = r.out.find("p95_us "); at != std::string::npos) p95 = std::atof(r.out.c_str() + at + 7) / 1000;
  if (r.status != 0 || reqs <= 0 || r.out.find("Non-2xx") != std::string::npos) {
    ++s.failed;
    if (reqs <= 0) return;
  }
  s.add(rate, p95, r.cpu, reqs, r.maxRssKiB);
}

void print(const char* name, const Side& s) {
  std::printf("    %-26s %9.0f req/s  p95 %7.3f ms  CPU %6.1f us/req  peak %7.1f MiB%s\n", name,
              bench::median(s.rate), bench::median(s.p95), bench::median(s.cpuUs), bench::median(s.rssMiB),
              s.failed ? "  (failures)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  int seconds = argc > 2 ? std::atoi(argv[2]) : 3;
  std::vector<int> conns;
  for (int i = 3; i < argc; ++i) conns.push_back(std::atoi(argv[i]));
  if (conns.empty()) conns = {10, 50, 500};
  testing::TempDir dir;
  auto nginx = bench::jsonTarget(dir.str(), "cli_load_bench", CORVANE_BENCH_DIR "/runner_send_setup");
  if (!nginx) return 1;
  std::string url = nginx->URL("/r");
  dir.Write("p95.lua", kWrkScript);

  std::printf("corvane-cli load and wrk -t4 on one nginx, %d s each, medians of %d alternating rounds\n", seconds,
              rounds);
  for (int c : conns) {
    Side plain, scripted, peer;
    for (int r = 0; r < rounds; ++r) {
      ours(plain, dir.str(), "get", c, seconds, false);
      wrk(peer, dir.str(), url, c, seconds);
      ours(scripted, dir.str(), "get", c, seconds, true);
    }
    std::printf("  %d connections (load %s):\n", c, bench::loadAverages().c_str());
    print("corvane-cli load", plain);
    print("corvane-cli load --scripts", scripted);
    print("wrk", peer);
    double rp = bench::median(peer.rate), cp = bench::median(peer.cpuUs);
    if (rp > 0 && cp > 0) {
      std::printf("    ratios to wrk: rate %.2fx, CPU per request %.2fx (with --scripts: rate %.2fx)\n",
                  bench::median(plain.rate) / rp, bench::median(plain.cpuUs) / cp, bench::median(scripted.rate) / rp);
    }
  }
  return 0;
}
