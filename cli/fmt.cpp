// The fmt command: formats request files by the collection's house style and reports style
// issues; --check only reports.
#include "cli/common.h"
#include "core/collection/load.h"
#include "core/collection/save.h"
#include "core/i18n/i18n.h"
#include "core/style/style.h"

namespace corvane::cli {
namespace {

void line(std::FILE* out, std::string_view s) {
  std::fwrite(s.data(), 1, s.size(), out);
  std::fputc('\n', out);
}

}  // namespace

// Returns 2 for bad arguments or a failed load or save, 1 when there is something to report, and
// otherwise 0.
int fmtCmd(const std::vector<std::string>& args, std::FILE* out) {
  bool check = false;
  std::optional<std::string> folder;
  for (const auto& a : args) {
    if (a == "--check") {
      check = true;
    } else if (a.starts_with("-")) {
      errLine(i18n::Tf("неизвестный флаг %q", a));
      return 2;
    } else if (folder) {
      errLine(i18n::T("использование: corvane-cli fmt [папка-коллекции] [--check]"));
      return 2;
    } else {
      folder = a;
    }
  }
  std::string dir = folder.value_or(".");
  auto loaded = collection::Load(dir);
  if (!loaded) {
    errLine(loaded.error().Message());
    return 2;
  }
  const collection::Collection& c = *loaded;
  // Without a style block there are no rules to apply, so this counts as success even with
  // --check.
  if (!c.Style) {
    line(out, i18n::T("В corvane.yaml нет блока style: форматировать и проверять нечего."));
    return 0;
  }
  int files = 0, issues = 0;
  for (const auto& r : c.AllRequests()) {
    if (r->Type == "invalid") continue;
    // Format works on a copy: with --check the result is dropped, and style::Check below gets the
    // request as it was loaded.
    collection::Request copy = *r;
    if (style::Format(&copy, c.Style)) {
      if (check) {
        line(out, i18n::Tf("не отформатирован: %s", r->RelPath));
      } else {
        // A failed save ends the command at once; files saved earlier in the loop stay rewritten.
        if (auto st = collection::SaveRequest(dir, copy); !st) {
          errLine(st.error().Message());
          return 2;
        }
        line(out, i18n::Tf("отформатирован: %s", r->RelPath));
      }
      ++files;
    }
    for (const auto& is : style::Check(r.get(), c.Style)) {
      line(out, is.Path + ": " + is.Message);
      ++issues;
    }
  }
  // Load problems are listed but added to neither counter, so they do not affect the exit code.
  for (const auto& p : c.Problems) line(out, p.RelPath + ": " + p.Error);
  line(out, check ? i18n::Tf("Не отформатировано файлов: %d, нарушений стиля: %d", files, issues)
                  : i18n::Tf("Отформатировано файлов: %d, нарушений стиля: %d", files, issues));
  // Rewritten files alone are a success: three of them without style issues give 0, while the same
  // three under --check give 1.
  return issues > 0 || (check && files > 0) ? 1 : 0;
}

}  // namespace corvane::cli
