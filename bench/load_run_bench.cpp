// A load test of many small requests against a loopback server, next to wrk with the same
// number of connections against the same server: requests per second and p95 of both.
// Installs wrk through bench/load_setup when it is missing.
//
//   build/bench/load_run_bench [requests] [workers]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/load/load.h"
#include "core/workspace/workspace.h"
#include "testing/command.h"
#include "testing/server.h"
#include "testing/tempdir.h"

using namespace corvane;

namespace {

// wrk prints no 95th percentile by itself; its script hook can.
constexpr const char* kWrkScript = R"(done = function(summary, latency, requests)
  io.write(string.format("p95_us %d\n", latency:percentile(95)))
end
)";

std::string after(const std::string& out, const std::string& prefix) {
  auto at = out.find(prefix);
  if (at == std::string::npos) return "?";
  auto end = out.find('\n', at);
  std::string rest = out.substr(at + prefix.size(), end - at - prefix.size());
  auto first = rest.find_first_not_of(' ');
  return first == std::string::npos ? "?" : rest.substr(first);
}

}  // namespace

int main(int argc, char** argv) {
  int64_t total = argc > 1 ? std::atoll(argv[1]) : 100000;
  int64_t workers = argc > 2 ? std::atoll(argv[2]) : 50;
  testing::TestServer srv([](const testing::Request&) { return testing::Response{.body = "ok"}; });

  testing::TempDir coll;
  coll.Write("corvane.yaml", "version: 1\nname: bench\n");
  coll.Write("ping.yaml", "type: http\nname: Ping\nmethod: GET\nurl: " + srv.URL("/ping") + "\n");
  auto ws = workspace::Workspace::Open(coll.str(), nullptr, "");
  if (!ws) {
    std::fprintf(stderr, "open: %s\n", ws.error().message().c_str());
    return 1;
  }
  auto req = (*ws)->Request("ping.yaml");
  load::Options o;
  o.Workers = workers;
  o.Count = total;
  auto s = load::Run(base::Context::Background(), **ws, *req, nullptr, o);
  if (!s) {
    std::fprintf(stderr, "run: %s\n", s.error().message().c_str());
    return 1;
  }
  std::printf("load.Run: %lld requests, %lld workers, %d connections, %lld failed: %.0f req/s, p95 %.3f ms\n",
              (long long)s->Total, (long long)workers, srv.Connections(), (long long)s->Failed, s->RPS,
              s->Latency.P95);

  if (testing::CommandOutput("command -v wrk").empty() && std::system(CORVANE_BENCH_DIR "/load_setup") != 0) {
    std::fprintf(stderr, "load_run_bench: wrk is needed (bench/load_setup)\n");
    return 1;
  }
  std::string script = coll.Write("p95.lua", kWrkScript).string();
  std::string out = testing::CommandOutput("wrk -t4 -c" + std::to_string(workers) + " -d10s -s " + script + " " +
                                           srv.URL("/ping") + " 2>&1");
  std::string p95 = after(out, "p95_us");
  double p95ms = p95 == "?" ? 0 : std::atof(p95.c_str()) / 1000.0;
  std::printf("wrk -t4 -c%lld -d10s: %s req/s, p95 %.3f ms\n", (long long)workers, after(out, "Requests/sec:").c_str(),
              p95ms);
  return 0;
}
