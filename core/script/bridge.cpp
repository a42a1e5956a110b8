#include "core/script/bridge.h"

#include <nlohmann/json.hpp>

#include "core/base/text.h"
#include "core/i18n/i18n.h"

namespace corvane::script::internal {

namespace {

using nlohmann::json;

std::string errorAnswer(std::string_view text) {
  return json{{"error", text}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

base::Error noCookies() { return base::Error("cookies недоступны для этого URL"); }

}  // namespace

std::string SendRequest(const base::Context&, const vars::Scope& scope, std::string_view order) {
  json o = json::parse(order, nullptr, false);
  if (!o.is_object() || !o.contains("url") || !o["url"].is_string()) {
    return errorAnswer("invalid send order");
  }
  std::string url(base::TrimSpace(scope.Resolve(o["url"].get<std::string>())));
  if (url.empty()) return errorAnswer(i18n::T("pm.sendRequest: пустой URL"));
  return errorAnswer(i18n::T("pm.sendRequest: пустой URL"));
}

std::string CookieMap(const base::Context&, std::string_view) { return "{}"; }

base::Status CookieSet(const base::Context&, std::string_view, std::string_view, std::string_view) {
  return base::Fail(noCookies());
}

base::Status CookieDelete(const base::Context&, std::string_view, std::string_view) {
  return base::Fail(noCookies());
}

}  // namespace corvane::script::internal
