// The language table and the steps every snippet shares: defaults, header order, the file
// note of languages that cannot upload files here, and the leading comment block.

#include <algorithm>

#include "core/base/text.h"
#include "core/codegen/internal.h"
#include "core/i18n/i18n.h"

namespace corvane::codegen {
namespace {

using Builder = std::string (*)(const Input&);

// Ties the public description of a language to the function that writes its snippet. Generate
// looks rows up by lang.ID, and the flag decides whether the builder gets the files or a note in
// place of the body.
struct Row {
  Lang lang;
  Builder build;
  bool writesFiles;  // form files and a body file are written into the snippet
};

// Built on first use and the same vector on every call. Generate relies on that: it compares
// iterators taken from separate calls.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {{"curl", "cURL", "shell"}, curl, true},
      {{"httpie", "HTTPie", "shell"}, httpie, true},
      {{"powershell", "PowerShell", "shell"}, powershell, false},
      {{"fetch", "JavaScript — fetch", "javascript"}, fetch, false},
      {{"axios", "Node.js — axios", "javascript"}, axios, false},
      {{"python", "Python — requests", "python"}, python, true},
      {{"go", "Go — net/http", "go"}, goSnippet, false},
      {{"csharp", "C# — HttpClient", "csharp"}, csharp, false},
      {{"java", "Java — HttpClient", "java"}, java, false},
      {{"php", "PHP — cURL", "php"}, php, false},
  };
  return table;
}

// Lists what would have been uploaded, with "=@" marking a file: a text field title and a file
// field doc give "title=Report, doc=@/tmp/a b.pdf". A whole-body file is listed by its path after
// "@".
std::string fileNote(const std::vector<Field>& fields, std::string_view bodyFile) {
  std::string items;
  auto add = [&](std::string_view item) {
    if (!items.empty()) items += ", ";
    items += item;
  };
  for (const auto& f : fields) add(f.Name + (f.File ? "=@" : "=") + f.Value);
  if (!bodyFile.empty()) add("@" + std::string(bodyFile));
  return i18n::Tf("TODO: загрузка файлов (%s) — см. сниппет cURL или Python", items);
}

// Repeats the mark after each line feed, since an unmarked second line would be read as code. The
// result ends in a line feed, so the snippet starts on its own line.
std::string commentBlock(std::string_view lang, std::string_view note) {
  std::string_view mark = (lang == "curl" || lang == "httpie" || lang == "python" || lang == "powershell")
                              ? "# "
                              : "// ";
  std::string out(mark);
  for (char c : note) {
    out += c;
    if (c == '\n') out += mark;
  }
  out += '\n';
  return out;
}

}  // namespace

const std::vector<Lang>& Langs() {
  static const std::vector<Lang> langs = [] {
    std::vector<Lang> out;
    for (const auto& r : rows()) out.push_back(r.lang);
    return out;
  }();
  return langs;
}

// Puts line feeds between lines and none after the last; an empty string in the list gives a blank
// line.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// Names compare without regard to case and the first match wins. A missing header and one with an
// empty value both give an empty string.
std::string header(const HeaderRows& headers, std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (base::EqualFold(n, name)) return v;
  }
  return {};
}

base::Result<std::string> Generate(std::string_view lang, std::string_view method, std::string_view url,
                                   HeaderRows headers, std::string_view body,
                                   const std::vector<Field>& fields, std::string_view bodyFile,
                                   std::string_view note) {
  auto row = std::find_if(rows().begin(), rows().end(), [&](const Row& r) { return r.lang.ID == lang; });
  if (row == rows().end()) return base::Fail(i18n::Errorf("неизвестный язык %q", lang));
  if (method.empty()) method = "GET";
  // Sorts the function's own copy of the rows. Names compare by bytes, and the stable sort keeps
  // the values of one name in order: b:2, a:1, b:1 becomes a:1, b:2, b:1.
  std::stable_sort(headers.begin(), headers.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Languages that cannot upload files here get the file note as their body.
  bool noteBody = (!fields.empty() || !bodyFile.empty()) && !row->writesFiles;
  // Owns the note's text while b is only a view of it, so it must live until the builder has run.
  std::string replaced = noteBody ? fileNote(fields, bodyFile) : std::string();
  std::string_view b = noteBody ? std::string_view(replaced) : body;
  // Line ends after a JSON value carry no meaning, so they are cut from the view; other bodies
  // keep theirs as content.
  if (isJSON(headers, b)) {
    while (!b.empty() && (b.back() == '\n' || b.back() == '\r')) b.remove_suffix(1);
  }
  // A named vector, so that both arms of the conditional below are lvalues and neither list is
  // copied by it.
  const std::vector<Field> none;
  Input in{method, url, headers, b, noteBody ? none : fields, noteBody ? std::string_view() : bodyFile, note};
  std::string snippet = row->build(in);
  if (note.empty()) return snippet;
  std::string block = commentBlock(lang, note);
  // PHP prints text that stands before its opening tag, so the comment goes behind the 6 bytes of
  // "<?php\n".
  if (snippet.starts_with("<?php\n")) {
    snippet.insert(6, block);
  } else {
    snippet.insert(0, block);
  }
  return snippet;
}

}  // namespace corvane::codegen
