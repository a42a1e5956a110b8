#pragma once
// The options and the result of executing one saved request end to end (Workspace::Execute).
//
// Lock rules: Execute takes the workspace's `mu` only to copy the snapshot reference, then
// works without it on the caller's thread. A layer set (`Vars`) carries no lock: exactly one
// execution at a time may use a given set, so parallel executions (several desktop tabs, load
// workers) each bring their own or let Execute make a fresh one. The cookie jar, the token
// store, the history log, the description cache and the current values guard themselves.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/collection/collection.h"
#include "core/cookies/cookies.h"
#include "core/runner/runner.h"
#include "core/script/script.h"

namespace corvane::contract {
struct Result;
}

namespace corvane::workspace {

struct ExecOptions {
  runner::Options Runner{};
  std::chrono::nanoseconds ScriptTimeout{0};  // zero: the script engine's default
  int Iteration = 0;
  int Iterations = 1;  // below 1 counts as 1
  // The layers to use and change; null: a fresh set for the environment.
  std::shared_ptr<script::Vars> Vars{};
  bool SkipHistory = false;
  bool NoCookies = false;
  std::shared_ptr<cookies::Jar> Jar{};  // null: the workspace's jar
  bool NoScripts = false;
  bool NoContract = false;
  bool ContractTest = false;
};

// One execution: the response record's fields, the merged script results and the contract
// check (null when none was made). A refused or unbuilt request carries only method, url and
// error.
struct Execution : runner::Response {
  script::Result Script{};
  std::shared_ptr<const contract::Result> Contract{};
  // The placeholders the address still held after resolution, in order of appearance. A
  // failed send's error then begins with them (UnsetVariables).
  std::vector<std::string> Unresolved{};
};

// "variable a is not set", or "variables a, b are not set".
std::string UnsetVariables(const std::vector<std::string>& names);

// The response fields at the top level, then "script" (lists never null) and "contract" when
// a check was made; compact.
std::string ToJSON(const Execution& e);

// The HTTP-like status of a gRPC status code name ("UNAVAILABLE": 503); 0 outside the table.
int HTTPStatusOf(std::string_view code);

// The script view of a request, and the view's method, address, headers and body copied back
// (form, multipart, file and GraphQL bodies stay as they were).
script::Request toScriptRequest(const collection::Request& r);
void applyScriptRequest(collection::Request& r, const script::Request& view);

}  // namespace corvane::workspace
