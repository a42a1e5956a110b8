#pragma once
// Pre-request and test scripts: one JavaScript run against the pm object and its companions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/json.h"
#include "core/vars/vars.h"

namespace corvane::script {

using Map = vars::Map;

// One variable layer; Changed is set by every set, unset and clear a script makes.
struct Layer {
  Map Values;
  bool Changed = false;
};

// The variable layers a script sees; Run changes them in place.
struct Vars {
  Layer Local;
  Layer IterationData;
  Layer Environment;
  Layer Collection;
  Layer Globals;
  // The folder chain's variables, merged by the caller; read-only for scripts.
  std::optional<Map> Folder;

  // Local, IterationData, Environment, Folder, Collection, Globals; then the dynamic $ names.
  vars::Scope Scope() const;
  // The layer a scope name selects: globals, collection, environment, iterationData; any
  // other name selects Local.
  Layer& layer(std::string_view scope);
};

Vars NewVars();
Layer NewLayer(const Map& values = {});

struct Header {
  std::string Key;
  std::string Value;
  bool Disabled = false;
};

struct Request {
  std::string Method;
  std::string URL;
  std::vector<Header> Headers;
  std::string Body;
};

struct Response {
  int Code = 0;
  std::string Status;
  std::vector<Header> Headers;
  std::string Body;
  double ResponseTime = 0;
  int64_t ResponseSize = 0;
};

struct Info {
  std::string EventName;
  std::string Environment;
  std::string RequestName;
  std::string RequestID;
  int Iteration = 0;
  int IterationCount = 1;
};

struct TestResult {
  std::string Name;
  bool Passed = false;
  std::string Error;
  bool Skip = false;
};

struct LogLine {
  std::string Level;
  std::string Text;
};

struct Result {
  std::vector<TestResult> Tests;
  std::vector<LogLine> Logs;
  std::vector<std::string> Errors;

  // Appends the other's tests, console lines and errors, each in order.
  void Merge(const Result& other);
};

// The result as JSON: {"tests": [...], "logs": [...], "errors": [...]}, lists never null; a
// test leaves out an empty error and a false skip.
void WriteJSON(base::JSONWriter& w, const Result& r);
// One test ({"name", "passed"} and a non-empty "error", a true "skip"); one console line.
void WriteJSON(base::JSONWriter& w, const TestResult& t);
void WriteJSON(base::JSONWriter& w, const LogLine& l);

// Runs one script. It never fails as a call: every problem becomes an entry of Errors.
// `response` is null for pre-request scripts; a timeout of zero or less means 10 seconds.
Result Run(const base::Context& ctx, std::string_view name, std::string_view code, Vars& vars,
           Request& request, const Response* response, const Info& info,
           base::Clock::duration timeout);

}  // namespace corvane::script
