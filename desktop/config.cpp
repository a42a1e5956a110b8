// The settings methods: the first collection of the command line, reading and saving the
// settings the page edits, and the recent list.

#include <sys/stat.h>
#include <unistd.h>

#include "core/base/path.h"
#include "core/base/text.h"
#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/methods.h"

namespace corvane::desktop {

// The engaged but empty LastEnv is written as {}, while the lists left alone are written as null.
Config DefaultConfig() {
  Config c;
  c.TimeoutSec = 30;
  c.FollowRedirects = true;
  c.LastEnv.emplace();
  return c;
}

std::string certKey(const ClientCertSetting& c) {
  return base::ToLower(base::TrimSpace(c.Host)) + "|" + c.CertFile + c.PFXFile;
}

// Every failure gives an empty string, so the caller cannot tell a missing argument from a path
// that is not a folder. Arguments after the first are ignored.
std::string App::InitialCollection() {
  if (opts_.Args.empty()) return {};
  const std::string& arg = opts_.Args.front();
  // stat reads the path only up to a NUL, so it would check a shorter path than the one returned.
  if (arg.empty() || base::HasNul(arg)) return {};
  std::string abs = arg;
  if (!base::IsAbs(abs)) {
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) return {};
    abs = base::Join({buf, arg});
  }
  abs = base::Clean(abs);
  struct stat st{};
  if (::stat(abs.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return abs;
}

Config App::GetConfig() {
  std::lock_guard l(mu);
  Config c = cfg;
  // The copy carries the folder in effect, which may be a default, while cfg.BaseDir stays as
  // stored.
  c.BaseDir = baseDirLocked();
  return c;
}

// Copies field by field so that Recent, Theme and the other settings in the page's record cannot
// overwrite the stored ones. A boolean the page leaves out arrives as false.
void App::SaveConfig(Config c) {
  std::lock_guard l(mu);
  cfg.TimeoutSec = c.TimeoutSec > 0 ? c.TimeoutSec : 30;
  cfg.FollowRedirects = c.FollowRedirects;
  cfg.InsecureTLS = c.InsecureTLS;
  cfg.SkipUpdateCheck = c.SkipUpdateCheck;
  std::string dir = base::Clean(base::TrimSpace(std::string_view(c.BaseDir)));
  // A relative or blank folder is stored as empty, which brings back the default; "  /a/./b/../c
  // " is stored as /a/c.
  cfg.BaseDir = base::IsAbs(dir) ? dir : std::string();
  saveCfg();
}

std::vector<std::string> App::RemoveRecent(std::string folder) {
  std::lock_guard l(mu);
  std::vector<std::string> kept;
  if (cfg.Recent) {
    for (std::string& r : *cfg.Recent) {
      // Moving out of the old list is fine because it is replaced below, and a list never set
      // becomes an empty one.
      if (r != folder) kept.push_back(std::move(r));
    }
  }
  cfg.Recent = kept;
  saveCfg();
  return kept;
}

void bindConfig(Bridge& b, App& a) {
  b.Bind("InitialCollection", a, &App::InitialCollection);
  b.Bind("GetConfig", a, &App::GetConfig);
  b.Bind("SaveConfig", a, &App::SaveConfig);
  b.Bind("RemoveRecent", a, &App::RemoveRecent);
}

}  // namespace corvane::desktop
