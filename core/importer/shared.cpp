// The small routines every reader shares.

#include <algorithm>
#include <cmath>

#include "core/base/format.h"
#include "core/base/json.h"
#include "core/base/text.h"
#include "core/base/url.h"
#include "core/i18n/i18n.h"
#include "core/importer/internal.h"

namespace corvane::importer {
namespace {

// NaN and the infinities go first, because an infinity equals its own trunc() and would pass for a
// whole number. Whole numbers print as integers, 3.0 as "3" and -0.0 as "0"; the rest takes the
// shortest form, 1234567.5 as "1.2345675e+06".
std::string numberText(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
  // The range test must precede the cast, since converting a double outside int64_t is undefined.
  // The lower bound, -2^63, is itself an int64_t; the upper one, 2^63, is one past the largest and
  // so excluded.
  if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
    return std::to_string(static_cast<int64_t>(d));
  }
  return base::ShortestFloat(d, -4, 6, 2);
}

// False when a number inside has no JSON form.
bool writeCompact(base::JSONWriter& w, const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null: w.Null(); return true;
    case Value::Kind::Bool: w.Bool(v.boolean); return true;
    case Value::Kind::Number:
      // The false travels up through every enclosing list and map, leaving the writer half filled;
      // callers then drop it and return an empty text instead of broken JSON.
      if (!std::isfinite(v.number)) return false;
      w.Double(v.number);
      return true;
    case Value::Kind::Text: w.String(v.text); return true;
    case Value::Kind::List:
      w.BeginArray();
      for (const Value& e : v.items) {
        if (!writeCompact(w, e)) return false;
      }
      w.EndArray();
      return true;
    case Value::Kind::Map: {
      std::vector<const Member*> sorted;
      sorted.reserve(v.members.size());
      for (const Member& m : v.members) sorted.push_back(&m);
      // Keys are sorted so that the text does not depend on the order in the document:
      // {"b":1,"a":2} is written as {"a":2,"b":1}. Sorting pointers avoids copying the members.
      std::stable_sort(sorted.begin(), sorted.end(), [](const Member* a, const Member* b) { return a->key < b->key; });
      w.BeginObject();
      for (const Member* m : sorted) {
        w.Key(m->key);
        if (!writeCompact(w, m->value)) return false;
      }
      w.EndObject();
      return true;
    }
  }
  return false;
}

}  // namespace

// A text at the top comes back bare and a null as "", but inside a list or map they are written as
// JSON: the list of x and null gives ["x",null].
std::string str(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null: return {};
    case Value::Kind::Text: return v.text;
    case Value::Kind::Bool: return v.boolean ? "true" : "false";
    case Value::Kind::Number: return numberText(v.number);
    case Value::Kind::List:
    case Value::Kind::Map: {
      base::JSONWriter w;
      if (!writeCompact(w, v)) return {};
      return w.Take();
    }
  }
  return {};
}

std::string str(const Value* v) { return v ? str(*v) : std::string(); }

// Unlike str(), this writes JSON at the top level too, so a text keeps its quotes and a null reads
// "null".
std::string jsonText(const Value& v, int indent) {
  base::JSONWriter w(indent);
  if (!writeCompact(w, v)) return {};
  return w.Take();
}

std::string member(const Value& v, std::string_view key) { return str(v.get(key)); }

Result newResult(std::string_view format, std::string_view name) {
  Result r;
  r.Format = std::string(format);
  r.Name = std::string(name);
  r.Root.Name = r.Name;
  return r;
}

base::Result<Value> parseObject(std::string_view data) {
  auto doc = ParseJSONValue(data);
  if (!doc) return doc;
  if (!doc->isMap()) return base::Fail(i18n::Errorf("документ должен быть JSON-объектом"));
  return doc;
}

std::string unescape(std::string_view text) {
  if (text.find_first_of("%+") == std::string_view::npos) return std::string(text);
  auto decoded = base::QueryUnescape(text);
  // One bad escape keeps the entire text as written: "a+b%" stays "a+b%", plus sign included.
  return decoded ? *decoded : std::string(text);
}

SplitURL splitURL(std::string_view address) {
  address = address.substr(0, address.find('#'));
  size_t q = address.find('?');
  if (q == std::string_view::npos) return {std::string(address), {}};
  SplitURL out{std::string(address.substr(0, q)), {}};
  std::string_view rest = address.substr(q + 1);
  // pos moves one past each "&", so after the last piece it is rest.size() + 1 and the loop ends.
  // Empty pieces, as in "a=1&&b=2", are skipped.
  for (size_t pos = 0; pos <= rest.size();) {
    size_t amp = rest.find('&', pos);
    if (amp == std::string_view::npos) amp = rest.size();
    std::string_view piece = rest.substr(pos, amp - pos);
    pos = amp + 1;
    if (piece.empty()) continue;
    // The first "=" separates name and value: "a=b=c" gives "a" and "b=c". Splitting before
    // decoding keeps an escaped "=" or "&" inside its part.
    size_t eq = piece.find('=');
    collection::KV kv;
    kv.Name = unescape(piece.substr(0, eq));
    if (eq != std::string_view::npos) kv.Value = unescape(piece.substr(eq + 1));
    out.query.push_back(std::move(kv));
  }
  return out;
}

collection::KV makeKV(std::string name, std::string value, bool disabled, std::string type) {
  collection::KV kv;
  kv.Name = std::move(name);
  kv.Value = std::move(value);
  kv.Disabled = disabled;
  kv.Type = std::move(type);
  return kv;
}

std::string orDefault(std::string text, std::string_view fallback) {
  // Trimming serves the test only; a text with content is returned with its outer spaces.
  if (base::TrimSpace(text).empty()) return std::string(fallback);
  return text;
}

bool looksJSON(std::string_view text) {
  std::string_view t = base::TrimSpace(text);
  // A cheap look at the outer brackets, not a parse: "{a}" passes. One character cannot be both
  // the opening and the closing bracket.
  if (t.size() < 2) return false;
  return (t.front() == '{' && t.back() == '}') || (t.front() == '[' && t.back() == ']');
}

std::string joinCode(std::string_view first, std::string_view second) {
  std::string_view a = base::TrimSpace(first), b = base::TrimSpace(second);
  if (a.empty()) return std::string(b);
  if (!b.empty()) return base::Format("%s\n\n%s", a, b);
  return std::string(a);
}

}  // namespace corvane::importer
