// corvane-cli load of one GET against a loopback server: requests per second and p95, beside
// Debian's wrk on the same server with the same number of connections. Installs wrk through
// bench/load_setup when it is missing.
//
//   build/bench/cli_load_bench [connections] [seconds]

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "testing/server.h"
#include "testing/tempdir.h"

using namespace corvane;

namespace {

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The command's standard output; status through *status.
std::string capture(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int st = pclose(p);
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int connections = argc > 1 ? std::atoi(argv[1]) : 10;
  int seconds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (std::system("command -v wrk >/dev/null") != 0 && std::system(CORVANE_BENCH_DIR "/load_setup") != 0) {
    std::fprintf(stderr, "cli_load_bench: wrk is needed (bench/load_setup)\n");
    return 1;
  }
  testing::TestServer srv([](const testing::Request&) {
    return testing::Response{.headers = {{"Content-Type", "application/json"}}, .body = R"({"ok":true})"};
  });
  testing::TempDir dir;
  dir.Write("corvane.yaml", "version: 1\nname: Bench\n");
  dir.Write("get.yaml", "name: Get\nseq: 1\nmethod: GET\nurl: " + srv.URL("/r") + "\n");
  std::string report = dir.str() + "/load.json";

  int status = 0;
  capture(std::string(CORVANE_CLI_PATH) + " load " + dir.str() + " get -c " + std::to_string(connections) + " -d " +
              std::to_string(seconds) + "s --json " + report + " >/dev/null 2>&1",
          &status);
  if (status != 0) {
    std::fprintf(stderr, "corvane-cli load exited with %d\n", status);
    return 1;
  }
  auto doc = nlohmann::json::parse(readFile(report));
  const auto& stats = doc["stats"];
  std::printf("corvane-cli load -c %d -d %ds: %lld requests, %.0f requests/s, p95 %.2f ms, %lld failed\n", connections,
              seconds, stats["total"].get<long long>(), stats["rps"].get<double>(),
              stats["latency"]["p95"].get<double>(), stats["failed"].get<long long>());

  // wrk reports percentiles through its Lua hook; p95 in microseconds.
  dir.Write("p95.lua",
            "done = function(summary, latency, requests)\n"
            "  io.write(string.format(\"p95_us %d\\n\", latency:percentile(95)))\n"
            "end\n");
  int threads = connections < 4 ? connections : 4;
  std::string out = capture("wrk -t" + std::to_string(threads) + " -c" + std::to_string(connections) + " -d" +
                                std::to_string(seconds) + "s -s " + dir.str() + "/p95.lua " + srv.URL("/r"),
                            &status);
  std::smatch rps, p95;
  if (status != 0 || !std::regex_search(out, rps, std::regex(R"(Requests/sec:\s+([0-9.]+))")) ||
      !std::regex_search(out, p95, std::regex(R"(p95_us (\d+))"))) {
    std::fprintf(stderr, "wrk failed (%d):\n%s", status, out.c_str());
    return 1;
  }
  std::printf("wrk -t%d -c%d -d%ds: %.0f requests/s, p95 %.2f ms\n", threads, connections, seconds,
              std::stod(rps[1].str()), std::stod(p95[1].str()) / 1000);
  return 0;
}
