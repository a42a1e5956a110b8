/*
 * Carries out the HTTP requests and cookie operations that scripts ask for. A send order arrives
 * as JSON text, is decoded into plain strings, has its variables resolved, goes through the
 * network client and comes back as JSON holding either an error or a response. Requests and cookie
 * calls take the jar from the context they are given, so a cookie stored by one is seen by the
 * other when both run under the same jar. Cookie calls match on the URL's host alone.
 */
#include "core/script/bridge.h"

#include <nlohmann/json.hpp>

#include <chrono>

#include "core/base/http.h"
#include "core/base/text.h"
#include "core/base/url.h"
#include "core/base/utf8.h"
#include "core/cookies/cookies.h"
#include "core/i18n/i18n.h"
#include "core/netcfg/netcfg.h"
#include "core/script/records.h"

namespace corvane::script::internal {

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr auto kSendLimit = 30s;
constexpr int64_t kMaxBody = int64_t{20} << 20;

// The replace handler turns invalid UTF-8 in the message into U+FFFD; the default handler would
// throw from dump.
std::string errorAnswer(std::string_view text) {
  return json{{"error", text}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

struct Order {
  std::string url, method, body, contentType;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Missing fields stay empty; a field of another type is a decoding error.
Order decode(std::string_view text) {
  // Throws json::exception on malformed text, which SendRequest turns into an error answer. Valid
  // JSON that is not an object finds no fields and ends as an empty URL.
  json o = json::parse(text);
  Order out;
  auto field = [&o](const char* key, std::string& dst) {
    if (auto it = o.find(key); it != o.end() && !it->is_null()) dst = it->get<std::string>();
  };
  field("url", out.url);
  field("method", out.method);
  field("body", out.body);
  field("contentType", out.contentType);
  if (auto it = o.find("headers"); it != o.end() && !it->is_null()) {
    // Expects an array of pairs such as [["A","1"],["A","2"]], so order and repeated names
    // survive.
    out.headers = it->get<std::vector<std::pair<std::string, std::string>>>();
  }
  return out;
}

// The host of a URL as cookies know it: no port, no IPv6 brackets; empty when none.
std::string cookieHost(std::string_view url) {
  auto u = base::ParseURL(url);
  if (!u) return {};
  return base::ToLower(u->Hostname());
}

base::Error noCookies() { return base::Error("cookies недоступны для этого URL"); }

}  // namespace

std::string SendRequest(const base::Context& runCtx, const vars::Scope& scope,
                        std::string_view orderText) {
  Order order;
  try {
    order = decode(orderText);
  } catch (const json::exception& e) {
    return errorAnswer(e.what());
  }
  std::string url(base::TrimSpace(scope.Resolve(order.url)));
  if (url.empty()) return errorAnswer(i18n::T("pm.sendRequest: пустой URL"));
  if (url.find("://") == std::string::npos) url = "http://" + url;

  netcfg::Request req;
  req.Method = order.method.empty() ? "GET" : order.method;
  req.URL = url;
  req.Body = scope.Resolve(order.body);
  bool hasType = false;
  for (const auto& [name, value] : order.headers) {
    std::string key = base::CanonicalHeaderKey(scope.Resolve(name));
    // The canonical spelling lets a script's "content-type" count as Content-Type here.
    hasType = hasType || key == "Content-Type";
    req.Header.emplace_back(std::move(key), scope.Resolve(value));
  }
  // Only a default: a Content-Type among the order's headers wins, so two are not sent.
  if (!order.contentType.empty() && !hasType) req.Header.emplace_back("Content-Type", order.contentType);

  auto start = base::Clock::now();
  netcfg::ClientOptions opts;
  opts.Timeout = kSendLimit;
  opts.MaxBody = kMaxBody;
  opts.Jar = cookies::From(runCtx);
  // A failure while the body arrives is an error here too: a cut body is no response.
  auto resp = netcfg::Client(runCtx, url, std::move(opts)).Do(runCtx, std::move(req));
  if (!resp) return errorAnswer(resp.error().message());
  auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(base::Clock::now() - start);

  Response r;
  r.Code = resp->Status;
  r.Status = std::string(base::StatusText(resp->Status));
  // Milliseconds, cut to whole microseconds by the integer division: 1234567 ns gives 1234, then
  // 1.234.
  r.ResponseTime = static_cast<double>(took.count() / 1000) / 1000.0;
  // Must be read before the body is moved out below.
  r.ResponseSize = static_cast<int64_t>(resp->Body.size());
  // A body that is not UTF-8 stays empty in the answer, while ResponseSize still tells its length.
  if (base::ValidUTF8(resp->Body)) r.Body = std::move(resp->Body);
  for (auto& [k, v] : resp->Header) r.Headers.push_back({k, v, false});
  return "{\"response\":" + ResponseJSON(r) + "}";
}

std::string CookieMap(const base::Context& ctx, std::string_view url) {
  Map out;
  auto jar = cookies::From(ctx);
  if (jar && !cookieHost(url).empty()) {
    // Longest path first: among same-named cookies the shortest path is written last and wins.
    for (auto& [name, value] : jar->Cookies(url)) out[name] = std::move(value);
  }
  return MapJSON(out);
}

base::Status CookieSet(const base::Context& ctx, std::string_view url, std::string_view name,
                       std::string_view value) {
  auto jar = cookies::From(ctx);
  std::string host = cookieHost(url);
  if (!jar || host.empty()) return base::Fail(noCookies());
  cookies::Cookie c;
  c.Name = std::string(name);
  c.Value = std::string(value);
  c.Domain = std::move(host);
  c.Path = "/";
  // Limits the cookie to this exact host, so subdomains do not see it.
  c.HostOnly = true;
  jar->Set(std::move(c));
  return base::Ok();
}

base::Status CookieDelete(const base::Context& ctx, std::string_view url, std::string_view name) {
  auto jar = cookies::From(ctx);
  std::string host = cookieHost(url);
  if (!jar || host.empty()) return base::Fail(noCookies());
  jar->Delete(host, "", name);
  return base::Ok();
}

}  // namespace corvane::script::internal
