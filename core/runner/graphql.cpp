/*
 * Builds the JSON body of a GraphQL request, with the query first and the variables and operation
 * name only when their texts are not empty. Variables that do not parse, or that parse to
 * something other than an object, fail the call and no body is returned.
 */
#include <nlohmann/json.hpp>

#include "core/base/json.h"
#include "core/i18n/i18n.h"
#include "core/runner/body.h"

namespace corvane::runner {
namespace {

// Called only for values that are not objects, so a number is what remains after the checks.
const char* jsonKind(const nlohmann::ordered_json& v) {
  if (v.is_array()) return "array";
  if (v.is_string()) return "string";
  if (v.is_boolean()) return "boolean";
  if (v.is_null()) return "null";
  return "number";
}

}  // namespace

base::Result<std::string> GraphQLJSON(std::string_view query, std::string_view variables,
                                      std::string_view operationName) {
  base::JSONWriter w;
  w.BeginObject().Key("query").String(query);
  if (!variables.empty()) {
    // Number literals are kept as written: IDs beyond 2^53 must not be rounded.
    auto doc = base::ParseOrderedJSON(variables, {.keepNumbers = true});
    if (!doc) return base::Fail(i18n::Errorf("GraphQL variables: ожидается JSON-объект: %w", doc.error()));
    if (!doc->is_object()) {
      base::Error why(i18n::Tf("получено значение типа %s", jsonKind(*doc)));
      return base::Fail(i18n::Errorf("GraphQL variables: ожидается JSON-объект: %w", why));
    }
    // Already serialised JSON, so it goes in raw; String would turn the object into a quoted
    // string.
    w.Key("variables").Raw(base::WriteJSON(*doc));
  }
  if (!operationName.empty()) w.Key("operationName").String(operationName);
  w.EndObject();
  return w.Take();
}

}  // namespace corvane::runner
