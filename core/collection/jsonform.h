#pragma once
// The JSON form of the records: the keys the interface and the agents see. Absent optional
// records and texts are null unless their key is left out when empty; lists are arrays.
// Reading ignores unknown keys and leaves fields whose keys are missing as they were.

#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/collection/collection.h"

namespace corvane::base {
class JSONWriter;
}

namespace corvane::collection {

#define CORVANE_JSON_FORMS(T)                                 \
  void WriteJSON(base::JSONWriter& w, const T& r);            \
  std::string ToJSON(const T& r, int indent = 0);             \
  base::Status FromJSON(std::string_view json, T& r);
CORVANE_JSON_FORMS(Collection)
CORVANE_JSON_FORMS(Folder)
CORVANE_JSON_FORMS(Request)
CORVANE_JSON_FORMS(Environment)
CORVANE_JSON_FORMS(Scenario)
CORVANE_JSON_FORMS(Problem)
CORVANE_JSON_FORMS(Example)
CORVANE_JSON_FORMS(ExampleRequest)
CORVANE_JSON_FORMS(Auth)
CORVANE_JSON_FORMS(Variable)
CORVANE_JSON_FORMS(KV)
CORVANE_JSON_FORMS(Step)
#undef CORVANE_JSON_FORMS

}  // namespace corvane::collection
