// Collection runs: the run list, iterations over data rows, and the run's records.

#include <algorithm>
#include <chrono>

#include "core/base/json.h"
#include "core/collection/jsonform.h"
#include "core/contract/contract.h"
#include "core/i18n/i18n.h"
#include "core/workspace/workspace.h"

namespace corvane::workspace {

// The HTTP status is not looked at here: a response with an error status counts as failed only if
// an error was recorded or a test did not pass.
bool RunItem::Failed() const {
  if (!Error.empty() || !Errors.empty()) return true;
  for (const auto& t : Tests) {
    if (!t.Passed) return true;
  }
  return false;
}

// Requests and tests are counted separately. An item with three tests of which one fails adds 1 to
// Requests, 2 to TestsPassed, 1 to TestsFailed and 1 to FailedCount; an item with two failed tests
// still adds only 1 to FailedCount.
void RunSummary::Count(const RunItem& item) {
  ++Requests;
  for (const auto& t : item.Tests) ++(t.Passed ? TestsPassed : TestsFailed);
  if (item.Failed()) ++FailedCount;
}

void RunSummary::Add(RunItem item) {
  Count(item);
  Items.push_back(std::move(item));
}

// Repeated texts are kept once, in order of first appearance, so a request that warns in the same
// way in ten iterations gives one line.
void RunSummary::Warn(std::string text) {
  if (std::find(Warnings.begin(), Warnings.end(), text) == Warnings.end()) Warnings.push_back(std::move(text));
}

void RunSummary::WarnUnresolved(const std::string& relPath, const Execution& e) {
  // When the request failed with an error, that error is already in the item, so no warning is
  // added.
  if (e.Unresolved.empty() || !e.Error.empty()) return;
  Warn(relPath + ": " + UnsetVariables(e.Unresolved));
}

namespace {

// Step, truncated, error and vars are left out when they hold nothing, but tests, errors and logs
// are written even when empty, so a reader can rely on these arrays.
void writeItem(base::JSONWriter& w, const RunItem& it) {
  w.BeginObject();
  w.Key("iteration").Int(it.Iteration);
  if (it.Step != 0) w.Key("step").Int(it.Step);
  w.Key("relPath").String(it.RelPath);
  w.Key("name").String(it.Name);
  w.Key("method").String(it.Method);
  w.Key("url").String(it.URL);
  w.Key("status").Int(it.Status);
  w.Key("durationMs").Double(it.DurationMs);
  w.Key("size").Int(it.Size);
  if (it.Truncated) w.Key("truncated").Bool(true);
  if (!it.Error.empty()) w.Key("error").String(it.Error);
  w.Key("tests").BeginArray();
  for (const auto& t : it.Tests) script::WriteJSON(w, t);
  w.EndArray();
  w.Key("errors").BeginArray();
  for (const auto& e : it.Errors) w.String(e);
  w.EndArray();
  w.Key("logs").BeginArray();
  for (const auto& l : it.Logs) script::WriteJSON(w, l);
  w.EndArray();
  if (!it.Vars.empty()) {
    w.Key("vars").BeginObject();
    for (const auto& [k, v] : it.Vars) w.Key(k).String(v);
    w.EndObject();
  }
  w.EndObject();
}

}  // namespace

std::string ToJSON(const RunItem& item, int indent, std::string prefix) {
  base::JSONWriter w(indent, std::move(prefix));
  writeItem(w, item);
  return w.Take();
}

std::string ToJSON(const RunSummary& s, int indent) {
  base::JSONWriter w(indent);
  w.BeginObject();
  w.Key("items").BeginArray();
  // Items are written by the same function as a single item, so both forms have the same shape.
  // After a run that did not keep its items this list is empty while the totals below are still
  // filled.
  for (const auto& it : s.Items) writeItem(w, it);
  w.EndArray();
  w.Key("requests").Int(s.Requests);
  w.Key("failed").Int(s.FailedCount);
  w.Key("testsPassed").Int(s.TestsPassed);
  w.Key("testsFailed").Int(s.TestsFailed);
  w.Key("durationMs").Double(s.DurationMs);
  w.Key("stopped").Bool(s.Stopped);
  w.Key("iterations").Int(s.Iterations);
  w.Key("warnings").BeginArray();
  for (const auto& x : s.Warnings) w.String(x);
  w.EndArray();
  if (!s.Unreadable.empty()) {
    w.Key("unreadable").BeginArray();
    for (const auto& p : s.Unreadable) collection::WriteJSON(w, p);
    w.EndArray();
  }
  w.EndObject();
  return w.Take();
}

// The name and path come from the saved request, the method and URL from the execution, which
// holds what was used for this send. Step and Vars keep their defaults.
RunItem ItemOf(const collection::Request& r, const Execution& e, int iteration) {
  RunItem it;
  it.Iteration = iteration;
  it.RelPath = r.RelPath;
  it.Name = r.Name;
  it.Method = e.Method;
  it.URL = e.URL;
  it.Status = e.Status;
  it.DurationMs = e.Timings.Total;
  it.Size = e.Size;
  it.Truncated = e.Truncated;
  it.Error = e.Error;
  it.Tests = e.Script.Tests;
  it.Errors = e.Script.Errors;
  it.Logs = e.Script.Logs;
  return it;
}

base::Result<std::vector<collection::RequestPtr>> Workspace::RunList(std::string_view folder) const {
  auto snap = snapshot();
  collection::FolderPtr f = snap->FindFolder(folder);
  if (!f) return base::Fail(i18n::Errorf("папка %q не найдена", folder));
  std::vector<collection::RequestPtr> out;
  // The walk goes through a std::function because the lambda has to call itself. A subfolder is
  // run in full at its place among its siblings.
  std::function<void(const collection::Folder&)> walk = [&](const collection::Folder& dir) {
    for (const auto& item : dir.Items()) {
      if (item.Folder) {
        walk(*item.Folder);
      } else if (item.Request) {
        const auto& t = item.Request->Type;
        // Streams and unreadable requests are left out of a run; grpc requests stay in.
        if (t != "invalid" && t != "websocket" && t != "sse") out.push_back(item.Request);
      }
    }
  };
  walk(*f);
  return out;
}

// An explicit count wins over the data: 5 iterations with 2 rows give 5, no count with 3 rows
// gives 3, and no count with no rows gives 1.
int RunIterations(const RunOptions& opts) {
  size_t rows = opts.Data ? opts.Data->size() : 0;
  return opts.Iterations > 0 ? opts.Iterations : rows > 0 ? int(rows) : 1;
}

RunOutcome Workspace::finishRun(RunSummary summary, std::chrono::steady_clock::time_point start,
                                 bool persist, std::string_view envFile, const script::Vars& layers) {
  // The time is taken before the variables are saved, so saving does not count; pauses between
  // requests do.
  summary.DurationMs = runner::Millis(std::chrono::steady_clock::now() - start);
  RunOutcome out;
  if (persist) {
    // A failed save is reported beside the summary, which is still returned in full.
    if (auto p = PersistVars(envFile, layers); !p) out.Err = p.error();
  }
  out.Summary = std::move(summary);
  return out;
}

RunOutcome Workspace::Run(const base::Context& ctx, const RunOptions& opts, ExecOptions exec,
                          const ItemFunc& onItem) {
  RunOutcome out;
  auto list = RunList(opts.Folder);
  if (!list) {
    out.Err = list.error();
    return out;
  }
  size_t rows = opts.Data ? opts.Data->size() : 0;
  int n = RunIterations(opts);
  RunSummary summary;
  summary.Iterations = n;
  // An empty data file is told apart from no data file: only the first deserves a warning, though
  // both run without rows.
  if (opts.Data && opts.Data->empty()) {
    summary.Warnings.push_back(
        opts.Iterations > 0 ? i18n::T("В data-файле нет строк — итерации выполнены без данных")
                            : i18n::T("В data-файле нет строк — запуск выполнен один раз без данных"));
  }
  auto start = std::chrono::steady_clock::now();
  // One layer set for the whole run: what one request's script sets, the later ones see.
  auto layers = std::make_shared<script::Vars>(NewVars(opts.EnvFile));
  exec.Iterations = n;
  exec.Vars = layers;
  exec.SkipHistory = true;
  exec.ContractTest = true;
  // The run's requests share their connections, as a client that sends one after another
  // keeps them alive; they are closed when the run ends.
  std::shared_ptr<runner::Pool> pool;
  // pool is set only when the caller supplied none, so it also marks ownership: the caller's pool
  // is never closed here.
  if (!exec.Runner.Pool) exec.Runner.Pool = pool = std::make_shared<runner::Pool>();
  bool specWarned = false;

  // The loops sit in a lambda so that a return leaves both at once and still reaches the closing
  // and finishing steps below.
  [&] {
    for (int i = 0; i < n; ++i) {
      // Rows are reused in turn when there are more iterations than rows: five iterations over two
      // rows take rows 0, 1, 0, 1, 0. The check on rows also keeps the remainder from dividing by
      // zero.
      layers->IterationData = script::NewLayer(rows ? (*opts.Data)[size_t(i) % rows] : DataRow{});
      for (const auto& req : *list) {
        if (ctx.Done()) {
          summary.Stopped = true;
          return;
        }
        // The copy gets its own iteration number but still points to the shared layers, so
        // variables carry over between requests.
        ExecOptions one = exec;
        one.Iteration = i;
        Execution e = Execute(ctx, *req, opts.EnvFile, one);
        // Only the first specification error of the run is reported, as later requests would tend
        // to repeat it.
        if (e.Contract && !e.Contract->SpecError.empty() && !specWarned) {
          summary.Warnings.push_back(e.Contract->SpecError);
          specWarned = true;
        }
        summary.WarnUnresolved(req->RelPath, e);
        RunItem item = ItemOf(*req, e, i);
        // Taken now because the item may be moved into the summary below.
        bool failed = item.Failed();
        if (opts.KeepItems) {
          summary.Add(std::move(item));
          // The item has been moved, so the callback gets the stored one.
          if (onItem) onItem(summary.Items.back());
        } else {
          summary.Count(item);
          if (onItem) onItem(item);
        }
        // Cancelled during the last request or the last wait is stopped too.
        if ((opts.Bail && failed) || ctx.Done()) {
          summary.Stopped = true;
          return;
        }
        // The pause follows every request, the last one included, and ends the run if it is cut
        // short.
        if (opts.DelayMs > 0 && !ctx.Sleep(std::chrono::milliseconds(opts.DelayMs))) {
          summary.Stopped = true;
          return;
        }
      }
    }
  }();

  if (pool) pool->Close();
  // Stopped runs end here too, so variables set before the stop are still saved when Persist is
  // on.
  return finishRun(std::move(summary), start, opts.Persist, opts.EnvFile, *layers);
}

}  // namespace corvane::workspace
