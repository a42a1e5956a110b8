#pragma once
// Small helpers for tests and benchmarks that drive outside programs (curl, node, wrk).

#include <string>

namespace corvane::testing {

// Runs a shell command and returns what it wrote to standard output.
std::string CommandOutput(const std::string& shellCommand);

// A loopback TCP port that was free a moment ago (for peers that cannot take port 0).
int FreePort();

}  // namespace corvane::testing
