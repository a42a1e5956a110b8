// Console output of a run: one block per item and the closing summary.
#include <algorithm>

#include "cli/cli.h"
#include "core/i18n/i18n.h"

namespace corvane::cli {
namespace {

// Turns a finished item, and at the end the totals, into console text. printItem and printSummary
// each build their whole block in one string, pass it to put and flush, so a reader on a pipe sees
// an item once it is done. Colours are strings from the Palette set around the text, so one code
// path serves coloured and plain output.
void put(std::FILE* out, std::string_view s) { std::fwrite(s.data(), 1, s.size(), out); }

}  // namespace

void printItem(std::FILE* out, bool verbose, const Palette& p, const workspace::RunItem& item) {
  std::string s = "\n→ ";
  if (item.Name.empty()) {
    // A scenario step without a name whose request is missing: its saved path is all there is.
    s += item.RelPath + "\n";
  } else {
    // A request Get in users/get.yaml shows as "users / Get"; a file at the root has no slash and
    // shows its name alone.
    if (auto slash = item.RelPath.rfind('/'); slash != std::string::npos)
      s += item.RelPath.substr(0, slash) + " / ";
    s += item.Name + "\n";
  }
  std::string line = "  " + p.dim + item.Method + " " + item.URL + p.reset;
  if (!item.Error.empty()) {
    // An item that failed before it had a method or URL would print a blank request line, so that
    // line is left out.
    if (!item.Method.empty() || !item.URL.empty()) s += line + "\n";
    s += "  " + p.red + item.Error + p.reset + "\n";
  } else {
    // 204 is green, 304 yellow and 404 red: below 300, from 300 to 399, and from 400 up.
    const std::string& sc = item.Status >= 400 ? p.red : item.Status < 300 ? p.green : p.yellow;
    s += line + "  " + sc + std::to_string(item.Status) + p.reset + "  " + fmtMs(item.DurationMs) + "  " +
         fmtSize(item.Size);
    // corvane-cli sends with the engine's default body limit.
    if (item.Truncated) s += " " + i18n::T("(обрезан на 20 МиБ)");
    s += "\n";
  }
  for (const auto& e : item.Errors) s += "  " + p.red + "⚠ " + e + p.reset + "\n";
  if (!item.Vars.empty()) {
    std::vector<std::string> names;
    // The names are sorted so that the line does not depend on the order the variables are held
    // in. Their values are not printed.
    for (const auto& [k, _] : item.Vars) names.push_back(k);
    std::sort(names.begin(), names.end());
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i) joined += (i ? ", " : "") + names[i];
    s += "  " + p.dim + i18n::Tf("взято из ответа: %s", joined) + p.reset + "\n";
  }
  for (const auto& t : item.Tests) {
    // Skip is checked before Passed, so a skipped test cannot show up as a failed one.
    if (t.Skip) {
      s += "  " + p.dim + "- " + i18n::Tf("%s (пропущен)", t.Name) + p.reset + "\n";
    } else if (t.Passed) {
      s += "  " + p.green + "✓" + p.reset + " " + t.Name + "\n";
    } else {
      s += "  " + p.red + "✗ " + t.Name + p.reset + "\n";
      s += "    " + p.dim + t.Error + p.reset + "\n";
    }
  }
  if (verbose)
    for (const auto& l : item.Logs) s += "  " + p.dim + "[" + l.Level + "] " + l.Text + p.reset + "\n";
  put(out, s);
  std::fflush(out);
}

void printSummary(std::FILE* out, const Palette& p, const workspace::RunSummary& sum) {
  std::string s = "\n" + i18n::Tf("%sИтог%s  запросов: %d", p.bold, p.reset, sum.Requests);
  if (sum.FailedCount > 0) s += ", " + i18n::Tf("%sс ошибками: %d%s", p.red, sum.FailedCount, p.reset);
  if (!sum.Unreadable.empty())
    s += ", " + i18n::Tf("%sне читаются файлы: %d%s", p.red, int(sum.Unreadable.size()), p.reset);
  // The passed count is printed even at zero; the failed count is added after it when there is
  // one.
  s += "  " + i18n::Tf("тестов: %s%d ✓%s", p.green, sum.TestsPassed, p.reset);
  if (sum.TestsFailed > 0) s += base::Format(" %s%d ✗%s", p.red, sum.TestsFailed, p.reset);
  s += "  " + i18n::Tf("время: %s", fmtMs(sum.DurationMs)) + "\n";
  if (sum.Stopped) s += p.yellow + i18n::T("Запуск остановлен досрочно") + p.reset + "\n";
  for (const auto& w : sum.Warnings) s += p.yellow + "⚠ " + w + p.reset + "\n";
  put(out, s);
  std::fflush(out);
}

}  // namespace corvane::cli
