#pragma once
// One child process: own session and process group, outputs read at once, killed on context end.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/base/context.h"

namespace corvane::gitx::internal {

struct ChildResult {
  std::string out;
  std::string err;           // the first errLimit bytes of the error output
  bool started = false;
  std::string startError;    // why the program could not start
  bool exited = false;       // ended by exit (not by a signal)
  int exitCode = -1;
  int signal = 0;            // the signal that ended it, when not exited
  bool outTooLarge = false;  // stopped because the standard output passed outLimit
  bool killed = false;       // stopped because the context ended
};

struct ChildSpec {
  std::string bin;
  std::vector<std::string> args;  // without argv[0]
  std::string dir;                // empty: the current folder
  std::vector<std::string> env;   // the whole environment
  std::optional<std::string> stdinBytes;
  size_t outLimit = size_t(256) << 20;
  size_t errLimit = size_t(1) << 20;
};

// Runs the child to its end. When ctx ends the group gets SIGTERM, then SIGKILL after a grace.
ChildResult RunChild(const base::Context& ctx, const ChildSpec& spec);

}  // namespace corvane::gitx::internal
