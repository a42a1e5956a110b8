#include <re2/re2.h>

#include "core/base/timeutil.h"
#include "core/base/url.h"
#include "core/contract/internal.h"

namespace corvane::contract {

namespace {

bool uri(std::string_view s) {
  auto u = base::ParseURL(s);
  return u && !u->scheme.empty();
}

}  // namespace

bool formatOK(std::string_view format, std::string_view s) {
  if (format == "uri") return uri(s);
  if (format == "date") return base::IsRFC3339Date(s);
  if (format == "date-time") return base::IsRFC3339DateTime(s);
  if (format == "uuid") {
    static const re2::RE2 re(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
    return re2::RE2::PartialMatch(s, re);
  }
  if (format == "email") {
    static const re2::RE2 re("^[^@\\s]+@[^@\\s]+$");
    return re2::RE2::PartialMatch(s, re);
  }
  return true;
}

}  // namespace corvane::contract
