#include "core/collection/emit.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "core/base/utf8.h"

namespace corvane::collection::emit {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool AllOf(std::string_view s, bool (*ok)(char)) { return !s.empty() && std::all_of(s.begin(), s.end(), ok); }

// Digits with "_" separators, then optionally a fraction and an exponent: every notation of
// YAML 1.1 and 1.2 decimal numbers.
bool IsDecimal(std::string_view t) {
  size_t i = 0, digits = 0;
  while (i < t.size() && (IsDigit(t[i]) || t[i] == '_')) digits += IsDigit(t[i++]);
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && (IsDigit(t[i]) || t[i] == '_')) digits += IsDigit(t[i++]);
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!AllOf(t.substr(i), IsDigit)) return false;
    return true;
  }
  return i == t.size();
}

// 1:20, 190:20:30.15 and the like (YAML 1.1 base 60).
bool IsSexagesimal(std::string_view t) {
  if (t.empty() || !IsDigit(t[0]) || t.find(':') == std::string_view::npos) return false;
  size_t i = 0;
  while (i < t.size() && (IsDigit(t[i]) || t[i] == '_')) ++i;
  while (i < t.size() && t[i] == ':') {
    ++i;
    size_t start = i;
    while (i < t.size() && IsDigit(t[i])) ++i;
    if (i == start || i - start > 2) return false;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && (IsDigit(t[i]) || t[i] == '_')) ++i;
  }
  return i == t.size();
}

bool LooksNumeric(std::string_view s) {
  std::string_view t = s;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  if (t.empty()) return false;
  std::string low = Lower(t);
  std::string_view l = low;
  if (l.starts_with('.')) l.remove_prefix(1);
  if (l == "inf" || l == "infinity" || l == "nan") return true;
  if (low.size() > 2 && low[0] == '0' && (low[1] == 'x' || low[1] == 'o' || low[1] == 'b')) {
    std::string_view rest = std::string_view(low).substr(2);
    if (low[1] == 'x') {
      return IsHex(rest[0]) || rest[0] == '.' || rest[0] == '_';  // hex ints and hex floats
    }
    return std::all_of(rest.begin(), rest.end(), [](char c) { return IsDigit(c) || c == '_'; });
  }
  return IsDecimal(t) || IsSexagesimal(t);
}

// 2024-01-31 and every time stamp that begins like it.
bool LooksLikeDate(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsDigit(s[i])) ++i;
  if (i != 4 || i >= s.size() || s[i] != '-') return false;
  size_t j = ++i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  if (i == j || i - j > 2 || i >= s.size() || s[i] != '-') return false;
  j = ++i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  return i > j && i - j <= 2;
}

// Texts that a YAML reader would take for something other than a string in plain form.
bool ReadsAsOther(std::string_view s) {
  static const std::unordered_set<std::string> kWords = [] {
    std::unordered_set<std::string> words;
    for (std::string w : {"true", "false", "null", "~", "y", "yes", "on", "n", "no", "off"}) {
      words.insert(w);
      w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
      words.insert(w);
      for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      words.insert(w);
    }
    return words;
  }();
  return s.empty() || kWords.contains(std::string(s)) || LooksNumeric(s) || LooksLikeDate(s);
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

// A literal block carries the text when no line ends in a blank, nothing needs escaping and
// at least one character is not a line break.
bool LiteralAllowed(std::string_view s) {
  if (s.find_first_not_of('\n') == std::string_view::npos) return false;
  if (s.back() == ' ' || s.back() == '\t') return false;
  if (s.find(" \n") != std::string_view::npos || s.find("\t\n") != std::string_view::npos) return false;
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
