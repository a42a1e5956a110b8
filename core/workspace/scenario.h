#pragma once
// Scenario runs: a scenario's steps run one after another on the caller's thread, sharing one
// layer set, so values that one step sets or extracts reach the following steps.

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

#include "core/script/script.h"

namespace corvane::workspace {

struct ScenarioRunOptions {
  std::string EnvFile;  // empty: no environment
  bool Persist = false; // keep changed environment, collection and global values
};

// The verdict of one body check.
struct CheckOutcome {
  std::string Label;
  bool Passed = false;
  std::string Message;  // why it failed; empty when it passed
};

// One body check against a response body (parsed tells whether body holds the parsed JSON);
// value's placeholders resolve through layers.
CheckOutcome checkBody(std::string_view path, std::string_view op, std::string_view value,
                       const nlohmann::json& body, bool parsed, const script::Vars& layers);

}  // namespace corvane::workspace
