// The variable layers of one execution or run, built from the collection files, the secret
// store and the current values, and the scripts' changes written back as current values.

#include <set>

#include "core/workspace/workspace.h"

namespace corvane::workspace {
namespace {

std::string envScope(std::string_view envFile) { return "env:" + std::string(envFile); }

// Every entry of layer that the file values lack or hold differently.
Values difference(const vars::Map& layer, const vars::Map& file) {
  Values out;
  for (const auto& [name, value] : layer) {
    auto it = file.find(name);
    if (it == file.end() || it->second != value) out[name] = value;
  }
  return out;
}

void overlay(vars::Map& into, const Values& over) {
  for (const auto& [name, value] : over) into[name] = value;
}

}  // namespace

std::pair<vars::Map, vars::Map> Workspace::fileValues(std::string_view envFile) const {
  vars::Map env, coll;
  if (!envFile.empty()) {
    // Environments takes mu itself: called before mu is taken below, never inside it.
    for (const collection::Environment& e : Environments()) {
      if (e.FileName != envFile) continue;
      for (const collection::Variable& v : e.Variables) env[v.Name] = v.Value;
    }
  }
  std::lock_guard lock(mu);
  for (const collection::Variable& v : col->Variables) coll[v.Name] = v.Value;
  return {std::move(env), std::move(coll)};
}

script::Vars Workspace::NewVars(std::string_view envFile) const {
  auto [env, coll] = fileValues(envFile);
  script::Vars vars = script::NewVars();
  if (!envFile.empty()) {
    overlay(env, Current->Get(envScope(envFile)));
    vars.Environment.Values = std::move(env);
  }
  overlay(coll, Current->Get("collection"));
  vars.Collection.Values = std::move(coll);
  vars.Globals.Values = Current->Get("globals");
  return vars;
}

script::Vars Workspace::VarsFor(std::string_view envFile, std::string_view relPath) const {
  script::Vars vars = NewVars(envFile);
  if (relPath.empty()) return vars;
  std::shared_ptr<const collection::Collection> snap = snapshot();
  if (snap) vars.Folder = collection::FolderVars(snap->FolderChain(relPath));
  return vars;
}

base::Status Workspace::PersistVars(std::string_view envFile, const script::Vars& vars) {
  auto [env, coll] = fileValues(envFile);
  if (!envFile.empty() && vars.Environment.Changed) {
    std::vector<std::string> secretList = secretNames(envFile);
    std::set<std::string> secretSet(secretList.begin(), secretList.end());
    Values changed = difference(vars.Environment.Values, env);
    // A changed secret lives in memory only: the current values file is not the secret store.
    std::set<std::string> memoryOnly;
    for (const auto& [name, value] : changed) {
      if (secretSet.contains(name)) memoryOnly.insert(name);
    }
    if (auto st = Current->Set(envScope(envFile), std::move(changed), std::move(memoryOnly)); !st) return st;
  }
  if (vars.Collection.Changed) {
    if (auto st = Current->Set("collection", difference(vars.Collection.Values, coll)); !st) return st;
  }
  if (vars.Globals.Changed) {
    if (auto st = Current->Set("globals", vars.Globals.Values); !st) return st;
  }
  return base::Ok();
}

}  // namespace corvane::workspace
