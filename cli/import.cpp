// The import command: another tool's export, a Bruno folder or an http(s) address written as
// a new collection folder. Secret values are counted, never stored.
#include "cli/common.h"
#include "core/i18n/i18n.h"
#include "core/importer/importer.h"

namespace corvane::cli {

int importCmd(const std::vector<std::string>& args, std::FILE* out) {
  std::vector<std::string> pos;
  std::string header;
  for (size_t i = 0; i < args.size(); ++i) {
    // A last "--header" with nothing after it is an argument like any other.
    if (args[i] == "--header" && i + 1 < args.size()) {
      header = args[++i];
      continue;
    }
    pos.push_back(args[i]);
  }
  if (pos.size() != 2) {
    errLine(i18n::T("использование: corvane-cli import <источник> <новая-папка> [--header \"X-Api-Key: ...\"]"));
    return 2;
  }
  const std::string& source = pos[0];
  const std::string& target = pos[1];
  base::Result<importer::Result> res =
      source.starts_with("http://") || source.starts_with("https://")
          ? importer::URL(base::Context::Background(), source, header)
          : importer::Path(source);
  if (!res) {
    errLine(i18n::Tf("импорт: %v", res.error()));
    return 2;
  }
  int secrets = 0;
  auto count = [&](std::string_view, std::string_view, std::string_view) -> base::Status {
    ++secrets;
    return base::Ok();
  };
  if (auto st = importer::WriteNew(target, *res, count); !st) {
    errLine(i18n::Tf("запись: %v", st.error()));
    return 2;
  }
  auto stats = res->Stats();
  std::string s = i18n::Tf("Импортировано (%s): %q — запросов: %d, папок: %d, окружений: %d → %s", res->Format,
                           res->Name, stats.Requests, stats.Folders, res->Environments.size(), target) +
                  "\n";
  for (const auto& w : res->Warnings) s += "  ! " + w + "\n";
  if (secrets > 0)
    s += "  ! " +
         i18n::Tf("значения секретных переменных (%d) не сохранены — задайте их в приложении или через CORVANE_VAR_*",
                  secrets) +
         "\n";
  std::fwrite(s.data(), 1, s.size(), out);
  return 0;
}

}  // namespace corvane::cli
