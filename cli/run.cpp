// The run command: flags, the workspace without a state folder, the run, the console output,
// the reports and the exit code.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>

#include "cli/cli.h"
#include "cli/common.h"
#include "cli/interrupt.h"
#include "core/base/format.h"
#include "core/base/path.h"
#include "core/i18n/i18n.h"
#include "core/netcfg/netcfg.h"
#include "core/workspace/workspace.h"

namespace corvane::cli {
namespace {

// Carries one run from its arguments to an exit code. The flags land in RunFlags, the setup steps
// each end the command with 2 when they fail, and then either a scenario or the collection runs,
// handing each item to the console and the reports through a callback. The summary is printed
// before the reports are finished, since it is complete by then and a report that cannot be
// written must not hide it. Code 1 means that the run itself failed.
struct RunFlags {
  std::string folder, scenario, data, junit, json;
  int64_t iterations = 0, delay = 0;
  SendFlags send;
  bool bail = false, noContract = false, verbose = false;
};

// Names in one list share a field, so -n and --iterations set the same number and the later one on
// the command line replaces the earlier.
void define(FlagSet& fs, RunFlags& f) {
  defineSend(fs, f.send);
  fs.String(&f.folder, {"folder"});
  fs.String(&f.scenario, {"scenario"});
  fs.Int(&f.iterations, {"iterations", "n"});
  fs.String(&f.data, {"data", "d"});
  fs.Int(&f.delay, {"delay"});
  fs.Bool(&f.bail, {"bail"});
  fs.Bool(&f.noContract, {"no-contract"});
  fs.String(&f.junit, {"junit"});
  fs.String(&f.json, {"json"});
  fs.Bool(&f.verbose, {"verbose", "v"});
}

// The last element of a scenario's path without ".scenario.yaml"; empty when it lacks that.
std::string scenarioStem(std::string_view relPath) {
  constexpr std::string_view kExt = ".scenario.yaml";
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path counts as its
  // last element.
  std::string_view last = relPath.substr(relPath.rfind('/') + 1);
  if (!last.ends_with(kExt)) return {};
  return std::string(last.substr(0, last.size() - kExt.size()));
}

// --folder as the collection names it: "users/", "./users" and "users\\" are users, "." the root.
std::string folderArg(std::string_view value) {
  std::string p(value);
  std::replace(p.begin(), p.end(), '\\', '/');
  // Backslashes have to be turned into slashes before this, or Clean would take "users\\" for a
  // plain name.
  p = base::Clean(p);
  return p == "." ? std::string() : p;
}

// Every folder of the tree below the root, in tree order.
std::vector<std::string> folderNames(const workspace::Node& n) {
  std::vector<std::string> out;
  for (const auto& c : n.Children) {
    if (c.Kind != "folder") continue;
    // A folder goes in ahead of its own subfolders, which gives "users, users/admin" in the
    // suggestion.
    out.push_back(c.RelPath);
    for (auto& sub : folderNames(c)) out.push_back(std::move(sub));
  }
  return out;
}

// Values beyond what the run's fields hold saturate rather than wrap.
int clampInt(int64_t v) {
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return int(v);
}

}  // namespace

int run(const std::vector<std::string>& args, std::FILE* out) {
  RunFlags f;
  FlagSet fs;
  define(fs, f);
  std::string folder;
  size_t pos = 0;
  while (true) {
    // Parse returns at each argument that is not a flag. The loop takes that one as the folder and
    // parses on from the next, which is what lets flags stand on both sides of it.
    if (auto err = fs.Parse(args, pos); !err.empty()) return usageError(i18n::Tf("ошибка: %v", err));
    if (pos >= args.size()) break;
    if (!folder.empty()) {
      errLine(i18n::Tf("лишний аргумент %q", args[pos]));
      return 2;
    }
    folder = args[pos++];
  }
  if (folder.empty()) return usageError(i18n::T("укажите папку коллекции"));

  Palette p = colors(isTTY(out) && !f.send.noColor);

  auto ws = openWorkspace(folder, f.send.allowFiles);
  if (!ws) return 2;

  auto net = netSettings(f.send.net);
  if (!net) return 2;

  // A file that does not read fails the run: its tests never ran.
  std::vector<collection::Problem> unreadable = ws->Problems();
  // Reported here on stderr, ahead of the run. The list is kept for the summary, where it makes
  // the exit code 1.
  for (const auto& pr : unreadable)
    errLine(i18n::Tf("%sпредупреждение:%s %s не читается: %s", p.yellow, p.reset, pr.RelPath, pr.Error));

  // The environment has to be settled before the --var values, which are applied against its file.
  auto env = findEnv(*ws, f.send.env);
  if (!env) return 2;
  const std::string& envFile = *env;
  if (!applyVars(*ws, envFile, f.send.vars)) return 2;

  std::optional<std::vector<workspace::DataRow>> rows;
  if (!f.data.empty()) {
    auto r = workspace::LoadData(f.data);
    if (!r) {
      errLine(i18n::Tf("data-файл: %v", r.error()));
      return 2;
    }
    rows = std::move(*r);
  }

  // From here on a signal cancels ctx, so the run can wind down and still give its summary and
  // reports.
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  Interrupt interrupt(cancel);

  std::string header = p.bold + ws->Name() + p.reset;
  if (!f.send.env.empty()) header += "  " + i18n::Tf("%sокружение: %s%s", p.dim, f.send.env, p.reset);
  header += "\n";
  // Flushed so that the header is visible while the first request is still waiting.
  std::fputs(header.c_str(), out);
  std::fflush(out);

  workspace::ExecOptions exec = execOptions(f.send, *net);
  exec.NoContract = f.noContract;

  workspace::RunOutcome outcome;
  std::optional<runReports> reports;
  // reports is still empty here. Both branches fill it before their run starts, because its
  // constructor opens the files that Add writes to.
  auto report = [&](const workspace::RunItem& it) {
    if (reports) reports->Add(it);
  };
  if (!f.scenario.empty()) {
    std::optional<collection::Scenario> chosen;
    std::vector<std::string> names;
    for (const auto& sc : ws->Scenarios()) {
      std::string last = scenarioStem(sc.RelPath);
      bool match = sc.Name == f.scenario || sc.RelPath == f.scenario || (!last.empty() && last == f.scenario);
      // The search goes on after a match: names must be complete for the suggestion, and of
      // several matches the last is kept.
      if (match) chosen = sc;
      names.push_back(last.empty() ? sc.RelPath : last);
    }
    if (!chosen) {
      errLine(i18n::Tf("сценарий %q не найден", f.scenario));
      suggest(names);
      return 2;
    }
    std::fputs((i18n::Tf("%sСценарий: %s%s", p.dim, chosen->Name, p.reset) + "\n").c_str(), out);
    // --folder, --iterations, --data, --delay and --bail are not passed on to a scenario run.
    workspace::ScenarioRunOptions so{.EnvFile = envFile, .Persist = false};
    reports.emplace(f.junit, f.json, false);
    outcome = ws->RunScenario(ctx, chosen->RelPath, so, exec, [&](const workspace::RunItem& it) {
      printItem(out, f.verbose, p, it);
      report(it);
    });
  } else {
    workspace::RunOptions ro;
    ro.Folder = folderArg(f.folder);
    ro.EnvFile = envFile;
    ro.Iterations = clampInt(f.iterations);
    ro.Data = rows;
    // A negative delay becomes none, and one above the int range becomes 2147483647 ms.
    ro.DelayMs = f.delay < 0 ? 0 : clampInt(f.delay);
    ro.Bail = f.bail;
    ro.Persist = false;
    // The items go to the console and the reports as they come; the summary only counts them.
    ro.KeepItems = false;
    // The iteration count is worked out from ro, so Iterations and Data must be set before this
    // line.
    reports.emplace(f.junit, f.json, workspace::RunIterations(ro) > 1);
    bool headers = f.iterations > 1 || (rows && rows->size() > 1);
    std::optional<int> lastIteration;
    outcome = ws->Run(ctx, ro, exec, [&](const workspace::RunItem& it) {
      // lastIteration starts empty and so differs from the first item's number too. Numbers count
      // from 0 and are shown from 1.
      if (lastIteration != it.Iteration) {
        lastIteration = it.Iteration;
        if (headers)
          std::fputs(("\n" + i18n::Tf("%sИтерация %d%s", p.dim, it.Iteration + 1, p.reset) + "\n").c_str(), out);
      }
      printItem(out, f.verbose, p, it);
      report(it);
    });
  }
  if (!outcome.Summary) {
    errLine(i18n::Tf("ошибка: %v", outcome.Err ? outcome.Err->Message() : std::string()));
    // Without a summary a collection run found no such folder.
    if (f.scenario.empty()) suggest(folderNames(ws->Tree()));
    return 2;
  }
  workspace::RunSummary& sum = *outcome.Summary;
  // Must come before printSummary, the reports and the exit code, which all read the list from the
  // summary.
  sum.Unreadable = std::move(unreadable);
  printSummary(out, p, sum);

  if (!f.junit.empty()) {
    if (auto st = reports->FinishJUnit(ws->Name(), sum); !st) {
      errLine(base::Format("junit: %v", st.error()));
      return 2;
    }
  }
  if (!f.json.empty()) {
    if (auto st = reports->FinishJSON(sum); !st) {
      errLine(base::Format("json: %v", st.error()));
      return 2;
    }
  }
  if (sum.FailedCount > 0 || !sum.Unreadable.empty()) return 1;
  // A run stopped early by something other than a signal fails even with no failed item; one that
  // was interrupted cleanly returns 0.
  if (sum.Stopped && !interrupt.Received()) return 1;
  return 0;
}

}  // namespace corvane::cli
