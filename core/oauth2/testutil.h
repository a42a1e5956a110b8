/*
 * Gives the tests a scoped switch to English messages and a child process that serves as the
 * authorization server. The constructor starts the child with pipes on its standard input and
 * output and reads the port from its first line. The destructor closes the input pipe and waits
 * for the exit, so no server outlives its test. Check ok() before using URL().
 */
#pragma once
// Helpers of the oauth2 tests: the language switch and the independent authorization server.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/i18n/i18n.h"

extern char** environ;

namespace corvane::oauth2 {

struct English {
  English() { i18n::SetLanguage("en"); }
  // Goes back to Russian whatever was set before, so these objects should not be nested.
  ~English() { i18n::SetLanguage("ru"); }
};

// The Node authorization server (testjs/server.js) on a free loopback port; it exits when
// its standard input closes.
class NodePeer {
 public:
  NodePeer() {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The pipe ends are close-on-exec, so the child keeps only these two duplicates. If it
    // inherited the write end of its own input, it would never see that input close.
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::string nodePath = std::string("NODE_PATH=") + OAUTH2_NODE_MODULES;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(nodePath.data());
    env.push_back(nullptr);
    char node[] = "node", script[] = OAUTH2_PEER_JS;
    char* argv[] = {node, script, nullptr};
    int rc = posix_spawnp(&pid_, "node", &fa, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    if (rc != 0) {
      pid_ = -1;
      ::close(out[0]);
      return;
    }
    // The first line is {"port": N}.
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    // For {"port": 4321} atoi starts after the colon, skips the space and stops at the brace.
    // Without a colon the port stays 0 and ok() is false.
    auto colon = line.find(':');
    if (colon != std::string::npos) port_ = std::atoi(line.c_str() + colon + 1);
  }
  ~NodePeer() {
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ > 0) {
      int st = 0;
      // Waits up to 200 times 10 ms, about two seconds, before the kill. Once the child is reaped,
      // the next waitpid returns -1 rather than 0, so no signal is sent.
      for (int i = 0; i < 200 && ::waitpid(pid_, &st, WNOHANG) == 0; i++) ::usleep(10000);
      if (::waitpid(pid_, &st, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &st, 0);
      }
    }
  }
  NodePeer(const NodePeer&) = delete;
  NodePeer& operator=(const NodePeer&) = delete;

  bool ok() const { return port_ > 0; }
  std::string URL(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

}  // namespace corvane::oauth2
