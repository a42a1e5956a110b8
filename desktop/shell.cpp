/*
 * Decides by scheme which addresses may go to the system browser, and words the error for the
 * others.
 */
#include "desktop/shell.h"

#include "core/base/text.h"
#include "core/i18n/i18n.h"

namespace corvane::desktop {

bool BrowserURL(std::string_view url) {
  // Control characters are refused anywhere in the address, before the scheme is read.
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme = base::ToLower(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 1);
  if (scheme == "mailto") return !rest.empty();
  return (scheme == "http" || scheme == "https") && rest.starts_with("//") && rest.size() > 2;
}

base::Error NotBrowserURL(std::string_view url) {
  return i18n::Errorf("адрес %q нельзя открыть в браузере", url);
}

}  // namespace corvane::desktop
