// The shell methods that concern the window rather than collections: the close guard, theme
// and language, the remembered interface state, showing a path in the file manager, the
// secret store's kind and the program's identity.

#include "desktop/state.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <thread>

#include "core/base/fsutil.h"
#include "core/base/json.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/collection/paths.h"
#include "core/i18n/i18n.h"
#include "desktop/app.h"
#include "desktop/bridge.h"
#include "desktop/methods.h"

// Answers the page's calls about the window itself, which bindState registers on the bridge under
// the names the page uses. Settings live in cfg, guarded by mu, and each change is handed to
// saveCfg while the lock is still held; the dirty count and the quit flag are read and written
// without it. An empty language setting means "follow the locale" and is resolved by
// systemLanguage whenever it is applied, so the stored value stays empty.
extern char** environ;

namespace corvane::desktop {
namespace {

// An exact, case-sensitive match: systemLanguage lower-cases and cuts its value before asking,
// while SetLanguage only trims, so "EN" and "ru_RU" are refused there.
bool supportedLanguage(std::string_view lang) { return lang == "ru" || lang == "en" || lang == "ky"; }

// Starts xdg-open on the folder without waiting; a task of its own reaps it.
base::Status showInFileManager(const std::string& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child would otherwise inherit the program's own standard streams and write into its
  // output.
  for (int fd : {0, 1, 2}) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  pid_t pid = 0;
  std::string program = "xdg-open";
  // The folder goes as a single argument with no shell between, so blanks and quotes in its name
  // need no escaping.
  char* argv[] = {program.data(), const_cast<char*>(folder.c_str()), nullptr};
  int rc = ::posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number instead of setting errno, hence rc goes to ErrnoError.
  if (rc != 0) return base::Fail(i18n::Errorf("не удалось открыть файловый менеджер: %w", base::ErrnoError(rc)));
  // pid is captured by value because the detached thread outlives this call. The exit status is
  // dropped, so Ok means that the program started, not that a window appeared.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return base::Ok();
}

}  // namespace

std::string systemLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* raw = std::getenv(name);
    std::string_view v = raw ? raw : "";
    if (v.empty() || v == "C" || v == "POSIX" || v.starts_with("C.")) continue;
    std::string lang = base::ToLower(v);
    size_t cut = lang.find_first_of("-_.@");
    // "ky_kg.utf-8" is cut at 2 and gives "ky"; a separator at 0 would leave an empty name, so
    // "_ru" stays whole and ends as "en".
    if (cut != std::string::npos && cut > 0) lang.resize(cut);
    return supportedLanguage(lang) ? lang : "en";
  }
  return "ru";
}

std::string startupLanguage(const std::string& configHome) {
  if (configHome.empty()) return systemLanguage();
  auto text = base::ReadFile(base::Join({configHome, "corvane", "config.json"}));
  if (!text) return systemLanguage();
  auto doc = base::ParseJSON(*text);
  // A JSON array or number parses well but has no keys to look up.
  if (!doc || !doc->is_object()) return systemLanguage();
  auto it = doc->find("language");
  if (it == doc->end() || !it->is_string() || it->get<std::string>().empty()) return systemLanguage();
  return it->get<std::string>();
}

void App::SetDirtyCount(int64_t count) {
  // Clamped while still 64 bits wide: -3 becomes 0, and 3000000000 becomes 2147483647 instead of
  // wrapping to a negative count that would hold the window.
  dirty = int32_t(std::clamp<int64_t>(count, 0, std::numeric_limits<int32_t>::max()));
}

void App::Quit() {
  // Set before the shell is told to quit, so that a beforeClose on the way out no longer refuses.
  allowQuit = true;
  shell().Quit();
}

bool App::beforeClose() {
  // Read once, so the count tested is the count sent even if SetDirtyCount runs in between.
  int32_t unsaved = dirty;
  if (allowQuit || unsaved == 0) return true;
  emit("app:close-requested", Encode(unsaved));
  return false;
}

std::string App::SecretsBackend() { return store ? secrets::Backend(*store) : "file"; }

void App::SetTheme(std::string theme) {
  if (theme != "light" && theme != "dark") theme.clear();
  std::lock_guard l(mu);
  cfg.Theme = std::move(theme);
  saveCfg();
}

base::Status App::SetLanguage(std::string language) {
  std::string lang(base::TrimSpace(std::string_view(language)));
  if (!lang.empty() && !supportedLanguage(lang)) {
    return base::Fail(i18n::Errorf("неподдерживаемый язык %q", lang));
  }
  std::lock_guard l(mu);
  cfg.Language = lang;
  // The catalogue gets the resolved language while cfg keeps the empty string.
  i18n::SetLanguage(lang.empty() ? systemLanguage() : lang);
  saveCfg();
  return base::Ok();
}

std::string App::SystemLanguage() { return systemLanguage(); }

void App::applyLanguageSetting() {
  std::string lang;
  {
    std::lock_guard l(mu);
    lang = cfg.Language;
  }
  i18n::SetLanguage(lang.empty() ? systemLanguage() : lang);
}

UIState App::GetUIState() {
  UIState s;
  {
    std::lock_guard l(mu);
    if (ws && cfg.UIStates) {
      if (auto it = cfg.UIStates->find(ws->Dir); it != cfg.UIStates->end()) s = it->second;
    }
  }
  // The page gets empty lists, not nulls, for a new collection or a partial record.
  if (!s.OpenTabs) s.OpenTabs.emplace();
  if (!s.Collapsed) s.Collapsed.emplace();
  return s;
}

base::Status App::SaveUIState(UIState state) {
  std::lock_guard l(mu);
  if (!ws) return base::Fail(i18n::Errorf("коллекция не открыта"));
  // Created at the first save only; emplacing again would drop the other collections' records.
  if (!cfg.UIStates) cfg.UIStates.emplace();
  (*cfg.UIStates)[ws->Dir] = std::move(state);
  saveCfg();
  return base::Ok();
}

base::Status App::OpenPath(std::string path) {
  if (!path.starts_with('/')) {
    auto w = workspace();
    if (!w) return base::Fail(w.error());
    auto joined = collection::SafeJoin((*w)->Dir, path);
    if (!joined) return base::Fail(joined.error());
    path = std::move(*joined);
  }
  struct stat st{};
  // The NUL check comes first: c_str() would end at the NUL and stat would test a shorter path.
  if (base::HasNul(path) || ::stat(path.c_str(), &st) != 0) return base::Fail(i18n::Errorf("путь не найден: %s", path));
  return showInFileManager(S_ISDIR(st.st_mode) ? path : base::Dir(path));
}

AppInfo App::GetAppInfo() { return {std::string(kVersion), "linux", "amd64"}; }

void App::installShellHooks() {
  // Both callbacks hold a bare this, so they must not run once the App is gone.
  applyLanguage = [this] { applyLanguageSetting(); };
  autoCheckUpdates = [this] { checkUpdatesLater(); };
}

void bindState(Bridge& b, App& a) {
  b.Bind("SetDirtyCount", a, &App::SetDirtyCount);
  b.Bind("Quit", a, &App::Quit);
  b.Bind("SecretsBackend", a, &App::SecretsBackend);
  b.Bind("SetTheme", a, &App::SetTheme);
  b.Bind("SetLanguage", a, &App::SetLanguage);
  b.Bind("SystemLanguage", a, &App::SystemLanguage);
  b.Bind("GetUIState", a, &App::GetUIState);
  b.Bind("SaveUIState", a, &App::SaveUIState);
  b.Bind("OpenPath", a, &App::OpenPath);
}

}  // namespace corvane::desktop
