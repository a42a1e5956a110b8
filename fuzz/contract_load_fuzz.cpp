// API descriptions: a description (up to the first NUL byte) loaded through a fetcher that
// serves only it, then every operation checked against a response whose body is the rest of
// the input, and the body validated against the described schemas.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/json.h"
#include "core/base/utf8.h"
#include "core/contract/contract.h"

namespace {

using namespace corvane;

// The operation's path with each {parameter} as "1".
std::string concrete(std::string_view path) {
  std::string out;
  bool inside = false;
  for (char c : path) {
    if (c == '{') {
      inside = true;
      out += '1';
    } else if (c == '}') {
      inside = false;
    } else if (!inside) {
      out += c;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  std::string spec(input.substr(0, nul));
  std::string body(nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1));
  const std::string location = "https://spec.test/openapi";
  contract::Fetcher fetch = [&](const base::Context&,
                                const std::string& url) -> base::Result<std::string> {
    if (url == location) return spec;
    return base::Fail("not served");
  };
  auto loaded = contract::Load(base::Context::Background(), location, "", fetch);
  if (!loaded) return 0;
  const contract::Spec& s = **loaded;

  contract::Response resp;
  resp.Status = body.empty() ? 200 : 100 + static_cast<unsigned char>(body[0]) % 500;
  resp.Header["Content-Type"] = {"application/json"};
  resp.Body = body;
  int checked = 0;
  for (const auto& op : s.operations()) {
    if (++checked > 16) break;
    std::string url = "https://api.test" + concrete(op.path);
    (void)s.Operation(op.method, url);
    (void)contract::ToJSON(s.Check(op.method, url, resp));
  }

  auto parsed = base::ParseJSON(body);
  // A body that is no JSON is validated as a string, as a text response would be.
  contract::Value value = parsed                  ? std::move(*parsed)
                          : base::ValidUTF8(body) ? contract::Value(body)
                                                  : contract::Value();
  for (const char* where : {"/components/schemas", "/definitions"}) {
    const contract::Value* schemas = contract::pointer(s.rootDoc(), where);
    if (!schemas || !schemas->is_object()) continue;
    int validated = 0;
    for (const auto& [name, schema] : schemas->items()) {
      if (++validated > 8) break;
      (void)s.Validate(schema, value);
    }
  }
  return 0;
}
