#pragma once
// The window's side of the application object: the program's identity, the interface
// language, the close guard and the remembered interface state (state.cpp).

#include <string>
#include <string_view>

#include "core/runner/runner.h"
#include "desktop/fields.h"

namespace corvane::desktop {

// The program's version: reported to the page, compared by the update check, given to the
// agent server and appended to the user agent.
inline constexpr std::string_view kVersion = runner::kVersion;

struct AppInfo {
  std::string Version{};
  std::string OS{};
  std::string Arch{};
};

template <>
struct Fields<AppInfo> {
  template <class V, class R>
  static void Describe(V& v, R& r) {
    v(r.Version, "version");
    v(r.OS, "os");
    v(r.Arch, "arch");
  }
};

// The language of the locale variables: the first of LC_ALL, LC_MESSAGES and LANG that is set
// to something other than C or POSIX, cut before its territory, codeset or modifier; "ru",
// "en" or "ky" as they are, any other language "en", and "ru" when no variable names one.
std::string systemLanguage();

// The interface language before the window exists: the `language` setting of
// <configHome>/corvane/config.json as written, else (no folder, no readable file, no JSON, an
// empty value) the system language.
std::string startupLanguage(const std::string& configHome);

}  // namespace corvane::desktop
