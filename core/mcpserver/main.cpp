// The program entry: flags, the state folder, the interrupt, serving.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <thread>

#include "core/appstate/appstate.h"
#include "core/base/format.h"
#include "core/base/fsutil.h"
#include "core/base/path.h"
#include "core/i18n/i18n.h"
#include "core/mcpserver/fdinput.h"
#include "core/mcpserver/mcpserver.h"

namespace corvane::mcpserver {
namespace {

constexpr std::string_view kUsage =
    "usage: mcp [collection-folder ...] [--no-send] [--no-app]\n\n"
    "Serves Corvane collections to AI agents over MCP (stdio).\n"
    "  collection-folder  collections to work with (default: the ones found in the current "
    "folder)\n"
    "  --no-send          disable send_request (no network calls)\n"
    "  --no-app           do not offer the collections opened in the Corvane app\n";

// The interrupt reaches the server through a pipe: the handler only writes one byte, a
// watcher thread cancels the context and wakes the waiting read.
int gSignalPipe = -1;

extern "C" void onInterrupt(int) {
  int saved = errno;
  if (gSignalPipe >= 0) {
    char c = 'i';
    [[maybe_unused]] ssize_t n = ::write(gSignalPipe, &c, 1);
  }
  errno = saved;
}

class interruptHook {
 public:
  explicit interruptHook(base::Canceller cancel) {
    if (::pipe2(sig_, O_CLOEXEC) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) return;
    gSignalPipe = sig_[1];
    struct sigaction sa{};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &old_);
    watcher_ = std::thread([this, cancel] {
      char c = 0;
      while (true) {
        ssize_t n = ::read(sig_[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c != 'i') return;
        cancel();
        char w = 'w';
        [[maybe_unused]] ssize_t m = ::write(wake_[1], &w, 1);
      }
    });
  }
  ~interruptHook() {
    if (!watcher_.joinable()) return;
    ::sigaction(SIGINT, &old_, nullptr);
    gSignalPipe = -1;
    char q = 'q';
    [[maybe_unused]] ssize_t n = ::write(sig_[1], &q, 1);
    watcher_.join();
    for (int fd : {sig_[0], sig_[1], wake_[0], wake_[1]}) ::close(fd);
  }
  int wakeFd() const { return watcher_.joinable() ? wake_[0] : -1; }

 private:
  int sig_[2] = {-1, -1};
  int wake_[2] = {-1, -1};
  struct sigaction old_{};
  std::thread watcher_;
};

// While serving, an answer written to a client that stopped reading fails instead of ending
// the process. Git's child processes are started with the default disposition all the same.
class pipeIgnored {
 public:
  pipeIgnored() {
    struct sigaction sa{};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, &old_);
  }
  ~pipeIgnored() { ::sigaction(SIGPIPE, &old_, nullptr); }

 private:
  struct sigaction old_{};
};

}  // namespace

int Main(std::span<const std::string> args, std::string_view version, std::istream& in,
         std::ostream& out, std::ostream& errOut) {
  bool allowSend = true, app = true;
  std::vector<std::string> folders;
  for (const auto& a : args) {
    if (a == "--no-send") {
      allowSend = false;
    } else if (a == "--no-app") {
      app = false;
    } else if (a == "-h" || a == "--help") {
      errOut << kUsage;
      return 0;
    } else if (a.starts_with('-')) {
      errOut << base::Format("unknown flag %q\n\n%s", a, kUsage);
      return 2;
    } else {
      folders.push_back(a);
    }
  }
  std::error_code ec;
  std::string wd = std::filesystem::current_path(ec).string();
  if (ec) {
    errOut << base::ErrnoError(ec.value(), "getwd").message() << "\n";
    return 2;
  }
  for (auto& f : folders) {
    if (!f.starts_with('/')) f = base::Join({wd, f});
  }
  i18n::SetLanguage("en");

  Server s;
  s.Version = std::string(version);
  s.AllowSend = allowSend;
  s.StateDir = appstate::Dir();
  auto agentSecrets = std::make_shared<AgentSecrets>(s.StateDir);
  s.Secrets = agentSecrets;
  s.Paths = folders;
  s.Project = wd;
  s.App = app;
  s.Git = [dir = s.StateDir, agentSecrets] { return appstate::Git(dir, agentSecrets); };
  s.Default = folders.size() == 1 ? folders[0] : base::Join({wd, "api"});

  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  base::Status served;
  {
    interruptHook hook(cancel);
    pipeIgnored quietPipe;
    if (&in == &std::cin) {
      fdInput stdinBuf(STDIN_FILENO, hook.wakeFd());
      std::istream stdinStream(&stdinBuf);
      served = s.Serve(ctx, stdinStream, out);
    } else {
      served = s.Serve(ctx, in, out);
    }
  }
  if (!served && !ctx.Done()) {
    errOut << served.error().message() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace corvane::mcpserver
