// Scenarios: listing, saving and deleting scenario files, and running a scenario step by step.

#include "core/workspace/scenario.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "core/base/format.h"
#include "core/base/fsutil.h"
#include "core/base/json.h"
#include "core/base/text.h"
#include "core/base/utf8.h"
#include "core/i18n/i18n.h"
#include "core/jsonpath/jsonpath.h"
#include "core/workspace/workspace.h"

namespace corvane::workspace {

namespace {

// Keeps scenario files and runs them. Lookups read the current snapshot, while saving and deleting
// change the file first and then reload, so that the snapshot follows the disk. A run resolves the
// values a step sets into one shared Local layer and hands the step to runStep. That executes the
// request, turns the expectations into test results through checkBody and writes extracted values
// back into the same layer for the steps after it. Whether the returned item failed decides if the
// run goes on.
constexpr int64_t kMaxDelayMs = 600000;
constexpr size_t kShownRunes = 80;

base::Error wrongScenarioName() {
  return i18n::Errorf("файл сценария должен оканчиваться на .scenario.yaml");
}

// A field's text as a failure shows it: at most 80 code points, a longer one cut to 79 and "…".
std::string shown(const std::string& s) {
  if (base::RuneCount(s) <= kShownRunes) return s;
  size_t i = 0;
  // Advances by whole code points, and by at least one byte so that the loop moves on. For 81
  // two-byte letters i ends at 158, which keeps 79 letters before the ellipsis.
  for (size_t n = 0; n < kShownRunes - 1 && i < s.size(); ++n) i += std::max<size_t>(base::DecodeRune(s, i).len, 1);
  return s.substr(0, i) + "…";
}

script::TestResult failedTest(std::string name, std::string error) {
  return script::TestResult{.Name = std::move(name), .Passed = false, .Error = std::move(error), .Skip = false};
}

}  // namespace

// Builds the label before looking at the body, so a check that fails early still has a name to
// show. An unknown op is the exception: its label is the path alone.
CheckOutcome checkBody(std::string_view path, std::string_view op, std::string_view value,
                       const nlohmann::json& body, bool parsed, const script::Vars& layers) {
  std::string want = layers.Scope().Resolve(value);
  if (op.empty()) op = "exists";
  CheckOutcome out;
  std::string p(path);
  if (op == "equals") {
    out.Label = base::Format("%s = %s", p, want);
  } else if (op == "notEquals") {
    out.Label = base::Format("%s ≠ %s", p, want);
  } else if (op == "exists") {
    out.Label = i18n::Tf("%s есть", p);
  } else if (op == "missing") {
    out.Label = i18n::Tf("%s нет", p);
  } else if (op == "contains") {
    out.Label = i18n::Tf("%s содержит %s", p, want);
  } else {
    out.Label = p;
    out.Message = i18n::Tf("неизвестная проверка %q", std::string(op));
    return out;
  }
  // Comes before the op is evaluated, so "missing" fails too when there is no JSON to search.
  if (!parsed) {
    out.Message = i18n::T("тело ответа не JSON");
    return out;
  }
  // An error means the path could not be evaluated; an empty optional means the field is absent,
  // which "missing" needs to tell apart.
  auto got = jsonpath::Get(body, path);
  if (!got) {
    out.Message = got.error().message();
    return out;
  }
  const std::optional<nlohmann::json>& field = *got;
  if (op == "missing") {
    out.Passed = !field;
    if (field) out.Message = i18n::Tf("поле есть: %s", shown(jsonpath::Text(*field)));
    return out;
  }
  // The remaining ops need a field, so "notEquals" fails as well when it is absent.
  if (!field) {
    out.Message = i18n::T("поля нет");
    return out;
  }
  if (op == "exists") {
    out.Passed = true;
    return out;
  }
  std::string text = jsonpath::Text(*field);
  if (op == "equals") {
    out.Passed = text == want;
  } else if (op == "notEquals") {
    out.Passed = text != want;
  } else if (field->is_array()) {
    // Only "contains" gets here. In an array a whole element has to match: "a" is not contained in
    // ["ab"], though it is in the string "ab".
    out.Passed = std::any_of(field->begin(), field->end(),
                             [&](const nlohmann::json& el) { return jsonpath::Text(el) == want; });
  } else {
    out.Passed = text.find(want) != std::string::npos;
  }
  if (!out.Passed) out.Message = i18n::Tf("получено %s", shown(text));
  return out;
}

std::vector<collection::Scenario> Workspace::Scenarios() const {
  return snapshot()->Scenarios;
}

base::Result<collection::Scenario> Workspace::Scenario(std::string_view relPath) const {
  auto snap = snapshot();
  for (const auto& s : snap->Scenarios) {
    if (s.RelPath == relPath) return s;
  }
  return base::Fail(i18n::Errorf("сценарий %q не найден", relPath));
}

// Returns the scenario as read back after the reload, not the argument. An empty RelPath means a
// new file, named after the scenario.
base::Result<collection::Scenario> Workspace::SaveScenario(collection::Scenario scenario) {
  if (base::TrimSpace(scenario.Name).empty()) scenario.Name = i18n::T("Новый сценарий");
  {
    // Held from picking the name until the file exists, so two new scenarios of one name
    // cannot pick the same file.
    std::lock_guard create(createMu);
    if (scenario.RelPath.empty()) {
      auto path = freeName("scenarios", collection::Slug(scenario.Name), ".scenario.yaml");
      if (!path) return base::Fail(path.error());
      scenario.RelPath = *path;
    }
    if (!collection::IsScenarioFile(scenario.RelPath)) return base::Fail(wrongScenarioName());
    // The joined path is not used; the call is made for its error, before anything is written.
    if (auto abs = collection::SafeJoin(Dir, scenario.RelPath); !abs) return base::Fail(abs.error());
    if (auto s = collection::SaveScenario(Dir, scenario); !s) return base::Fail(s.error());
  }
  if (auto s = Reload(); !s) return base::Fail(s.error());
  return Scenario(scenario.RelPath);
}

base::Status Workspace::DeleteScenario(std::string_view relPath) {
  if (!collection::IsScenarioFile(relPath)) return base::Fail(wrongScenarioName());
  auto abs = collection::SafeJoin(Dir, relPath);
  if (!abs) return base::Fail(abs.error());
  // A file that is already gone is an error too, and the snapshot is then left as it was.
  if (std::remove(abs->c_str()) != 0) return base::Fail(base::ErrnoError(errno, *abs));
  return Reload();
}

// Reports its failures in the returned item, so a missing request is counted and can be continued
// past like any other failed step.
RunItem Workspace::runStep(const base::Context& ctx, const collection::Step& step, int i,
                           const ScenarioRunOptions& opts, const ExecOptions& exec, script::Vars& layers,
                           RunSummary& summary) {
  auto req = Request(step.Request);
  if (!req) {
    RunItem item;
    item.Step = i + 1;
    item.RelPath = step.Request;
    item.Name = step.Name;
    item.Error = i18n::Tf("шаг %d: запрос %s не найден", i + 1, step.Request);
    return item;
  }

  Execution e = Execute(ctx, *req, opts.EnvFile, exec);
  summary.WarnUnresolved(step.Request, e);
  RunItem item = ItemOf(*req, e, 0);
  // Numbers follow the position in the scenario, starting at 1 and counting disabled steps: with
  // step 2 disabled, the next item is still step 3.
  item.Step = i + 1;
  item.RelPath = step.Request;
  if (!step.Name.empty()) item.Name = step.Name;
  // Without a response there is nothing to check or extract, so the item carries the one error and
  // no failed tests derived from it.
  if (!e.Error.empty()) return item;

  nlohmann::json body;
  bool parsed = false;
  if (e.BodyEncoding == "utf8") {
    if (auto j = base::ParseJSON(e.Body, {.keepNumbers = true}); j) {
      body = std::move(*j);
      parsed = true;
    }
  }

  if (step.Expect) {
    const collection::Expect& x = *step.Expect;
    if (x.Status != 0) {
      bool ok = e.Status == x.Status;
      item.Tests.push_back({.Name = i18n::Tf("Статус %d", x.Status),
                            .Passed = ok,
                            .Error = ok ? "" : i18n::Tf("получен %d", e.Status),
                            .Skip = false});
    }
    if (x.MaxMs > 0) {
      // The limit itself still passes: exactly 200 ms meets a MaxMs of 200.
      bool ok = e.Timings.Total <= double(x.MaxMs);
      item.Tests.push_back({.Name = i18n::Tf("Ответ быстрее %d мс", x.MaxMs),
                            .Passed = ok,
                            .Error = ok ? "" : i18n::Tf("ответ за %.0f мс", e.Timings.Total),
                            .Skip = false});
    }
    // Runs before the extraction, so placeholders in expected values do not see what this step is
    // about to extract.
    for (const auto& c : x.Body) {
      CheckOutcome r = checkBody(c.Path, c.Op, c.Value, body, parsed, layers);
      item.Tests.push_back({.Name = r.Label, .Passed = r.Passed, .Error = r.Passed ? "" : r.Message, .Skip = false});
    }
  }

  // Runs even when the checks above failed. A value that is not found adds a failed test and
  // leaves an earlier value of that name in the layer.
  for (const auto& ex : step.Extract) {
    if (ex.Name.empty()) continue;
    std::optional<std::string> value;
    if (ex.From == "header") {
      for (const auto& h : e.Headers) {
        if (base::EqualFold(h.Name, ex.Path)) {
          value = h.Value;
          break;
        }
      }
    } else if (ex.From == "status") {
      value = std::to_string(e.Status);
    } else if (parsed) {
      auto got = jsonpath::Get(body, ex.Path);
      if (!got) {
        item.Errors.push_back(got.error().message());
        // The path error is already recorded, so the failed test for a missing value is skipped.
        continue;
      }
      if (*got) value = jsonpath::Text(**got);
    }
    if (value) {
      layers.Local.Values[ex.Name] = *value;
      item.Vars[ex.Name] = *value;
    } else {
      item.Tests.push_back(failedTest(i18n::Tf("Взять %s", ex.Name),
                                      i18n::Tf("в ответе нет %s", ex.Path.empty() ? std::string("status") : ex.Path)));
    }
  }
  return item;
}

RunOutcome Workspace::RunScenario(const base::Context& ctx, std::string_view relPath,
                                  const ScenarioRunOptions& opts, ExecOptions exec, const ItemFunc& onItem) {
  RunOutcome out;
  auto sc = Scenario(relPath);
  if (!sc) {
    out.Err = sc.error();
    return out;
  }
  RunSummary summary;
  summary.Iterations = 1;
  auto start = std::chrono::steady_clock::now();
  // One layer set for the whole run: the Local layer carries set and extracted values onwards.
  auto layers = std::make_shared<script::Vars>(NewVars(opts.EnvFile));
  // Execute works on this same set, so the variables that scripts change are there for later steps
  // and for finishRun.
  exec.Vars = layers;
  exec.Iterations = 1;
  exec.SkipHistory = true;
  exec.ContractTest = true;
  // The steps share their connections, as the requests of a collection run do.
  std::shared_ptr<runner::Pool> pool;
  // The local pool is set only when the caller brought none, so the Close at the end leaves a
  // caller's pool open.
  if (!exec.Runner.Pool) exec.Runner.Pool = pool = std::make_shared<runner::Pool>();

  const auto& steps = sc->Steps;
  for (size_t i = 0; i < steps.size(); ++i) {
    const collection::Step& step = steps[i];
    if (step.Disabled) continue;
    if (ctx.Done()) {
      summary.Stopped = true;
      break;
    }
    // Waits before the step, at most 600000 ms (ten minutes) whatever the file says; a false
    // result means the wait was cancelled.
    if (step.Delay > 0 && !ctx.Sleep(std::chrono::milliseconds(std::min(step.Delay, kMaxDelayMs)))) {
      summary.Stopped = true;
      break;
    }
    // A step without a request serves as a pause: its delay has passed by now and it adds no item.
    if (step.Request.empty()) continue;
    for (const auto& kv : step.Set) {
      if (kv.Disabled || kv.Name.empty()) continue;
      // Resolved one by one in list order, so a value can use an earlier one: a = 1 and then b =
      // {{a}}2 gives b = 12.
      layers->Local.Values[kv.Name] = layers->Scope().Resolve(kv.Value);
    }
    RunItem item = runStep(ctx, step, int(i), opts, exec, *layers, summary);
    // Read before the item is moved into the summary; the callback then gets the stored one.
    bool failed = item.Failed();
    summary.Add(std::move(item));
    if (onItem) onItem(summary.Items.back());
    if (ctx.Done()) {  // cancelled during this step, the last one too
      summary.Stopped = true;
      break;
    }
    if (failed && !sc->ContinueOnFail) {
      // Stopped means steps were left over: a failure in step 2 of 3 sets it, one in step 3 of 3
      // does not.
      summary.Stopped = i + 1 < steps.size();
      break;
    }
  }

  if (pool) pool->Close();
  return finishRun(std::move(summary), start, opts.Persist, opts.EnvFile, *layers);
}

}  // namespace corvane::workspace
