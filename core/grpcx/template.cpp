// JSON samples of message types: the starting text the interface offers for a request.

#include <nlohmann/json.hpp>

#include "core/base/json.h"
#include "core/grpcx/internal.h"

namespace corvane::grpcx {

namespace internal {

namespace {

using FD = pb::FieldDescriptor;
using json = nlohmann::json;  // keys in byte order

// Nested messages below this depth show as empty objects, so self-reference ends.
constexpr int kMaxDepth = 4;

json sample(const pb::Descriptor* type, int depth);

json scalar(const FD* f, int depth) {
  switch (f->type()) {
    case FD::TYPE_INT64:
    case FD::TYPE_UINT64:
    case FD::TYPE_FIXED64:
    case FD::TYPE_SFIXED64:
    case FD::TYPE_SINT64: return "0";
    case FD::TYPE_BOOL: return false;
    case FD::TYPE_STRING:
    case FD::TYPE_BYTES: return "";
    case FD::TYPE_MESSAGE:
    case FD::TYPE_GROUP: return sample(f->message_type(), depth + 1);
    case FD::TYPE_ENUM:
      if (f->enum_type()->value_count() == 0) return 0;
      return f->enum_type()->value(0)->name();
    default: return 0;
  }
}

json sample(const pb::Descriptor* type, int depth) {
  const std::string& name = type->full_name();
  if (name == "google.protobuf.Any" || name == "google.protobuf.Empty" || name == "google.protobuf.Value" ||
      name == "google.protobuf.Struct") {
    return json::object();
  }
  if (name == "google.protobuf.Duration") return "1s";
  if (name == "google.protobuf.Timestamp") return "2026-01-01T00:00:00Z";
  if (name == "google.protobuf.BoolValue") return false;
  if (name == "google.protobuf.StringValue") return "";
  if (name == "google.protobuf.FloatValue" || name == "google.protobuf.DoubleValue" ||
      name == "google.protobuf.Int32Value" || name == "google.protobuf.Int64Value" ||
      name == "google.protobuf.UInt32Value" || name == "google.protobuf.UInt64Value") {
    return 0;
  }
  json out = json::object();
  if (depth > kMaxDepth) return out;
  std::vector<const pb::OneofDescriptor*> seen;
  for (int i = 0; i < type->field_count(); i++) {
    const FD* f = type->field(i);
    // Only the first member of a oneof; the synthetic oneof of a proto3 optional does not count.
    if (const pb::OneofDescriptor* o = f->real_containing_oneof()) {
      if (std::find(seen.begin(), seen.end(), o) != seen.end()) continue;
      seen.push_back(o);
    }
    if (f->is_map()) {
      out[f->json_name()] = json{{"key", scalar(f->message_type()->map_value(), depth)}};
    } else if (f->is_repeated()) {
      out[f->json_name()] = json::array({scalar(f, depth)});
    } else {
      out[f->json_name()] = scalar(f, depth);
    }
  }
  return out;
}

}  // namespace

std::string sampleJSON(const pb::Descriptor* type) { return base::WriteJSON(sample(type, 0), 2); }

}  // namespace internal

std::string Template(const google::protobuf::Descriptor* type) { return internal::sampleJSON(type); }

}  // namespace corvane::grpcx
