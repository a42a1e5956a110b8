// Everything that needs the full nlohmann header lives here.
#include <bit>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/json.h"
#include "core/base/json_library.h"

namespace corvane::base {
namespace {

// Binary values never come from JSON text, so they can mark kept number literals.
constexpr std::uint8_t kLiteralSubtype = 'N';

template <class J>
bool isLiteral(const J& v) {
  // The order matters: get_binary throws on a value that is not binary.
  return v.is_binary() && v.get_binary().has_subtype() &&
         v.get_binary().subtype() == kLiteralSubtype;
}

// Drives the writer's public calls, so a document lands at whatever level the writer has reached
// and takes over its indentation and commas.
template <class J>
void writeValue(JSONWriter& w, const J& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::object:
      w.BeginObject();
      // Follows the document's own member order, which is sorted for json and insertion order for
      // ordered_json.
      for (auto it = v.begin(); it != v.end(); ++it) {
        w.Key(it.key());
        writeValue(w, it.value());
      }
      w.EndObject();
      break;
    case T::array:
      w.BeginArray();
      for (const auto& e : v) writeValue(w, e);
      w.EndArray();
      break;
    case T::string:
      w.String(v.template get_ref<const std::string&>());
      break;
    case T::boolean:
      w.Bool(v.template get<bool>());
      break;
    case T::number_integer:
      w.Int(v.template get<std::int64_t>());
      break;
    // Kept apart from the signed case: 18446744073709551615 read as int64_t would be written as
    // -1.
    case T::number_unsigned:
      w.Uint(v.template get<std::uint64_t>());
      break;
    case T::number_float:
      w.Double(v.template get<double>());
      break;
    case T::binary: {
      const auto& b = v.get_binary();
      if (isLiteral(v)) {
        // The bytes are the number's text, so they go out without quotes or reformatting.
        w.Raw(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
      } else {
        // Binary data without the literal mark has no JSON form.
        w.Null();
      }
      break;
    }
    case T::null:
    case T::discarded:
      w.Null();
      break;
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the longest prefix of s that is a JSON number (0 when none).
size_t numberPrefix(std::string_view s) {
  size_t i = 0, n = s.size();
  if (i < n && s[i] == '-') ++i;
  if (i >= n || !isDigit(s[i])) return 0;
  // A leading zero stands alone, so 012 gives 1.
  if (s[i] == '0') {
    ++i;
  } else {
    while (i < n && isDigit(s[i])) ++i;
  }
  size_t end = i;
  if (i < n && s[i] == '.') {
    size_t j = i + 1;
    while (j < n && isDigit(s[j])) ++j;
    // A point needs a digit after it: 1.e5 gives 1, the length before the point.
    if (j == i + 1) return end;
    end = i = j;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
    size_t k = j;
    while (k < n && isDigit(s[k])) ++k;
    // An exponent counts only when it has digits: 2.5e+ gives 3, the length of 2.5.
    if (k > j) end = k;
  }
  return end;
}

// Collects the number literals of text in order, and makes a copy of text in which each
// complete literal is replaced by "0" and blanks of the same length: the parser then checks
// the grammar at the same positions but never meets a number it cannot hold.
struct Literals {
  std::string_view original;
  std::string text;
  std::vector<std::string> found;
  size_t next = 0;

  // For [1e400,2] this finds 1e400 and 2 and leaves [0    ,0] as the text to parse. The two texts
  // keep equal length, so positions in one hold for the other.
  explicit Literals(std::string_view in) : original(in), text(in) {
    size_t i = 0, n = in.size();
    while (i < n) {
      char c = in[i];
      // Digits inside strings are not numbers, so strings are skipped whole. Stepping over the
      // character after a backslash keeps an escaped quote from ending the string early.
      if (c == '"') {
        for (++i; i < n && in[i] != '"'; ++i) {
          if (in[i] == '\\') ++i;
        }
        ++i;
        continue;
      }
      if (c != '-' && !isDigit(c)) {
        ++i;
        continue;
      }
      size_t run = i;
      while (run < n && (isDigit(in[run]) || in[run] == '-' || in[run] == '+' || in[run] == '.' ||
                         in[run] == 'e' || in[run] == 'E'))
        ++run;
      size_t len = numberPrefix(in.substr(i, run - i));
      // Recorded even when the run is not a complete number, so that literals stay in step with
      // the parser's number events. With firstValue the text 01 can still yield the value 0, and
      // its literal is then the prefix 0.
      found.emplace_back(in.substr(i, len));
      // A malformed run such as 1.2.3 is left as it stands, so that the parser still meets the bad
      // syntax and rejects it.
      if (len == run - i && len > 0) {
        text[i] = '0';
        for (size_t k = i + 1; k < run; ++k) text[k] = ' ';
      }
      i = run;
    }
  }

  // Relies on the parser reporting numbers in text order, one call for each number.
  std::string take() { return next < found.size() ? found[next++] : std::string("0"); }
};

// Builds a document from parser events; keeps number literals when asked.
template <class J>
class Builder {
 public:
  using string_t = typename J::string_t;
  using binary_t = typename J::binary_t;
  using number_integer_t = typename J::number_integer_t;
  using number_unsigned_t = typename J::number_unsigned_t;
  using number_float_t = typename J::number_float_t;

  // A null literals pointer means numbers are stored as the parser converts them. The pointer is
  // not owned and must stay valid for the whole parse.
  Builder(Literals* literals, size_t maxDepth) : literals_(literals), maxDepth_(maxDepth) {}

  bool null() { return put(J(nullptr)); }
  bool boolean(bool b) { return put(J(b)); }
  // With literals the converted value is dropped: it comes from the substituted 0, not from the
  // number in the document.
  bool number_integer(number_integer_t v) { return literals_ ? literal() : put(J(v)); }
  bool number_unsigned(number_unsigned_t v) { return literals_ ? literal() : put(J(v)); }
  bool number_float(number_float_t v, const string_t&) { return literals_ ? literal() : put(J(v)); }
  bool string(string_t& s) { return put(J(std::move(s))); }
  bool binary(binary_t& b) { return put(J::binary(std::move(b))); }
  bool start_object(std::size_t) { return push(J::object()); }
  // Held until the member's value arrives, when place uses it. A nested object may overwrite it,
  // as the outer slot has been made by then.
  bool key(string_t& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) { return push(J::array()); }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  // Returning false stops the parser; the message stays in error_ for parse to return.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    std::string_view what = ex.what();
    // Drop the "[json.exception.parse_error.101] " tag.
    if (!what.empty() && what[0] == '[') {
      if (auto p = what.find("] "); p != std::string_view::npos) what.remove_prefix(p + 2);
    }
    error_ = std::string(what);
    return false;
  }

  J root;
  std::optional<std::string> error_;

 private:
  bool literal() {
    std::string t = literals_->take();
    return put(J::binary(typename binary_t::container_type(t.begin(), t.end()), kLiteralSubtype));
  }
  // Moves v to where it belongs and returns its final address, which push needs to fill a
  // container in place.
  J* place(J&& v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    J& top = *stack_.back();
    if (top.is_object()) {
      // A repeated name finds the existing slot, so the last value wins and, in an ordered
      // document, the first position is kept.
      J& slot = top[key_];
      slot = std::move(v);
      return &slot;
    }
    top.push_back(std::move(v));
    return &top.back();
  }
  bool put(J&& v) {
    place(std::move(v));
    return true;
  }
  bool push(J&& v) {
    // Checked before the container is added: with maxDepth 1, [] is accepted and [[]] fails at its
    // second bracket.
    if (stack_.size() >= maxDepth_) {
      error_ = "exceeded max depth";
      return false;
    }
    // These pointers stay valid because only the innermost container grows; its ancestors are not
    // touched until it is closed and popped.
    stack_.push_back(place(std::move(v)));
    return true;
  }

  Literals* literals_;
  size_t maxDepth_;
  // The open containers, outermost first. They point into root, so the builder must not be moved
  // or copied during a parse.
  std::vector<J*> stack_;
  std::string key_;
};

template <class J>
Result<J> parse(std::string_view text, JSONParseOptions opts) {
  std::optional<Literals> literals;
  if (opts.keepNumbers) {
    literals.emplace(text);
    // From here text views the copy inside literals, which therefore has to outlive the parse.
    text = literals->text;
  }
  Builder<J> b(literals ? &*literals : nullptr, opts.maxDepth);
  try {
    // The last argument is the parser's strict flag: when set, anything but white space after the
    // first value is an error.
    bool ok = J::sax_parse(text.begin(), text.end(), &b, nlohmann::json::input_format_t::json,
                           !opts.firstValue);
    if (ok && !b.error_) return std::move(b.root);
  } catch (const std::exception& e) {
    b.error_ = e.what();
  }
  // Runs only after a failure, so good input is parsed once. The second call leaves keepNumbers
  // off and so cannot recurse again.
  if (literals) {
    // The substituted copy would quote "0" where the text has a number; the plain parse
    // names the text as written, unless what it trips on is a number too large to hold.
    auto plain = parse<J>(literals->original, {.firstValue = opts.firstValue, .maxDepth = opts.maxDepth});
    // When the plain parse stops at a number overflow, which is no error for kept literals, the
    // message from the substituted copy is used instead.
    if (!plain && !plain.error().message().starts_with("number overflow")) return plain;
  }
  return Fail(b.error_.value_or("invalid JSON"), ErrorKind::InvalidInput);
}

template <class J>
std::string literalText(const J& v) {
  if (!isLiteral(v)) return {};
  const auto& b = v.get_binary();
  return std::string(b.begin(), b.end());
}

template <class J>
J makeLiteral(std::string_view text) {
  // Does not check the text; whatever is passed here is later written into the output as it
  // stands.
  return J::binary(typename J::binary_t::container_type(text.begin(), text.end()), kLiteralSubtype);
}

}  // namespace

const char* JSONTypeName(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "boolean";
    case nlohmann::json::value_t::string: return "string";
    case nlohmann::json::value_t::array: return "array";
    case nlohmann::json::value_t::object: return "object";
    // Covers the integer, unsigned and float types, and also binary, so that a kept literal is
    // named as a number.
    default: return "number";
  }
}

JSONWriter& JSONWriter::Value(const nlohmann::json& v) {
  writeValue(*this, v);
  return *this;
}
JSONWriter& JSONWriter::Value(const nlohmann::ordered_json& v) {
  writeValue(*this, v);
  return *this;
}

std::string WriteJSON(const nlohmann::json& v, int indent, std::string_view prefix) {
  JSONWriter w(indent, std::string(prefix));
  w.Value(v);
  return w.Take();
}
std::string WriteJSON(const nlohmann::ordered_json& v, int indent, std::string_view prefix) {
  JSONWriter w(indent, std::string(prefix));
  w.Value(v);
  return w.Take();
}

Result<nlohmann::json> ParseJSONByLibrary(std::string_view text, JSONParseOptions opts) {
  return parse<nlohmann::json>(text, opts);
}
Result<nlohmann::ordered_json> ParseOrderedJSONByLibrary(std::string_view text,
                                                          JSONParseOptions opts) {
  return parse<nlohmann::ordered_json>(text, opts);
}

namespace {

// Walked with a stack of its own, as documents nest ten thousand deep.
template <class J>
std::string firstDifference(const J& a, const J& b) {
  std::vector<std::pair<const J*, const J*>> todo{{&a, &b}};
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    // Types are compared first, so an unsigned 1 and a signed 1 already count as different.
    bool equal = x->type() == y->type();
    if (equal) {
      switch (x->type()) {
        case J::value_t::object:
          equal = x->size() == y->size();
          // The size check comes first, so j cannot run past the end of y. Members are paired by
          // position, which makes a different member order in ordered documents a difference.
          for (auto i = x->begin(), j = y->begin(); equal && i != x->end(); ++i, ++j) {
            equal = i.key() == j.key();
            todo.emplace_back(&i.value(), &j.value());
          }
          break;
        case J::value_t::array:
          equal = x->size() == y->size();
          for (size_t i = 0; equal && i < x->size(); ++i) todo.emplace_back(&(*x)[i], &(*y)[i]);
          break;
        case J::value_t::number_float:
          // Bit for bit, so that -0.0 and 0.0 differ.
          equal = std::bit_cast<uint64_t>(x->template get<double>()) ==
                  std::bit_cast<uint64_t>(y->template get<double>());
          break;
        case J::value_t::binary:
          equal = x->get_binary() == y->get_binary() &&
                  x->get_binary().subtype() == y->get_binary().subtype();
          break;
        default:
          equal = *x == *y;
      }
    }
    if (!equal) {
      constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
      // Plain dump throws on invalid UTF-8; the replace handler lets such strings be reported too.
      return x->dump(-1, ' ', false, kReplace) + " vs " + y->dump(-1, ' ', false, kReplace);
    }
  }
  return {};
}

}  // namespace

std::string FirstDifference(const nlohmann::json& a, const nlohmann::json& b) { return firstDifference(a, b); }
std::string FirstDifference(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) {
  return firstDifference(a, b);
}

bool IsNumberLiteral(const nlohmann::json& v) { return isLiteral(v); }
bool IsNumberLiteral(const nlohmann::ordered_json& v) { return isLiteral(v); }
std::string NumberLiteral(const nlohmann::json& v) { return literalText(v); }
std::string NumberLiteral(const nlohmann::ordered_json& v) { return literalText(v); }
nlohmann::json MakeNumberLiteral(std::string_view text) {
  return makeLiteral<nlohmann::json>(text);
}
nlohmann::ordered_json MakeOrderedNumberLiteral(std::string_view text) {
  return makeLiteral<nlohmann::ordered_json>(text);
}

}  // namespace corvane::base
