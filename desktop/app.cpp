/*
 * Sets up and tears down the application object and holds the helpers that its method families
 * share: the open workspace, the settings file, the mock server, the stream sessions and the
 * events to the shell. startup fills stateDir first, because the secret store, cfgPath and saveCfg
 * depend on it. stopActivity is the common way to end running work, and the destructor goes
 * through it before it waits for the readers.
 */
#include "desktop/app.h"

#include <cstdlib>
#include <utility>

#include "core/appstate/appstate.h"
#include "core/base/atomicfile.h"
#include "core/base/fsutil.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/gitx/gitx.h"
#include "core/i18n/i18n.h"
#include "desktop/decode.h"
#include "desktop/protocols.h"

namespace corvane::desktop {

App::App(std::shared_ptr<Shell> shell, AppOptions opts)
    : shell_(std::move(shell)), opts_(std::move(opts)), cfg(DefaultConfig()) {}

App::~App() {
  stopActivity();
  // Closed sessions end their reader tasks; they must not outlive the object they push to.
  waitReaders();
}

void App::startup(const base::Context& windowCtx) {
  ctx = windowCtx;
  stateDir = opts_.StateDir.empty() ? appstate::Dir() : opts_.StateDir;
  if (!stateDir.empty()) (void)base::MakeDirs(stateDir, 0700);

  if (opts_.Store) {
    store = secrets::Cached(opts_.Store);
  } else if (!stateDir.empty()) {
    store = secrets::Cached(secrets::New(stateDir));
  } else {
    // No state folder (a shared temporary one that is not safe to use): the keyring only.
    store = secrets::Cached(secrets::NewKeychain());
  }

  // The file is decoded into a local value, so mu is held just for the move into cfg and not while
  // the disk is read.
  Config loaded = DefaultConfig();
  if (auto text = base::ReadFile(cfgPath()); text) {
    // A file that does not decode keeps what was read before the faulty member.
    (void)Decode(*text, loaded);
  }
  if (!loaded.LastEnv) loaded.LastEnv.emplace();
  // Copied out under mu so that the gitx::Trust calls run without the lock.
  std::vector<std::string> trusted;
  {
    std::lock_guard l(mu);
    cfg = std::move(loaded);
    if (cfg.TrustedDirs) trusted = *cfg.TrustedDirs;
  }
  for (const std::string& dir : trusted) gitx::Trust(dir);

  if (applyLanguage) applyLanguage();
  if (autoCheckUpdates) autoCheckUpdates();
}

std::string App::cfgPath() const { return stateDir.empty() ? std::string() : appstate::ConfigPath(stateDir); }

void App::saveCfg() {
  if (stateDir.empty()) return;
  // Failures leave the settings in memory; nothing is reported.
  (void)base::WriteFileAtomic(cfgPath(), EncodeIndented(cfg), 0600);
}

std::string App::baseDir() {
  std::lock_guard l(mu);
  return baseDirLocked();
}

std::string App::baseDirLocked() const {
  // A setting of blanks counts as unset: with BaseDir "  " and HOME "/home/u" the result is
  // /home/u/Videdezo.
  std::string dir(base::TrimSpace(std::string_view(cfg.BaseDir)));
  if (!dir.empty()) return dir;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  return base::Join({home, "Videdezo"});
}

base::Result<std::shared_ptr<Workspace>> App::workspace() {
  std::lock_guard l(mu);
  if (!ws) return base::Fail(i18n::Errorf("коллекция не открыта"));
  return ws;
}

base::Result<CollectionInfo> App::info() {
  auto w = workspace();
  if (!w) return base::Fail(w.error());
  // w shares ownership, so x stays valid even if another task replaces ws meanwhile.
  const Workspace& x = **w;
  CollectionInfo ci;
  ci.Path = x.Dir;
  ci.Name = x.Name();
  ci.Tree = x.Tree();
  ci.Settings = x.Settings();
  ci.Environments = x.Environments();
  ci.Problems = x.Problems();
  if (x.Current) ci.Current = x.Current->All();
  std::lock_guard l(mu);
  if (cfg.LastEnv) {
    if (auto it = cfg.LastEnv->find(x.Dir); it != cfg.LastEnv->end()) ci.ActiveEnv = it->second;
  }
  return ci;
}

void App::stopMock() {
  std::lock_guard l(mock.mu);
  if (!mock.server) return;
  (void)mock.server->Close();
  mock.server.reset();
  mock.env.clear();
}

bool App::closeStream(int64_t id) {
  std::shared_ptr<session> s;
  {
    std::lock_guard l(streams.mu);
    auto it = streams.sessions.find(id);
    if (it == streams.sessions.end()) return false;
    // The session leaves the table under the lock but is closed after it, since a close event
    // takes the session out of this same table. A second call for the id returns false.
    s = std::move(it->second);
    streams.sessions.erase(it);
  }
  s->Close();
  return true;
}

void App::stopActivity() {
  stopMock();
  // Copies, so that the cancel functions run after mu is released.
  std::function<void()> run, load;
  {
    std::lock_guard l(mu);
    run = cancelRun;
    load = cancelLoad;
  }
  if (run) run();
  if (load) load();
  {
    std::lock_guard l(mu);
    for (auto& [id, s] : sends) s->cancel();
    sends.clear();
  }
  // Ids are gathered first because closeStream locks the table itself and erases from it. One that
  // ended in between is simply not found.
  std::vector<int64_t> ids;
  {
    std::lock_guard l(streams.mu);
    for (const auto& [id, s] : streams.sessions) ids.push_back(id);
  }
  for (int64_t id : ids) closeStream(id);
}

void App::refreshMock() {
  auto w = workspace();
  if (!w) return;
  // Held through SetRoutes, so stopMock cannot close the server between the test and the call.
  std::lock_guard l(mock.mu);
  if (mock.server) mock.server->SetRoutes((*w)->MockRoutes(mock.env));
}

void App::emit(std::string_view name, std::string payload) {
  if (shell_) shell_->Emit(name, std::move(payload));
}

void App::setTitle(std::string_view collectionName) {
  if (!shell_) return;
  // "Demo" gives "Demo — Corvane"; an empty name gives the program's name alone.
  shell_->SetTitle(collectionName.empty() ? std::string("Corvane") : std::string(collectionName) + " — Corvane");
}

}  // namespace corvane::desktop
