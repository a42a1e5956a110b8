#pragma once
// Messages: Russian source texts are catalogue keys translated into the current language.

#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/base/format.h"

namespace corvane::i18n {

// The supported codes, in order: ru, en, ky.
const std::vector<std::string>& Languages();

// One of ru, en, ky for any tag (EN_us.UTF-8 -> en, anything unknown -> ru).
std::string Normalize(std::string_view tag);
void SetLanguage(std::string_view tag);
std::string Language();

// The message for key in the current language; the key itself when untranslated.
std::string T(std::string_view key);
// The translation of key in the given language code (for texts kept as keys).
std::string TIn(std::string_view lang, std::string_view key);

template <class... A>
std::string Tf(std::string_view format, const A&... args) {
  return base::Format(T(format), args...);
}

base::Error ErrorFromArgs(std::string_view translated, std::span<const base::FormatArg> args);

// An error whose message is Tf(format, args...); with %w it wraps that argument.
template <class... A>
base::Error Errorf(std::string_view format, const A&... args) {
  std::string t = T(format);
  if constexpr (sizeof...(A) == 0) {
    return ErrorFromArgs(t, {});
  } else {
    const base::FormatArg list[] = {base::FormatArg(args)...};
    return ErrorFromArgs(t, list);
  }
}

base::Error LocalizedErrorFromArgs(std::string_view key, std::span<const base::FormatArg> args);

// Like Errorf, but the text follows later language switches: it is translated when read.
template <class... A>
base::Error LocalizedErrorf(std::string_view key, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return LocalizedErrorFromArgs(key, {});
  } else {
    const base::FormatArg list[] = {base::FormatArg(args)...};
    return LocalizedErrorFromArgs(key, list);
  }
}

struct CatalogueRow {
  std::string key, en, ky;
  int line = 0;
};
// Every row of the built-in catalogue, in file order.
const std::vector<CatalogueRow>& Catalogue();
// Parses catalogue text: key<TAB>English<TAB>Kyrgyz per line, \n \t \\ escapes, # comments.
std::vector<CatalogueRow> ParseCatalogue(std::string_view text);

}  // namespace corvane::i18n
