// The update check and the download page: the manifest is read through the settings'
// network configuration without tracing, so it never shows in the network console; nothing
// is downloaded or replaced by the program.

#include "desktop/updates.h"

#include <cstdlib>

#include "core/update/update.h"
#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/methods.h"

#ifndef CORVANE_UPDATE_MANIFEST_URL
#error "CORVANE_UPDATE_MANIFEST_URL is a build setting"
#endif
#ifndef CORVANE_DOWNLOAD_URL
#error "CORVANE_DOWNLOAD_URL is a build setting"
#endif

namespace corvane::desktop {

std::string manifestURL() {
  const char* env = std::getenv("CORVANE_UPDATE_URL");
  return env && *env ? std::string(env) : std::string(CORVANE_UPDATE_MANIFEST_URL);
}

std::string downloadURL() { return CORVANE_DOWNLOAD_URL; }

namespace {

// Fetches the manifest through the context's network settings and compares its version.
base::Result<UpdateInfo> check(const base::Context& c) {
  auto m = update::Fetch(c, manifestURL());
  if (!m) return base::Fail(m.error());
  return UpdateInfo{.Available = update::Newer(m->Version, kVersion),
                    .Current = std::string(kVersion),
                    .Version = m->Version,
                    .Notes = m->Notes,
                    .CanInstall = false};
}

}  // namespace

base::Result<UpdateInfo> App::CheckForUpdates() { return check(quietNetCtx()); }

base::Status App::InstallUpdate(bool) {
  // A refused address (a faulty build setting) is no error the page could act on.
  (void)shell().OpenURL(downloadURL());
  return base::Ok();
}

void App::checkUpdatesLater(std::chrono::milliseconds delay) {
  updateCheck.stop();
  auto child = base::WithCancel(ctx);
  base::Context task = child.first;
  updateCheck.cancel = child.second;
  updateCheck.thread = std::thread([this, task, delay] {
    if (!task.Sleep(delay)) return;
    {
      std::lock_guard l(mu);
      if (cfg.SkipUpdateCheck) return;
    }
    if (kVersion == "dev") return;
    auto info = check(netcfg::WithConfig(task, quietNetConfig()));
    if (info && info->Available) emit("update:available", Encode(*info));
  });
}

void bindUpdates(Bridge& b, App& a) {
  b.Bind("GetAppInfo", a, &App::GetAppInfo);
  b.Bind("CheckForUpdates", a, &App::CheckForUpdates);
  b.Bind("InstallUpdate", a, &App::InstallUpdate);
}

}  // namespace corvane::desktop
