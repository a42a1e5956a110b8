/*
 * Builds the errors and the place names that Read in decode.h reports: a path grows by member and
 * element as reading goes deeper, for example net.clientCerts[0].host, and an empty path gives a
 * message that names no field.
 */
#include "desktop/decode.h"

namespace corvane::desktop::internal {

base::Error typeError(const std::string& where, const char* want, const nlohmann::json& got) {
  if (where.empty()) return i18n::Errorf("ожидается %s, получено %s", want, base::JSONTypeName(got));
  return i18n::Errorf("поле %q: ожидается %s, получено %s", where, want, base::JSONTypeName(got));
}

base::Error rangeError(const std::string& where) {
  if (where.empty()) return i18n::Errorf("число вне допустимого диапазона");
  return i18n::Errorf("поле %q: число вне допустимого диапазона", where);
}

std::string member(const std::string& where, std::string_view key) {
  return where.empty() ? std::string(key) : where + "." + std::string(key);
}

std::string element(const std::string& where, size_t i) { return where + "[" + std::to_string(i) + "]"; }

}  // namespace corvane::desktop::internal
