// Typed decoding of YAML nodes into the records, driven by the field table.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "core/base/format.h"
#include "core/base/yaml.h"
#include "core/collection/fields.h"

namespace corvane::collection {
namespace {

using base::yaml::Node;
using base::yaml::ScalarType;

// Names a node's type for error messages. Mappings and sequences go by their kind; a scalar goes
// by what its text resolves to, so `many` is reported as !!str.
std::string ShortTag(const Node& n) {
  switch (n.kind) {
    case base::yaml::Kind::Mapping: return "!!map";
    case base::yaml::Kind::Sequence: return "!!seq";
    case base::yaml::Kind::Scalar: break;
  }
  switch (base::yaml::Resolve(n)) {
    case ScalarType::Null: return "!!null";
    case ScalarType::Bool: return "!!bool";
    case ScalarType::Int: return "!!int";
    case ScalarType::Float: return "!!float";
    case ScalarType::String: break;
  }
  return "!!str";
}

// Whole numbers in decimal, 0x, 0o and 0b notation, an optional sign and "_" separators, and
// floats without a fraction; anything else is a type error.
std::optional<int64_t> ParseInt(const Node& n) {
  // A quoted or block scalar is a text, whatever its digits.
  if (n.style != base::yaml::Style::Plain) return std::nullopt;
  // An explicit tag must agree with a number. The float tag passes too, because whole floats are
  // accepted further down.
  if (!n.tag.empty() && n.tag != "tag:yaml.org,2002:int" && n.tag != "tag:yaml.org,2002:float") {
    return std::nullopt;
  }
  std::string s;
  for (char c : n.text) {
    if (c != '_') s.push_back(c);
  }
  std::string_view v = s;
  bool neg = false;
  // The sign is taken off by hand, as from_chars accepts no sign for an unsigned type.
  if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
    neg = v[0] == '-';
    v.remove_prefix(1);
  }
  int base = 10;
  // The length check asks for at least one character after the prefix. A lone leading zero does
  // not change the base, so `017` is 17.
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) base = 16;
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'o' || v[1] == 'O')) base = 8;
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'b' || v[1] == 'B')) base = 2;
  // from_chars does not understand the prefix, so `0x10` is passed on as `10` with base 16 and
  // gives 16.
  if (base != 10) v.remove_prefix(2);
  if (v.empty()) return std::nullopt;
  uint64_t u = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), u, base);
  if (ec == std::errc() && end == v.data() + v.size()) {
    if (neg) {
      // The negative range reaches one further than the positive one. The magnitude
      // 9223372036854775808 does not fit int64_t, so it is returned as INT64_MIN instead of being
      // negated.
      if (u > uint64_t(INT64_MAX) + 1) return std::nullopt;
      return u == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(u);
    }
    if (u > uint64_t(INT64_MAX)) return std::nullopt;
    return int64_t(u);
  }
  // Whole floats such as `1e3` end up here, because the integer parse stops at the `e`. The text
  // with its sign is parsed again: 1e3 gives 1000, while 1.5 differs from its truncation and is
  // refused.
  if (base == 10 && base::yaml::Resolve(n) == ScalarType::Float) {
    double d = 0;
    auto [fend, fec] = std::from_chars(s.data(), s.data() + s.size(), d);
    // The bounds lie just inside the int64_t range (about 9.22e18), because converting a double
    // beyond that range is undefined.
    if (fec == std::errc() && fend == s.data() + s.size() && std::isfinite(d) && d == std::trunc(d) &&
        d >= -9.2e18 && d <= 9.2e18) {
      return int64_t(d);
    }
  }
  return std::nullopt;
}

// Accepts the listed spellings exactly, so `yES` is no flag. Quoted words are texts and give no
// value, which the caller turns into a mismatch.
std::optional<bool> ParseFlag(const Node& n) {
  if (n.style != base::yaml::Style::Plain) return std::nullopt;
  if (!n.tag.empty() && n.tag != "tag:yaml.org,2002:bool") return std::nullopt;
  static const char* const kTrue[] = {"true", "True", "TRUE", "y", "Y", "yes", "Yes", "YES", "on", "On", "ON"};
  static const char* const kFalse[] = {"false", "False", "FALSE", "n", "N", "no", "No", "NO", "off", "Off", "OFF"};
  for (const char* w : kTrue) {
    if (n.text == w) return true;
  }
  for (const char* w : kFalse) {
    if (n.text == w) return false;
  }
  return std::nullopt;
}

// Record names for the strict decoder's messages.
template <class R>
constexpr const char* kRecordName = "record";
// Each use specializes kRecordName with the type's own name. A record type without a line below
// would appear as "record" in the strict messages.
#define CORVANE_RECORD_NAME(T) \
  template <>                  \
  constexpr const char* kRecordName<T> = #T;
CORVANE_RECORD_NAME(KV)
CORVANE_RECORD_NAME(Variable)
CORVANE_RECORD_NAME(Body)
CORVANE_RECORD_NAME(BasicAuth)
CORVANE_RECORD_NAME(BearerAuth)
CORVANE_RECORD_NAME(APIKeyAuth)
CORVANE_RECORD_NAME(JWTAuth)
CORVANE_RECORD_NAME(OAuth2)
CORVANE_RECORD_NAME(DigestAuth)
CORVANE_RECORD_NAME(AWSV4Auth)
CORVANE_RECORD_NAME(NTLMAuth)
CORVANE_RECORD_NAME(OAuth1Auth)
CORVANE_RECORD_NAME(Auth)
CORVANE_RECORD_NAME(Scripts)
CORVANE_RECORD_NAME(GraphQL)
CORVANE_RECORD_NAME(WSMessage)
CORVANE_RECORD_NAME(WebSocket)
CORVANE_RECORD_NAME(GRPC)
CORVANE_RECORD_NAME(ExampleRequest)
CORVANE_RECORD_NAME(ExampleEvent)
CORVANE_RECORD_NAME(Example)
CORVANE_RECORD_NAME(Request)
CORVANE_RECORD_NAME(Folder)
CORVANE_RECORD_NAME(Environment)
CORVANE_RECORD_NAME(Extract)
CORVANE_RECORD_NAME(Check)
CORVANE_RECORD_NAME(Expect)
CORVANE_RECORD_NAME(Step)
CORVANE_RECORD_NAME(Scenario)
CORVANE_RECORD_NAME(Style)
CORVANE_RECORD_NAME(Collection)
#undef CORVANE_RECORD_NAME

// Collects the YAML keys of a record's field table.
struct KeyLister {
  // Views into the field table's key strings, not copies.
  std::vector<std::string_view> keys;
  template <class T>
  void operator()(T&, const char* yamlKey, const char*, unsigned) {
    // A null key marks a field that exists only in memory, so strict decoding treats its name as
    // unknown.
    if (yamlKey) keys.emplace_back(yamlKey);
  }
};

// Walks a record and its YAML node side by side. Record hands the decoder to Describe, which calls
// operator() for each field; that looks the key up in the current mapping and passes the node to
// the Value overload for the field's type, which calls Record again for nested records. Errors are
// collected, never thrown, and a failed field does not stop the others.
class Decoder {
 public:
  // The error list is held by reference and must outlive the decoder.
  Decoder(std::vector<std::string>& errors, bool strict) : errors_(errors), strict_(strict) {}

  template <class R>
  void Record(const Node& n, R& r, const char* type) {
    // A null in place of a record leaves its fields as they are.
    if (n.IsNull()) return;
    if (!n.IsMapping()) {
      Mismatch(n, type);
      return;
    }
    // Runs before the fields are visited, so a record's unknown keys are reported ahead of errors
    // from within it.
    if (strict_) Unknown(n, r);
    // Nested records replace map_ while the outer Describe is still running. Without putting it
    // back, the outer record's remaining fields would be looked up in the inner mapping.
    const Node* saved = map_;
    map_ = &n;
    Describe(*this, r);
    map_ = saved;
  }

  template <class T>
  void operator()(T& field, const char* yamlKey, const char*, unsigned) {
    if (!yamlKey) return;
    const Node* n = map_->Get(yamlKey);
    if (n) Value(*n, field);
  }

 private:
  template <class R>
  void Unknown(const Node& n, R& r) {
    KeyLister keys;
    Describe(keys, r);
    for (const auto& p : n.pairs) {
      const Node& k = *p.key;
      // A key that is itself a list or mapping can match no field; the message then shows its tag
      // instead of a text.
      bool known = k.IsScalar() &&
                   std::find(keys.keys.begin(), keys.keys.end(), k.text) != keys.keys.end();
      if (!known) {
        errors_.push_back(base::Format("line %d: field %s not found in type %s", k.line,
                                       k.IsScalar() ? k.text : ShortTag(k), kRecordName<R>));
      }
    }
  }

  void Mismatch(const Node& n, std::string_view into) {
    if (n.IsScalar()) {
      errors_.push_back(base::Format("line %d: cannot unmarshal %s `%s` into %s", n.line, ShortTag(n), n.text, into));
    } else {
      errors_.push_back(base::Format("line %d: cannot unmarshal %s into %s", n.line, ShortTag(n), into));
    }
  }

  void Value(const Node& n, std::string& out) {
    if (!n.IsScalar()) return Mismatch(n, "string");
    // A text takes the scalar's own text whatever it looks like; a null is the empty text.
    out = n.IsNull() ? std::string() : n.text;
  }
  // An explicit null sets zero, unlike a missing key, which leaves the field alone.
  void Value(const Node& n, int64_t& out) {
    if (n.IsNull()) {
      out = 0;
      return;
    }
    if (!n.IsScalar()) return Mismatch(n, "int64");
    if (auto v = ParseInt(n)) {
      out = *v;
    } else {
      Mismatch(n, "int64");
    }
  }
  void Value(const Node& n, bool& out) {
    if (n.IsNull()) {
      out = false;
      return;
    }
    if (!n.IsScalar()) return Mismatch(n, "bool");
    if (auto v = ParseFlag(n)) {
      out = *v;
    } else {
      Mismatch(n, "bool");
    }
  }
  // Null makes the field absent, while an empty text or an empty mapping makes it present.
  template <class T>
  void Value(const Node& n, std::optional<T>& out) {
    if (n.IsNull()) {
      out.reset();
      return;
    }
    if constexpr (std::is_same_v<T, std::string>) {
      if (!n.IsScalar()) return Mismatch(n, "string");
      out = n.text;
    } else {
      if (!n.IsMapping()) return Mismatch(n, "record");
      // A record already present is kept, so fields its mapping does not mention survive.
      if (!out) out.emplace();
      Record(n, *out, "record");
    }
  }
  template <class T>
  void Value(const Node& n, std::vector<T>& out) {
    if (n.IsNull()) {
      out.clear();
      return;
    }
    if (!n.IsSequence()) return Mismatch(n, "list");
    // A list is replaced as a whole, not merged. An item that fails to decode keeps its slot with
    // default contents, so positions still match the YAML.
    out.assign(n.items.size(), T{});
    for (size_t i = 0; i < n.items.size(); ++i) {
      if constexpr (std::is_same_v<T, std::string>) {
        Value(*n.items[i], out[i]);
      } else {
        Record(*n.items[i], out[i], "record");
      }
    }
  }

  std::vector<std::string>& errors_;
  bool strict_ = false;
  // Set only while Record runs; operator() depends on it.
  const Node* map_ = nullptr;
};

// A parse error returns before the record is touched, and an empty document succeeds without
// changing it. After type errors the status fails, but the record keeps what could be decoded.
template <class R>
base::Status UnmarshalInto(std::string_view text, R& r, const char* type, DecodeOptions opts) {
  auto root = base::yaml::Parse(text, {.singleDocument = opts.Strict});
  if (!root) return base::Fail(root.error());
  if (!*root) return base::Ok();
  std::vector<std::string> errors;
  Decoder d(errors, opts.Strict);
  d.Record(**root, r, type);
  if (errors.empty()) return base::Ok();
  std::string msg = "yaml: unmarshal errors:";
  for (const std::string& e : errors) msg += "\n  " + e;
  return base::Fail(msg, base::ErrorKind::InvalidInput);
}

}  // namespace

// The name passed here appears when the top level is not a mapping, as in "cannot unmarshal !!seq
// into Request".
base::Status Unmarshal(std::string_view yaml, Collection& c, DecodeOptions o) { return UnmarshalInto(yaml, c, "Collection", o); }
base::Status Unmarshal(std::string_view yaml, Folder& f, DecodeOptions o) { return UnmarshalInto(yaml, f, "Folder", o); }
base::Status Unmarshal(std::string_view yaml, Request& r, DecodeOptions o) { return UnmarshalInto(yaml, r, "Request", o); }
base::Status Unmarshal(std::string_view yaml, Environment& e, DecodeOptions o) { return UnmarshalInto(yaml, e, "Environment", o); }
base::Status Unmarshal(std::string_view yaml, Scenario& s, DecodeOptions o) { return UnmarshalInto(yaml, s, "Scenario", o); }

}  // namespace corvane::collection
