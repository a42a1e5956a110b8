#pragma once
// The application object: one per process, created empty by the window program, bound to the
// page (methods.h) and filled by startup once the window exists. The page calls its methods by
// name, each call on a task of its own; the object pushes named events back through the shell.
//
// Each family of methods lives in a file of its own (collections.cpp, config.cpp, send.cpp,
// demo.cpp; later network, git, protocols, run, scenarios, load, imports, agents and the shell
// files) and declares its members in its section below.
//
// Lock rules (the owner of each piece of state):
// - `mu` guards ws, cfg, sends, cancelRun and cancelLoad; saveCfg runs with it held. It is held
//   only for short reads and writes, never across a send, a workspace operation, a dialog, an
//   event or a git command. A workspace taken under it is used after releasing it.
// - `netMu` guards netLog and netSeq; the net:trace event goes out after releasing it.
// - The mock server slot, the stream session table, the pending import and the count of
//   session reader tasks each have a lock of their own.
// - No lock is held while another is taken: stopActivity takes the mock lock, mu and the
//   session lock one after the other, and OpenCollection stops activity before taking mu.
// - dirty and allowQuit are atomics, read by the window's close hook without any lock.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/codegen/codegen.h"
#include "core/collection/collection.h"
#include "core/collection/jsonform.h"
#include "core/history/history.h"
#include "core/load/load.h"
#include "core/mock/mock.h"
#include "core/netcfg/netcfg.h"
#include "core/secrets/secrets.h"
#include "core/semdiff/semdiff.h"
#include "core/style/style.h"
#include "core/workspace/workspace.h"
#include "desktop/agents.h"
#include "desktop/config.h"
#include "desktop/fields.h"
#include "desktop/git.h"
#include "desktop/imports.h"
#include "desktop/load.h"
#include "desktop/network.h"
#include "desktop/protocols.h"
#include "desktop/run.h"
#include "desktop/shell.h"
#include "desktop/state.h"
#include "desktop/updates.h"

namespace corvane::desktop {

using Workspace = corvane::workspace::Workspace;

// What the page gets about the open collection.
struct CollectionInfo {
  std::string Path{};
  std::string Name{};
  corvane::workspace::Node Tree{};
  corvane::workspace::Settings Settings{};
  std::vector<collection::Environment> Environments{};
  std::string ActiveEnv{};
  std::vector<collection::Problem> Problems{};
  std::map<std::string, corvane::workspace::Values> Current{};
};

template <>
struct Fields<CollectionInfo> {
  template <class V, class R>
  static void Describe(V& v, R& r) {
    v(r.Path, "path");
    v(r.Name, "name");
    v(r.Tree, "tree");
    v(r.Settings, "settings");
    v(r.Environments, "environments");
    v(r.ActiveEnv, "activeEnv");
    v(r.Problems, "problems");
    v(r.Current, "current");
  }
};

template <>
struct Fields<style::Issue> {
  template <class V, class R>
  static void Describe(V& v, R& r) {
    v(r.Path, "path");
    v(r.Message, "message");
  }
};

// One send in flight.
struct sendCtl {
  base::Canceller cancel;
};

struct AppOptions {
  std::string StateDir{};  // empty: the user's state folder (appstate::Dir)
  // Null: the state folder's secret store (the keyring, else secrets.json), cached.
  std::shared_ptr<const secrets::Store> Store{};
  std::vector<std::string> Args{};  // the command line after the program's name
  // The GitHub service: the Git host a stored token is the credential for, and the REST API's
  // address of the authenticated user that checks a token. Empty: the build's settings.
  std::string GitHubHost{};
  std::string GitHubUserURL{};
};

inline constexpr size_t kMaxNetLog = 500;

class App {
 public:
  explicit App(std::shared_ptr<Shell> shell, AppOptions opts = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The shell's start-up hooks, set before startup: step 6 applies the interface language,
  // step 7 starts the update check. Empty ones do nothing.
  std::function<void()> applyLanguage{};
  std::function<void()> autoCheckUpdates{};

  // Keeps the window's context, makes the state folder, opens the secret store, reads
  // config.json over the defaults, trusts the remembered Git folders, then calls the hooks.
  void startup(const base::Context& ctx);

  // ---- Settings (config.cpp)
  std::string InitialCollection();
  Config GetConfig();
  void SaveConfig(Config c);
  std::vector<std::string> RemoveRecent(std::string folder);

  // ---- Collections and items (collections.cpp)
  base::Result<std::string> PickDirectory(std::string title);
  base::Result<CollectionInfo> NewCollection(std::string name);
  base::Result<CollectionInfo> OpenCollection(std::string folder, bool create);
  void CloseCollection();
  base::Result<CollectionInfo> Reload();
  base::Result<CollectionInfo> Info();
  base::Result<corvane::workspace::Node> Tree();
  base::Result<collection::Request> GetRequest(std::string relPath);
  base::Result<collection::Request> SaveRequest(collection::Request request);
  base::Result<collection::Request> CreateRequest(std::string folder, std::string name, std::string method);
  base::Result<collection::Request> CreateRequestFrom(std::string folder, collection::Request draft);
  base::Result<std::string> CreateFolder(std::string parent, std::string name);
  base::Result<std::string> Rename(std::string relPath, std::string name);
  base::Result<collection::Request> DuplicateRequest(std::string relPath);
  base::Result<std::string> MoveItem(std::string relPath, std::string folder, int64_t index);
  base::Result<std::string> MoveItemBefore(std::string relPath, std::string folder, std::string before);
  base::Status Delete(std::string relPath);
  base::Result<CollectionInfo> SaveSettings(corvane::workspace::Settings settings);
  base::Result<CollectionInfo> SaveEnvironment(collection::Environment env);
  base::Result<CollectionInfo> DeleteEnvironment(std::string fileName);
  void SetActiveEnv(std::string fileName);
  base::Result<std::vector<std::string>> FormatCollection();
  base::Result<std::vector<style::Issue>> CheckStyle();
  base::Result<std::string> FormatJSON(std::string text);

  // ---- The demo collection (demo.cpp)
  base::Result<CollectionInfo> OpenDemo();

  // ---- Sending and history (send.cpp)
  base::Result<corvane::workspace::Execution> Send(std::string sendId, collection::Request draft, std::string envFile);
  void CancelSend(std::string sendId);
  base::Result<std::vector<history::Entry>> History();
  base::Result<collection::Request> HistoryRequest(std::string id);
  base::Status ClearHistory();

  // ---- Network, certificates, cookies, OAuth 2.0 tokens (network.cpp)
  std::vector<netcfg::TraceEntry> NetLog();
  void NetLogClear();
  NetSettings GetNetSettings();
  base::Status SaveNetSettings(NetSettings s);
  base::Status TestNetSettings(NetSettings s);
  base::Result<std::string> PickCertFile(std::string kind);
  base::Result<std::string> PickBodyFile();
  std::string CollectionRelPath(std::string path);
  base::Result<std::vector<cookies::Cookie>> CookiesList();
  base::Status CookieSave(cookies::Cookie c);
  base::Status CookieUpdate(cookies::Cookie old, cookies::Cookie c);
  base::Status CookieDelete(std::string domain, std::string path, std::string name);
  base::Result<ServerCerts> FetchServerCerts(std::string address);
  base::Result<NetSettings> TrustCertificate(std::string pem, std::string name);
  base::Result<TokenInfo> OAuth2Status(collection::OAuth2 settings, std::string envFile, std::string relPath);
  base::Result<TokenInfo> OAuth2GetToken(collection::OAuth2 settings, std::string envFile, std::string relPath);
  base::Status OAuth2ClearToken(collection::OAuth2 settings, std::string envFile, std::string relPath);

  // The check of TestNetSettings and SaveNetSettings: client-certificate entries, then the
  // network configuration's own check with the given or stored passphrases.
  base::Status validateNet(const NetSettings& s);
  // The proxy variables for git children: the manual proxy only (see appstate::GitProxyEnv).
  std::vector<std::string> gitEnv();

  // ---- Git (git.cpp, gitfiles.cpp, gitclone.cpp, gitcreds.cpp). No git command runs under
  //      mu; every error text and remote address reaches the page without credentials.
  base::Result<desktop::GitState> GitState();
  base::Result<desktop::GitState> GitFetch();
  void GitTrust(std::string folder);
  base::Status GitInit();
  base::Status GitSetIdentity(std::string name, std::string email);
  base::Status GitCheckout(std::string branch);
  base::Status GitCreateBranch(std::string name, std::string from);
  base::Status GitDeleteBranch(std::string name, bool force);
  base::Status GitCommit(std::string message, bool push);
  base::Status GitPull();
  base::Status GitPush();
  base::Status GitPushTo(std::string remote);
  base::Status GitSetRemote(std::string name, std::string address);
  base::Status GitAddRemote(std::string address);
  base::Status GitRenameRemote(std::string oldName, std::string newName);
  base::Status GitRemoveRemote(std::string name);
  base::Status GitUpdateFrom(std::string branch);
  base::Result<bool> GitMergeInto(std::string target);
  base::Status GitAbortMerge();
  base::Status GitContinueMerge();
  base::Status GitStash(std::string message);
  base::Status GitStashPop();
  std::string GitPullRequestURL(std::string branch);
  base::Result<ConflictView> GitConflict(std::string path);
  base::Status GitResolveFields(std::string path, std::map<std::string, std::string> choices);
  base::Status GitResolveSide(std::string path, std::string side);
  base::Status GitResolveContent(std::string path, std::string content);
  base::Result<gitx::FileDiff> GitDiff(std::string path);
  base::Status GitDiscard(std::string path);
  base::Status GitDiscardAll();
  base::Result<std::vector<gitx::Commit>> GitLog(int limit, int skip);
  base::Result<std::vector<gitx::FileChange>> GitCommitFiles(std::string hash);
  base::Result<gitx::FileDiff> GitCommitDiff(std::string hash, std::string path);
  base::Result<semdiff::File> GitDescribe(std::string path, std::string hash);
  base::Result<std::string> GitSuggestMessage();
  base::Result<std::string> GitClone(std::string address, std::string parent);
  std::vector<GitCredInfo> GitCredentials();
  base::Status GitSetCredential(std::string host, std::string user, std::string secret);
  void GitDeleteCredential(std::string host);
  base::Result<std::string> SetGitHubToken(std::string token);

  // A fresh git handle with the proxy variables and the credential callback.
  base::Result<gitx::Git> git();
  // The stored credentials, asked before every network command: the GitHub token first, then
  // every saved host login that has a secret.
  std::vector<gitx::HostCred> gitCreds();
  // The repository that holds the open collection.
  base::Result<gitx::Repo> repo();
  // Reloads the open collection after an operation that can change its files.
  base::Status afterGit(base::Status op);
  // The description of one file's change, in collection terms when it is the collection's.
  semdiff::File describeDiff(const gitx::Repo& r, const gitx::FileDiff& d);

  // ---- Protocols: snippets, files, mock server, GraphQL, gRPC, streams (protocols.cpp)
  // The record types MockState and AgentSetup share their names with methods: inside App
  // they are written desktop::MockState and desktop::AgentSetup.
  std::vector<codegen::Lang> CodegenLangs();
  base::Result<std::string> Snippet(collection::Request request, std::string envFile, std::string lang);
  base::Result<std::string> SaveTextFile(std::string fileName, std::string text);
  base::Result<std::string> SaveResponseBody(std::string fileName, std::string body, std::string encoding);
  base::Result<desktop::MockState> MockStart(int64_t port, std::string envFile);
  void MockStop();
  base::Result<desktop::MockState> MockState(std::string envFile);
  base::Result<std::string> GraphQLSchema(collection::Request request, std::string envFile);
  base::Result<RawJSON> GrpcDescribe(collection::Request request, std::string envFile);
  base::Result<std::vector<std::string>> PickProtoFiles();
  base::Result<std::string> StreamOpen(collection::Request request, std::string envFile);
  base::Status StreamSend(std::string id, std::string text, std::string envFile);
  base::Status StreamCloseSend(std::string id);
  void StreamClose(std::string id);

  // ---- Runs, scenarios, load tests, import, agent set-up (run.cpp, scenarios.cpp, load.cpp,
  //      imports.cpp, agents.cpp)
  base::Result<corvane::workspace::RunSummary> RunCollection(RunRequest request);
  void CancelRun();
  base::Result<std::vector<std::string>> RunList(std::string folder);
  base::Result<std::string> PickDataFile();
  base::Result<std::string> PickSpecFile();
  base::Result<corvane::workspace::FolderSettings> GetFolder(std::string relPath);
  base::Status SaveFolder(std::string relPath, corvane::workspace::FolderSettings settings);
  base::Result<CollectionInfo> ClearCurrent(std::string scope);

  base::Result<std::vector<collection::Scenario>> Scenarios();
  base::Result<collection::Scenario> GetScenario(std::string relPath);
  base::Result<collection::Scenario> SaveScenario(collection::Scenario scenario);
  base::Status DeleteScenario(std::string relPath);
  base::Result<corvane::workspace::RunSummary> RunScenario(std::string relPath, std::string envFile, bool persist);

  base::Result<load::Stats> LoadRun(LoadRequest request);
  void LoadCancel();

  base::Result<std::string> PickImportFile();
  base::Result<ImportPreview> ImportFromPath(std::string path);
  base::Result<ImportPreview> ImportFromText(std::string text);
  base::Result<ImportPreview> ImportFromFile(std::string fileName, std::string content);
  base::Result<ImportPreview> ImportFromURL(std::string address, std::string headerLine);
  base::Result<CollectionInfo> ImportNew(std::string parent, std::string name);
  base::Result<importer::Report> ImportInto(std::string folder);
  base::Result<collection::Request> ParseCurl(std::string command);
  base::Result<std::string> CopyAsCurl(collection::Request request, std::string envFile);

  base::Result<desktop::AgentSetup> AgentSetup();
  base::Result<std::string> WriteMCPConfig();

  // ---- Shell: close guard, theme, language, interface state, paths, Markdown, updates
  //      (main.cpp, state.cpp, updates.cpp, markdown.cpp)
  void SetDirtyCount(int64_t count);
  void Quit();
  std::string SecretsBackend();
  void SetTheme(std::string theme);
  base::Status SetLanguage(std::string language);
  std::string SystemLanguage();
  UIState GetUIState();
  base::Status SaveUIState(UIState state);
  base::Status OpenPath(std::string path);
  std::string RenderMarkdown(std::string text);
  AppInfo GetAppInfo();
  base::Result<UpdateInfo> CheckForUpdates();
  base::Status InstallUpdate(bool unused);

  // The window's close hook: true lets the window close (the user confirmed quitting, or no
  // tab is unsaved); else pushes app:close-requested with the unsaved count and keeps it open.
  bool beforeClose();
  // Hands the language setting, or the system language when it is empty, to the catalogue.
  void applyLanguageSetting();
  // Starts the one-off update check: after the delay, unless skipUpdateCheck is set, a newer
  // manifest version is pushed as update:available; errors stay silent. Ends with the window.
  void checkUpdatesLater(std::chrono::milliseconds delay = kUpdateCheckDelay);
  // Sets the start-up hooks above to applyLanguageSetting and checkUpdatesLater, as the
  // program runs them (tests leave them empty).
  void installShellHooks();

  // ---- Internal operations shared by the families and the shell.

  // The open workspace, read under mu; "коллекция не открыта" when none.
  base::Result<std::shared_ptr<Workspace>> workspace();
  // Writes config.json (atomically, 0600); the caller holds mu. Failures are not reported.
  void saveCfg();
  std::string cfgPath() const;
  // The base folder for new collections: the trimmed setting, else ~/Videdezo; empty when
  // the home folder is unknown. baseDir takes mu, baseDirLocked expects it held.
  std::string baseDir();
  std::string baseDirLocked() const;
  // The open collection's info, built now.
  base::Result<CollectionInfo> info();
  // Stops everything running on the open collection: the mock server, the run or scenario,
  // the load test, every send and every stream session.
  void stopActivity();
  // Re-reads the mock server's routes, with the environment it was started with, when it runs.
  void refreshMock();
  // Network configurations from the settings: quiet ones carry no trace callback; the
  // contexts are the window's context carrying them.
  netcfg::Config quietNetConfig();
  netcfg::Config netConfig();
  base::Context netCtx();
  base::Context quietNetCtx();
  // Records one exchange in the network log (numbered) and pushes it as net:trace.
  void trace(const netcfg::TraceEntry& entry);
  // Pushes one event with its payload as JSON text (Encode of fields.h); from any task.
  void emit(std::string_view name, std::string payload);
  // Sets the window title to the collection's name, or "Corvane" for none.
  void setTitle(std::string_view collectionName);

  Shell& shell() { return *shell_; }
  const base::Context& context() const { return ctx; }
  const std::string& stateDirectory() const { return stateDir; }
  std::shared_ptr<const secrets::Store> secretStore() const { return store; }

  // The mock server slot (its own lock): the running server and the environment it serves.
  struct MockSlot {
    std::mutex mu;
    std::unique_ptr<mock::Server> server;
    std::string env;
  };
  MockSlot mock;
  // Stops the mock server when it runs.
  void stopMock();

  // The stream sessions (their own lock) and the counter of their ids ("s" and the number).
  // `opening` holds the ids whose StreamOpen still runs, marked true once their close event
  // came: such a session is not entered afterwards.
  struct SessionTable {
    std::mutex mu;
    std::map<int64_t, std::shared_ptr<session>> sessions;
    std::map<int64_t, bool> opening;
    int64_t lastId = 0;
  };
  SessionTable streams;
  // Takes the session out of the table and closes it; false when there is none.
  bool closeStream(int64_t id);

  // The send options of the protocol, run and load methods: the time-out, redirect and TLS
  // settings read under mu, the body limit left to the engine, the traced configuration.
  runner::Options runnerOpts();
  // The same with another network configuration (the quiet one of load tests).
  runner::Options optionsWith(netcfg::Config net);
  // The context of a run, scenario or load test below parent: under mu the slot's previous
  // work is cancelled and this one's cancel function (own) takes its place.
  base::Context startInSlot(std::function<void()>& slot, const base::Context& parent, base::Canceller& own);
  // Cancels the work in the slot, if any, and empties it.
  void cancelSlot(std::function<void()>& slot);
  // The emit callback of session n: pushes stream:event; a close event takes the session out
  // of the table (or marks it while StreamOpen still runs).
  stream::Emit emitter(int64_t n);
  // The open session of a page's id; "соединение закрыто" for an unknown or ended one.
  base::Result<std::shared_ptr<session>> getSession(const std::string& id);
  // Runs a session's reader task; the App waits for every one before it goes away.
  void goReader(std::function<void()> task);
  void waitReaders();
  struct ReaderCount {
    std::mutex mu;
    std::condition_variable idle;
    int running = 0;
  };
  ReaderCount readers;

  // The import a preview produced last (its own lock).
  PendingImport pending;
  // Stores the result as the pending import and describes it.
  ImportPreview preview(importer::Result result);
  // The secret callback of an import into folder: values go to the secret store under the
  // scope of that folder (made absolute now) and the environment file.
  importer::SecretSaver secretSaver(const std::string& folder);

 private:
  friend struct AppTestPeer;

  // Opening shared by OpenCollection, NewCollection and OpenDemo: the folder exists and holds
  // a collection.
  base::Result<CollectionInfo> openExisting(const std::string& folder);

  std::shared_ptr<Shell> shell_;
  AppOptions opts_;

  base::Context ctx;
  std::string stateDir;
  std::shared_ptr<const secrets::Store> store;
  std::mutex mu;
  std::shared_ptr<Workspace> ws;
  Config cfg;
  std::map<std::string, std::shared_ptr<sendCtl>> sends;
  std::function<void()> cancelRun;
  std::function<void()> cancelLoad;
  std::mutex netMu;
  std::deque<netcfg::TraceEntry> netLog;
  int64_t netSeq = 0;
  std::atomic<int32_t> dirty{0};
  std::atomic<bool> allowQuit{false};

  // The start-up update check, last so that it ends (cancelled and joined) before any state
  // it reads goes away.
  struct BackgroundTask {
    base::Canceller cancel{};
    std::thread thread{};
    BackgroundTask() = default;
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;
    ~BackgroundTask() { stop(); }
    void stop() {
      cancel();
      if (thread.joinable()) thread.join();
    }
  };
  BackgroundTask updateCheck;
};

}  // namespace corvane::desktop
