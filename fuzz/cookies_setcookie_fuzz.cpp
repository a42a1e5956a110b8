// Set-Cookie lines and the cookie jar: the first line is the request address, every further
// line one Set-Cookie value. Beyond "no crash": every stored domain is in the jar's one form
// (lower case, no leading dot), setting a stored cookie again replaces it, and deleting each
// stored cookie by its own domain, path and name empties the jar.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/text.h"
#include "core/cookies/cookies.h"
#include "fuzz/support.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t nl = text.find('\n');
  std::string url(text.substr(0, nl));
  std::vector<base::SetCookie> cookies;
  for (size_t pos = nl; pos != std::string_view::npos && pos < text.size();) {
    size_t next = text.find('\n', pos + 1);
    auto c = base::ParseSetCookie(
        text.substr(pos + 1, next == std::string_view::npos ? next : next - pos - 1));
    if (c) cookies.push_back(std::move(*c));
    pos = next;
  }
  auto jar = cookies::Jar::Open("");
  jar->SetCookies(url, cookies);
  (void)jar->Header(url);
  auto all = jar->All();
  for (const auto& c : all) {
    if (c.Domain != base::ToLower(c.Domain) || c.Domain.starts_with('.'))
      fuzz::Fail("a domain not in the jar's form", c.Domain);
    jar->Set(c);
  }
  if (jar->All().size() != all.size()) fuzz::Fail("setting a stored cookie again added one");
  for (const auto& c : all) jar->Delete(c.Domain, c.Path, c.Name);
  if (!jar->All().empty())
    fuzz::Fail("a stored cookie cannot be deleted by its own domain, path and name",
               jar->All()[0].Domain);
  return 0;
}
