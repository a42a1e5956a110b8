#pragma once
// The update check (updates.cpp): the release manifest read through the settings' network
// configuration, once five seconds after start and whenever the page asks.

#include <chrono>
#include <string>

#include "desktop/fields.h"

namespace corvane::desktop {

struct UpdateInfo {
  bool Available = false;  // the manifest's version is newer than the running one
  std::string Current{};
  std::string Version{};
  std::string Notes{};
  bool CanInstall = false;  // always false: the program never replaces itself
};

template <>
struct Fields<UpdateInfo> {
  template <class V, class R>
  static void Describe(V& v, R& r) {
    v(r.Available, "available");
    v(r.Current, "current");
    v(r.Version, "version");
    v(r.Notes, "notes");
    v(r.CanInstall, "canInstall");
  }
};

// How long after start the automatic check waits.
inline constexpr std::chrono::milliseconds kUpdateCheckDelay = std::chrono::seconds(5);

// The manifest's address: CORVANE_UPDATE_URL when set and not empty, else the build's.
std::string manifestURL();
// The product's download page (a build setting).
std::string downloadURL();

}  // namespace corvane::desktop
