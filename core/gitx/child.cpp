/*
 * Runs one program to its end and gathers its output in a single poll loop. Pipes carry the input
 * and the two outputs, a pidfd announces the exit, and a wake pipe turns the context's cancel
 * callback into an event that poll can see, so one thread handles them all. A failure before the
 * child runs returns early with startError set. Once the loop ends, the cancel hook is removed,
 * what is left of the process group is killed where needed, and the wait status is decoded into
 * the result.
 */
#include "core/gitx/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace corvane::gitx::internal {

namespace {

using Clock = std::chrono::steady_clock;
// How long the group may take to obey SIGTERM after a cancel before SIGKILL follows.
constexpr auto kTermGrace = std::chrono::seconds(2);
// After the child exits, how long stragglers holding its pipes may keep us reading.
constexpr auto kDrainLimit = std::chrono::seconds(2);

// Owns one descriptor, with -1 for none. Closing it early through reset also tells the poll loop
// that this stream is finished.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Close-on-exec keeps the parent's ends out of the child; the dup2 copies on 0, 1 and 2 do not
// inherit that flag and stay open. On failure errno is left for the caller.
bool makePipe(Fd& r, Fd& w) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return false;
  r.fd = p[0];
  w.fd = p[1];
  return true;
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Writes without letting a closed pipe raise SIGPIPE in the process.
ssize_t writeNoSignal(int fd, const char* data, size_t n) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  // The signal from a failed write goes to the writing thread, so blocking it here leaves it
  // pending instead of delivered.
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  ssize_t w = ::write(fd, data, n);
  int saved = errno;
  if (w < 0 && saved == EPIPE) {
    timespec zero{0, 0};
    // Takes the pending SIGPIPE away before the old mask returns; otherwise it would be delivered
    // at that moment.
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return w;
}

// Timeout for poll: -1 waits without limit, 0 means the time has passed. The count is cut to whole
// milliseconds, so one is added: 1.6 ms left gives 2, and poll does not return just short of the
// deadline.
int pollMs(std::optional<Clock::time_point> until) {
  if (!until) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*until - Clock::now()).count();
  return left < 0 ? 0 : int(left) + 1;
}

}  // namespace

ChildResult RunChild(const base::Context& ctx, const ChildSpec& spec) {
  ChildResult res;
  if (ctx.Done()) {
    res.killed = true;
    res.startError = "context done before start";
    return res;
  }

  Fd outR, outW, errR, errW, inR, inW, wakeR, wakeW;
  if (!makePipe(outR, outW) || !makePipe(errR, errW) || !makePipe(wakeR, wakeW) ||
      (spec.stdinBytes && !makePipe(inR, inW))) {
    res.startError = std::strerror(errno);
    return res;
  }

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (spec.stdinBytes) {
    posix_spawn_file_actions_adddup2(&fa, inR.fd, 0);
  } else {
    // Without input the child reads end of file at once instead of sharing the parent's standard
    // input.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&fa, outW.fd, 1);
  posix_spawn_file_actions_adddup2(&fa, errW.fd, 2);
  // The actions run in the child before the program is executed, so a relative bin is resolved
  // from this folder.
  if (!spec.dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, spec.dir.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  // Blocked and ignored signals would carry over to the new program, so it starts with an empty
  // mask and default handling for these four.
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGHUP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Its own session: no controlling terminal to prompt on, and one group to signal.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETSIGDEF);

  // The arrays only borrow pointers into spec, which outlives the spawn, and each must end with a
  // null.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(spec.bin.c_str()));
  for (auto& a : spec.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : spec.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, spec.bin.c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    res.startError = std::strerror(rc);
    return res;
  }
  res.started = true;
  // The parent must drop its copies of the child's ends: an open outW or errW would keep the reads
  // from ever seeing end of file, and an open inR would hide that the reader has gone.
  outW.reset();
  errW.reset();
  inR.reset();

  // Becomes readable when the child exits. If the call fails the value is -1, and the loop asks
  // waitpid every 20 ms instead.
  int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
  Fd pidFd(pidfd);

  int wakeFd = wakeW.fd;
  // The callback only writes a byte; the signals are sent from the loop.
  uint64_t hook = ctx.OnCancel([wakeFd] {
    char c = 'x';
    [[maybe_unused]] ssize_t w = ::write(wakeFd, &c, 1);
  });

  setNonBlocking(outR.fd);
  setNonBlocking(errR.fd);
  // A blocking write to a full pipe could deadlock: the child would wait for its output to be read
  // while this thread waits for it to read.
  if (inW.fd >= 0) setNonBlocking(inW.fd);

  size_t inPos = 0;
  bool reaped = false;
  int status = 0;
  bool terminating = false, hardKilled = false;
  std::optional<Clock::time_point> killAt, drainUntil;
  char buf[65536];

  // Collects the exit status at most once and starts the drain clock at that moment. Without block
  // it returns at once while the child still runs.
  auto reap = [&](bool block) {
    if (reaped) return;
    pid_t r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
    if (r == pid) {
      reaped = true;
      drainUntil = Clock::now() + kDrainLimit;
    }
  };

  // With nothing to write, closing now gives the child its end of file.
  if (spec.stdinBytes && spec.stdinBytes->empty()) inW.reset();

  while (true) {
    if (reaped && outR.fd < 0 && errR.fd < 0) break;
    if (reaped && drainUntil && Clock::now() >= *drainUntil) break;

    std::vector<pollfd> fds;
    auto add = [&](int fd, short ev) {
      if (fd >= 0) fds.push_back({fd, ev, 0});
    };
    add(outR.fd, POLLIN);
    add(errR.fd, POLLIN);
    add(inW.fd, POLLOUT);
    add(wakeR.fd, POLLIN);
    if (!reaped) add(pidFd.fd, POLLIN);

    // Later lines override earlier ones. The 20 ms step may replace the kill deadline, which is
    // harmless because that deadline is checked again in every round.
    std::optional<Clock::time_point> until;
    if (terminating && !hardKilled) until = killAt;
    if (reaped) until = drainUntil;
    if (!reaped && pidFd.fd < 0) until = Clock::now() + std::chrono::milliseconds(20);
    int n = ::poll(fds.data(), fds.size(), pollMs(until));
    if (n < 0 && errno != EINTR) break;

    if (terminating && !hardKilled && killAt && Clock::now() >= *killAt) {
      ::kill(-pid, SIGKILL);
      hardKilled = true;
    }
    if (pidFd.fd < 0) reap(false);

    for (auto& p : fds) {
      if (!p.revents) continue;
      if (p.fd == outR.fd || p.fd == errR.fd) {
        bool isOut = p.fd == outR.fd;
        ssize_t r = ::read(p.fd, buf, sizeof buf);
        if (r > 0) {
          std::string& dst = isOut ? res.out : res.err;
          size_t limit = isOut ? spec.outLimit : spec.errLimit;
          // With a limit of 10 and 8 bytes held, room is 2: a read of 5 keeps 2 and, on standard
          // output, sets outTooLarge. Error output past its limit is still read and dropped, so
          // the child does not block on a full pipe.
          size_t room = limit - std::min(limit, dst.size());
          dst.append(buf, std::min(size_t(r), room));
          if (isOut && size_t(r) > room && !res.outTooLarge) {
            // Past the bound the caller would get a cut text: stop the command instead.
            res.outTooLarge = true;
            ::kill(-pid, SIGKILL);
            hardKilled = terminating = true;
          }
        } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
          (isOut ? outR : errR).reset();
        }
      } else if (p.fd == inW.fd) {
        const std::string& in = *spec.stdinBytes;
        ssize_t w = writeNoSignal(inW.fd, in.data() + inPos, in.size() - inPos);
        if (w > 0) inPos += size_t(w);
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || inPos >= in.size()) inW.reset();
      } else if (p.fd == wakeR.fd) {
        // Closed after the first event, or the unread byte would wake every later poll.
        wakeR.reset();
        // A command already being stopped for too much output is not marked as killed by the
        // context.
        if (!terminating) {
          terminating = true;
          res.killed = true;
          ::kill(-pid, SIGTERM);
          killAt = Clock::now() + kTermGrace;
        }
      } else if (p.fd == pidFd.fd) {
        reap(false);
      }
    }
  }

  // Must come before wakeW is closed on return, since the callback holds only the descriptor's
  // number.
  ctx.RemoveOnCancel(hook);
  // Reached without a status when poll itself failed: kill the group, then wait so that no zombie
  // stays.
  if (!reaped) {
    ::kill(-pid, SIGKILL);
    reap(true);
  } else if (terminating) {
    ::kill(-pid, SIGKILL);  // members of the group that outlived the leader
  }
  if (WIFEXITED(status)) {
    res.exited = true;
    res.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    res.signal = WTERMSIG(status);
  }
  return res;
}

}  // namespace corvane::gitx::internal
