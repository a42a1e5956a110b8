/*
 * Produces JSON text by appending to one string, without building a tree. Strings and keys pass
 * through a shared escaper, and floats through a shared formatter that turns values with no JSON
 * form into null. In the writer, whatever starts a value or a key first settles the comma and line
 * break it needs, using a stack of open containers and a flag that a key was just written. Callers
 * must therefore open, fill and close containers in nesting order.
 */
#include "core/base/json.h"

#include <cmath>

#include "core/base/format.h"
#include "core/base/utf8.h"

namespace corvane::base {

void AppendQuotedJSON(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t i = 0, start = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&') {
        ++i;
        continue;
      }
      out.append(s.substr(start, i - start));
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          // Two hex digits are enough because c is below 0x80 here: < is 0x3c, which gives 3 and
          // c.
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
      }
      start = ++i;
      continue;
    }
    Rune r = DecodeRune(s, i);
    // Other valid multi-byte characters stay in the pending run and are copied unchanged.
    if (r.invalid || r.cp == 0x2028 || r.cp == 0x2029) {
      out.append(s.substr(start, i - start));
      out += r.invalid ? "\\ufffd" : (r.cp == 0x2028 ? "\\u2028" : "\\u2029");
      start = i + r.len;
    }
    i += r.len;
  }
  out.append(s.substr(start));
  out.push_back('"');
}

std::string QuoteJSON(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  AppendQuotedJSON(out, s);
  return out;
}

std::string JSONNumber(double v) {
  if (!std::isfinite(v)) return "null";
  return ShortestFloat(v, -6, 21, 1);
}

JSONWriter::JSONWriter(int indent, std::string prefix)
    : indent_(indent < 0 ? 0 : indent), prefix_(std::move(prefix)) {}

void JSONWriter::newline() {
  out_.push_back('\n');
  out_ += prefix_;
  out_.append(static_cast<size_t>(indent_) * stack_.size(), ' ');
}

void JSONWriter::beforeValue() {
  // Key has already written the comma and line break for this member, so its value must add
  // neither.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (stack_.empty()) return;
  Level& l = stack_.back();
  if (!l.empty) out_.push_back(',');
  l.empty = false;
  if (indent_ > 0) newline();
}

void JSONWriter::open(char c, bool object) {
  // Must come before the push, since the comma and line break belong to the enclosing container.
  beforeValue();
  out_.push_back(c);
  stack_.push_back({object, true});
}

void JSONWriter::close(char c) {
  if (stack_.empty()) return;
  bool empty = stack_.back().empty;
  stack_.pop_back();
  // The level is already popped, so the closing bracket lines up with the line that opened the
  // container.
  if (!empty && indent_ > 0) newline();
  out_.push_back(c);
}

JSONWriter& JSONWriter::BeginObject() {
  open('{', true);
  return *this;
}
JSONWriter& JSONWriter::EndObject() {
  close('}');
  return *this;
}
JSONWriter& JSONWriter::BeginArray() {
  open('[', false);
  return *this;
}
JSONWriter& JSONWriter::EndArray() {
  close(']');
  return *this;
}

JSONWriter& JSONWriter::Key(std::string_view name) {
  beforeValue();
  AppendQuotedJSON(out_, name);
  out_ += indent_ > 0 ? ": " : ":";
  afterKey_ = true;
  return *this;
}

JSONWriter& JSONWriter::String(std::string_view s) {
  beforeValue();
  AppendQuotedJSON(out_, s);
  return *this;
}
JSONWriter& JSONWriter::Int(int64_t v) {
  beforeValue();
  out_ += std::to_string(v);
  return *this;
}
JSONWriter& JSONWriter::Uint(uint64_t v) {
  beforeValue();
  out_ += std::to_string(v);
  return *this;
}
JSONWriter& JSONWriter::Double(double v) {
  beforeValue();
  out_ += JSONNumber(v);
  return *this;
}
JSONWriter& JSONWriter::Bool(bool v) {
  beforeValue();
  out_ += v ? "true" : "false";
  return *this;
}
JSONWriter& JSONWriter::Null() {
  beforeValue();
  out_ += "null";
  return *this;
}
JSONWriter& JSONWriter::Raw(std::string_view json) {
  beforeValue();
  out_ += json;
  return *this;
}

}  // namespace corvane::base
