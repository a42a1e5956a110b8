/*
 * Translates Russian source texts by looking them up in tables parsed from the embedded catalogue
 * text. SetLanguage reduces a tag to a numeric code, stores it in one atomic integer and hands the
 * same code to the base library, and T reads that integer on each call. A key with no translation
 * comes back unchanged. The codes also index Languages() and the text array of a localized error,
 * so all three must keep the same order.
 */
#include "core/i18n/i18n.h"

#include <atomic>
#include <string_view>
#include <unordered_map>

namespace corvane::i18n {

namespace internal {
extern const std::string_view kCatalogueText;
}

namespace {

enum Lang { kRu = 0, kEn = 1, kKy = 2 };

std::atomic<int> current{kRu};

std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has nothing to escape and is copied as it is; an unknown pair
    // such as \x keeps both characters.
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      if (n == 'n') out += '\n';
      else if (n == 't') out += '\t';
      else if (n == '\\') out += '\\';
      else {
        out += '\\';
        out += n;
      }
    } else {
      out += s[i];
    }
  }
  return out;
}

struct Tables {
  std::vector<CatalogueRow> rows;
  std::unordered_map<std::string_view, const CatalogueRow*> byKey;
};

// The tables are never freed, so references from Catalogue() stay valid even while static objects
// are being destroyed.
const Tables& tables() {
  static const Tables* t = [] {
    auto* tb = new Tables();
    tb->rows = ParseCatalogue(internal::kCatalogueText);
    // The map holds views of the keys and pointers to the rows, so rows must not grow or move
    // after this loop. For a duplicate key emplace keeps the first row.
    for (const auto& r : tb->rows) tb->byKey.emplace(r.key, &r);
    return tb;
  }();
  return *t;
}

// Builds the tables before main so that no caller pays for it at its first message.
[[maybe_unused]] const bool kBuilt = (tables(), true);

std::string lookup(int lang, std::string_view key) {
  if (lang == kRu) return std::string(key);
  const auto& t = tables();
  auto it = t.byKey.find(key);
  if (it == t.byKey.end()) return std::string(key);
  const std::string& text = lang == kEn ? it->second->en : it->second->ky;
  return text.empty() ? std::string(key) : text;
}

int codeOf(std::string_view s) {
  if (s == "en") return kEn;
  if (s == "ky") return kKy;
  return kRu;
}

}  // namespace

std::vector<CatalogueRow> ParseCatalogue(std::string_view text) {
  std::vector<CatalogueRow> rows;
  int lineNo = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    ++lineNo;
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') {
      if (end == text.size()) break;
      continue;
    }
    CatalogueRow r;
    r.line = lineNo;
    size_t t1 = line.find('\t');
    // With no first tab the whole line is the key and both translations stay empty. In
    // "a<TAB>bc<TAB>d" t1 is 1 and t2 is 4, so the English text has 4 - 1 - 1 = 2 characters.
    size_t t2 = t1 == std::string_view::npos ? t1 : line.find('\t', t1 + 1);
    r.key = unescape(line.substr(0, t1));
    if (t1 != std::string_view::npos) {
      r.en = unescape(line.substr(t1 + 1, t2 == std::string_view::npos ? t2 : t2 - t1 - 1));
    }
    if (t2 != std::string_view::npos) r.ky = unescape(line.substr(t2 + 1));
    rows.push_back(std::move(r));
    if (end == text.size()) break;
  }
  return rows;
}

const std::vector<CatalogueRow>& Catalogue() { return tables().rows; }

const std::vector<std::string>& Languages() {
  static const std::vector<std::string> langs = {"ru", "en", "ky"};
  return langs;
}

std::string Normalize(std::string_view tag) {
  std::string t(tag);
  for (auto& c : t) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  size_t cut = t.find_first_of("-_.");
  if (cut != std::string::npos && cut > 0) t.resize(cut);
  if (t == "ru" || t == "en" || t == "ky") return t;
  return "ru";
}

void SetLanguage(std::string_view tag) {
  int code = codeOf(Normalize(tag));
  current.store(code);
  base::SetMessageLanguage(code);
}

std::string Language() { return Languages()[size_t(current.load())]; }

std::string T(std::string_view key) { return lookup(current.load(), key); }

std::string TIn(std::string_view lang, std::string_view key) {
  return lookup(codeOf(Normalize(lang)), key);
}

base::Error LocalizedErrorFromArgs(std::string_view key, std::span<const base::FormatArg> args) {
  std::array<std::string, 3> texts;
  const base::Error* cause = nullptr;
  for (int lang = 0; lang < 3; ++lang) {
    const base::Error* c = nullptr;
    texts[size_t(lang)] = base::FormatArgs(lookup(lang, key), args, &c);
    if (c) cause = c;
  }
  return base::Error::Localized(std::move(texts), base::ErrorKind::Generic,
                                cause ? std::make_shared<const base::Error>(*cause) : nullptr);
}

base::Error ErrorFromArgs(std::string_view translated, std::span<const base::FormatArg> args) {
  const base::Error* cause = nullptr;
  std::string msg = base::FormatArgs(translated, args, &cause);
  // The cause found by FormatArgs is copied to shared storage, so the returned error can outlive
  // the caller's arguments.
  if (cause) return base::Error(std::move(msg), base::ErrorKind::Generic,
                                std::make_shared<const base::Error>(*cause));
  return base::Error(std::move(msg));
}

}  // namespace corvane::i18n
