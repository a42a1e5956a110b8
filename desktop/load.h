#pragma once
// The argument of LoadRun (load.cpp).

#include <cstdint>
#include <optional>
#include <string>

#include "core/collection/jsonform.h"
#include "desktop/fields.h"

namespace corvane::desktop {

struct LoadRequest {
  std::string Rel{};                               // the saved request, used without Request
  std::optional<collection::Request> Request{};    // the request as edited, saved or not
  std::string EnvFile{};
  int64_t Workers = 0;
  int64_t Count = 0;       // 0 with a duration
  double DurationSec = 0;  // 0 with a count; fractions kept
  double RampSec = 0;
  double Rate = 0;         // requests per second at most; 0: no limit
  bool Scripts = false;
};

template <>
struct Fields<LoadRequest> {
  template <class V, class R>
  static void Describe(V& v, R& r) {
    v(r.Rel, "rel");
    v(r.Request, "request");
    v(r.EnvFile, "envFile");
    v(r.Workers, "workers");
    v(r.Count, "count");
    v(r.DurationSec, "durationSec");
    v(r.RampSec, "rampSec");
    v(r.Rate, "rate");
    v(r.Scripts, "scripts");
  }
};

}  // namespace corvane::desktop
