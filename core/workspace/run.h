#pragma once
// Collection runs: every runnable request of a folder, for a number of iterations with one data
// row each, and the records every front end shows. A run executes on the caller's thread, one
// request at a time; the item callback is called on that thread before the next request.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/collection/collection.h"
#include "core/script/script.h"

namespace corvane::workspace {

// A data row: column or property name to value text.
using DataRow = std::map<std::string, std::string>;

struct RunOptions {
  std::string Folder;       // empty: the whole collection
  std::string EnvFile;
  int Iterations = 0;       // 0 or less: one per data row, or one without data
  std::optional<std::vector<DataRow>> Data;  // absent without a data file
  int DelayMs = 0;          // waited after each request
  bool Bail = false;
  bool Persist = false;
  // false: the summary counts the items without keeping them (the callback still sees each),
  // so a long run holds no more than a short one.
  bool KeepItems = true;
};

struct RunItem {
  int Iteration = 0;
  int Step = 0;  // scenario runs only; omitted from JSON when 0
  std::string RelPath;
  std::string Name;
  std::string Method;
  std::string URL;
  int Status = 0;
  double DurationMs = 0;
  int64_t Size = 0;
  bool Truncated = false;  // the body was cut at the size limit; omitted from JSON when false
  std::string Error;  // omitted when empty
  std::vector<script::TestResult> Tests;
  std::vector<std::string> Errors;
  std::vector<script::LogLine> Logs;
  std::map<std::string, std::string> Vars;  // scenario extraction; omitted when empty

  // An error, a script error or a test that did not pass (a skipped test passes).
  bool Failed() const;
};

struct Execution;

struct RunSummary {
  std::vector<RunItem> Items;
  int Requests = 0;
  int FailedCount = 0;  // JSON "failed"
  int TestsPassed = 0;
  int TestsFailed = 0;
  double DurationMs = 0;
  bool Stopped = false;
  int Iterations = 0;
  std::vector<std::string> Warnings;
  // Files of the collection that could not be read, when the caller counts them as failures
  // of the run (the command-line program does); JSON "unreadable", omitted when empty.
  std::vector<collection::Problem> Unreadable;

  // Counts an item into the totals and appends it.
  void Add(RunItem item);
  // Counts an item into the totals only.
  void Count(const RunItem& item);
  // Appends a warning unless the same text is there already.
  void Warn(std::string text);
  // The warning for an execution whose address kept placeholders although it was sent; its
  // failures name them in their error instead.
  void WarnUnresolved(const std::string& relPath, const Execution& e);
};

// A run's outcome: no summary when the run could not start; a summary and an error when
// writing the variables back failed.
struct RunOutcome {
  std::optional<RunSummary> Summary;
  std::optional<base::Error> Err;
};

using ItemFunc = std::function<void(const RunItem&)>;

// The number of iterations a run with these options makes.
int RunIterations(const RunOptions& opts);

// JSON, keys in record order; lists are [] when empty. indent 0 is compact; prefix starts
// every line but the first (an item inside an indented report).
std::string ToJSON(const RunItem& item, int indent = 0, std::string prefix = {});
std::string ToJSON(const RunSummary& summary, int indent = 0);

// The item of one execution of a saved request.
RunItem ItemOf(const collection::Request& r, const Execution& e, int iteration);

// Reads a .csv or .json data file into rows.
base::Result<std::vector<DataRow>> LoadData(const std::string& path);
// The CSV and JSON readers of LoadData, on text.
base::Result<std::vector<DataRow>> ParseCSVData(std::string_view text);
base::Result<std::vector<DataRow>> ParseJSONData(std::string_view text);

}  // namespace corvane::workspace
