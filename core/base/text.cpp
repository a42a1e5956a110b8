/*
 * Trims, splits, case-maps and compares UTF-8 text one code point at a time, and accepts invalid
 * input. ASCII is mostly handled by direct comparison, while other code points go to ICU for their
 * properties and mappings. Forward walks decode with at(), and right trims step back with
 * lastStart(). Trims and Fields return views, so their argument must outlive the result; case
 * mapping and replacement build new strings.
 */
#include "core/base/text.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include "core/base/utf8.h"

namespace corvane::base {
namespace {

bool asciiSpace(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The code point at i, with invalid bytes reported as such so they never match a class.
struct At {
  char32_t cp;
  size_t len;
  bool valid;
};

// i must be below s.size(). Callers step forward by len, and mapRunes, which copies one byte for
// an invalid position, relies on len being 1 there.
At at(std::string_view s, size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {c, 1, true};
  Rune r = DecodeRune(s, i);
  return {r.cp, r.len, !r.invalid};
}

// Start of the code point that ends at byte position end (end > 0).
size_t lastStart(std::string_view s, size_t end) {
  size_t start = end - 1;
  // A UTF-8 code point has at most four bytes, so the search goes back no further than end - 4.
  size_t limit = end >= 4 ? end - 4 : 0;
  while (start > limit && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  Rune r = DecodeRune(s, start);
  // If what was found does not end exactly at end, the last byte stands alone. In "a\x80" the
  // search reaches 'a', whose length 1 ends at 1 and not 2, so position 1 is returned.
  if (r.invalid || start + r.len != end) return end - 1;
  return start;
}

// Whole code points are compared because bytes would mislead: « and » share their first byte. An
// empty cutset matches nothing, so the trim leaves the text as it is.
bool inCutset(char32_t c, std::string_view cutset) {
  for (size_t i = 0; i < cutset.size();) {
    At a = at(cutset, i);
    if (a.valid && a.cp == c) return true;
    i += a.len;
  }
  return false;
}

template <class Pred>
std::string_view trimLeftBy(std::string_view s, Pred pred) {
  size_t i = 0;
  while (i < s.size()) {
    At a = at(s, i);
    if (!a.valid || !pred(a.cp)) break;
    i += a.len;
  }
  return s.substr(i);
}

template <class Pred>
std::string_view trimRightBy(std::string_view s, Pred pred) {
  size_t end = s.size();
  while (end > 0) {
    size_t start = lastStart(s, end);
    At a = at(s, start);
    // An invalid byte ends the trim and is kept, even with white space before it.
    if (!a.valid || a.len != end - start || !pred(a.cp)) break;
    end = start;
  }
  return s.substr(0, end);
}

template <class Map>
std::string mapRunes(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    At a = at(s, i);
    if (!a.valid) {
      out += s[i];  // keep the byte as it was
    } else if (a.cp < 0x80) {
      // Both mappings used here keep ASCII within ASCII, so the cast to char loses nothing.
      out += static_cast<char>(map(a.cp));
    } else {
      AppendRune(out, map(a.cp));
    }
    i += a.len;
  }
  return out;
}

}  // namespace

bool IsSpace(char32_t c) {
  if (c < 0x80) return asciiSpace(static_cast<unsigned char>(c));
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool IsLetter(char32_t c) {
  // Setting bit 0x20 folds upper case onto lower case; '@' (0x40) becomes 0x60, just below 'a',
  // and is refused.
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return u_isalpha(static_cast<UChar32>(c));
}

bool IsUpper(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return u_isupper(static_cast<UChar32>(c));
}

bool IsCyrillic(char32_t c) {
  // The Cyrillic blocks start at U+0400, so lower code points need no script lookup.
  if (c < 0x400) return false;
  UErrorCode err = U_ZERO_ERROR;
  return uscript_getScript(static_cast<UChar32>(c), &err) == USCRIPT_CYRILLIC && U_SUCCESS(err);
}

char32_t ToLowerRune(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

char32_t ToUpperRune(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
}

std::string_view TrimLeftSpace(std::string_view s) { return trimLeftBy(s, IsSpace); }
std::string_view TrimRightSpace(std::string_view s) { return trimRightBy(s, IsSpace); }
std::string_view TrimSpace(std::string_view s) { return TrimRightSpace(TrimLeftSpace(s)); }

std::string_view TrimLeft(std::string_view s, std::string_view cutset) {
  return trimLeftBy(s, [cutset](char32_t c) { return inCutset(c, cutset); });
}
std::string_view TrimRight(std::string_view s, std::string_view cutset) {
  return trimRightBy(s, [cutset](char32_t c) { return inCutset(c, cutset); });
}
std::string_view Trim(std::string_view s, std::string_view cutset) {
  return TrimRight(TrimLeft(s, cutset), cutset);
}

std::string_view TrimPrefix(std::string_view s, std::string_view prefix) {
  return s.starts_with(prefix) ? s.substr(prefix.size()) : s;
}
std::string_view TrimSuffix(std::string_view s, std::string_view suffix) {
  return s.ends_with(suffix) ? s.substr(0, s.size() - suffix.size()) : s;
}

std::vector<std::string_view> Fields(std::string_view s) {
  std::vector<std::string_view> out;
  // start is npos between fields and otherwise the offset where the current field began. An
  // invalid byte is not a space, so it opens or continues a field.
  size_t i = 0, start = std::string_view::npos;
  while (i < s.size()) {
    At a = at(s, i);
    bool space = a.valid && IsSpace(a.cp);
    if (space && start != std::string_view::npos) {
      out.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = i;
    }
    i += a.len;
  }
  // A field that runs to the end of the text has no space after it to close it.
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

std::string ToLower(std::string_view s) { return mapRunes(s, ToLowerRune); }
std::string ToUpper(std::string_view s) { return mapRunes(s, ToUpperRune); }

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  // An empty from would be found at pos each time without moving it on, and the loop would never
  // end.
  if (from.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (size_t pos = 0;;) {
    size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos) {
      out.append(s.substr(pos));
      return out;
    }
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    // The search resumes after the match in s, so matches do not overlap and inserted text is not
    // searched: "aaa" with "aa" to "b" gives "b", then the leftover "a".
    pos = hit + from.size();
  }
}

bool EqualFold(std::string_view a, std::string_view b) {
  // Each side has its own index, since matching code points may differ in length: the Kelvin sign
  // takes three bytes and its match "k" one.
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
    if (ca < 0x80 && cb < 0x80) {
      // Two ASCII bytes fold as ASCII letters do; header names take this path alone.
      if (ca != cb) {
        // The range check is needed because the case bit also separates non-letters: '@' and '`'
        // both give 0x60, which is below 'a'.
        unsigned fa = ca | 0x20u;
        if (fa != (cb | 0x20u) || fa < 'a' || fa > 'z') return false;
      }
      ++i;
      ++j;
      continue;
    }
    At x = at(a, i), y = at(b, j);
    if (!x.valid || !y.valid) {
      // Invalid bytes only match the same byte.
      if (x.valid != y.valid || a[i] != b[j]) return false;
    } else if (x.cp != y.cp &&
               u_foldCase(static_cast<UChar32>(x.cp), U_FOLD_CASE_DEFAULT) !=
                   u_foldCase(static_cast<UChar32>(y.cp), U_FOLD_CASE_DEFAULT)) {
      return false;
    }
    i += x.len;
    j += y.len;
  }
  // Both sides must be used up, so "ab" does not equal "abc".
  return i == a.size() && j == b.size();
}

}  // namespace corvane::base
