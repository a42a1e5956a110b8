// Requests per second of small sends through a Pool over keep-alive to a loopback server,
// beside the same load from the curl command line (--parallel).
//
// Then the memory of steady load: resident size after 10,000 and after 200,000 sends (each with
// its own time-out), which should stay within 10 % of each other.
//
//   build/bench/runner_send_bench [requests] [workers] [steady sends]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "core/runner/runner.h"
#include "testing/server.h"
#include "testing/tempdir.h"

using namespace corvane;

namespace {

// Resident set size in KiB, from /proc.
long rssKiB() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  int total = argc > 1 ? std::atoi(argv[1]) : 10000;
  int workers = argc > 2 ? std::atoi(argv[2]) : 8;
  int steady = argc > 3 ? std::atoi(argv[3]) : 200000;
  testing::TestServer srv([](const testing::Request&) { return testing::Response{.body = "ok"}; });

  collection::Request rec;
  rec.Type = "http";
  rec.Method = "GET";
  rec.URL = srv.URL("/small");
  vars::Scope scope;
  base::Context ctx;
  auto built = runner::Build(ctx, rec, nullptr, scope);
  if (!built) {
    std::fprintf(stderr, "build: %s\n", built.error().message().c_str());
    return 1;
  }
  runner::Options opts;
  opts.Pool = std::make_shared<runner::Pool>(workers);

  std::atomic<int> next{0}, failed{0};
  auto start = std::chrono::steady_clock::now();
  {
    std::vector<std::jthread> ts;
    for (int w = 0; w < workers; ++w) {
      ts.emplace_back([&] {
        while (next.fetch_add(1) < total) {
          auto r = runner::Send(ctx, *built, opts);
          if (r.Status != 200) failed.fetch_add(1);
        }
      });
    }
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  opts.Pool->Close();
  std::printf("runner.Send via Pool: %d requests, %d workers, %d connections, %d failed: %.0f req/s\n", total,
              workers, srv.Connections(), failed.load(), total / secs);

  testing::TempDir dir;
  std::string cfg = dir.str() + "/urls.txt";
  {
    std::ofstream f(cfg);
    for (int i = 0; i < total; ++i) f << "url = \"" << rec.URL << "\"\noutput = \"/dev/null\"\n";
  }
  int before = srv.Connections();
  std::string cmd = "curl -s --parallel --parallel-immediate --parallel-max " + std::to_string(workers) + " -K " + cfg + " >/dev/null 2>&1";
  start = std::chrono::steady_clock::now();
  int rc = std::system(cmd.c_str());
  secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("curl --parallel:      %d requests, %d parallel, %d connections, exit %d: %.0f req/s\n", total, workers,
              srv.Connections() - before, rc, total / secs);

  // Steady load through one pool: resident size after the first 10,000 sends and at the end.
  runner::Options steadyOpts;
  steadyOpts.Pool = std::make_shared<runner::Pool>(workers);
  std::atomic<int> sent{0};
  std::atomic<long> rssAt10k{0};
  {
    std::vector<std::jthread> ts;
    for (int w = 0; w < workers; ++w) {
      ts.emplace_back([&] {
        int n;
        while ((n = sent.fetch_add(1)) < steady) {
          runner::Send(ctx, *built, steadyOpts);
          if (n % 1000 == 0) srv.Clear();  // the test server's own log is not the sender's memory
          if (n == 10000) rssAt10k = rssKiB();
        }
      });
    }
  }
  steadyOpts.Pool->Close();
  long end = rssKiB();
  std::printf("steady load: RSS after 10,000 sends %ld KiB, after %d sends %ld KiB (%+.1f %%)\n", rssAt10k.load(),
              steady, end, rssAt10k > 0 ? 100.0 * double(end - rssAt10k) / double(rssAt10k) : 0.0);
  return 0;
}
