// Naming and documentation checks against the collection's house style. Letters, upper case
// and the Cyrillic script are Unicode's categories and script (through ICU).

#include <algorithm>
#include <array>

#include "core/base/text.h"
#include "core/base/utf8.h"
#include "core/i18n/i18n.h"
#include "core/style/internal.h"
#include "core/style/style.h"

namespace corvane::style {
namespace {

using i18n::T;
using i18n::Tf;

// Languages whose text should be Cyrillic; for any other code inLanguage expects text that is not.
// Codes are compared exactly, so they must be given in this form.
constexpr std::array<std::string_view, 10> kCyrillicLanguages = {"ru", "ky", "uk", "be", "kk",
                                                                 "bg", "sr", "mk", "mn", "tg"};

// Words that title case leaves in lower case.
constexpr std::array<std::string_view, 24> kSmallWords = {
    "a",  "an", "the", "and", "or",   "of", "to", "in", "on", "by", "for", "at",
    "with", "from", "и", "в", "на", "по", "с", "к", "из", "для", "от", "о"};

template <size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view s) {
  for (auto x : list) {
    if (x == s) return true;
  }
  return false;
}

// Decodes to code points. An invalid sequence becomes the replacement character, and a zero length
// still advances by one byte so that the loop ends.
std::vector<char32_t> runes(std::string_view s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    base::Rune r = base::DecodeRune(s, i);
    out.push_back(r.invalid ? base::kReplacementChar : r.cp);
    i += r.len ? r.len : 1;
  }
  return out;
}

char32_t firstRune(std::string_view s) {
  if (s.empty()) return 0;
  base::Rune r = base::DecodeRune(s, 0);
  return r.invalid ? base::kReplacementChar : r.cp;
}

// Returns views into s, which must outlive them. There is at least one line, and a final newline
// adds an empty one: "a\n" gives "a" and "".
std::vector<std::string_view> lines(std::string_view s) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t nl = s.find('\n');
    out.push_back(s.substr(0, nl));
    if (nl == std::string_view::npos) return out;
    s.remove_prefix(nl + 1);
  }
}

// True for a number after a hyphen: "get-user-2" passes, while "v2" and "get-" do not.
bool endsWithNumber(std::string_view s) {
  size_t i = s.size();
  while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') --i;
  return i < s.size() && i > 0 && s[i - 1] == '-';
}

// The file name of a collection-relative path, without .yaml or .yml.
std::string_view fileStem(std::string_view relPath) {
  while (relPath.ends_with("/")) relPath.remove_suffix(1);
  size_t slash = relPath.rfind('/');
  if (slash != std::string_view::npos) relPath.remove_prefix(slash + 1);
  relPath = base::TrimSuffix(relPath, ".yaml");
  return base::TrimSuffix(relPath, ".yml");
}

}  // namespace

// Returns the Cyrillic letters and all letters. Digits, spaces and punctuation count in neither,
// so they cannot tilt the share.
std::pair<int64_t, int64_t> cyrillicShare(std::string_view text) {
  int64_t cyr = 0, letters = 0;
  for (char32_t c : runes(text)) {
    if (!base::IsLetter(c)) continue;
    ++letters;
    if (base::IsCyrillic(c)) ++cyr;
  }
  return {cyr, letters};
}

bool inLanguage(std::string_view text, std::string_view code) {
  auto [cyr, letters] = cyrillicShare(text);
  // Text without letters, such as "404", has no language to be wrong in.
  if (letters == 0) return true;
  // Cyrillic from 30 percent up, in whole numbers. "Получить user list" has 8 Cyrillic letters of
  // 16, and 80 >= 48, so it passes for "ru" and fails for "en".
  bool cyrillic = cyr * 10 >= letters * 3;
  return contains(kCyrillicLanguages, code) ? cyrillic : !cyrillic;
}

// Keeps the words whose case can be judged and drops those that look like code: single characters,
// words with a capital after the first letter, and words with path or identifier marks. "Get
// userId from /users API" leaves "Get" and "from". The results are views into text.
std::vector<std::string_view> plainWords(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::string_view w : base::Fields(text)) {
    std::vector<char32_t> r = runes(w);
    if (r.size() < 2 || !base::IsLetter(r[0])) continue;
    bool allUpper = true, laterUpper = false;
    for (size_t i = 0; i < r.size(); ++i) {
      bool up = base::IsUpper(r[i]);
      allUpper = allUpper && up;
      if (i > 0 && up) laterUpper = true;
    }
    if (allUpper || laterUpper || w.find_first_of("_-/.:{}") != std::string_view::npos) continue;
    out.push_back(w);
  }
  return out;
}

bool upperFirst(std::string_view word) { return base::IsUpper(firstRune(word)); }

// Returns the complaint, or an empty string when the name fits, when the rule is not one of the
// three, or when no plain word is left, as in "GET /users".
std::string nameCase(std::string_view name, std::string_view rule) {
  name = base::TrimSpace(name);
  std::vector<std::string_view> words = plainWords(name);
  if (words.empty()) return {};
  char32_t first = firstRune(name);
  if (rule == "lower") {
    if (base::IsUpper(first)) return T("название с большой буквы, нужны строчные");
  } else if (rule == "title") {
    for (size_t i = 0; i < words.size(); ++i) {
      // Small words are excused from the second plain word on: "List of Users" passes, "the List"
      // does not.
      if (i > 0 && contains(kSmallWords, base::ToLower(words[i]))) continue;
      if (!upperFirst(words[i])) {
        return Tf("слово %q с маленькой буквы, нужно Каждое Слово С Большой", words[i]);
      }
    }
  } else if (rule == "sentence") {
    if (base::IsLetter(first) && !base::IsUpper(first)) {
      return T("название начинается со строчной буквы, нужен регистр как в предложении: «Получить пользователя»");
    }
    // Capitals throughout are reported from three plain words up: "Get User List" is, "Get User"
    // is not. The loop starts at 1 because the start of the name was checked above, and a single
    // lower-case word clears the name.
    bool everyUpper = words.size() >= 3;
    for (size_t i = 1; i < words.size() && everyUpper; ++i) everyUpper = upperFirst(words[i]);
    if (everyUpper) {
      return T("каждое слово с большой буквы, нужен регистр как в предложении: «Получить пользователя»");
    }
  }
  return {};
}

// Takes headings of every level without their marks, so "## Ответ" and "# Ответ" give the same
// text; a line of bare marks is skipped.
std::vector<std::string> headings(std::string_view markdown) {
  std::vector<std::string> out;
  for (std::string_view l : lines(markdown)) {
    std::string_view t = base::TrimSpace(l);
    if (!t.starts_with("#")) continue;
    std::string_view text = base::TrimSpace(base::TrimLeft(t, "#"));
    if (!text.empty()) out.emplace_back(text);
  }
  return out;
}

// Leaves the prose for the language check by removing fenced blocks, then inline code, then
// heading lines. Fences must go first, or their backticks would be paired up as inline code.
std::string stripCode(std::string_view markdown) {
  std::string noFences;
  for (size_t i = 0; i < markdown.size();) {
    size_t open = markdown.find("```", i);
    size_t close = open == std::string_view::npos ? open : markdown.find("```", open + 3);
    // An opening fence without a partner is kept as text along with all that follows, and the span
    // pass below does the same for a lone backtick.
    if (close == std::string_view::npos) {
      noFences.append(markdown.substr(i));
      break;
    }
    noFences.append(markdown.substr(i, open - i));
    // For "a ```x``` b" open is 2 and close is 6, so copying resumes at 9 and gives "a  b".
    i = close + 3;
  }
  std::string noSpans;
  for (size_t i = 0; i < noFences.size();) {
    size_t open = noFences.find('`', i);
    size_t close = open == std::string::npos ? open : noFences.find('`', open + 1);
    if (close == std::string::npos) {
      noSpans.append(noFences, i);
      break;
    }
    noSpans.append(noFences, i, open - i);
    i = close + 1;
  }
  std::string out;
  bool firstLine = true;
  for (std::string_view l : lines(noSpans)) {
    if (base::TrimSpace(l).starts_with("#")) continue;
    // A flag and not out.empty(), since an empty first line would leave out empty and lose its
    // line break.
    if (!firstLine) out += '\n';
    out.append(l);
    firstLine = false;
  }
  return out;
}

std::string LanguageName(std::string_view code) {
  if (code == "en") return T("английский");
  if (code == "ky") return T("кыргызский");
  if (code == "ru") return T("русский");
  return std::string(code);
}

// Runs each check that the style turns on and returns one issue per finding, tagged with the
// request's path. An empty style field switches its check off, and an empty name or description
// skips the checks that read it. A null argument or an invalid request gives no issues.
std::vector<Issue> Check(const collection::Request* request, const collection::Style* style) {
  std::vector<Issue> out;
  if (!request || !style || request->Type == "invalid") return out;
  auto issue = [&](std::string message) { out.push_back({request->RelPath, std::move(message)}); };
  std::string_view name = base::TrimSpace(request->Name);

  if (!name.empty() && !style->RequestNames.empty()) {
    if (std::string m = nameCase(name, style->RequestNames); !m.empty()) issue(std::move(m));
  }
  if (!style->Language.empty() && !name.empty() && !inLanguage(name, style->Language)) {
    issue(Tf("название %q не на языке коллекции (%s)", name, LanguageName(style->Language)));
  }
  std::string_view docs = base::TrimSpace(request->Docs);
  // A description made up of code alone has no letters after stripping and passes.
  if (!style->Language.empty() && !docs.empty() && !inLanguage(stripCode(docs), style->Language)) {
    issue(Tf("описание не на языке коллекции (%s)", LanguageName(style->Language)));
  }
  if (style->FileNames == "slug" && !name.empty()) {
    std::string_view stem = fileStem(request->RelPath);
    std::string slug = collection::Slug(name);
    // A numbered copy is accepted: for the slug "get-user" the stem "get-user-2" is cut at its
    // last hyphen, at 8, and matches. endsWithNumber runs first and guarantees that the hyphen
    // exists.
    if (stem != slug && !(endsWithNumber(stem) && stem.substr(0, stem.rfind('-')) == slug)) {
      issue(Tf("файл назван не по запросу: ожидается %s.yaml", slug));
    }
  }
  if (style->ExampleNames == "status") {
    for (const auto& ex : request->Examples) {
      if (!ex.Events.empty()) continue;
      // Compares the prefix alone, so for status 404 both "404" and "404 нет записи" pass.
      if (!base::TrimSpace(ex.Name).starts_with(std::to_string(ex.Status))) {
        issue(Tf("пример %q должен начинаться с кода ответа: «%d …»", ex.Name, ex.Status));
      }
    }
  }
  // The style's own text is the template: each of its headings must occur in the description,
  // whatever the level, order or letter case. The missing ones are joined into a single issue in
  // the template's spelling.
  std::vector<std::string> wanted = headings(style->Docs);
  if (!wanted.empty() && !docs.empty()) {
    std::vector<std::string> have;
    for (const auto& h : headings(docs)) have.push_back(base::ToLower(h));
    std::string missing;
    for (const auto& w : wanted) {
      if (std::find(have.begin(), have.end(), base::ToLower(w)) != have.end()) continue;
      if (!missing.empty()) missing += ", ";
      missing += w;
    }
    if (!missing.empty()) issue(Tf("в описании нет разделов шаблона: %s", missing));
  }
  return out;
}

}  // namespace corvane::style
