#pragma once
// The JSON form of the records: the keys the interface and the agents see. Absent optional
// records and texts are null unless their key is left out when empty; lists are arrays.
// Reading ignores unknown keys and leaves fields whose keys are missing as they were.

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/collection/collection.h"

namespace corvane::base {
class JSONWriter;
}

namespace corvane::collection {

// The records that have a JSON form of their own; each gets WriteJSON, ToJSON and FromJSON,
// and FromJSONValue for a document already parsed (the desktop's call arguments).
#define CORVANE_COLLECTION_JSON_RECORDS(X) \
  X(Collection) X(Folder) X(Request) X(Environment) X(Scenario) X(Problem) X(Example) \
  X(ExampleRequest) X(Auth) X(OAuth2) X(Variable) X(KV) X(Step) X(Scripts) X(Style)

#define CORVANE_COLLECTION_DECLARE_JSON(T)              \
  void WriteJSON(base::JSONWriter& w, const T& r);      \
  std::string ToJSON(const T& r, int indent = 0);       \
  base::Status FromJSON(std::string_view json, T& r);   \
  base::Status FromJSONValue(const nlohmann::json& json, T& r);
CORVANE_COLLECTION_JSON_RECORDS(CORVANE_COLLECTION_DECLARE_JSON)
#undef CORVANE_COLLECTION_DECLARE_JSON

}  // namespace corvane::collection
