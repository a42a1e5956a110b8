/*
 * Turns a format string and tagged arguments into text, with its own rules for quoting strings and
 * writing floats. FormatArgs walks the format once and hands each verb the next argument; the verb
 * makes a body from it and pad fits that body to the width. An argument that does not suit its
 * verb becomes a marker in the output, so the caller gets a string and no error to handle.
 */
#include "core/base/format.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <cmath>
#include <cstdlib>

#include "core/base/utf8.h"

namespace corvane::base {

namespace {

// These names appear in the markers, as in "%!d(string=text)".
const char* typeName(const FormatArg& a) {
  switch (a.type()) {
    case FormatArg::Type::Text: return "string";
    case FormatArg::Type::Int: return "int";
    case FormatArg::Type::Uint: return "uint";
    case FormatArg::Type::Float: return "float64";
    case FormatArg::Type::Bool: return "bool";
    case FormatArg::Type::Err: return "error";
  }
  return "?";
}

// Serves both %v and the markers, so a marker shows a value as a bare %v would.
std::string plainValue(const FormatArg& a) {
  switch (a.type()) {
    case FormatArg::Type::Text: return std::string(a.text());
    case FormatArg::Type::Int: return std::to_string(a.intValue());
    case FormatArg::Type::Uint: return std::to_string(a.uintValue());
    case FormatArg::Type::Float: return FloatText(a.floatValue());
    case FormatArg::Type::Bool: return a.boolValue() ? "true" : "false";
    case FormatArg::Type::Err: return a.error() ? a.error()->message() : "<nil>";
  }
  return {};
}

// For width and precision, -1 means not given, which differs from 0: 2.5 prints as "2" under
// "%.0f" but as "2.500000" under "%f".
struct Spec {
  bool minus = false, plus = false, space = false, zero = false;
  int width = -1;
  int precision = -1;
};

// The width is a minimum measured with RuneCount, not in bytes; a longer body goes out whole.
// Minus is tested before zero, so "%-05d" fills with spaces on the right.
void pad(std::string& out, std::string_view body, const Spec& sp, bool numeric) {
  size_t w = sp.width < 0 ? 0 : size_t(sp.width);
  size_t len = RuneCount(body);
  if (len >= w) {
    out.append(body);
    return;
  }
  size_t fill = w - len;
  if (sp.minus) {
    out.append(body);
    out.append(fill, ' ');
  } else if (sp.zero && numeric) {
    // A sign must stay in front of the zeros: "-5" at width 4 becomes "-005", not "00-5".
    size_t signLen = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
    out.append(body.substr(0, signLen));
    out.append(fill, '0');
    out.append(body.substr(signLen));
  } else {
    out.append(fill, ' ');
    out.append(body);
  }
}

// Plus wins over space when both flags are given, and a negative number keeps just its minus.
std::string signed_(std::string s, const Spec& sp) {
  if (!s.empty() && s[0] != '-') {
    if (sp.plus) s.insert(0, "+");
    else if (sp.space) s.insert(0, " ");
  }
  return s;
}

}  // namespace

std::string Quote(std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    Rune r = DecodeRune(s, i);
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Only the one bad byte is escaped, and decoding starts again at the next, so whatever follows
    // it is kept.
    if (r.invalid) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
      i += 1;
      continue;
    }
    // Step past the code point before the switch: each continue below goes straight to the next
    // turn of the loop and would otherwise repeat this one forever.
    i += r.len;
    char32_t cp = r.cp;
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    // At most 0x7F gets here, so two hex digits are enough: DEL gives 7 and f.
    if (cp < 0x20 || cp == 0x7F) {
      out += "\\x";
      out += hex[cp >> 4];
      out += hex[cp & 15];
      continue;
    }
    if (cp < 0x80) {
      out += char(cp);
      continue;
    }
    // Printable: letters, marks, numbers, punctuation, symbols (the ASCII space is handled above).
    int8_t t = u_charType(UChar32(cp));
    bool printable = t == U_UPPERCASE_LETTER || t == U_LOWERCASE_LETTER || t == U_TITLECASE_LETTER ||
                     t == U_MODIFIER_LETTER || t == U_OTHER_LETTER || t == U_NON_SPACING_MARK ||
                     t == U_ENCLOSING_MARK || t == U_COMBINING_SPACING_MARK ||
                     t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER ||
                     t == U_CONNECTOR_PUNCTUATION || t == U_DASH_PUNCTUATION ||
                     t == U_START_PUNCTUATION || t == U_END_PUNCTUATION ||
                     t == U_INITIAL_PUNCTUATION || t == U_FINAL_PUNCTUATION ||
                     t == U_OTHER_PUNCTUATION || t == U_MATH_SYMBOL || t == U_CURRENCY_SYMBOL ||
                     t == U_MODIFIER_SYMBOL || t == U_OTHER_SYMBOL;
    if (printable) {
      AppendRune(out, cp);
    } else if (cp < 0x10000) {
      out += fmt::format("\\u{:04x}", uint32_t(cp));
    } else {
      out += fmt::format("\\U{:08x}", uint32_t(cp));
    }
  }
  out += '"';
  return out;
}

// Reduces fmt's text to bare significant digits and the power of ten of the first one, then lays
// them out again by the caller's limits. 123.456 becomes the digits "123456" with exponent 2.
std::string ShortestFloat(double v, int minExp, int maxExp, int expDigits) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  // Zero has no leading significant digit to take an exponent from; signbit is needed because -0.0
  // == 0 is true.
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  // fmt's {} gives the shortest round-trip digits, fixed or with an exponent.
  std::string e = fmt::format("{}", v);
  bool neg = e[0] == '-';
  size_t start = neg ? 1 : 0;
  size_t epos = e.find('e');
  if (epos == std::string::npos) epos = e.size();
  std::string digits;
  // Counts the digits before the decimal point; -1 means no point was seen, and then all the
  // digits are whole ones.
  int point = -1;
  for (size_t i = start; i < epos; ++i) {
    if (e[i] == '.') point = int(digits.size());
    else digits += e[i];
  }
  if (point < 0) point = int(digits.size());
  size_t lead = 0;
  while (lead + 1 < digits.size() && digits[lead] == '0') ++lead;
  // Dropping leading zeros moves the point with them: "0.001" starts as digits "0001" with point
  // 1, and ends as "1" with point -2, so exp is -3. Trailing zeros can go without touching the
  // point.
  digits.erase(0, lead);
  point -= int(lead);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // When fmt wrote an exponent itself, it is added here: "1e+21" has point 1, so 0 + 21.
  int exp = point - 1 + (epos < e.size() ? std::atoi(e.c_str() + epos + 1) : 0);
  std::string out = neg ? "-" : "";
  if (exp >= minExp && exp < maxExp) {
    if (exp < 0) {
      out += "0.";
      // For exp -3 and digits "1", two zeros follow the point, giving "0.001".
      out.append(size_t(-exp - 1), '0');
      out += digits;
    } else if (size_t(exp) + 1 >= digits.size()) {
      // A whole number gets back the zeros stripped above: "1" with exp 20 is followed by twenty
      // of them.
      out += digits;
      out.append(size_t(exp) + 1 - digits.size(), '0');
    } else {
      out += digits.substr(0, size_t(exp) + 1);
      out += '.';
      out += digits.substr(size_t(exp) + 1);
    }
    return out;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += exp < 0 ? "e-" : "e+";
  std::string ex = std::to_string(std::abs(exp));
  // Pads the exponent only, so 7 becomes "07" when two digits are asked for, while 21 is
  // unchanged.
  if (int(ex.size()) < expDigits) ex.insert(0, size_t(expDigits) - ex.size(), '0');
  out += ex;
  return out;
}

std::string FloatText(double v) { return ShortestFloat(v, -4, 21, 2); }

// The pointer left in *wrapped is the caller's own Error, not a copy, so it is good only as long
// as that object lives. It is cleared first, so a format without %w leaves null.
std::string FormatArgs(std::string_view f, std::span<const FormatArg> args, const Error** wrapped) {
  if (wrapped) *wrapped = nullptr;
  bool wrapSeen = false;
  std::string out;
  out.reserve(f.size() + 16);
  size_t argi = 0;
  size_t i = 0;
  while (i < f.size()) {
    char c = f[i];
    if (c != '%') {
      size_t j = f.find('%', i);
      if (j == std::string_view::npos) j = f.size();
      out.append(f.substr(i, j - i));
      i = j;
      continue;
    }
    ++i;
    // Ends the walk, but arguments not yet used are still listed after the loop.
    if (i >= f.size()) {
      out += "%!(NOVERB)";
      break;
    }
    // Checked before flags and width, so "%%" takes no argument.
    if (f[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    Spec sp;
    // Flags may come in any order and repeat. A zero is a flag only here: in "%03d" it asks for
    // zero fill, while in "%10d" the 1 ends the flags and the 0 belongs to the width. '#' is
    // accepted and has no effect.
    for (; i < f.size(); ++i) {
      char fl = f[i];
      if (fl == '-') sp.minus = true;
      else if (fl == '+') sp.plus = true;
      else if (fl == ' ') sp.space = true;
      else if (fl == '0') sp.zero = true;
      else if (fl == '#') {}
      else break;
    }
    if (i < f.size() && f[i] >= '1' && f[i] <= '9') {
      sp.width = 0;
      while (i < f.size() && f[i] >= '0' && f[i] <= '9') sp.width = sp.width * 10 + (f[i++] - '0');
    }
    if (i < f.size() && f[i] == '.') {
      ++i;
      // A point with no digits after it means precision 0, so "%.f" prints no decimals.
      sp.precision = 0;
      while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
        sp.precision = sp.precision * 10 + (f[i++] - '0');
      }
    }
    if (i >= f.size()) {
      out += "%!(NOVERB)";
      break;
    }
    // Verbs are ASCII; anything else is a bad verb shown as its whole code point.
    Rune vr = DecodeRune(f, i);
    std::string verbText(f.substr(i, vr.len));
    // A verb longer than one byte is replaced by '?', which no case matches, so it reaches the
    // default and its marker shows verbText whole.
    char verb = vr.len == 1 ? f[i] : '?';
    i += vr.len;
    if (argi >= args.size()) {
      out += "%!" + verbText + "(MISSING)";
      continue;
    }
    // The argument is used up even if the verb rejects it, so later verbs still meet their own
    // arguments.
    const FormatArg& a = args[argi++];
    auto bad = [&] { out += "%!" + verbText + "(" + typeName(a) + "=" + plainValue(a) + ")"; };
    using T = FormatArg::Type;
    switch (verb) {
      case 's':
      case 'v': {
        if (verb == 's' && a.type() != T::Text && a.type() != T::Err) {
          bad();
          break;
        }
        std::string body = plainValue(a);
        if (a.type() == T::Int || a.type() == T::Float) body = signed_(body, sp);
        // For text, precision is a maximum counted in code points. Moving by whole decoded lengths
        // keeps the cut from splitting a character; numbers under %v ignore it.
        if (sp.precision >= 0 && (a.type() == T::Text || a.type() == T::Err)) {
          size_t n = 0, pos = 0;
          while (pos < body.size() && n < size_t(sp.precision)) {
            pos += DecodeRune(body, pos).len;
            ++n;
          }
          body.resize(pos);
        }
        pad(out, body, sp, a.type() == T::Int || a.type() == T::Uint || a.type() == T::Float);
        break;
      }
      case 'd': {
        if (a.type() == T::Int) pad(out, signed_(std::to_string(a.intValue()), sp), sp, true);
        else if (a.type() == T::Uint) pad(out, signed_(std::to_string(a.uintValue()), sp), sp, true);
        else bad();
        break;
      }
      case 'f':
      case 'F': {
        double v;
        // Integers are accepted too, so 3 under "%.1f" prints "3.0"; beyond 2^53 the conversion to
        // double may round.
        if (a.type() == T::Float) v = a.floatValue();
        else if (a.type() == T::Int) v = double(a.intValue());
        else if (a.type() == T::Uint) v = double(a.uintValue());
        else {
          bad();
          break;
        }
        int prec = sp.precision < 0 ? 6 : sp.precision;
        std::string body;
        // Spelled out here because fmt would write these in lower case, unlike %v.
        if (std::isnan(v)) body = "NaN";
        else if (std::isinf(v)) body = v > 0 ? "+Inf" : "-Inf";
        else body = fmt::format("{:.{}f}", v, prec);
        pad(out, signed_(body, sp), sp, true);
        break;
      }
      case 'q': {
        // Quoting comes before padding, so the width includes the quotes and escapes.
        if (a.type() == T::Text) pad(out, Quote(a.text()), sp, false);
        else if (a.type() == T::Err && a.error()) pad(out, Quote(a.error()->message()), sp, false);
        else bad();
        break;
      }
      case 'w': {
        if (a.type() != T::Err) {
          bad();
          break;
        }
        // With several %w, each one prints its message but only the first error is handed back.
        if (wrapped && !wrapSeen) *wrapped = a.error();
        wrapSeen = true;
        pad(out, a.error()->message(), sp, false);
        break;
      }
      case 'x': {
        // A negative number keeps its minus, so -255 gives "-ff" and not its two's complement
        // bits.
        if (a.type() == T::Int) pad(out, fmt::format("{:x}", a.intValue()), sp, true);
        else if (a.type() == T::Uint) pad(out, fmt::format("{:x}", a.uintValue()), sp, true);
        else bad();
        break;
      }
      default:
        bad();
    }
  }
  if (argi < args.size()) {
    out += "%!(EXTRA ";
    for (size_t k = argi; k < args.size(); ++k) {
      if (k > argi) out += ", ";
      out += typeName(args[k]);
      out += '=';
      out += plainValue(args[k]);
    }
    out += ')';
  }
  return out;
}

}  // namespace corvane::base
