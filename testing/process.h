#pragma once
// Runs a helper program for a test (node scripts, command-line oracles) without a shell:
// standard input from /dev/null, standard output and error collected apart, and the
// whole process group killed when it outlives its time, so a stuck helper fails the test
// instead of hanging it.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace corvane::testing {

struct Ran {
  int status = -1;         // the exit status; -1 when it was killed or could not start
  bool timedOut = false;
  std::string out;         // standard output
  std::string err;         // standard error
};

// HOME is set to home when that is not empty.
Ran Run(const std::vector<std::string>& argv, const std::string& cwd, const std::string& home = {},
        std::chrono::seconds timeout = std::chrono::seconds(120));

// A helper program kept running beside a test (a node peer serving on a port it prints): it
// starts in a process group of its own with standard input from /dev/null, extra "NAME=value"
// entries in its environment, and its first line of standard output is read at start (at
// most `wait`). The group is ended when the object goes.
class Background {
 public:
  explicit Background(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                      std::chrono::seconds wait = std::chrono::seconds(20));
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // The first line without its line break; empty when the program wrote none in time.
  const std::string& FirstLine() const { return line_; }

 private:
  pid_t pid_ = -1;
  std::string line_;
};

}  // namespace corvane::testing
