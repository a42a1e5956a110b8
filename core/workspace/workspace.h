#pragma once
// The open collection as a service for every front end: opening, the current snapshot, the
// display tree, reading, editing, moving and reordering.
//
// Lock rules:
// - `mu` guards `col` and nothing else. `col` is an immutable snapshot: every change builds a
//   new tree (sharing unchanged parts) and swaps the reference whole under `mu`. `mu` is never
//   held across file work and never taken twice by one call; a caller that took the reference
//   may keep reading it after releasing `mu`.
// - `createMu` serialises creations: it is held from picking a free name (freeName, nextSeq)
//   until the new file or folder exists, so two creations of one name cannot both pick it and
//   replace each other's file. It is taken before `mu`, never while `mu` is held, and no
//   operation holding it calls another operation that takes it.
// - History, Current, Tokens and Cookies carry their own locks; the two switches are atomic.
// - Environments, the variable layers and the auth resolution take `mu` only to copy what
//   they need from the snapshot; every secret store call, current values call, token request
//   and file operation happens outside it. `Environments` takes `mu` itself, so a caller
//   (fileValues) calls it before taking `mu`, never while holding it.
// - `spec` (the description cache) has its own lock, held across a load (speccache.h).
// - Execute, Prepare, the request tools and the gRPC target take `mu` only to copy the
//   snapshot reference; scripts, sends, token requests and history writes run without it.
//   A layer set handed to Execute is used by that execution alone (exec.h).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/base/error.h"
#include "core/base/context.h"
#include "core/collection/collection.h"
#include "core/cookies/cookies.h"
#include "core/grpcx/grpcx.h"
#include "core/history/history.h"
#include "core/oauth2/oauth2.h"
#include "core/runner/runner.h"
#include "core/script/script.h"
#include "core/secrets/secrets.h"
#include "core/style/style.h"
#include "core/mock/mock.h"
#include "core/workspace/exec.h"
#include "core/workspace/run.h"
#include "core/workspace/scenario.h"
#include "core/workspace/normalize.h"
#include "core/workspace/overrides.h"
#include "core/workspace/prepare.h"
#include "core/workspace/speccache.h"

namespace corvane::base {
class JSONWriter;
}

namespace corvane::workspace {

struct ExampleRef {
  std::string Name;
  int64_t Status = 0;
};

// One entry of the display tree.
struct Node {
  std::string Kind;  // "folder" or "request"
  int64_t Seq = 0;
  std::string RelPath;
  std::string Name;
  std::string Method;
  std::string Type;
  bool Invalid = false;
  std::vector<Node> Children;
  std::vector<collection::Variable> Variables;
  std::vector<ExampleRef> Examples;
};

void WriteJSON(base::JSONWriter& w, const Node& n);
std::string ToJSON(const Node& n, int indent = 0);

// The editable settings of one folder.
struct FolderSettings {
  std::string Name;
  std::optional<collection::Auth> Auth;
  std::optional<collection::Scripts> Scripts;
  std::vector<collection::Variable> Variables;
};

// The editable settings of the collection: its root file without the memory-only parts.
struct Settings {
  std::string Name;
  std::vector<collection::Variable> Variables;
  std::optional<collection::Auth> Auth;
  std::optional<collection::Scripts> Scripts;
  std::optional<collection::Style> Style;
  std::string OpenAPI;
};

// Every key is written; an absent block is null.
void WriteJSON(base::JSONWriter& w, const FolderSettings& s);
std::string ToJSON(const FolderSettings& s, int indent = 0);
void WriteJSON(base::JSONWriter& w, const Settings& s);
std::string ToJSON(const Settings& s, int indent = 0);
// Reads those forms back: keys they lack leave fields as they are, unknown keys are ignored.
base::Status FromJSONValue(const nlohmann::json& json, FolderSettings& s);
base::Status FromJSONValue(const nlohmann::json& json, Settings& s);

// A path with the error of the operation that produced it: some operations report where an
// item ended up even when a later step failed.
struct PathResult {
  std::string Path;
  base::Status Err;

  explicit operator bool() const { return Err.has_value(); }
};

// Makes dir a collection (root file, .gitattributes, the .gitignore entry) unless it already
// has a root file.
base::Status Init(const std::string& dir, std::string_view name);

// The folder as an absolute path, cleaned (links are not resolved): the form of Workspace::Dir
// that state keys and secret scopes are computed from.
base::Result<std::string> Absolute(const std::string& dir);

// The collection state key: 16 hex digits of the SHA-256 of the cleaned absolute folder path.
std::string StateKey(std::string_view dir);

struct TestPeer;

class Workspace {
 public:
  // dir is made absolute and cleaned (links are not resolved). An empty stateDir keeps
  // history off and the other state in memory only.
  static base::Result<std::shared_ptr<Workspace>> Open(const std::string& dir,
                                                       std::shared_ptr<const secrets::Store> store,
                                                       const std::string& stateDir);
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  const std::string Dir;
  std::shared_ptr<history::Log> History;
  std::shared_ptr<workspace::Overrides> Current;
  std::shared_ptr<oauth2::Store> Tokens;
  std::shared_ptr<cookies::Jar> Cookies;
  // Set by the front end after opening; read by sends on other tasks.
  std::atomic<bool> AllowExternalFiles{false};
  std::atomic<bool> CookiesDisabled{false};

  // Reading.
  base::Status Reload();
  std::vector<collection::Problem> Problems() const;
  std::string Name() const;
  Node Tree() const;
  base::Result<collection::Request> Request(std::string_view relPath) const;
  base::Result<FolderSettings> Folder(std::string_view relPath) const;
  workspace::Settings Settings() const;

  // Editing. SaveRequest normalises and formats the given record in place.
  base::Status SaveRequest(collection::Request& request);
  base::Result<collection::Request> CreateRequest(std::string_view folder, std::string_view name,
                                                  std::string_view method);
  base::Result<collection::Request> CreateRequestFrom(std::string_view folder, collection::Request request);
  PathResult CreateFolder(std::string_view parent, std::string_view name);
  PathResult Rename(std::string_view relPath, std::string_view newName);
  base::Status Delete(std::string_view relPath);
  base::Status SaveFolder(std::string_view relPath, const FolderSettings& settings);
  base::Status SaveSettings(const workspace::Settings& settings);

  // House style over the whole collection. FormatAll writes the requests the formatter
  // changes (as formatted, not normalised) and returns their paths; CheckStyle lists issues.
  std::pair<std::vector<std::string>, base::Status> FormatAll();
  std::vector<style::Issue> CheckStyle() const;

  // Moving and reordering.
  base::Result<collection::Request> DuplicateRequest(std::string_view relPath);
  // Into folder, before the first other item whose current seq equals index; last when index
  // is negative or matches nothing.
  PathResult MoveItem(std::string_view relPath, std::string_view folder, int64_t index);
  // Into folder, before the item at beforePath; last when it names no other item there.
  PathResult MoveItemBefore(std::string_view relPath, std::string_view folder, std::string_view beforePath);

  // Environments, with the secret values from the secret store filled in (a missing one is
  // empty), in the reader's order.
  std::vector<collection::Environment> Environments() const;
  // Creates (empty FileName) or replaces one environment: secrets go to the store first,
  // then the file is written, then secrets that stopped being secret are deleted.
  base::Result<collection::Environment> SaveEnvironment(collection::Environment env);
  // Removes the file, its stored secrets and its current values.
  base::Status DeleteEnvironment(std::string_view fileName);

  // The variable layers of an environment (empty: none): files, secrets and current values.
  script::Vars NewVars(std::string_view envFile) const;
  // NewVars plus the folder variables on the way to relPath, the nearer folder winning.
  script::Vars VarsFor(std::string_view envFile, std::string_view relPath) const;
  // Stores what scripts changed as current values: the differences from the files for the
  // environment and the collection, the globals whole; only layers marked changed.
  base::Status PersistVars(std::string_view envFile, const script::Vars& vars);

  // The OAuth 2.0 block resolved through the layers of envFile and relPath.
  oauth2::Config OAuth2Config(const collection::OAuth2& auth, std::string_view envFile,
                              std::string_view relPath) const;

  // Executing one request end to end (exec.h). Never fails as a call; the caller's record is
  // not changed.
  Execution Execute(const base::Context& ctx, const collection::Request& request, std::string_view envFile,
                    ExecOptions opts);
  // Runs (run.h): the requests a run of folder executes, in order, and the run itself.
  base::Result<std::vector<collection::RequestPtr>> RunList(std::string_view folder) const;
  RunOutcome Run(const base::Context& ctx, const RunOptions& opts, ExecOptions exec,
                 const ItemFunc& onItem = nullptr);

  // Scenarios (scenario.h): copies of the snapshot's records, their files, and runs. A new
  // scenario (empty RelPath) gets a free name under scenarios/. RunScenario gives no summary
  // only for an unknown scenario; a failed persist comes beside the summary.
  std::vector<collection::Scenario> Scenarios() const;
  base::Result<collection::Scenario> Scenario(std::string_view relPath) const;
  base::Result<collection::Scenario> SaveScenario(collection::Scenario scenario);
  base::Status DeleteScenario(std::string_view relPath);
  RunOutcome RunScenario(const base::Context& ctx, std::string_view relPath, const ScenarioRunOptions& opts,
                         ExecOptions exec, const ItemFunc& onItem = nullptr);

  // The desktop send: fresh layers, history kept, the changed variables stored afterwards.
  Execution Send(const base::Context& ctx, const collection::Request& request, std::string_view envFile,
                 runner::Options opts);

  // The request as it would be sent (prepare.h), with the layers it used, also on failure.
  // Given layers are used (their folder map replaced) instead of fresh ones for envFile.
  std::pair<base::Result<Prepared>, script::Vars> Prepare(const base::Context& ctx,
                                                          const collection::Request& request,
                                                          std::string_view envFile,
                                                          const script::Vars* layers = nullptr) const;
  base::Result<std::string> Snippet(const base::Context& ctx, const collection::Request& request,
                                    std::string_view envFile, std::string_view lang) const;
  base::Result<std::string> CurlFor(const base::Context& ctx, const collection::Request& request,
                                    std::string_view envFile) const;
  // The Cookie header the jar holds for an address; ws:// and wss:// count as http(s)://.
  std::string CookieHeader(std::string_view address) const;
  // The mock routes of the collection, each request resolved with its folder variables.
  std::vector<mock::Route> MockRoutes(std::string_view envFile) const;
  // The introspection answer's `data` as received.
  base::Result<std::string> GraphQLSchema(const base::Context& ctx, const collection::Request& request,
                                          std::string_view envFile, runner::Options opts) const;

  // The call target of a gRPC request: address, TLS switches, headers then metadata as
  // prepared (no User-Agent), .proto and import paths inside the collection. Given layers
  // (an execution's) resolve the address and metadata instead of fresh ones.
  base::Result<grpcx::Target> GRPCTarget(const base::Context& ctx, const collection::Request& request,
                                         std::string_view envFile, bool insecureTLS,
                                         const script::Vars* layers = nullptr) const;

  // The collection's API description, cached; null without an error when the setting is blank.
  base::Result<std::shared_ptr<const contract::Spec>> Spec(const base::Context& ctx);
  // The `openapi` setting value for a description file the user chose.
  base::Result<std::string> SpecSetting(std::string_view path) const;

 private:
  friend struct TestPeer;
  Workspace(std::string dir, std::shared_ptr<const secrets::Store> store);

  std::shared_ptr<const collection::Collection> snapshot() const;
  void store(collection::Collection c);

  // Naming and writing shared by the editing operations.
  base::Result<std::string> freeName(std::string_view parent, std::string_view stem, std::string_view ext) const;
  int64_t nextSeq(std::string_view folder) const;
  base::Status writeFolderMeta(const std::string& dir, const collection::Folder& folder) const;
  base::Status retargetScenarios(std::string_view oldPath, std::string_view newPath);

  // Names the new request in folder (free name, next seq) and saves it, under createMu.
  base::Status saveNew(std::string_view folder, collection::Request& r);
  PathResult renameFolder(std::string_view relPath, const std::string& abs, std::string newName);
  PathResult renameRequest(std::string_view relPath, std::string newName);
  PathResult move(std::string_view relPath, std::string_view folder,
                  const std::function<bool(const collection::Item&)>& rule);
  base::Status writeSeq(const collection::Item& item, int64_t seq) const;

  // One request step of a scenario run at position i, extracting into layers.
  RunItem runStep(const base::Context& ctx, const collection::Step& step, int i, const ScenarioRunOptions& opts,
                  const ExecOptions& exec, script::Vars& layers, RunSummary& summary);

  // The end of a run or scenario: its duration, then the variables kept when asked.
  RunOutcome finishRun(RunSummary summary, std::chrono::steady_clock::time_point start, bool persist,
                       std::string_view envFile, const script::Vars& layers);

  // Environments.
  base::Status reloadEnvironments();
  std::vector<std::string> secretNames(std::string_view fileName) const;
  // The environment's values (secrets filled in) and the collection variables' file values.
  std::pair<vars::Map, vars::Map> fileValues(std::string_view envFile) const;

  // The context of one send: network settings, cookie jar (also set in opts), file access.
  base::Context netCtx(const base::Context& ctx, runner::Options& opts, bool noCookies,
                       std::shared_ptr<cookies::Jar> jar) const;
  // JWT and OAuth 2.0 become an API key header or query value; other kinds pass unchanged.
  base::Result<std::optional<collection::Auth>> resolveAuth(const base::Context& ctx,
                                                            const std::optional<collection::Auth>& auth,
                                                            const script::Vars& vars) const;

  // One complete gRPC call as a response record; failures in its error field.
  runner::Response sendGRPC(const base::Context& ctx, const collection::Request& request, std::string_view envFile,
                            const script::Vars& vars, const runner::Options& opts) const;

  // The description location of a setting value: an address as it stands, a path cleaned and
  // kept inside SpecRoot unless external files are allowed.
  base::Result<std::string> specLocation(std::string_view value) const;
  // The check of one response; nullopt when there is no description.
  std::optional<contract::Result> checkContract(const base::Context& ctx, const runner::Response& resp);

  mutable std::mutex mu;
  std::shared_ptr<const collection::Collection> col;
  std::shared_ptr<const secrets::Store> secrets;
  std::mutex createMu;
  specCache spec;
};

}  // namespace corvane::workspace
