// The run's reports, streamed: each item goes to the temporary files as it comes. The JUnit
// root carries totals before the suites, so its suites gather in a second temporary file
// that is copied in behind the root's tag at the end.
#include "cli/cli.h"
#include "core/workspace/run.h"

namespace corvane::cli {

void runReports::file::write(std::string_view s) {
  if (!out) return;
  if (auto st = out->Write(s); !st) {
    err = st.error();
    out.reset();
  }
}

namespace {

void open(std::optional<base::AtomicFile>& out, std::optional<base::Error>& err, const std::string& path) {
  if (path.empty()) return;
  auto f = base::AtomicFile::Create(path);
  if (f) out.emplace(std::move(*f));
  else err = f.error();
}

}  // namespace

runReports::runReports(const std::string& junitPath, const std::string& jsonPath, bool numbered)
    : numbered_(numbered) {
  open(junit_.out, junit_.err, junitPath);
  if (junit_.out) open(junitBody_.out, junitBody_.err, junitPath);
  open(json_.out, json_.err, jsonPath);
  json_.write("{\n  \"items\": [");
}

void runReports::Add(const workspace::RunItem& item) {
  if (junitBody_.out) {
    junitSuite suite = junitSuiteXML(item, numbered_);
    cases_ += suite.cases;
    failures_ += suite.failures;
    junitBody_.write(suite.xml);
  }
  if (json_.out) {
    json_.write(items_ == 0 ? "\n    " : ",\n    ");
    json_.write(workspace::ToJSON(item, 2, "    "));
  }
  ++items_;
}

base::Status runReports::FinishJUnit(std::string_view collectionName, const workspace::RunSummary& s) {
  if (!junit_.err && junitBody_.err) junit_.err = junitBody_.err;
  if (junit_.out && junitBody_.out && !junit_.err) {
    // The unreadable files' suites come ahead of the items', as in the whole report.
    std::string unreadable;
    int cases = cases_, failures = failures_;
    for (const auto& pr : s.Unreadable) {
      junitSuite suite = junitUnreadableXML(pr);
      cases += suite.cases;
      failures += suite.failures;
      unreadable += suite.xml;
    }
    junit_.write(junitHead(collectionName, cases, failures, s.DurationMs));
    junit_.write(unreadable);
    if (junit_.out) {
      if (auto st = junit_.out->Append(*junitBody_.out); !st) junit_.err = st.error();
    }
    junit_.write(kJUnitTail);
    if (junit_.out && !junit_.err) {
      if (auto st = junit_.out->Commit(0644); !st) junit_.err = st.error();
    }
  }
  junit_.out.reset();
  junitBody_.out.reset();
  if (junit_.err) return base::Fail(*junit_.err);
  return base::Ok();
}

base::Status runReports::FinishJSON(const workspace::RunSummary& s) {
  if (json_.out) {
    // The members after the items, as the summary writes them.
    workspace::RunSummary totals = s;
    totals.Items.clear();
    std::string whole = workspace::ToJSON(totals, 2);
    constexpr std::string_view head = "{\n  \"items\": []";
    json_.write(items_ == 0 ? "]" : "\n  ]");
    json_.write(std::string_view(whole).substr(head.size()));
    if (json_.out && !json_.err) {
      if (auto st = json_.out->Commit(0644); !st) json_.err = st.error();
    }
    json_.out.reset();
  }
  if (json_.err) return base::Fail(*json_.err);
  return base::Ok();
}

}  // namespace corvane::cli
