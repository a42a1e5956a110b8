// Insomnia's template syntax in imported texts: references to environment values become our
// {{name}} placeholders, tags with a dynamic-value counterpart become {{$name}}, and what has
// none stays as written with a warning.

#include <re2/re2.h>

#include "core/importer/internal.h"
#include "core/vars/vars.h"

namespace corvane::importer {
namespace {

// The lazy group ends at the first "}}", so "{{ _.a }}{{_.b}}" is two references. A dot does not
// match a line break: one beside the expression is taken by \s*, one inside it leaves the text
// unmatched.
const RE2& referenceRE() {
  static const RE2 re(R"(\{\{\s*(.*?)\s*\}\})");
  return re;
}
const RE2& bracketRE() {
  static const RE2 re(R"(\[\s*['"]([^'"]+)['"]\s*\])");
  return re;
}
// Word characters, "$" and "-" in parts joined by single dots. Spaces, "|" or an empty text do not
// match, which is how tpl() tells a plain name from an expression.
const RE2& dottedNameRE() {
  static const RE2 re(R"(^[\w$-]+(\.[\w$-]+)*$)");
  return re;
}
const RE2& tagRE() {
  static const RE2 re(R"(\{%\s*([\w-]+)\s*(.*?)\s*%\})");
  return re;
}
const RE2& quotedRE() {
  static const RE2 re(R"(['"]([^'"]*)['"])");
  return re;
}

// Every match of re replaced by what fn makes of its two groups (the second may be empty).
template <class Fn>
std::string replaceMatches(const std::string& text, const RE2& re, Fn fn) {
  std::string out;
  re2::StringPiece in(text), g[3];
  size_t pos = 0;
  // g holds the whole match and two groups; for a pattern with a single group RE2 leaves the third
  // piece null, and it is passed on as an empty string.
  while (pos <= text.size() && re.Match(in, pos, in.size(), RE2::UNANCHORED, g, 3)) {
    size_t at = g[0].data() - in.data();
    out.append(text, pos, at - pos);
    out += fn(std::string(g[0]), std::string(g[1]), std::string(g[2].data() ? g[2] : re2::StringPiece()));
    pos = at + g[0].size();
    // After an empty match one character is copied and skipped, otherwise the same position would
    // match forever.
    if (g[0].empty()) {
      if (pos < text.size()) out += text[pos];
      ++pos;
    }
  }
  if (pos < text.size()) out.append(text, pos);
  return out;
}

// The first quoted argument, later ones being ignored: 'a', 'b' gives "a". Without a quoted
// argument the result is empty.
std::string firstArgument(const std::string& args) {
  std::string first;
  re2::StringPiece in(args);
  RE2::FindAndConsume(&in, quotedRE(), &first);
  return first;
}

}  // namespace

std::string tpl(Result& r, std::string_view textIn) {
  if (textIn.find("{{") == std::string_view::npos && textIn.find("{%") == std::string_view::npos) {
    return std::string(textIn);
  }
  // References go before tags, so that the "{{$guid}}" and similar texts made by the second pass
  // are not read again as references.
  std::string text = replaceMatches(std::string(textIn), referenceRE(), [&](const std::string& whole,
                                                                             const std::string& inner,
                                                                             const std::string&) {
    std::string name = inner;
    // Brackets become dots before the prefix is cut: "_['api-key']" turns into "_.api-key" and
    // then "api-key". In the other order the "_" would not yet be followed by a dot and would
    // stay.
    RE2::GlobalReplace(&name, bracketRE(), R"(.\1)");
    if (name.starts_with("_.")) name.erase(0, 2);
    if (name.starts_with(".")) name.erase(0, 1);
    if (RE2::FullMatch(name, dottedNameRE())) return "{{" + name + "}}";
    r.warn("Insomnia: выражения в шаблонах (фильтры, вычисления) оставлены как есть — проверьте их");
    return whole;
  });
  return replaceMatches(text, tagRE(), [&](const std::string& whole, const std::string& tag, const std::string& args) {
    std::string first = firstArgument(args);
    if (tag == "uuid") return std::string("{{$guid}}");
    // Only no argument or the named format has a counterpart; any other, such as {% now 'x' %},
    // falls through to the general warning and stays as written.
    if (tag == "now" && (first.empty() || first == "iso-8601")) return std::string("{{$isoTimestamp}}");
    if (tag == "now" && first == "unix") return std::string("{{$timestamp}}");
    if (tag == "timestamp" && (first.empty() || first == "unix")) return std::string("{{$timestamp}}");
    // The name must be a dynamic value we know, or the placeholder would never resolve; an unknown
    // one is kept with a warning.
    if (tag == "faker" && !first.empty() && vars::Dynamic(first)) return "{{$" + first + "}}";
    if (tag == "response") {
      r.warn(
          "Insomnia: ссылки на ответы других запросов ({%% response %%}) не переносятся — сохраняйте значения "
          "скриптом (pm.environment.set) после нужного запроса");
    } else {
      r.warn("Insomnia: теги шаблонов {%% %s %%} оставлены как есть — замените их вручную", tag);
    }
    return whole;
  });
}

}  // namespace corvane::importer
