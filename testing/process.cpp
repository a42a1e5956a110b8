#include "testing/process.h"

#include <fcntl.h>
#include <cerrno>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::testing {
namespace {

// Forks a child in a process group of its own with standard input from /dev/null, standard
// output on out and error output on err (-1: inherited), in cwd (empty: this one), with the
// extra environment entries, running argv. The parent gets the pid, -1 on failure.
pid_t spawn(const std::vector<std::string>& argv, int out, int err, const std::string& cwd,
            const std::vector<std::string>& env) {
  pid_t pid = ::fork();
  if (pid != 0) {
    if (pid > 0) ::setpgid(pid, pid);
    return pid;
  }
  ::setpgid(0, 0);
  ::dup2(out, 1);
  if (err >= 0) ::dup2(err, 2);
  int in = ::open("/dev/null", O_RDONLY);
  if (in >= 0) ::dup2(in, 0);
  if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
  for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

}  // namespace

Ran Run(const std::vector<std::string>& argv, const std::string& cwd, const std::string& home,
        std::chrono::seconds timeout) {
  Ran r;
  if (argv.empty()) return r;
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return r;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return r;
  }
  std::vector<std::string> env;
  if (!home.empty()) env.push_back("HOME=" + home);
  pid_t pid = spawn(argv, out[1], err[1], cwd, env);
  ::close(out[1]);
  ::close(err[1]);
  if (pid < 0) {
    ::close(out[0]);
    ::close(err[0]);
    return r;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  char buf[65536];
  for (int open = 2; open > 0;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      r.timedOut = true;
      ::kill(-pid, SIGKILL);
      break;
    }
    int n = ::poll(fds, 2, static_cast<int>(left.count()));
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < 2 && n > 0; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<size_t>(got));
        continue;
      }
      ::close(fds[i].fd);
      fds[i].fd = -1;
      --open;
    }
  }
  for (const auto& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  // Helpers the program left behind in its group go with it.
  ::kill(-pid, SIGKILL);
  r.status = !r.timedOut && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

Background::Background(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       std::chrono::seconds wait) {
  if (argv.empty()) return;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  pid_ = spawn(argv, out[1], -1, "", env);
  ::close(out[1]);
  if (pid_ < 0) {
    ::close(out[0]);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  pollfd fd{out[0], POLLIN, 0};
  for (char c;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    int n = ::poll(&fd, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || ::read(out[0], &c, 1) != 1 || c == '\n') break;
    line_ += c;
  }
  ::close(out[0]);
}

Background::~Background() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGTERM);
  int st = 0;
  bool reaped = false;
  for (int i = 0; i < 200 && !reaped; ++i) {
    reaped = ::waitpid(pid_, &st, WNOHANG) != 0;
    if (!reaped) ::usleep(10000);
  }
  // Whatever the program left behind in its group goes with it.
  ::kill(-pid_, SIGKILL);
  if (!reaped) ::waitpid(pid_, &st, 0);
}

}  // namespace corvane::testing
