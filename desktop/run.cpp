// Collection runs with their run:item events, and the folder settings, data and API
// description choices and current values that the runner view edits.

#include <limits>

#include "core/i18n/i18n.h"
#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/methods.h"

namespace corvane::desktop {
namespace {

namespace wsp = corvane::workspace;

// Saturates instead of wrapping: with a 32-bit int, 9000000000000000000 becomes 2147483647, where
// a plain cast could give a negative or tiny count.
int clampInt(int64_t v) {
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return int(v);
}

}  // namespace

// Installs the new run's canceller in the slot and cancels the one it replaces, so starting a run
// stops the older one without waiting for it to end. The caller gets its own canceller in own,
// because the slot may already belong to a later run when this one finishes.
base::Context App::startInSlot(std::function<void()>& slot, const base::Context& parent, base::Canceller& own) {
  auto [c, cancel] = base::WithCancel(parent);
  own = cancel;
  std::function<void()> older;
  {
    // Taking the old canceller and storing the new one under one lock means that two simultaneous
    // starts cannot both miss each other.
    std::lock_guard l(mu);
    older = std::move(slot);
    slot = cancel;
  }
  // Called after the lock is released, so cancellation work does not hold up other users of mu.
  if (older) older();
  return c;
}

void App::cancelSlot(std::function<void()>& slot) {
  std::function<void()> f;
  {
    std::lock_guard l(mu);
    f = std::move(slot);
    // A moved-from std::function has an unspecified value, so the slot is emptied explicitly.
    slot = nullptr;
  }
  if (f) f();
}

// Runs in the calling task until the run ends or is cancelled. A cancelled run still returns its
// summary, marked stopped, while out.Err becomes a failure.
base::Result<wsp::RunSummary> App::RunCollection(RunRequest request) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  wsp::RunOptions opts{.Folder = request.Folder,
                       .EnvFile = request.EnvFile,
                       .Iterations = clampInt(request.Iterations),
                       .Data = std::nullopt,
                       .DelayMs = clampInt(request.DelayMs),
                       .Bail = request.Bail,
                       .Persist = request.Persist};
  if (!request.DataFile.empty()) {
    // The data is loaded before the slot is taken, so an unreadable file fails this call and
    // leaves a running collection alone.
    auto rows = wsp::LoadData(request.DataFile);
    if (!rows) return base::Fail(rows.error());
    opts.Data = std::move(*rows);
  }
  base::Canceller own;
  // netCtx() locks mu itself; it is evaluated as an argument, before startInSlot takes that lock.
  base::Context c = startInSlot(cancelRun, netCtx(), own);
  wsp::RunOutcome out = (*w)->Run(c, opts, {.Runner = runnerOpts()},
                                  [this](const wsp::RunItem& item) { emit("run:item", wsp::ToJSON(item)); });
  // Releases this run's context through own. Emptying the slot here instead could drop the
  // canceller of a newer run.
  own();
  if (out.Err) return base::Fail(*out.Err);
  return std::move(*out.Summary);
}

void App::CancelRun() { cancelSlot(cancelRun); }

base::Result<std::vector<std::string>> App::RunList(std::string folder) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  auto list = (*w)->RunList(folder);
  if (!list) return base::Fail(list.error());
  std::vector<std::string> rels;
  for (const collection::RequestPtr& r : *list) rels.push_back(r->RelPath);
  return rels;
}

base::Result<std::string> App::PickDataFile() {
  return shell().OpenFile({.Title = i18n::T("Data-файл (CSV или JSON)"),
                           .Filters = {{i18n::T("CSV / JSON"), "*.csv;*.json"}}});
}

base::Result<std::string> App::PickSpecFile() {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  auto path = shell().OpenFile({.Title = i18n::T("Спецификация OpenAPI"),
                                .Folder = (*w)->Dir,
                                .Filters = {{i18n::T("OpenAPI / Swagger (*.yaml, *.yml, *.json)"), "*.yaml;*.yml;*.json"},
                                            {i18n::T("Все файлы"), "*"}}});
  if (!path) return base::Fail(path.error());
  if (path->empty()) return std::string();
  // SpecSetting turns the chosen path into the value to store, such as api/openapi.yaml for a file
  // below the collection, and fails for a file it does not accept.
  return (*w)->SpecSetting(*path);
}

base::Result<wsp::FolderSettings> App::GetFolder(std::string relPath) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  return (*w)->Folder(relPath);
}

base::Status App::SaveFolder(std::string relPath, wsp::FolderSettings settings) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  return (*w)->SaveFolder(relPath, settings);
}

// Returns fresh collection info after clearing, so the page can show the remaining values without
// a second call. An empty scope clears them all.
base::Result<CollectionInfo> App::ClearCurrent(std::string scope) {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  if (auto s = (*w)->Current->Clear(scope); !s) return base::Fail(s.error());
  return info();
}

void bindRun(Bridge& b, App& a) {
  b.Bind("RunCollection", a, &App::RunCollection);
  b.Bind("CancelRun", a, &App::CancelRun);
  b.Bind("RunList", a, &App::RunList);
  b.Bind("PickDataFile", a, &App::PickDataFile);
  b.Bind("PickSpecFile", a, &App::PickSpecFile);
  b.Bind("GetFolder", a, &App::GetFolder);
  b.Bind("SaveFolder", a, &App::SaveFolder);
  b.Bind("ClearCurrent", a, &App::ClearCurrent);
}

}  // namespace corvane::desktop
