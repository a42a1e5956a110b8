// Cold start of the desktop program with a collection of 3,000 requests as its first argument:
// the time from starting the program to the page's first paint, and to the collection opened
// (InitialCollection, OpenCollection, the tree painted), then the resident memory of the
// program and its web-view processes at that moment. Goals: under 1 s and under 150 MB.
//
// The program is the test build (the page script comes from CORVANE_TEST_SCRIPT); it runs in
// a D-Bus session of its own on an Xvfb display that the benchmark starts once beforehand. The
// CPU time the processes used until then is printed beside the times, which a loaded machine
// stretches. "The page alone" is the same start without opening anything: the platform's share.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/large_collection.h"
#include "testing/tempdir.h"

namespace {

using Clock = std::chrono::steady_clock;

// The page alone, for the platform's share of the memory: painted, then left idle a moment.
const char* kIdleScript = R"JS((async () => {
  const T = (o) => window.webkit.messageHandlers.corvaneTest.postMessage(JSON.stringify(o));
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  setTimeout(() => T({ print: 'opened idle' }), 1000);
})();
)JS";

const char* kScript = R"JS((async () => {
  const T = (o) => window.webkit.messageHandlers.corvaneTest.postMessage(JSON.stringify(o));
  const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  await frame();
  await T({ print: 'painted' });
  const dir = await main.InitialCollection();
  const info = await main.OpenCollection(dir, false);
  let n = 0;
  const walk = (node) => { if (node.kind === 'request') n++; (node.children || []).forEach(walk); };
  walk(info.tree);
  const list = document.createElement('pre');
  list.textContent = n + ' requests';
  document.body.appendChild(list);
  await frame();
  await T({ print: 'opened ' + n });
})();
)JS";

struct Proc {
  int pid, ppid;
  std::string comm;
  long rssKB, pssKB;
  double cpuMs;  // user and system time so far
};

long field(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  }
  return 0;
}

std::vector<Proc> processes() {
  std::vector<Proc> out;
  DIR* d = ::opendir("/proc");
  while (dirent* e = d ? ::readdir(d) : nullptr) {
    int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::string base = "/proc/" + std::string(e->d_name);
    std::ifstream stat(base + "/stat");
    std::string s((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t open = s.find('('), close = s.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    Proc p{pid, 0, s.substr(open + 1, close - open - 1), 0, 0, 0};
    std::istringstream rest(s.substr(close + 2));
    std::string state, skip;
    unsigned long long utime = 0, stime = 0;
    rest >> state >> p.ppid;
    for (int f = 5; f < 14; ++f) rest >> skip;  // pgrp .. cmajflt
    rest >> utime >> stime;
    p.cpuMs = double(utime + stime) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
    p.rssKB = field(base + "/status", "VmRSS:");
    p.pssKB = field(base + "/smaps_rollup", "Pss:");
    out.push_back(p);
  }
  if (d) ::closedir(d);
  return out;
}

// The program and its web-view processes among the descendants of root.
std::vector<Proc> programTree(int root) {
  std::vector<Proc> all = processes(), mine;
  std::set<int> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const Proc& p : all) {
      if (tree.count(p.ppid) && !tree.count(p.pid)) grew = tree.insert(p.pid).second;
    }
  }
  for (const Proc& p : all) {
    if (tree.count(p.pid) && p.comm.rfind("dbus", 0) != 0 && p.comm != "env") mine.push_back(p);
  }
  return mine;
}

struct Memory {
  long rssKB = 0, pssKB = 0;
  double cpuMs = 0;
  std::string procs;
};

Memory memoryOf(int root) {
  Memory m;
  for (const Proc& p : programTree(root)) {
    m.rssKB += p.rssKB;
    m.pssKB += p.pssKB;
    m.cpuMs += p.cpuMs;
    m.procs += " " + p.comm + "=" + std::to_string(p.rssKB / 1024) + "/" + std::to_string(p.pssKB / 1024);
  }
  return m;
}

struct Run {
  double paintMs = -1, openMs = -1;
  Memory atOpen;
  std::string procs;
  std::string opened;
};

Run once(const std::string& display, const std::string& home, const std::string& script, const std::string& collection) {
  Run r;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return r;
  auto start = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::dup2(out[1], 1);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 2);
    std::string h = "HOME=" + home, x = "XDG_CONFIG_HOME=" + home + "/.config", dp = "DISPLAY=" + display,
                s = "CORVANE_TEST_SCRIPT=" + script;
    ::execlp("dbus-run-session", "dbus-run-session", "--", "env", "NO_AT_BRIDGE=1", h.c_str(), x.c_str(), dp.c_str(),
             s.c_str(), CORVANE_TESTHOOK, collection.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  std::string buf;
  auto deadline = start + std::chrono::seconds(60);
  while (Clock::now() < deadline && r.openMs < 0) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char chunk[4096];
    ssize_t n = ::read(out[0], chunk, sizeof chunk);
    if (n <= 0) break;
    buf.append(chunk, size_t(n));
    for (size_t nl; (nl = buf.find('\n')) != std::string::npos; buf.erase(0, nl + 1)) {
      std::string line = buf.substr(0, nl);
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (line == "painted") r.paintMs = ms;
      if (line.rfind("opened ", 0) == 0) {
        r.openMs = ms;
        r.opened = line.substr(7);
        r.atOpen = memoryOf(pid);
      }
    }
  }
  ::kill(-pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(out[0]);
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  constexpr int kRuns = 5;
  corvane::testing::TempDir col, home, files;
  corvane::bench::WriteLargeCollection(col, 300, 10);
  std::string script = files.Write("bench.js", kScript).string();
  std::string idle = files.Write("idle.js", kIdleScript).string();

  // One display for every run, so that starting X is not counted.
  int displayNo = 90 + int(::getpid() % 400);
  std::string display = ":" + std::to_string(displayNo);
  pid_t xvfb = ::fork();
  if (xvfb == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1400x900x24", "-nolisten", "tcp", nullptr);
    ::_exit(127);
  }
  std::string sock = "/tmp/.X11-unix/X" + std::to_string(displayNo);
  for (int i = 0; i < 100 && ::access(sock.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));

  std::vector<double> paint, open, rss, pss;
  bool ok = true;
  for (int i = 0; i < kRuns; ++i) {
    Run r = once(display, home.str(), script, col.str());
    if (r.openMs < 0 || r.opened != "3000" || r.paintMs < 0) {
      std::fprintf(stderr, "desktop_start_bench: run %d did not open the collection (%s)\n", i + 1, r.opened.c_str());
      ok = false;
      break;
    }
    std::printf("desktop_start_bench: run %d: first paint %5.0f ms, collection open %5.0f ms (CPU %4.0f ms), RSS %5.1f MB, "
                "PSS %5.1f MB:%s (MB RSS/PSS)\n",
                i + 1, r.paintMs, r.openMs, r.atOpen.cpuMs, r.atOpen.rssKB / 1024.0, r.atOpen.pssKB / 1024.0,
                r.atOpen.procs.c_str());
    paint.push_back(r.paintMs);
    open.push_back(r.openMs);
    rss.push_back(r.atOpen.rssKB / 1024.0);
    pss.push_back(r.atOpen.pssKB / 1024.0);
  }
  Run base = once(display, home.str(), idle, col.str());
  ::kill(xvfb, SIGTERM);
  ::waitpid(xvfb, nullptr, 0);
  if (!ok) return 1;
  std::printf("desktop_start_bench: the page alone, idle: RSS %.1f MB, PSS %.1f MB:%s (MB RSS/PSS)\n",
              base.atOpen.rssKB / 1024.0, base.atOpen.pssKB / 1024.0, base.atOpen.procs.c_str());
  std::printf("desktop_start_bench: 3000 requests, %d runs: median first paint %.0f ms, collection open %.0f ms "
              "(goal < 1000 ms); median RSS %.1f MB, PSS %.1f MB (goal < 150 MB)\n",
              kRuns, median(paint), median(open), median(rss), median(pss));
  return 0;
}
