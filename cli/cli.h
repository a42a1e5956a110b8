#pragma once
// The pieces of corvane-cli that its commands share: the repeatable flag, the secret store on
// environment variables, the console palette and the number formats.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/atomicfile.h"
#include "core/secrets/secrets.h"
#include "core/load/load.h"
#include "core/workspace/run.h"

namespace corvane::workspace {
class Workspace;
}

namespace corvane::cli {

inline constexpr std::string_view kVersion = "0.12.0";
// The Russian usage text, the catalogue key of usage().
extern const std::string_view kUsageKey;

// The value of a repeatable flag: every use appends one value.
struct multi {
  std::vector<std::string> values;
  void Set(std::string_view v) { values.emplace_back(v); }
  std::string String() const;
};

// "CORVANE_VAR_" and the name with every run of characters outside A-Z, a-z, 0-9 made one
// "_", upper-cased.
std::string envKey(std::string_view name);

// Secrets from the process environment; read-only.
class envSecrets : public secrets::Store {
 public:
  base::Status Delete(std::string_view scope, std::string_view name) const override;
  std::optional<std::string> Get(std::string_view scope, std::string_view name) const override;
  base::Status Set(std::string_view scope, std::string_view name, std::string_view value) const override;
};

// reset, bold, dim, red, green, yellow; all empty when off.
struct Palette {
  std::string reset, bold, dim, red, green, yellow;
};
Palette colors(bool on);
// A terminal, and NO_COLOR unset or empty.
bool isTTY(std::FILE* out);

std::string fmtMs(double ms);
// A latency: as fmtMs, and below a millisecond with two decimals ("0.21 ms").
std::string fmtLatency(double ms);
std::string fmtSize(int64_t bytes);
// Seconds with three decimals.
std::string secs(double ms);

// The language code from LC_ALL, LC_MESSAGES and LANG; English when none fits.
std::string cliLanguage();
// The translated usage text.
std::string usage();

void printItem(std::FILE* out, bool verbose, const Palette& p, const workspace::RunItem& item);
void printSummary(std::FILE* out, const Palette& p, const workspace::RunSummary& s);

// The JUnit XML report, and the text it writes.
std::string junitXML(std::string_view collectionName, const workspace::RunSummary& s);
base::Status writeJUnit(const std::string& path, std::string_view collectionName,
                        const workspace::RunSummary& s);
// Its pieces: the declaration and the root's opening tag with the totals; one item's suite
// with the cases and failures (errors included) it adds to them, named with its iteration
// when numbered; the closing tag.
struct junitSuite {
  std::string xml;
  int cases = 0, failures = 0;
};
junitSuite junitSuiteXML(const workspace::RunItem& item, bool numbered);
// The suite of a collection file that could not be read: one case in error.
junitSuite junitUnreadableXML(const collection::Problem& problem);
std::string junitHead(std::string_view collectionName, int tests, int failures, double durationMs);
inline constexpr std::string_view kJUnitTail = "\n</testsuites>";

// The JUnit and JSON reports of a run, written item by item to temporary files beside their
// targets while the run goes, so that the run keeps no items; Finish puts them in place. A
// report that cannot be written reports why when it is finished.
class runReports {
 public:
  // An empty path asks for no such report.
  runReports(const std::string& junitPath, const std::string& jsonPath, bool numbered);
  void Add(const workspace::RunItem& item);
  base::Status FinishJUnit(std::string_view collectionName, const workspace::RunSummary& s);
  base::Status FinishJSON(const workspace::RunSummary& s);

 private:
  struct file {
    std::optional<base::AtomicFile> out;
    std::optional<base::Error> err;
    void write(std::string_view s);
  };
  bool numbered_;
  file junit_, junitBody_, json_;
  int cases_ = 0, failures_ = 0, items_ = 0;
};

int run(const std::vector<std::string>& args, std::FILE* out);
int loadCmd(const std::vector<std::string>& args, std::FILE* out);
int fmtCmd(const std::vector<std::string>& args, std::FILE* out);
int importCmd(const std::vector<std::string>& args, std::FILE* out);
// The agent server on the standard streams; its exit status.
int mcpCmd(const std::vector<std::string>& args);
// The collection-format guide the agent server serves.
const std::string& guide();

// One load-test threshold: "p95" in milliseconds or "errors" in percent; it passes when the
// limit is at least the value.
struct threshold {
  std::string name;
  double limit = 0;
  double value = 0;
  bool passed = false;
};

// The rest of the load command's pieces.
std::string fmtBytes(int64_t n);
// A percentage from 0 to 100 with an optional trailing "%".
base::Result<double> parsePercent(std::string_view text);
// The load report on the console.
void printLoad(std::FILE* out, const load::Stats& s, const std::vector<threshold>& thresholds, double errorRate,
               const Palette& p);
// The request at a collection-relative path, with "\\" read as "/", one leading "./" dropped and
// ".yaml" tried when the path lacks it.
base::Result<collection::Request> findRequest(const workspace::Workspace& ws, std::string_view path);

}  // namespace corvane::cli
