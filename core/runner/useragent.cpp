// The process-wide default User-Agent.

#include <mutex>

#include "core/runner/runner.h"

namespace corvane::runner {
namespace {

// The mutex and the string are function-local statics, built on first use, so a call made while
// other files' globals are still being initialised finds them ready.
std::mutex& agentMu() {
  static std::mutex mu;
  return mu;
}
std::string& agent() {
  static std::string ua = "Corvane";
  return ua;
}

}  // namespace

// Returns a copy made under the lock.
std::string UserAgent() {
  std::lock_guard l(agentMu());
  return agent();
}

void SetUserAgent(std::string ua) {
  std::lock_guard l(agentMu());
  agent() = std::move(ua);
}

std::string DesktopUserAgent() { return "Corvane/" + std::string(kVersion); }
std::string CLIUserAgent() { return "Corvane-CLI/" + std::string(kVersion); }

}  // namespace corvane::runner
