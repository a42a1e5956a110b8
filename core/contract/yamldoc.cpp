/*
 * Reads YAML text into the same Value type that JSON documents use. The parsed tree is walked
 * recursively by convert, which hands leaves to scalar for typing. A parse error is passed on to
 * the caller, and a document without a root node becomes null.
 */
#include <cmath>
#include <cstdlib>

#include "core/base/yaml.h"
#include "core/contract/load.h"

namespace corvane::contract {

namespace {

namespace yaml = base::yaml;

// Expects text already resolved as an integer, since digits aren't checked. "-0x1F" gives 1*16+15
// = 31, then -31. Summing in double loses precision on long numbers instead of overflowing.
double intValue(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  int radix = 10;
  if (s.starts_with("0x")) radix = 16, s.remove_prefix(2);
  else if (s.starts_with("0o")) radix = 8, s.remove_prefix(2);
  double v = 0;
  for (char c : s) {
    int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    v = v * radix + d;
  }
  return neg ? -v : v;
}

// The special spellings are matched by hand because strtod doesn't know the dotted forms.
double floatValue(const std::string& s) {
  std::string t = s;
  for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (t == ".nan") return std::nan("");
  if (t == ".inf" || t == "+.inf") return HUGE_VAL;
  if (t == "-.inf") return -HUGE_VAL;
  return std::strtod(s.c_str(), nullptr);
}

// Core-schema meaning of scalars; there is no timestamp type, so dates stay texts.
Value scalar(const yaml::Node& n) {
  switch (yaml::Resolve(n)) {
    case yaml::ScalarType::Null: return nullptr;
    // Resolve has already settled that this is a boolean, so the first letter decides.
    case yaml::ScalarType::Bool: return n.text[0] == 't' || n.text[0] == 'T';
    case yaml::ScalarType::Int: return intValue(n.text);
    case yaml::ScalarType::Float: return floatValue(n.text);
    case yaml::ScalarType::String: break;
  }
  return n.text;
}

Value convert(const yaml::Node& n) {
  if (n.IsScalar()) return scalar(n);
  if (n.IsSequence()) {
    Value out = Value::array();
    for (const auto& item : n.items) out.push_back(convert(*item));
    return out;
  }
  Value out = Value::object();
  for (const auto& p : n.pairs) {
    Value key = convert(*p.key);
    // Object keys must be strings, so others go through str: a null key becomes "". If true and
    // "true" both occur, the later pair wins.
    out[key.is_string() ? key.get<std::string>() : str(key)] = convert(*p.value);
  }
  return out;
}

}  // namespace

base::Result<Value> parseYAML(std::string_view text) {
  auto root = yaml::Parse(text);
  if (!root) return base::Fail(root.error());
  if (!*root) return Value();
  return convert(**root);
}

}  // namespace corvane::contract
