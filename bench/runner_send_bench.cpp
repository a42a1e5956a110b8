// Requests per second of small sends through a Pool over keep-alive to a loopback server,
// beside the same load from the curl command line (--parallel).
//
// Then the same sends to one nginx next to wrk on that nginx, in alternating rounds: requests
// per second and CPU time per request of each side (ours from this process's own usage, wrk's
// from its usage as a child), and beside them the floor: bare libcurl, one easy handle on its
// own multi handle per thread and nothing of ours, so the figures part libcurl's own cost from
// the sender's, and the context switches per request of each. bench/runner_send_setup
// installs wrk and nginx when missing.
//
// Then the memory of steady load: resident size after 10,000 and after 200,000 sends (each with
// its own time-out), which should stay within 10 % of each other.
//
//   build/bench/runner_send_bench [requests] [workers] [steady sends]

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "core/runner/runner.h"
#include "testing/command.h"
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

// CPU seconds (user and system) of this process or of its waited-for children.
double cpuSecs(int who) {
  rusage u{};
  ::getrusage(who, &u);
  auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return secs(u.ru_utime) + secs(u.ru_stime);
}

struct Rate {
  double perSec = 0;
  double cpuUs = 0;     // per request
  double switches = 0;  // context switches per request
};

// Context switches, voluntary and not, of this process or of its waited-for children.
double switchesOf(int who) {
  rusage u{};
  ::getrusage(who, &u);
  return double(u.ru_nvcsw + u.ru_nivcsw);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// `workers` threads each running `work(take, fail)` until take() says the `total` are given
// out; the rate and this process's CPU time per request.
template <class Work>
Rate timedRate(int total, int workers, int* failedOut, Work work) {
  std::atomic<int> next{0}, failed{0};
  auto take = [&] { return next.fetch_add(1) < total; };
  auto fail = [&] { failed.fetch_add(1); };
  double cpu0 = cpuSecs(RUSAGE_SELF), sw0 = switchesOf(RUSAGE_SELF);
  auto start = std::chrono::steady_clock::now();
  {
    std::vector<std::jthread> ts;
    for (int w = 0; w < workers; ++w) ts.emplace_back([&] { work(take, fail); });
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = cpuSecs(RUSAGE_SELF) - cpu0, sw = switchesOf(RUSAGE_SELF) - sw0;
  *failedOut += failed.load();
  return {total / secs, cpu * 1e6 / total, sw / total};
}

// `total` sends of `req` from `workers` threads through one pool.
Rate sendRate(const runner::HTTPRequest& req, int total, int workers, int* failedOut) {
  base::Context ctx;
  runner::Options opts;
  opts.Pool = std::make_shared<runner::Pool>(workers);
  Rate r = timedRate(total, workers, failedOut, [&](auto take, auto fail) {
    while (take()) {
      if (runner::Send(ctx, req, opts).Status != 200) fail();
    }
  });
  opts.Pool->Close();
  return r;
}

// The floor: `total` GETs of url from `workers` threads, each one easy handle run on its own
// multi handle (as the transport runs it), the body thrown away.
Rate curlRate(const std::string& url, int total, int workers, int* failedOut) {
  return timedRate(total, workers, failedOut, [&](auto take, auto fail) {
    CURL* e = curl_easy_init();
    CURLM* m = curl_multi_init();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
    while (take()) {
      curl_multi_add_handle(m, e);
      CURLcode code = CURLE_FAILED_INIT;
      for (bool done = false; !done;) {
        int running = 0;
        if (curl_multi_perform(m, &running) != CURLM_OK) break;
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
          if (msg->msg == CURLMSG_DONE) {
            code = msg->data.result;
            done = true;
          }
        }
        if (!done) curl_multi_poll(m, nullptr, 0, 1000, nullptr);
      }
      curl_multi_remove_handle(m, e);
      long status = 0;
      curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
      if (code != CURLE_OK || status != 200) fail();
    }
    curl_easy_cleanup(e);
    curl_multi_cleanup(m);
  });
}

// wrk with one connection per thread for two seconds.
Rate wrkRate(const std::string& url, int workers) {
  double cpu0 = cpuSecs(RUSAGE_CHILDREN), sw0 = switchesOf(RUSAGE_CHILDREN);
  std::string w = std::to_string(workers);
  std::string out = testing::CommandOutput("wrk -t" + w + " -c" + w + " -d2s " + url + " 2>&1");
  double cpu = cpuSecs(RUSAGE_CHILDREN) - cpu0, sw = switchesOf(RUSAGE_CHILDREN) - sw0;
  double reqs = 0, rate = 0;
  if (auto at = out.find(" requests in "); at != std::string::npos) {
    reqs = std::atof(out.c_str() + out.rfind('\n', at) + 1);
  }
  if (auto at = out.find("Requests/sec:"); at != std::string::npos) rate = std::atof(out.c_str() + at + 13);
  if (reqs <= 0) std::fprintf(stderr, "wrk: %s\n", out.c_str());
  return {rate, reqs > 0 ? cpu * 1e6 / reqs : 0, reqs > 0 ? sw / reqs : 0};
}

// nginx on a free loopback port answering "ok" to /small; returns its process id, or -1.
pid_t startNginx(const std::string& dir, int port) {
  std::string conf = dir + "/nginx.conf";
  std::ofstream(conf) << "daemon off;\nworker_processes auto;\nuser root;\npid " << dir << "/nginx.pid;\n"
                      << "error_log " << dir << "/error.log;\nevents { worker_connections 1024; }\n"
                      << "http {\n  access_log off;\n  keepalive_requests 1000000;\n  server {\n"
                      << "    listen 127.0.0.1:" << port << ";\n"
                      << "    location = /small { default_type text/plain; return 200 'ok'; }\n  }\n}\n";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execlp("nginx", "nginx", "-p", dir.c_str(), "-c", conf.c_str(), static_cast<char*>(nullptr));
    ::execl("/usr/sbin/nginx", "nginx", "-p", dir.c_str(), "-c", conf.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/small";
  for (int i = 0; i < 100; ++i) {
    if (testing::CommandOutput("curl -s -o /dev/null -w '%{http_code}' " + url) == "200") return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid, SIGQUIT);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

// Alternating rounds of Send and wrk on one nginx; medians of each side.
void againstWrk(int total, int workers) {
  if (std::system(CORVANE_BENCH_DIR "/runner_send_setup") != 0) {
    std::fprintf(stderr, "runner_send_bench: wrk and nginx are needed (bench/runner_send_setup)\n");
    return;
  }
  testing::TempDir dir;
  int port = testing::FreePort();
  pid_t nginx = startNginx(dir.str(), port);
  if (nginx < 0) {
    std::fprintf(stderr, "runner_send_bench: nginx did not start\n");
    return;
  }
  collection::Request rec;
  rec.Type = "http";
  rec.Method = "GET";
  rec.URL = "http://127.0.0.1:" + std::to_string(port) + "/small";
  vars::Scope scope;
  base::Context ctx;
  auto built = runner::Build(ctx, rec, nullptr, scope);
  if (!built) {
    std::fprintf(stderr, "build: %s\n", built.error().message().c_str());
    return;
  }
  std::vector<double> ours, oursCPU, bare, bareCPU, theirs, theirsCPU, oursSw, bareSw, theirsSw;
  int failed = 0;
  for (int round = 0; round < 5; ++round) {
    Rate a = sendRate(*built, total, workers, &failed);
    Rate c = curlRate(rec.URL, total, workers, &failed);
    Rate b = wrkRate(rec.URL, workers);
    ours.push_back(a.perSec);
    oursCPU.push_back(a.cpuUs);
    oursSw.push_back(a.switches);
    bare.push_back(c.perSec);
    bareCPU.push_back(c.cpuUs);
    bareSw.push_back(c.switches);
    theirs.push_back(b.perSec);
    theirsCPU.push_back(b.cpuUs);
    theirsSw.push_back(b.switches);
  }
  ::kill(nginx, SIGQUIT);
  ::waitpid(nginx, nullptr, 0);
  double r = median(ours), w = median(theirs), rc = median(oursCPU), wc = median(theirsCPU);
  double f = median(bare), fc = median(bareCPU);
  // The machine is shared: its load says how far the times can be trusted (the ratios more).
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  std::printf("nginx, %d connections, medians of 5 alternating rounds (%d failed; load %s):\n", workers, failed,
              load.substr(0, load.find(' ', load.find(' ', load.find(' ') + 1) + 1)).c_str());
  std::printf("  runner.Send via Pool: %8.0f req/s, %6.1f us CPU/request\n", r, rc);
  std::printf("  bare libcurl multi:   %8.0f req/s, %6.1f us CPU/request (%.0f %% of wrk's rate, %.2fx its CPU)\n", f,
              fc, w > 0 ? 100 * f / w : 0, wc > 0 ? fc / wc : 0);
  std::printf("  wrk -t%d -c%d:          %8.0f req/s, %6.1f us CPU/request\n", workers, workers, w, wc);
  std::printf("  context switches per request: ours %.2f, bare libcurl %.2f, wrk %.2f\n", median(oursSw),
              median(bareSw), median(theirsSw));
  std::printf("  ratio: %.0f %% of wrk's rate, %.2fx wrk's CPU per request; %.2fx bare libcurl's\n",
              w > 0 ? 100 * r / w : 0, wc > 0 ? rc / wc : 0, fc > 0 ? rc / fc : 0);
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

  againstWrk(total * 2, workers);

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
