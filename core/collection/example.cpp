// Saved examples: the body as bytes and the example record of a request.

#include <nlohmann/json.hpp>

#include "core/base/base64.h"
#include "core/base/json.h"
#include "core/base/text.h"
#include "core/collection/collection.h"

namespace corvane::collection {

// Decodes Body when BodyEncoding is exactly "base64". With another value, or when decoding fails,
// the stored text comes back unchanged and the caller sees no error.
std::string Example::BodyBytes() const {
  if (BodyEncoding == "base64") {
    if (auto raw = base::Base64Decode(Body, base::Base64::Std)) return *raw;
  }
  return Body;
}

collection::ExampleRequest Request::ExampleRequest() const {
  collection::ExampleRequest ex;
  ex.URL = URLWithQuery(URL, Params);
  ex.Method = Method;
  for (const KV& h : Headers) {
    if (!h.Disabled && !h.Name.empty()) ex.Headers.push_back(h);
  }
  // A body with no type or with type "none" counts as no body, so ex.Body stays unset.
  if (Body && !Body->Type.empty() && Body->Type != "none") ex.Body = Body;
  if (Type == "graphql" && GraphQL) {
    // From here the GraphQL record replaces the method and body chosen above.
    ex.Method = "POST";
    nlohmann::json doc = nlohmann::json::object();  // keys come out sorted
    doc["query"] = GraphQL->Query;
    std::string_view vars = base::TrimSpace(GraphQL->Variables);
    if (!vars.empty()) {
      auto parsed = base::ParseJSON(vars, {.keepNumbers = true});
      // Variables that do not parse are kept as a JSON string, so half-typed text still reaches
      // the example.
      doc["variables"] = parsed ? std::move(*parsed) : nlohmann::json(std::string(vars));
    }
    if (!GraphQL->OperationName.empty()) doc["operationName"] = GraphQL->OperationName;
    collection::Body b;
    b.Type = "json";
    b.JSON = base::WriteJSON(doc, 2);
    ex.Body = std::move(b);
  }
  // Another type with no method keeps it empty.
  if (ex.Method.empty() && (Type.empty() || Type == "http")) ex.Method = "GET";
  return ex;
}

}  // namespace corvane::collection
