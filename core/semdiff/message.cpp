// The suggested commit message from the descriptions of the changed files.

#include <map>

#include "core/base/json.h"
#include "core/i18n/i18n.h"
#include "core/semdiff/semdiff.h"

namespace corvane::semdiff {

namespace {

struct Triple {
  const char *kind, *added, *removed, *changed;
};

constexpr Triple kTriples[] = {
    {"request", "Новый запрос «%s»", "Удалён запрос «%s»", "Изменён запрос «%s»"},
    {"folder", "Новая папка «%s»", "Удалена папка «%s»", "Изменена папка «%s»"},
    {"environment", "Новое окружение «%s»", "Удалено окружение «%s»", "Изменено окружение «%s»"},
    {"collection", "Новая коллекция «%s»", "Удалена коллекция «%s»", "Изменена коллекция «%s»"},
    {"scenario", "Новый сценарий «%s»", "Удалён сценарий «%s»", "Изменён сценарий «%s»"},
};

// Words one file: by the table when it was added, removed or changed without details, otherwise as
// its title and up to three distinct change texts. A kind with no row in the table yields the bare
// title.
std::string line(const File& f) {
  const Triple* t = nullptr;
  for (const auto& x : kTriples) {
    if (f.kind == x.kind) t = &x;
  }
  if (!t) return f.title;
  if (f.status == "added") return i18n::Tf(t->added, f.title);
  if (f.status == "removed") return i18n::Tf(t->removed, f.title);
  if (f.changes.empty()) return i18n::Tf(t->changed, f.title);
  // A vector rather than a map keeps the texts in the order they first appeared. Two changed
  // examples named 200 have equal text and collapse into one part with ×2.
  std::vector<std::pair<std::string, int>> distinct;
  for (const auto& c : f.changes) {
    bool found = false;
    for (auto& [text, count] : distinct) {
      if (text == c.text) {
        ++count;
        found = true;
        break;
      }
    }
    if (!found) distinct.emplace_back(c.text, 1);
  }
  std::string parts;
  for (size_t i = 0; i < distinct.size() && i < 3; ++i) {
    if (i) parts += ", ";
    parts += distinct[i].first;
    if (distinct[i].second > 1) parts += " ×" + std::to_string(distinct[i].second);
  }
  // Counts the distinct texts beyond the three shown, so four give "1 more".
  if (distinct.size() > 3) parts += ", " + i18n::Tf("ещё %d", int(distinct.size() - 3));
  return "«" + f.title + "»: " + parts;
}

}  // namespace

// Skips files of kind other and changed files with no described change; with none left the result
// is empty. A single file gives just its line; several give a subject naming up to three titles, a
// blank line and one bullet per file.
std::string Message(const std::vector<File>& files) {
  std::vector<const File*> kept;
  for (const auto& f : files) {
    if (f.kind == "other" || (f.status == "changed" && f.changes.empty())) continue;
    kept.push_back(&f);
  }
  if (kept.empty()) return {};
  if (kept.size() == 1) return line(*kept[0]);
  std::string titles;
  for (size_t i = 0; i < kept.size() && i < 3; ++i) {
    if (i) titles += ", ";
    titles += "«" + kept[i]->title + "»";
  }
  std::string subject = i18n::Tf("Обновлены %s", titles);
  if (kept.size() > 3) subject += i18n::Tf(" и ещё %d", int(kept.size() - 3));
  std::string msg = subject + "\n";
  // The newline goes before each bullet, so the message ends without one, and the first bullet's
  // newline makes the blank line.
  for (const File* f : kept) msg += "\n- " + line(*f);
  return msg;
}

std::string ToJSON(const File& f, int indent) {
  base::JSONWriter w(indent);
  w.BeginObject();
  w.Key("kind").String(f.kind);
  w.Key("title").String(f.title);
  w.Key("status").String(f.status);
  w.Key("changes").BeginArray();
  for (const auto& c : f.changes) {
    w.BeginObject().Key("kind").String(c.kind).Key("text").String(c.text).EndObject();
  }
  w.EndArray();
  w.EndObject();
  return w.Take();
}

}  // namespace corvane::semdiff
