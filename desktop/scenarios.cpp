// Scenarios: listing, editing and deleting their files, and running one with its
// scenario:item events. A scenario run shares the run slot with collection runs.

#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/methods.h"

namespace corvane::desktop {
namespace {

namespace wsp = corvane::workspace;

}  // namespace

base::Result<std::vector<collection::Scenario>> App::Scenarios() {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  return (*w)->Scenarios();
}

base::Result<collection::Scenario> App::GetScenario(std::string relPath) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  return (*w)->Scenario(relPath);
}

// Returns the scenario as stored, with the relPath that a new one receives; the page needs it to
// read, run or save the scenario again.
base::Result<collection::Scenario> App::SaveScenario(collection::Scenario scenario) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  return (*w)->SaveScenario(std::move(scenario));
}

base::Status App::DeleteScenario(std::string relPath) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  return (*w)->DeleteScenario(relPath);
}

// Works like RunCollection but pushes scenario:item, and blocks the calling task until the steps
// end or the run is cancelled.
base::Result<wsp::RunSummary> App::RunScenario(std::string relPath, std::string envFile, bool persist) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  base::Canceller own;
  // Uses cancelRun, the slot of collection runs, so starting either kind stops the other and
  // CancelRun ends whichever is going.
  base::Context c = startInSlot(cancelRun, netCtx(), own);
  wsp::RunOutcome out =
      (*w)->RunScenario(c, relPath, {.EnvFile = envFile, .Persist = persist}, {.Runner = runnerOpts()},
                        [this](const wsp::RunItem& item) { emit("scenario:item", wsp::ToJSON(item)); });
  // Only this run's context is released; the slot may already hold a newer run's canceller.
  own();
  if (out.Err) return base::Fail(*out.Err);
  // The summary is read only once Err is known to be empty. A stopped run arrives here too, with
  // stopped set.
  return std::move(*out.Summary);
}

void bindScenarios(Bridge& b, App& a) {
  b.Bind("Scenarios", a, &App::Scenarios);
  b.Bind("GetScenario", a, &App::GetScenario);
  b.Bind("SaveScenario", a, &App::SaveScenario);
  b.Bind("DeleteScenario", a, &App::DeleteScenario);
  b.Bind("RunScenario", a, &App::RunScenario);
}

}  // namespace corvane::desktop
