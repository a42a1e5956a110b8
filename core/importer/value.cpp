/*
 * Turns JSON and YAML text into one common Value tree, so that the code reading it need not know
 * which syntax it came from. JSON is built from parser events on a stack of open containers; YAML
 * is first parsed into nodes, which are then converted recursively and taken apart. Both paths
 * check the text size before parsing, limit the nesting depth and collect mappings through the
 * same builder, so duplicate keys behave alike. Failures come back as errors in the result.
 */
#include "core/importer/value.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>

#include "core/base/json.h"
#include "core/base/yaml.h"
#include "core/i18n/i18n.h"
#include "core/importer/internal.h"

namespace corvane::importer {

Value Value::Bool(bool b) {
  Value v;
  v.kind = Kind::Bool;
  v.boolean = b;
  return v;
}

Value Value::Number(double d) {
  Value v;
  v.kind = Kind::Number;
  v.number = d;
  return v;
}

Value Value::Text(std::string s) {
  Value v;
  v.kind = Kind::Text;
  v.text = std::move(s);
  return v;
}

Value Value::List() { return List({}); }

Value Value::List(std::vector<Value> items) {
  Value v;
  v.kind = Kind::List;
  v.items = std::move(items);
  return v;
}

Value Value::Map() { return Map({}); }

Value Value::Map(std::vector<Member> members) {
  Value v;
  v.kind = Kind::Map;
  v.members = std::move(members);
  return v;
}

// Null means "not a map" or "no such key"; a key holding a null gives a pointer to that null value
// instead. The pointer leads into this value and lasts as long as its members are not changed. The
// search is linear and takes the first match.
const Value* Value::get(std::string_view key) const {
  if (kind != Kind::Map) return nullptr;
  for (const Member& m : members) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

// A value of the wrong kind looks just like a missing one, so a reader has a single case to
// handle.
const Value* Value::map(std::string_view key) const {
  const Value* v = get(key);
  return v && v->isMap() ? v : nullptr;
}

const Value* Value::list(std::string_view key) const {
  const Value* v = get(key);
  return v && v->isList() ? v : nullptr;
}

// True only for a real boolean true: the text "true" and the number 1 both give false.
bool Value::flag(std::string_view key) const {
  const Value* v = get(key);
  return v && v->isBool() && v->boolean;
}

namespace {

base::Error tooDeep(const Limits& l) { return i18n::Errorf("документ вложен глубже %d уровней", l.maxDepth); }

base::Status checkSize(std::string_view text, const Limits& l) {
  if (text.size() > l.maxBytes) {
    // Shifting by 20 divides by 1048576, so a limit of 16777216 bytes is reported as 16.
    return base::Fail(i18n::Errorf("документ больше %d МиБ", static_cast<int64_t>(l.maxBytes >> 20)));
  }
  return base::Ok();
}

// Collects mapping members; a repeated key keeps its first place and takes the new value.
class MapBuilder {
 public:
  void add(std::string key, Value v) {
    // The index stores a copy of the key and the position the member is about to take, which is
    // why it is filled before the push. With a=1, b=2, a=3 the third call finds position 0 and the
    // result is a=3, b=2.
    auto [it, fresh] = index_.emplace(key, members_.size());
    if (!fresh) {
      members_[it->second].value = std::move(v);
      return;
    }
    members_.push_back({std::move(key), std::move(v)});
  }
  Value take() { return Value::Map(std::move(members_)); }

 private:
  std::vector<Member> members_;
  std::unordered_map<std::string, size_t> index_;
};

// Builds the value tree straight from the parser's events, so a large export is held once
// as text and once as values, never a third time as an intermediate document.
class JSONBuilder {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  explicit JSONBuilder(const Limits& l) : limits_(l) {}

  // The parser goes on while a handler returns true. put() always does; open() and parse_error()
  // return false to stop it, having set error_ first.
  bool null() { return put(Value::Null()); }
  bool boolean(bool b) { return put(Value::Bool(b)); }
  // Every number becomes a double, so integers beyond 2^53 are rounded: 9007199254740993 is stored
  // as 9007199254740992.
  bool number_integer(number_integer_t v) { return put(Value::Number(double(v))); }
  bool number_unsigned(number_unsigned_t v) { return put(Value::Number(double(v))); }
  bool number_float(number_float_t v, const string_t&) { return put(Value::Number(v)); }
  bool string(string_t& s) { return put(Value::Text(std::move(s))); }
  bool binary(binary_t&) { return put(Value::Null()); }  // JSON text holds none
  bool start_object(std::size_t) { return open(true); }
  bool key(string_t& k) {
    // The name waits in the open object's frame until its value is complete. That may be much
    // later, when the value is itself a container, which then has a frame of its own.
    frames_.back().key = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(false); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    std::string_view what = ex.what();
    // Drop the "[json.exception.parse_error.101] " tag.
    if (!what.empty() && what[0] == '[') {
      if (auto p = what.find("] "); p != std::string_view::npos) what.remove_prefix(p + 2);
    }
    error_ = base::Error(std::string(what), base::ErrorKind::InvalidInput);
    return false;
  }

  Value root;
  std::optional<base::Error> error_;

 private:
  // One container that is still open. An object uses map and the pending key, an array uses items.
  struct Frame {
    bool isMap = false;
    MapBuilder map;
    std::vector<Value> items;
    std::string key;
  };

  bool open(bool isMap) {
    // Tested before the push, so maxDepth containers may be open at once: with a limit of 2, [[1]]
    // is accepted and [[[1]]] fails at its third bracket.
    if (static_cast<int>(frames_.size()) >= limits_.maxDepth) {
      error_ = tooDeep(limits_);
      return false;
    }
    frames_.emplace_back();
    frames_.back().isMap = isMap;
    return true;
  }
  bool close() {
    // The frame must leave the stack before put() runs, so that the finished container lands in
    // its parent, or in root when none is left.
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    return put(f.isMap ? f.map.take() : Value::List(std::move(f.items)));
  }
  bool put(Value v) {
    if (frames_.empty()) {
      root = std::move(v);
    } else if (Frame& top = frames_.back(); top.isMap) {
      top.map.add(std::move(top.key), std::move(v));
    } else {
      top.items.push_back(std::move(v));
    }
    return true;
  }

  // A reference, so the limits must outlive the builder.
  const Limits& limits_;
  std::vector<Frame> frames_;
};

namespace yaml = base::yaml;

// Takes the sign, then the radix prefix, then the digits: "-0x1F" becomes 1 * 16 + 15 = 31 and
// returns -31, "0o17" returns 15.
double yamlInt(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  int radix = 10;
  if (s.starts_with("0x")) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.starts_with("0o")) {
    radix = 8;
    s.remove_prefix(2);
  }
  if (radix == 10) {
    // Decimal digits read exactly to the nearest double, also beyond 64 bits.
    double d = std::strtod(std::string(s).c_str(), nullptr);
    return neg ? -d : d;
  }
  double v = 0;
  // Setting bit 0x20 lowercases a letter, so "F" and "f" both give 15. Characters up to "9" are
  // taken as digits.
  for (char c : s) v = v * radix + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  return neg ? -v : v;
}

double yamlFloat(const std::string& s) {
  // The sign is cut from a view only to recognise the special words; strtod reads the original
  // text with its sign. NaN ignores the sign, infinity keeps it.
  std::string_view t = s;
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t == ".nan" || t == ".NaN" || t == ".NAN") return std::nan("");
  if (t == ".inf" || t == ".Inf" || t == ".INF") return neg ? -HUGE_VAL : HUGE_VAL;
  return std::strtod(s.c_str(), nullptr);
}

Value yamlScalar(const yaml::Node& n) {
  switch (yaml::Resolve(n)) {
    case yaml::ScalarType::Null: return Value::Null();
    case yaml::ScalarType::Bool: {
      // A tagged !!bool may hold any text; only the true spellings count.
      return Value::Bool(n.text == "true" || n.text == "True" || n.text == "TRUE");
    }
    case yaml::ScalarType::Int: return Value::Number(yamlInt(n.text));
    case yaml::ScalarType::Float: return Value::Number(yamlFloat(n.text));
    case yaml::ScalarType::String: break;
  }
  return Value::Text(n.text);
}

class YAMLConverter {
 public:
  explicit YAMLConverter(const Limits& l) : limits_(l) {}

  base::Result<Value> convert(const yaml::Node& n, int depth) {
    // Aliases share nodes, so a walk can meet far more nodes than the text holds.
    if (++visited_ > budget()) return base::Fail(i18n::Errorf("документ раскрывает слишком много псевдонимов"));
    // Scalars return before the depth test, so they may sit inside the deepest allowed container,
    // the same rule as for JSON: with a limit of 2, a text in a list in a list passes and a third
    // list does not.
    if (n.IsScalar()) return yamlScalar(n);
    if (depth >= limits_.maxDepth) return base::Fail(tooDeep(limits_));
    if (n.IsSequence()) {
      std::vector<Value> items;
      items.reserve(n.items.size());
      for (const auto& item : n.items) {
        auto v = convert(*item, depth + 1);
        if (!v) return v;
        items.push_back(std::move(*v));
      }
      return Value::List(std::move(items));
    }
    // Whatever is neither a scalar nor a sequence is read as a mapping.
    MapBuilder b;
    for (const auto& p : n.pairs) {
      auto key = keyText(*p.key, depth + 1);
      if (!key) return base::Fail(key.error());
      auto v = convert(*p.value, depth + 1);
      if (!v) return v;
      // Keys are compared by their printed form, so 1 and "1" are the same key: the later value
      // wins and the earlier place stays.
      b.add(std::move(*key), std::move(*v));
    }
    return b.take();
  }

  // Must be called before convert(); until then the budget is the alias allowance alone, and a
  // large document without aliases could exceed it.
  void setTextSize(size_t nodes) { textNodes_ = nodes; }

 private:
  std::uint64_t budget() const { return textNodes_ + limits_.maxAliasNodes; }

  // The printed form of a key: integers in decimal, booleans as true/false, a null key as
  // written, and a list or mapping key as its compact JSON.
  base::Result<std::string> keyText(const yaml::Node& k, int depth) {
    if (k.IsScalar()) {
      // Goes through the resolved value, so 0x10 as a key reads "16". A null key would print as
      // nothing, hence its own text, such as "~".
      Value v = yamlScalar(k);
      if (v.isNull()) return k.text;
      return str(v);
    }
    auto v = convert(k, depth);
    if (!v) return base::Fail(v.error());
    return str(*v);
  }

  const Limits& limits_;
  std::uint64_t visited_ = 0;
  size_t textNodes_ = 0;
};

// Releases a node tree without recursion, so a deeply nested document cannot exhaust the
// stack on the way out. Only nodes no one else holds are taken apart; the parser made them
// as mutable objects behind const pointers.
void teardown(yaml::NodePtr root) {
  std::vector<yaml::NodePtr> stack;
  stack.push_back(std::move(root));
  while (!stack.empty()) {
    yaml::NodePtr n = std::move(stack.back());
    stack.pop_back();
    // A node with another holder is merely let go here. When its last holder on the stack comes
    // up, the count is 1 and it is taken apart then, so an aliased node is handled once.
    if (!n || n.use_count() != 1) continue;
    auto& node = const_cast<yaml::Node&>(*n);
    // The children move to the stack before n is released at the end of this round, so its
    // destructor finds none to descend into.
    for (auto& item : node.items) stack.push_back(std::move(item));
    for (auto& p : node.pairs) {
      stack.push_back(std::move(p.key));
      stack.push_back(std::move(p.value));
    }
    node.items.clear();
    node.pairs.clear();
  }
}

}  // namespace

base::Result<Value> ParseJSONValue(std::string_view text, const Limits& limits) {
  if (auto st = checkSize(text, limits); !st) return base::Fail(st.error());
  JSONBuilder b(limits);
  try {
    // A handler that returned false makes sax_parse return false, and error_ then tells why. The
    // tree is handed over only when both agree that nothing failed.
    if (nlohmann::json::sax_parse(text.begin(), text.end(), &b) && !b.error_) return std::move(b.root);
  } catch (const std::exception& e) {
    b.error_ = base::Error(e.what(), base::ErrorKind::InvalidInput);
  }
  // The fallback text covers a parse that stopped without any handler recording a reason.
  return base::Fail(b.error_.value_or(base::Error("invalid JSON", base::ErrorKind::InvalidInput)));
}

base::Result<Value> ParseYAMLValue(std::string_view text, const Limits& limits) {
  if (auto st = checkSize(text, limits); !st) return base::Fail(st.error());
  yaml::Options opts;
  opts.maxAliasNodes = limits.maxAliasNodes;
  auto root = yaml::Parse(text, opts);
  if (!root) return base::Fail(root.error());
  // A text that holds no node is a null value, not an error.
  if (!*root) return Value::Null();
  YAMLConverter c(limits);
  // Every node of the text costs at least one byte, so the text size bounds the nodes met
  // without aliases.
  c.setTextSize(text.size() + 1);
  auto v = c.convert(**root, 0);
  // Done after the conversion whether it succeeded or not: the deep tree exists in both cases, and
  // the values own their texts and do not point into it.
  teardown(std::move(*root));
  return v;
}

}  // namespace corvane::importer
