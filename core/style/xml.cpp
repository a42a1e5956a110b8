// XML re-indentation. The tokenizer understands just enough of XML to re-indent element
// structure: tags with quoted attribute values, comments, processing instructions,
// declarations and CDATA sections. Anything it cannot place is left as it was.

#include "core/base/text.h"
#include "core/style/internal.h"
#include "core/style/style.h"

namespace corvane::style {

// Returns the index of the '>' that closes the tag starting at open, or npos when there is none. A
// quote ends only at the character that opened it, so a '>' or the other quote mark inside an
// attribute value is skipped: <a b='>'> gives 8, not 6.
size_t tagEnd(std::string_view text, size_t open) {
  char quote = 0;
  for (size_t i = open + 1; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Token kinds are 0 for text and CDATA, 1 for a start tag, 2 for an end tag, 3 for a self-closing
// tag and 4 for comments, processing instructions and declarations. The open stack holds the names
// of unclosed elements, so success means the tags balance, and XML relies on that for its depth.
std::pair<std::vector<xtok>, bool> xmlTokens(std::string_view text) {
  std::vector<xtok> toks;
  std::vector<std::string_view> open;
  auto fail = [] { return std::pair<std::vector<xtok>, bool>{{}, false}; };
  // A token from i up to and including the first `mark`.
  auto upTo = [&](size_t i, std::string_view mark) -> size_t {
    size_t e = text.find(mark, i);
    return e == std::string_view::npos ? e : e + mark.size();
  };
  size_t i = 0;
  while (i < text.size()) {
    std::string_view rest = text.substr(i);
    if (rest[0] != '<') {
      size_t e = text.find('<', i);
      if (e == std::string_view::npos) e = text.size();
      std::string_view t = text.substr(i, e - i);
      i = e;
      // Blank text between tags is old layout and gives no token, while other text keeps its
      // blanks until XML trims them.
      if (base::TrimSpace(t).empty()) continue;
      if (open.empty()) return fail();
      toks.push_back({0, t, {}});
      continue;
    }
    size_t end;
    int kind = 4;
    if (rest.starts_with("<!--")) {
      // The search starts behind the opening mark, so the dashes of "<!-->" cannot also close the
      // comment.
      end = upTo(i + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      if (open.empty()) return fail();
      end = upTo(i + 9, "]]>");
      kind = 0;
    } else if (rest.starts_with("<?")) {
      end = upTo(i + 2, "?>");
    } else if (rest.starts_with("<!")) {
      // A DOCTYPE with declarations in brackets ends early here; its left-over "]>" then counts as
      // text outside an element and the document is refused.
      end = upTo(i + 2, ">");
    } else {
      size_t close = tagEnd(text, i);
      if (close == std::string_view::npos || close == i + 1) return fail();
      std::string_view tag = text.substr(i, close + 1 - i);
      std::string_view inside = base::TrimSpace(text.substr(i + 1, close - i - 1));
      i = close + 1;
      if (inside.starts_with("/")) {
        std::string_view name = base::TrimSpace(inside.substr(1));
        if (open.empty() || open.back() != name) return fail();
        open.pop_back();
        toks.push_back({2, tag, name});
      } else if (inside.ends_with("/")) {
        toks.push_back({3, tag, {}});
      } else {
        std::vector<std::string_view> words = base::Fields(inside);
        if (words.empty()) return fail();
        open.push_back(words[0]);
        toks.push_back({1, tag, words[0]});
      }
      continue;
    }
    if (end == std::string_view::npos) return fail();
    toks.push_back({kind, text.substr(i, end - i), {}});
    i = end;
  }
  if (!open.empty()) return fail();
  return {std::move(toks), true};
}

std::pair<std::string, bool> XML(std::string_view text, std::string_view unit) {
  std::string_view t = base::TrimSpace(text);
  if (t.empty() || unit.empty() || t[0] != '<') return {std::string(text), false};
  auto [toks, ok] = xmlTokens(t);
  if (!ok) return {std::string(text), false};
  std::string out;
  out.reserve(t.size() + t.size() / 4);
  size_t depth = 0;
  // Indentation grows with depth on each line, so small but deeply nested input could expand
  // enormously; past this limit the input comes back unchanged.
  const size_t limit = outputLimit(t.size());
  std::string indent;
  auto line = [&](auto... parts) {
    if (!out.empty()) out += '\n';
    appendIndent(out, indent, unit, depth);
    (out.append(parts), ...);
  };
  for (size_t k = 0; k < toks.size(); ++k) {
    if (out.size() > limit) return {std::string(text), false};
    const xtok& x = toks[k];
    switch (x.kind) {
      case 1:
        // Tags balance, so an end tag that comes next, or right after one text token, belongs to
        // this start tag.
        if (k + 2 < toks.size() && toks[k + 1].kind == 0 && toks[k + 2].kind == 2) {
          line(x.s, base::TrimSpace(toks[k + 1].s), toks[k + 2].s);
          k += 2;
        } else if (k + 1 < toks.size() && toks[k + 1].kind == 2) {
          line(x.s, toks[k + 1].s);
          k += 1;
        } else {
          line(x.s);
          ++depth;
        }
        break;
      case 2:
        // Stepping out before printing puts the end tag level with its start tag.
        --depth;
        line(x.s);
        break;
      case 0:
        // Text reaching this case is not the sole content of its element, and new line breaks
        // around it would alter the content.
        return {std::string(text), false};
      default:
        line(x.s);
        break;
    }
  }
  // The original text is passed because t has already lost any final newline.
  return {keepNewline(text, std::move(out)), true};
}

}  // namespace corvane::style
