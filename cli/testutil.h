#pragma once
// Runs the built corvane-cli as a child for the tests: a clean environment (PATH and what the
// test gives), standard input from /dev/null, output captured, optionally standard output on
// a pseudo-terminal, and an interrupt sent when the test's condition first holds.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testing/server.h"
#include "testing/tempdir.h"

namespace corvane::cli::test {

struct Out {
  int code = -1;
  std::string out, err;
  bool timedOut = false;
};

struct ChildOptions {
  std::map<std::string, std::string> env{};
  bool pty = false;
  bool errPty = false;  // the error output on a pseudo-terminal
  // Polled while the child runs; when it first returns true the child gets `signal`.
  std::function<bool(const std::string& out)> interruptWhen{};
  int signal = SIGINT;
  std::chrono::seconds timeout{60};
};

// The whole file, empty when it cannot be read.
inline std::string ReadAll(const std::string& path) {
  std::string out;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[8192];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

inline Out Cli(const std::vector<std::string>& args, ChildOptions o = {}) {
  std::vector<std::string> argv{CORVANE_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  int outp[2], errp[2];
  int master = -1;
  int errMaster = -1;
  if (o.errPty) {
    int slave = -1;
    if (openpty(&errMaster, &slave, nullptr, nullptr, nullptr) != 0) return {};
    errp[0] = errMaster;
    errp[1] = slave;
  } else if (pipe(errp) != 0) {
    return {};
  }
  if (o.pty) {
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
    outp[0] = master;
    outp[1] = slave;
  } else if (pipe(outp) != 0) {
    return {};
  }
  const char* path = std::getenv("PATH");
  std::vector<std::string> envs{std::string("PATH=") + (path ? path : "/usr/bin:/bin")};
  // The sanitizer build's settings reach the child too.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* v = std::getenv(name)) envs.push_back(std::string(name) + "=" + v);
  for (const auto& [k, v] : o.env) envs.push_back(k + "=" + v);
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(outp[1], 1);
    dup2(errp[1], 2);
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : envs) e.push_back(s.data());
    e.push_back(nullptr);
    execve(a[0], a.data(), e.data());
    _exit(127);
  }
  close(outp[1]);
  close(errp[1]);
  Out r;
  bool interrupted = false;
  auto deadline = std::chrono::steady_clock::now() + o.timeout;
  int open = 2;
  pollfd fds[2] = {{outp[0], POLLIN, 0}, {errp[0], POLLIN, 0}};
  while (open > 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      r.timedOut = true;
      kill(-pid, SIGKILL);
      break;
    }
    if (o.interruptWhen && !interrupted && o.interruptWhen(r.out)) {
      interrupted = true;
      kill(pid, o.signal);
    }
    if (poll(fds, 2, 20) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {  // a pty master reads EIO once the child side closes
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? r.out : r.err).append(buf, size_t(n));
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A collection folder with a root file named Demo.
struct Coll {
  testing::TempDir dir;
  explicit Coll(std::string_view root = "version: 1\nname: Demo\n") { dir.Write("corvane.yaml", root); }
  std::string path() const { return dir.str(); }
  void Write(std::string_view rel, std::string_view content) const { dir.Write(rel, content); }
  // A GET request with a test that checks the status.
  void Get(std::string_view rel, std::string_view name, std::string_view url, int status = 200, int seq = 1) const {
    Write(rel, "name: " + std::string(name) + "\nseq: " + std::to_string(seq) + "\nmethod: GET\nurl: '" +
                   std::string(url) + "'\nscripts:\n  post: pm.test(\"status\", () => pm.response.to.have.status(" +
                   std::to_string(status) + "));\n");
  }
};

}  // namespace corvane::cli::test
