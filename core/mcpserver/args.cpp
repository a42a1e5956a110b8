// The shared argument parser of the tools.
#include <nlohmann/json.hpp>

#include "core/base/format.h"
#include "core/base/json.h"
#include "core/base/text.h"
#include "core/mcpserver/mcpserver.h"
#include "core/mcpserver/rawjson.h"

namespace corvane::mcpserver {
namespace {

// Fills the caller's typed fields from the raw JSON arguments of a tool call and stops at the
// first value of the wrong type. Null arguments, null members and members that match no field
// leave the targets as they were. Fields set before a failure keep their new values.
base::Status invalid(std::string_view why) {
  return base::Fail(base::Format("invalid arguments: %s", why), base::ErrorKind::InvalidInput);
}

}  // namespace

base::Status parseArgs(std::string_view raw, std::initializer_list<argField> fields) {
  auto doc = base::ParseJSON(raw, {.keepNumbers = true});
  if (!doc) return invalid(doc.error().message());
  if (doc->is_null()) return base::Ok();
  if (!doc->is_object()) return invalid("the arguments must be a JSON object");
  for (const auto& [name, value] : rawMembers(raw)) {
    for (const auto& f : fields) {
      if (!base::EqualFold(name, f.name)) continue;
      auto v = base::ParseJSON(value, {.keepNumbers = !f.number});
      if (!v || v->is_null()) continue;
      if (f.number) {
        if (v->is_number_unsigned()) {
          // Values above the int64 range are clamped, so 18446744073709551615 gives INT64_MAX.
          uint64_t u = v->get<uint64_t>();
          *f.number = u > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(u);
        } else if (v->is_number_integer()) {
          *f.number = v->get<int64_t>();
        } else if (v->is_number_float()) {
          // Casting an out-of-range double to int64_t is undefined, so the bounds are tested
          // first. Within them the fraction is cut: 30.9 gives 30 and -1.5 gives -1.
          double d = v->get<double>();
          *f.number = d >= 9.2e18 ? INT64_MAX : d <= -9.2e18 ? INT64_MIN : int64_t(d);
        } else {
          return invalid(base::Format("%s must be an integer", f.name));
        }
      } else if (f.text && v->is_string()) {
        *f.text = v->get<std::string>();
      } else if (f.flag && v->is_boolean()) {
        *f.flag = v->get<bool>();
      } else {
        return invalid(base::Format("%s must be a %s", f.name, f.text ? "string" : "boolean"));
      }
    }
  }
  return base::Ok();
}

}  // namespace corvane::mcpserver
