// Load tests of one request, saved or as edited, with their load:stats snapshots. Load tests
// are not traced: thousands of exchanges would only flood the network log.

#include "core/base/timeutil.h"
#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/methods.h"

namespace corvane::desktop {

base::Result<load::Stats> App::LoadRun(LoadRequest request) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  collection::Request target;
  if (request.Request) {
    target = std::move(*request.Request);
  } else {
    auto saved = (*w)->Request(request.Rel);
    if (!saved) return base::Fail(saved.error());
    target = std::move(*saved);
  }
  base::Canceller own;
  base::Context c = startInSlot(cancelLoad, quietNetCtx(), own);
  // Seconds too large for a duration saturate; the load test's checks then refuse them.
  load::Options opts{.Workers = request.Workers,
                     .Count = request.Count,
                     .Duration = base::SecondsDuration(request.DurationSec),
                     .RampUp = base::SecondsDuration(request.RampSec),
                     .Rate = request.Rate,
                     .Scripts = request.Scripts,
                     .EnvFile = request.EnvFile,
                     .Exec = {.Runner = optionsWith(quietNetConfig())}};
  auto stats = load::Run(c, **w, target, [this](const load::Stats& s) { emit("load:stats", load::ToJSON(s)); },
                         std::move(opts));
  own();
  return stats;
}

void App::LoadCancel() { cancelSlot(cancelLoad); }

void bindLoad(Bridge& b, App& a) {
  b.Bind("LoadRun", a, &App::LoadRun);
  b.Bind("LoadCancel", a, &App::LoadCancel);
}

}  // namespace corvane::desktop
