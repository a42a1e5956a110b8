// Messages to and from JSON by the canonical protobuf mapping, written in one stable form:
// every field present, fields in declaration order, map members in key order.

#include <google/protobuf/util/json_util.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/base/json.h"
#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "core/grpcx/internal.h"

namespace corvane::grpcx {

// Text that does not parse is handed back byte for byte, so a caller may pass anything.
// keepNumbers preserves the spelling of numbers: 2.50 stays 2.50 and does not become 2.5.
std::string stableJSON(std::string_view json) {
  auto doc = base::ParseOrderedJSON(json, {.keepNumbers = true});
  if (!doc) return std::string(json);
  return base::WriteJSON(*doc, 2);
}

namespace internal {

namespace {

using FD = pb::FieldDescriptor;
using ojson = nlohmann::ordered_json;

// Types with a JSON form of their own (strings, numbers, free objects): left as printed.
bool specialJSON(const pb::Descriptor* d) { return d->file()->package() == "google.protobuf"; }

// Integer keys compare as numbers (JSON writes them as text), the rest as bytes.
template <class Int, Int (*parse)(const std::string&, size_t*, int)>
bool numberLess(const std::string& a, const std::string& b) {
  // As numbers 9 comes before 10, while as bytes "10" would come before "9". A key that does not
  // parse, or is out of range, makes the parser throw, and the pair is then compared as text.
  try {
    return parse(a, nullptr, 10) < parse(b, nullptr, 10);
  } catch (...) {
    return a < b;
  }
}

// 32-bit keys share the 64-bit parsers, which hold their whole range. String and bool keys fall to
// the default, so false precedes true.
bool keyLess(const FD* keyField, const std::string& a, const std::string& b) {
  switch (keyField->cpp_type()) {
    case FD::CPPTYPE_INT32:
    case FD::CPPTYPE_INT64: return numberLess<long long, std::stoll>(a, b);
    case FD::CPPTYPE_UINT32:
    case FD::CPPTYPE_UINT64: return numberLess<unsigned long long, std::stoull>(a, b);
    default: return a < b;
  }
}

// Declared ahead because fix and fixValue call each other while descending through nested
// messages.
ojson fix(ojson v, const pb::Descriptor* d);

ojson fixValue(ojson v, const FD* f) {
  if (f->cpp_type() != FD::CPPTYPE_MESSAGE) return v;
  // Tested before is_repeated, since protobuf also describes a map as a repeated field of entry
  // messages.
  if (f->is_map()) {
    if (!v.is_object()) return v;
    const FD* keyField = f->message_type()->map_key();
    const FD* valueField = f->message_type()->map_value();
    std::vector<std::pair<std::string, ojson>> members;
    for (auto& [k, val] : v.items()) members.emplace_back(k, fixValue(val, valueField));
    std::stable_sort(members.begin(), members.end(),
                     [&](const auto& a, const auto& b) { return keyLess(keyField, a.first, b.first); });
    // The ordered object keeps insertion order, so inserting the sorted members is what fixes the
    // order in the output.
    ojson out = ojson::object();
    for (auto& [k, val] : members) out[k] = std::move(val);
    return out;
  }
  if (f->is_repeated()) {
    if (!v.is_array()) return v;
    for (auto& e : v) e = fix(std::move(e), f->message_type());
    return v;
  }
  return fix(std::move(v), f->message_type());
}

// Rebuilds the object by walking the descriptor, which gives declaration order whatever order the
// printer used.
ojson fix(ojson v, const pb::Descriptor* d) {
  if (!v.is_object() || specialJSON(d)) return v;
  ojson out = ojson::object();
  for (int i = 0; i < d->field_count(); i++) {
    const FD* f = d->field(i);
    const std::string& key = f->json_name();
    auto it = v.find(key);
    if (it != v.end()) {
      out[key] = fixValue(std::move(*it), f);
      // The value was moved out above. Left in place, its emptied remains would overwrite the
      // finished field in the loop at the end.
      v.erase(it);
    } else if (f->cpp_type() == FD::CPPTYPE_MESSAGE && !f->is_repeated() && !f->real_containing_oneof()) {
      // Members of a real oneof stay absent when unset, while a proto3 optional message does not
      // count as one and gets its null.
      out[key] = nullptr;  // an unset message field is shown, as every other field is
    }
  }
  for (auto& [k, val] : v.items()) out[k] = std::move(val);  // extensions and the like
  return out;
}

}  // namespace

base::Result<std::unique_ptr<pb::Message>> fromJSON(const registry& reg, const pb::Descriptor* type,
                                                    std::string_view json) {
  auto msg = reg.newMessage(type);
  // Blank text skips the parser, which would reject it, and gives the empty message.
  if (base::TrimSpace(json).empty()) return msg;
  auto st = pb::util::JsonStringToMessage(pb::StringPiece(json.data(), json.size()), msg.get());
  if (!st.ok()) {
    return base::Fail(i18n::Errorf("сообщение не соответствует %s: %w", type->full_name(),
                                   base::Error(std::string(st.message())))
                          .WithKind(base::ErrorKind::InvalidInput));
  }
  return msg;
}

base::Result<std::string> toJSON(const pb::Message& m) {
  // Checked first so that the error can list the missing required fields by name.
  if (!m.IsInitialized()) {
    return base::Fail(i18n::Errorf("в сообщении %s нет обязательных полей: %s", m.GetDescriptor()->full_name(),
                                   m.InitializationErrorString())
                          .WithKind(base::ErrorKind::InvalidInput));
  }
  pb::util::JsonPrintOptions opts;
  // Makes the printer write default scalars and empty lists. Unset messages are still omitted, and
  // fix adds them as null.
  opts.always_print_primitive_fields = true;
  std::string out;
  auto st = pb::util::MessageToJsonString(m, &out, opts);
  if (!st.ok()) return base::Fail(base::Error(std::string(st.message()), base::ErrorKind::InvalidInput));
  auto doc = base::ParseOrderedJSON(out, {.keepNumbers = true});
  if (!doc) return stableJSON(out);
  return base::WriteJSON(fix(std::move(*doc), m.GetDescriptor()), 2);
}

}  // namespace internal
}  // namespace corvane::grpcx
