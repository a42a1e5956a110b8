#pragma once
// Runs a helper program for a test (node scripts, command-line oracles) without a shell:
// standard input from /dev/null, standard output and error collected apart, and the
// whole process group killed when it outlives its time, so a stuck helper fails the test
// instead of hanging it.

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

}  // namespace corvane::testing
