#pragma once
// The API description named by the collection's `openapi` setting: where local description
// files may live, the per-workspace cache of the loaded description, the download of remote
// documents, and the test result of one check.
//
// Lock rule: `mu` of the cache guards its other fields and is held for the whole of a load,
// so parallel checks of one workspace load a description once and wait for that outcome. It
// is taken without the workspace's own `mu` held, and nothing under it takes that lock.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/script/script.h"

// The description model is heavy to compile; users of the workspace that never check a
// response need not see it.
namespace corvane::contract {
class Spec;
struct Result;
}  // namespace corvane::contract

namespace corvane::workspace {

// How long an address's outcome, and a failed local load, are returned without a new try.
inline constexpr std::chrono::seconds kRemoteSpecFresh{60};
inline constexpr std::chrono::seconds kFailedLocalSpecFresh{2};

// The folder that bounds local description files of a collection folder: the nearest folder
// from dir upwards that holds a `.git` entry, else dir's parent.
std::string SpecRoot(std::string_view dir);

// Downloads one description document under the network settings the context carries: GET,
// 15-second time-out, no cookie jar, at most ten redirects, status 200 only, cut at 20 MiB.
base::Result<std::string> fetchSpec(const base::Context& ctx, const std::string& url);

// The test result of one check: failed with the first three problems (and the count of the
// rest) when any problem is not a warning.
script::TestResult contractTest(const contract::Result& result);

// The cached outcome of the last load of one workspace.
struct specCache {
  std::mutex mu;
  std::string loc;
  std::shared_ptr<const contract::Spec> spec;
  std::optional<base::Error> err;
  base::Clock::time_point at{};
  bool loaded = false;
  // The clock the windows are measured on; tests replace it.
  std::function<base::Clock::time_point()> now = [] { return base::Clock::now(); };

  // Whether the cached outcome may be returned again; with mu held.
  bool fresh() const;
};

}  // namespace corvane::workspace
