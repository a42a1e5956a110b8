// Environments: listing them with their secrets, saving one (secrets into the secret store,
// the rest into its file) and deleting one.

#include <set>

#include "core/base/path.h"
#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "core/workspace/normalize.h"
#include "core/workspace/workspace.h"

namespace corvane::workspace {
namespace {

constexpr std::string_view kEnvDir = "environments";

// Accepts a single path component: not empty, without either kind of slash and without a NUL,
// which would cut the name short in a C call. The .yaml ending is checked by SaveEnvironment
// alone.
bool validFileName(std::string_view name) {
  return !name.empty() && name.find_first_of("/\\") == std::string_view::npos && !base::HasNul(name);
}

}  // namespace

// The collection is copied under the lock and the secret store is asked after it is released, so a
// slow store does not block other users of mu. Changing the copies leaves the shared snapshot as
// it is.
std::vector<collection::Environment> Workspace::Environments() const {
  std::vector<collection::Environment> envs;
  {
    std::lock_guard lock(mu);
    envs = col->Environments;
  }
  for (collection::Environment& e : envs) {
    std::string scope = secrets::Scope(Dir, e.FileName);
    for (collection::Variable& v : e.Variables) {
      if (!v.Secret) continue;
      std::optional<std::string> value = secrets ? secrets->Get(scope, v.Name) : std::nullopt;
      // Without a store, or without a stored value, a secret reads as empty instead of failing the
      // listing.
      v.Value = value.value_or("");
    }
  }
  return envs;
}

// Reads the snapshot in memory, not the file, so after a save it still gives the old names until
// the environments are reloaded. It locks mu itself; an unknown file gives an empty list.
std::vector<std::string> Workspace::secretNames(std::string_view fileName) const {
  std::vector<std::string> names;
  std::lock_guard lock(mu);
  for (const collection::Environment& e : col->Environments) {
    if (e.FileName != fileName) continue;
    for (const collection::Variable& v : e.Variables) {
      if (v.Secret) names.push_back(v.Name);
    }
  }
  return names;
}

// Secrets are stored first and the file is written after them, so a refused secret leaves the file
// untouched, though secrets stored before it stay in the store. The returned environment holds the
// trimmed values and the chosen file name.
base::Result<collection::Environment> Workspace::SaveEnvironment(collection::Environment env) {
  env.Name = base::TrimSpace(env.Name);
  if (env.Name.empty()) {
    if (!env.FileName.empty()) return base::Fail(i18n::Errorf("имя не может быть пустым"));
    env.Name = i18n::T("Новое окружение");
  }
  if (!env.FileName.empty() && (!validFileName(env.FileName) || !env.FileName.ends_with(".yaml"))) {
    return base::Fail(i18n::Errorf("некорректное имя файла окружения"));
  }

  // A new environment keeps the creation lock from choosing its name until its file exists,
  // so two new environments of one name cannot pick the same file.
  std::unique_lock<std::mutex> creating;
  if (env.FileName.empty()) {
    creating = std::unique_lock(createMu);
    auto rel = freeName(kEnvDir, collection::Slug(env.Name), ".yaml");
    if (!rel) return base::Fail(rel.error());
    env.FileName = base::Base(*rel);
  }
  env.Variables = cleanVars(env.Variables);

  std::string scope = secrets::Scope(Dir, env.FileName);
  std::set<std::string> kept;
  for (const collection::Variable& v : env.Variables) {
    if (!v.Secret) continue;
    kept.insert(v.Name);
    base::Status st = secrets ? secrets->Set(scope, v.Name, v.Value) : base::Status{};
    if (!st) return base::Fail(i18n::Errorf("сохранение секрета %q: %w", v.Name, st.error()));
  }
  if (auto st = collection::SaveEnvironment(Dir, env.FileName, env.Name, env.Color, env.Variables); !st) {
    return base::Fail(st.error());
  }
  // Only a new environment holds this lock, and unlocking one that is not held would throw.
  if (creating.owns_lock()) creating.unlock();

  // The snapshot still holds the previous version here, which is how names that stopped being
  // secret are found. If token was secret and is now plain, it is missing from kept and its stored
  // value is removed. This has to run before the reload.
  for (const std::string& name : secretNames(env.FileName)) {
    if (!kept.contains(name) && secrets) (void)secrets->Delete(scope, name);
  }
  if (auto st = reloadEnvironments(); !st) return base::Fail(st.error());
  return env;
}

// Re-reads only the environments and puts them over the current collection. If that fails, or
// another task replaced the collection meanwhile, the whole folder is read again.
base::Status Workspace::reloadEnvironments() {
  std::shared_ptr<const collection::Collection> before = snapshot();
  if (auto next = before->WithEnvironments(Dir)) {
    auto derived = std::make_shared<const collection::Collection>(std::move(*next));
    std::lock_guard lock(mu);
    // Only over the snapshot it was derived from: a newer one would lose another task's edit.
    if (col == before) {
      col = std::move(derived);
      return base::Ok();
    }
  }
  return Reload();
}

base::Status Workspace::DeleteEnvironment(std::string_view fileName) {
  if (!validFileName(fileName)) return base::Fail(i18n::Errorf("некорректное имя файла окружения"));
  // Taken before the deletion, because afterwards the snapshot no longer lists the environment and
  // its secrets could not be named.
  std::vector<std::string> names = secretNames(fileName);
  // Delete treats a missing file as success, so the secrets and current values are still cleared
  // when the file is already gone.
  if (auto st = Delete(std::string(kEnvDir) + "/" + std::string(fileName)); !st) return st;
  std::string scope = secrets::Scope(Dir, fileName);
  for (const std::string& name : names) {
    if (secrets) (void)secrets->Delete(scope, name);
  }
  return Current->Clear("env:" + std::string(fileName));
}

}  // namespace corvane::workspace
