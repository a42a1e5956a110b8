// JSON re-indentation: a strict one-pass scanner of the JSON grammar that writes the indented
// text as it goes. Strings and numbers are copied as they stand; UTF-8 inside strings is not
// checked, so a body is never refused for bytes the formatter does not touch.

#include <cstring>

#include "core/base/text.h"
#include "core/style/internal.h"
#include "core/style/style.h"

namespace corvane::style {
namespace {

// Shared by placeholder(), which writes it, the scanner, which recognises it, and JSON(), which
// refuses input containing it. All three must agree.
constexpr std::string_view kPlaceholderMark = "__corvane_var_";

bool isWS(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Keeps views and references, so the text, the spans and the output must outlive it. One object
// serves one Run, because position, nesting and output are not reset. After a false result the
// output holds a partial text that must be dropped.
class Indenter {
 public:
  Indenter(std::string_view s, std::string_view unit, const std::vector<std::string_view>& spans,
           std::string& out)
      : s_(s), unit_(unit), spans_(spans), out_(out), limit_(outputLimit(s.size())) {}

  bool Run() {
    // Value expects a value, Key a member name with its colon, After a comma or a closing bracket.
    // After a comma the state goes back to Key or Value, so the "]" in "[1,]" is taken for a value
    // and refused.
    enum class St { Value, Key, After } st = St::Value;
    for (;;) {
      skipWS();
      if (i_ >= s_.size()) return false;
      char c = s_[i_];
      switch (st) {
        case St::Value:
          if (c == '{' || c == '[') {
            ++i_;
            skipWS();
            char close = c == '{' ? '}' : ']';
            // Empty containers stay on one line and never reach the stack.
            if (i_ < s_.size() && s_[i_] == close) {
              ++i_;
              out_ += c;
              out_ += close;
              st = St::After;
              break;
            }
            out_ += c;
            // Pushed before the line break so that the first element is indented one level deeper
            // than its bracket.
            stack_.push_back(c == '{');
            newline();
            if (tooLarge()) return false;
            st = c == '{' ? St::Key : St::Value;
            break;
          }
          if (!scalar()) return false;
          st = St::After;
          break;
        case St::Key:
          // A placeholder used as a key passes here because hideVars has already turned it into a
          // string.
          if (c != '"' || !string()) return false;
          skipWS();
          if (i_ >= s_.size() || s_[i_] != ':') return false;
          ++i_;
          out_ += ": ";
          st = St::Value;
          break;
        case St::After:
          if (stack_.empty()) return false;  // something after the root value
          if (c == ',') {
            ++i_;
            out_ += ',';
            newline();
            if (tooLarge()) return false;
            st = stack_.back() ? St::Key : St::Value;
          } else if (c == (stack_.back() ? '}' : ']')) {
            ++i_;
            // Popped before the line break so that the closing bracket lines up with the line that
            // opened it.
            stack_.pop_back();
            newline();
            out_ += c;
            if (stack_.empty()) {
              skipWS();
              return i_ == s_.size();
            }
          } else {
            return false;
          }
          break;
      }
      // Reached with an empty stack when the root is a scalar or an empty container; only
      // whitespace may follow.
      if (st == St::After && stack_.empty()) {
        skipWS();
        return i_ == s_.size();
      }
    }
  }

 private:
  void skipWS() {
    while (i_ < s_.size() && isWS(s_[i_])) ++i_;
  }
  void newline() {
    out_ += '\n';
    appendIndent(out_, indent_, unit_, stack_.size());
  }
  bool tooLarge() const { return out_.size() > limit_; }

  bool scalar() {
    char c = s_[i_];
    if (c == '"') return string();
    if (c == '-' || isDigit(c)) return number();
    for (std::string_view lit : {"true", "false", "null"}) {
      // Only the prefix is compared. In "truex" the leftover "x" is refused by the After state.
      if (s_.substr(i_, lit.size()) == lit) {
        out_ += lit;
        i_ += lit.size();
        return true;
      }
    }
    return false;
  }

  bool string() {
    size_t start = i_++;
    for (;;) {
      if (i_ >= s_.size()) return false;
      // Unsigned, because with a signed char the bytes of UTF-8 text would be negative and fall
      // under the control character test below.
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') break;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (i_ + 1 >= s_.size()) return false;
        char e = s_[i_ + 1];
        if (e == 'u') {
          // The escape takes six bytes, a backslash, "u" and four hex digits, and all of them must
          // lie inside the text.
          if (i_ + 6 > s_.size()) return false;
          for (size_t k = i_ + 2; k < i_ + 6; ++k) {
            if (!isHex(s_[k])) return false;
          }
          i_ += 6;
          continue;
        }
        // strchr also finds the terminating zero of its list, so a zero byte after the backslash
        // has to be excluded separately.
        if (!std::strchr("\"\\/bfnrt", e) || e == '\0') return false;
        i_ += 2;
        continue;
      }
      ++i_;
    }
    ++i_;
    std::string_view tok = s_.substr(start, i_ - start);
    // The shortest placeholder is five bytes longer than the mark: two quotes, one digit and two
    // underscores.
    if (!spans_.empty() && tok.size() > kPlaceholderMark.size() + 4 &&
        tok.substr(1, kPlaceholderMark.size()) == kPlaceholderMark) {
      // The input holds no placeholder text of its own, so every placeholder is one of ours.
      size_t n = 0;
      size_t k = 1 + kPlaceholderMark.size();
      while (k < tok.size() && isDigit(tok[k])) n = n * 10 + size_t(tok[k++] - '0');
      // Comparing the whole token rejects extra text or leading zeros around the index. The span
      // is then written without quotes, just as it stood in the input.
      if (n < spans_.size() && tok == placeholder(n)) {
        out_ += spans_[n];
        return true;
      }
    }
    out_ += tok;
    return true;
  }

  bool number() {
    size_t start = i_;
    auto digits = [&] {
      size_t from = i_;
      while (i_ < s_.size() && isDigit(s_[i_])) ++i_;
      return i_ > from;
    };
    if (s_[i_] == '-') ++i_;
    if (i_ >= s_.size()) return false;
    // Nothing may follow a leading zero but a fraction or an exponent. For "01" the scan stops
    // after "0", and the After state refuses the "1".
    if (s_[i_] == '0') {
      ++i_;
    } else if (!digits()) {
      return false;
    }
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (!digits()) return false;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (!digits()) return false;
    }
    out_.append(s_.substr(start, i_ - start));
    return true;
  }

  std::string_view s_;
  std::string_view unit_;
  const std::vector<std::string_view>& spans_;
  std::string& out_;
  size_t limit_;
  std::string indent_;
  size_t i_ = 0;
  // Nesting lives here and not in recursive calls, so depth does not use up the call stack.
  std::vector<bool> stack_;  // true: object
};

}  // namespace

std::string placeholder(size_t n) {
  std::string p = "\"";
  p += kPlaceholderMark;
  p += std::to_string(n);
  p += "__\"";
  return p;
}

// Follows strings only far enough to know whether it is inside one; validity is left to the
// scanner. The spans point into the argument, which must outlive the result.
Hidden hideVars(std::string_view text) {
  Hidden h;
  h.text.reserve(text.size());
  bool inString = false;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (inString) {
      // An escaped character is copied together with its backslash, so an escaped quote does not
      // end the string.
      if (c == '\\' && i + 1 < text.size()) {
        h.text.append(text.substr(i, 2));
        i += 2;
        continue;
      }
      if (c == '"') inString = false;
      h.text += c;
      ++i;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' && text.substr(i, 2) == "{{") {
      size_t end = text.find("}}", i + 2);
      // Without a closing "}}" the braces are copied as they are, and the scanner later refuses
      // them.
      if (end != std::string_view::npos) {
        h.text += placeholder(h.spans.size());
        h.spans.push_back(text.substr(i, end + 2 - i));
        i = end + 2;
        continue;
      }
    }
    h.text += c;
    ++i;
  }
  return h;
}

std::string keepNewline(std::string_view input, std::string result) {
  if (!input.empty() && input.back() == '\n') result += '\n';
  return result;
}

// Hides placeholders, scans the trimmed text and puts the spans back while writing. The flag means
// the text was readable, not that it changed. On false the first member is the input, untrimmed.
std::pair<std::string, bool> JSON(std::string_view text, std::string_view unit) {
  std::string_view t = base::TrimSpace(text);
  // A body that holds placeholder text of its own could get a hidden span put back in
  // place of that text.
  if (t.empty() || unit.empty() || t.find(kPlaceholderMark) != std::string_view::npos) {
    return {std::string(text), false};
  }
  Hidden h;
  std::string_view src = t;
  if (t.find("{{") != std::string_view::npos) {
    h = hideVars(t);
    // src now views h.text, so h has to stay alive and unmodified until the scan ends.
    src = h.text;
  }
  std::string out;
  out.reserve(src.size() + src.size() / 2);
  if (!Indenter(src, unit, h.spans, out).Run()) return {std::string(text), false};
  // The original text is passed, since the trimmed one has lost its line ends. Three closing
  // newlines become one.
  return {keepNewline(text, std::move(out)), true};
}

}  // namespace corvane::style
