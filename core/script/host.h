#pragma once
// The host object __host: the only door between a script and the program.

#include <string>

#include <jsapi.h>

#include "core/base/context.h"
#include "core/script/engine.h"
#include "core/script/script.h"

namespace corvane::script::internal {

// Everything the host functions of one run touch; reachable from the context's private slot.
struct RunState : RunGuard {
  const base::Context* ctx = nullptr;
  Vars* vars = nullptr;
  Result* result = nullptr;
  size_t logLines = 0;
  std::string requestJSON;
  bool requestValid = false;  // every text of the request is valid UTF-8
  std::string responseJSON;  // empty for pre-request scripts
  std::string infoJSON;
};

// Defines the global __host in the current realm.
bool DefineHost(JSContext* cx, JS::HandleObject global);

// Appends a console line under the per-run caps.
void AddLog(RunState& st, std::string level, std::string text);

}  // namespace corvane::script::internal
