#include "core/collection/emit.h"

#include <re2/re2.h>

#include <unordered_set>

#include "core/base/utf8.h"

namespace corvane::collection::emit {
namespace {

// Plain texts that YAML 1.2 (core schema) or YAML 1.1 types as a number or a time stamp. The
// 1.1 forms are those its readers actually apply (base 60, "_" separators, 0b and 0 octal,
// exponents with a sign); only valid digits after a prefix make a number, and a time stamp is
// a whole date, or a date with a time to the second.
const RE2& NumberOrTimestamp() {
  static const RE2 re(
      // YAML 1.2 core
      "[-+]?[0-9]+|0o[0-7]+|0x[0-9a-fA-F]+"
      "|[-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?"
      "|[-+]?\\.(inf|Inf|INF)|\\.(nan|NaN|NAN)"
      // YAML 1.1 integers: base 2, 8, 10, 16 and 60
      "|[-+]?0b[01_]+|[-+]?0[0-7_]+|[-+]?[1-9][0-9_]*|[-+]?0x[0-9a-fA-F_]+"
      "|[-+]?[1-9][0-9_]*(:[0-5]?[0-9])+"
      // YAML 1.1 floats: base 10 and 60
      "|[-+]?[0-9][0-9_]*\\.[0-9_]*([eE][-+][0-9]+)?|[-+]?\\.[0-9][0-9_]*([eE][-+][0-9]+)?"
      "|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\\.[0-9_]*"
      // YAML 1.1 time stamps
      "|[0-9]{4}-[0-9]{2}-[0-9]{2}"
      "|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([Tt]|[ \\t]+)[0-9]{1,2}:[0-9]{2}:[0-9]{2}(\\.[0-9]*)?"
      "([ \\t]*(Z|[-+][0-9]{1,2}(:[0-9]{2})?))?");
  return re;
}

// Texts that a YAML reader would take for something other than a string in plain form.
bool ReadsAsOther(std::string_view s) {
  static const std::unordered_set<std::string_view> kWords = {
      // null and the booleans of both versions; "<<" and "=" are the merge and value types
      // of YAML 1.1
      "~", "null", "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE",
      "y", "Y", "yes", "Yes", "YES", "n", "N", "no", "No", "NO",
      "on", "On", "ON", "off", "Off", "OFF", "<<", "="};
  if (s.empty() || kWords.contains(s)) return true;
  // Every number and time stamp begins with a digit, a sign or a dot.
  if (std::string_view("0123456789+-.").find(s.front()) == std::string_view::npos) return false;
  return RE2::FullMatch(s, NumberOrTimestamp());
}

// Code points that only a double-quoted scalar can carry: control characters, DEL, the C1
// range, the Unicode line and paragraph separators, the byte order mark, invalid bytes.
bool NeedsEscape(char32_t cp, bool invalid) {
  if (invalid) return true;
  if (cp < 0x20) return cp != '\n' && cp != '\t';
  return cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF;
}

bool HasEscapes(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    base::Rune r = base::DecodeRune(s, i);
    if (NeedsEscape(r.cp, r.invalid)) return true;
    i += r.len;
  }
  return false;
}

bool PlainAllowed(std::string_view s) {
  if (s.empty() || s.front() == ' ' || s.back() == ' ') return false;
  if (s.find_first_of("\t\n") != std::string_view::npos) return false;
  if (std::string_view(",[]{}#&*!|>'\"%@`").find(s.front()) != std::string_view::npos) return false;
  if ((s.front() == '-' || s.front() == '?' || s.front() == ':') && (s.size() == 1 || s[1] == ' ')) return false;
  if (s.starts_with("---") || s.starts_with("...")) return false;
  if (s.find(": ") != std::string_view::npos || s.back() == ':') return false;
  if (s.find(" #") != std::string_view::npos) return false;
  return true;
}

std::string DoubleQuoted(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    base::Rune r = base::DecodeRune(s, i);
    i += r.len;
    char32_t cp = r.invalid ? base::kReplacementChar : r.cp;
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case 0: out += "\\0"; continue;
      case 0x07: out += "\\a"; continue;
      case 0x08: out += "\\b"; continue;
      case 0x0B: out += "\\v"; continue;
      case 0x0C: out += "\\f"; continue;
      case 0x1B: out += "\\e"; continue;
      case 0x85: out += "\\N"; continue;
      case 0x2028: out += "\\L"; continue;
      case 0x2029: out += "\\P"; continue;
      default: break;
    }
    if (NeedsEscape(cp, false)) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      int digits = cp <= 0xFF ? 2 : 4;
      out += cp <= 0xFF ? "\\x" : "\\u";
      for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
    } else {
      base::AppendRune(out, cp);
    }
  }
  out += '"';
  return out;
}

std::string SingleQuoted(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

// A literal block carries the text when no line ends in a blank, it holds no control
// character (a tab included) and at least one character is not a line break.
bool LiteralAllowed(std::string_view s) {
  if (s.find_first_not_of('\n') == std::string_view::npos) return false;
  if (s.back() == ' ') return false;
  if (s.find(" \n") != std::string_view::npos || s.find('\t') != std::string_view::npos) return false;
  return !HasEscapes(s);
}

void Spaces(std::string& o, int n) { o.append(static_cast<size_t>(n), ' '); }

// Header and lines of a literal block whose content starts at column `indent`.
void Literal(std::string& o, std::string_view s, int indent) {
  o += '|';
  if (s.front() == ' ' || s.front() == '\n') o += '2';
  size_t trailing = s.size() - s.find_last_not_of('\n') - 1;
  if (trailing == 0) o += '-';
  if (trailing > 1) o += '+';
  o += '\n';
  std::string_view body = trailing ? s.substr(0, s.size() - 1) : s;
  size_t start = 0;
  for (;;) {
    size_t nl = body.find('\n', start);
    std::string_view line = body.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty()) {
      Spaces(o, indent);
      o += line;
    }
    o += '\n';
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

// Writes a text after "key:" or "-"; block content goes to column `indent`.
void Text(std::string& o, std::string_view s, int indent) {
  o += ' ';
  if (s.find('\n') != std::string_view::npos && LiteralAllowed(s)) {
    Literal(o, s, indent);
    return;
  }
  o += InlineScalar(s);
  o += '\n';
}

void Map(std::string& o, const Out& m, int indent, bool firstInline);
void Item(std::string& o, const Out& v, int dash);

// Writes a value after "key:" or "-"; what goes on lines of its own starts at column `indent`.
// After a dash a mapping's first key stays on the dash's line.
void Value(std::string& o, const Out& v, int indent, bool afterDash) {
  switch (v.kind) {
    case Out::Kind::Text: Text(o, v.text, indent); break;
    case Out::Kind::Raw: o += ' ' + v.text + '\n'; break;
    case Out::Kind::Map:
      if (v.pairs.empty()) {
        o += " {}\n";
      } else {
        o += afterDash ? ' ' : '\n';
        Map(o, v, indent, afterDash);
      }
      break;
    case Out::Kind::Seq:
      if (v.items.empty()) {
        o += " []\n";
      } else {
        o += '\n';
        for (const Out& it : v.items) Item(o, it, indent);
      }
      break;
  }
}

void Item(std::string& o, const Out& v, int dash) {
  Spaces(o, dash);
  o += '-';
  Value(o, v, dash + 2, true);
}

void Map(std::string& o, const Out& m, int indent, bool firstInline) {
  bool first = true;
  for (const auto& [key, value] : m.pairs) {
    if (!first || !firstInline) Spaces(o, indent);
    first = false;
    o += key;
    o += ':';
    Value(o, value, indent + 2, false);
  }
}

}  // namespace

std::string InlineScalar(std::string_view s) {
  if (HasEscapes(s) || s.find('\n') != std::string_view::npos) return DoubleQuoted(s);
  if (ReadsAsOther(s)) return DoubleQuoted(s);
  if (PlainAllowed(s)) return std::string(s);
  return SingleQuoted(s);
}

std::string Print(const Out& root) {
  std::string o;
  if (root.pairs.empty()) return "{}\n";
  Map(o, root, 0, false);
  return o;
}

}  // namespace corvane::collection::emit
