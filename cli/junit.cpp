// The JUnit XML report: one suite per run item, a case per test, the request's own failure
// as a leading "error" case.
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/base/atomicfile.h"
#include "core/base/format.h"
#include "core/base/text.h"
#include "core/base/utf8.h"
#include "core/i18n/i18n.h"

namespace corvane::cli {
namespace {

// XML 1.0 cannot carry C0 controls other than tab, LF and CR, U+FFFE/U+FFFF or invalid
// UTF-8: those become U+FFFD so that every report parses. In attributes the white-space
// controls are written as references, since parsers would fold them into spaces.
std::string esc(std::string_view s, bool attr) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    base::Rune r = base::DecodeRune(s, i);
    char32_t c = r.cp;
    size_t n = r.len ? r.len : 1;
    if (r.invalid) {
      out += "\uFFFD";
      i += n;
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += attr ? "&quot;" : "\""; break;
      case '\n': out += attr ? "&#10;" : "\n"; break;
      case '\r': out += "&#13;"; break;
      case '\t': out += attr ? "&#9;" : "\t"; break;
      default:
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) out += "\uFFFD";
        else out.append(s.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::string className(std::string_view relPath) {
  std::string p(relPath);
  auto slash = p.rfind('/');
  auto dot = p.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.resize(dot);
  for (char& c : p)
    if (c == '/') c = '.';
  return p;
}

struct Case {
  std::string name, time, child, message;  // child: "", "failure", "error" or "skipped"
};

// One suite: its cases, with the failures (errors included) they add to the totals.
junitSuite suiteXML(const std::string& name, const std::string& relPath, const std::string& time,
                    const std::vector<Case>& cases, int fails, int errors) {
  junitSuite out{{}, int(cases.size()), fails + errors};
  std::string& body = out.xml;
  body += base::Format("\n  <testsuite name=\"%s\" tests=\"%d\" failures=\"%d\" errors=\"%d\" time=\"%s\"",
                       esc(name, true), int(cases.size()), fails, errors, time);
  if (cases.empty()) {
    body += "></testsuite>";
    return out;
  }
  body += ">";
  std::string cls = esc(className(relPath), true);
  for (const auto& c : cases) {
    body += base::Format("\n    <testcase name=\"%s\" classname=\"%s\" time=\"%s\"", esc(c.name, true), cls, c.time);
    if (c.child.empty()) {
      body += "></testcase>";
    } else if (c.child == "skipped") {
      body += ">\n      <skipped></skipped>\n    </testcase>";
    } else {
      body += ">\n      <" + c.child + " message=\"" + esc(c.message, true) + "\">" + esc(c.message, false) + "</" +
              c.child + ">\n    </testcase>";
    }
  }
  body += "\n  </testsuite>";
  return out;
}

}  // namespace

junitSuite junitSuiteXML(const workspace::RunItem& it, bool numbered) {
  std::vector<Case> cases;
  int fails = 0, errors = 0;
  std::string time = secs(it.DurationMs);
  if (!it.Error.empty() || !it.Errors.empty()) {
    std::string msg = it.Error;
    for (const auto& e : it.Errors) msg += (msg.empty() ? "" : "\n") + e;
    cases.push_back({i18n::Tf("%s (запрос)", it.Name.empty() ? it.RelPath : it.Name), time, "error",
                     std::string(base::TrimSpace(msg))});
    ++errors;
  }
  for (const auto& t : it.Tests) {
    if (t.Skip) cases.push_back({t.Name, "0", "skipped", ""});
    else if (!t.Passed) cases.push_back({t.Name, "0", "failure", t.Error}), ++fails;
    else cases.push_back({t.Name, "0", "", ""});
  }
  std::string name = numbered ? base::Format("%s [%d]", it.RelPath, it.Iteration + 1) : it.RelPath;
  return suiteXML(name, it.RelPath, time, cases, fails, errors);
}

junitSuite junitUnreadableXML(const collection::Problem& pr) {
  std::string why = i18n::Tf("%s не читается: %s", pr.RelPath, pr.Error);
  return suiteXML(pr.RelPath, pr.RelPath, secs(0), {{pr.RelPath, "0", "error", why}}, 0, 1);
}

std::string junitHead(std::string_view collectionName, int tests, int failures, double durationMs) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += base::Format("<testsuites name=\"%s\" tests=\"%d\" failures=\"%d\" time=\"%s\">", esc(collectionName, true),
                      tests, failures, secs(durationMs));
  return out;
}

std::string junitXML(std::string_view collectionName, const workspace::RunSummary& s) {
  std::string body;
  int total = 0, failures = 0;
  auto add = [&](const junitSuite& suite) {
    total += suite.cases;
    failures += suite.failures;
    body += suite.xml;
  };
  // A file that does not read is a suite of its own with one case in error, ahead of the
  // run's items, as its warning came before them.
  for (const auto& pr : s.Unreadable) add(junitUnreadableXML(pr));
  for (const auto& it : s.Items) add(junitSuiteXML(it, s.Iterations > 1));
  return junitHead(collectionName, total, failures, s.DurationMs) + body + std::string(kJUnitTail);
}

base::Status writeJUnit(const std::string& path, std::string_view collectionName, const workspace::RunSummary& s) {
  return base::WriteFileAtomic(path, junitXML(collectionName, s), 0644);
}

}  // namespace corvane::cli
