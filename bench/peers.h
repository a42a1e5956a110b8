#pragma once
// What the benchmarks that race a peer program share: nginx on loopback as the target, a child
// run with its wall time, CPU time, context switches and peak memory, medians, and the
// machine's load (it is shared, and the figures move with it).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/command.h"

extern char** environ;

namespace corvane::bench {

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The three load averages, as /proc/loadavg gives them.
inline std::string loadAverages() {
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  size_t cut = 0;
  for (int i = 0; i < 3 && cut != std::string::npos; ++i) cut = load.find(' ', cut + (i ? 1 : 0));
  return load.substr(0, cut);
}

struct Ran {
  int status = -1;
  double seconds = 0;
  double cpu = 0;       // user and system seconds
  double switches = 0;  // voluntary and involuntary
  long maxRssKiB = 0;
  std::string out;      // standard output, when asked for
};

// Runs argv with standard input from /dev/null and the error output thrown away; standard
// output goes to outFile (thrown away when empty).
inline Ran spawn(const std::vector<std::string>& argv, const std::string& outFile = "") {
  std::vector<char*> a;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outFile.empty() ? "/dev/null" : outFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  Ran r;
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), environ) == 0) {
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    r.cpu = secs(ru.ru_utime) + secs(ru.ru_stime);
    r.switches = double(ru.ru_nvcsw + ru.ru_nivcsw);
    r.maxRssKiB = ru.ru_maxrss;
  }
  posix_spawn_file_actions_destroy(&fa);
  if (!outFile.empty()) {
    std::ifstream f(outFile);
    r.out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  return r;
}

// nginx on a loopback port, one worker per core; `locations` is the text of its server block's
// locations. Stops it when it goes.
class Nginx {
 public:
  Nginx(const std::string& dir, int port, const std::string& locations, const std::string& probe) : port_(port) {
    std::string conf = dir + "/nginx.conf";
    std::ofstream(conf) << "daemon off;\nworker_processes auto;\nuser root;\npid " << dir << "/nginx.pid;\n"
                        << "error_log " << dir << "/error.log;\nevents { worker_connections 4096; }\n"
                        << "http {\n  access_log off;\n  keepalive_requests 1000000;\n  server {\n"
                        << "    listen 127.0.0.1:" << port << " backlog=4096;\n"
                        << locations << "  }\n}\n";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execlp("nginx", "nginx", "-p", dir.c_str(), "-c", conf.c_str(), static_cast<char*>(nullptr));
      ::execl("/usr/sbin/nginx", "nginx", "-p", dir.c_str(), "-c", conf.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 100; ++i) {
      if (testing::CommandOutput("curl -s -o /dev/null -w '%{http_code}' " + URL(probe)) == "200") {
        up_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Nginx() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGQUIT);
    ::waitpid(pid_, nullptr, 0);
  }
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  bool Up() const { return up_; }
  std::string URL(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int port_;
  pid_t pid_ = -1;
  bool up_ = false;
};

// Whether wrk and nginx are there, installing them through the setup script beside the
// benchmarks when not.
inline bool haveWrkAndNginx(const char* setupScript) {
  auto have = [] {
    return testing::CommandOutput("command -v wrk; command -v nginx || ls /usr/sbin/nginx").find("nginx") !=
               std::string::npos &&
           testing::CommandOutput("command -v wrk").find("wrk") != std::string::npos;
  };
  return have() || (std::system(setupScript) == 0 && have());
}

// The test script both sides of the run and load benchmarks run: two tests of the answer.
inline constexpr const char* kTwoTests[] = {
    R"(pm.test("status is 200", function () { pm.response.to.have.status(200); });)",
    R"(pm.test("body says ok", function () { pm.expect(pm.response.json().ok).to.equal(true); });)",
};

// nginx answering {"ok":true} at /r, installed by the setup script when missing, and beside it
// the collection col/ in dir: one GET of that address with the two tests. Null, with the
// reason on the error output, when nginx cannot be had.
inline std::unique_ptr<Nginx> jsonTarget(const std::string& dir, const char* who, const char* setupScript) {
  if (!haveWrkAndNginx(setupScript)) {
    std::fprintf(stderr, "%s: wrk and nginx are needed (bench/runner_send_setup)\n", who);
    return nullptr;
  }
  auto nginx = std::make_unique<Nginx>(
      dir, testing::FreePort(), "    location = /r { default_type application/json; return 200 '{\"ok\":true}'; }\n",
      "/r");
  if (!nginx->Up()) {
    std::fprintf(stderr, "%s: nginx did not start\n", who);
    return nullptr;
  }
  std::filesystem::create_directories(dir + "/col");
  std::ofstream(dir + "/col/corvane.yaml", std::ios::trunc) << "version: 1\nname: Bench\n";
  std::ofstream(dir + "/col/get.yaml", std::ios::trunc) << "name: Get\nseq: 1\nmethod: GET\nurl: " << nginx->URL("/r")
                                                        << "\nscripts:\n  post: |\n    " << kTwoTests[0] << "\n    "
                                                        << kTwoTests[1] << "\n";
  return nginx;
}

}  // namespace corvane::bench
