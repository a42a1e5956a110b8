#pragma once
// The agent server: the Model Context Protocol over standard input and output, one JSON-RPC
// 2.0 message per line. Main parses the flags and serves; Server holds the state for one
// agent (its collections, the Git handle provider, the secret view) and answers messages on
// the reading thread, except tool calls, which run one at a time on a thread of their own so
// that pings and cancellations are answered while a send or a clone is in flight.

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/gitx/gitx.h"
#include "core/secrets/secrets.h"

namespace corvane::mcpserver {

// "CORVANE_VAR_" and name with every run of characters other than ASCII letters and digits
// replaced by one "_", upper-cased: api-key gives CORVANE_VAR_API_KEY.
std::string EnvKey(std::string_view name);

// The secret store agents get: read-only. A CORVANE_VAR_ variable (an empty one too) answers
// any lookup except the GitHub token and the Git logins, which always come from the desktop
// program's store; that store is opened on the first lookup that needs it.
class AgentSecrets : public secrets::Store {
 public:
  explicit AgentSecrets(std::string stateDir) : StateDir(std::move(stateDir)) {}
  // An agent never changes stored secrets: both succeed and do nothing.
  base::Status Delete(std::string_view scope, std::string_view name) const override;
  std::optional<std::string> Get(std::string_view scope, std::string_view name) const override;
  base::Status Set(std::string_view scope, std::string_view name,
                   std::string_view value) const override;

  std::string StateDir;

 private:
  mutable std::once_flag once_;
  mutable std::shared_ptr<const secrets::Store> store_;
};

// One incoming message; id and params hold raw JSON text, id nullopt for a notification.
struct rpcMessage {
  std::string jsonrpc;
  std::optional<std::string> id;
  std::string method;
  std::string params;
};

struct rpcError {
  int code = 0;
  std::string message;
};

// One answer: the result is JSON text, unused when error is set.
struct rpcResponse {
  std::string jsonrpc = "2.0";
  std::string id = "null";
  std::string result;
  std::optional<rpcError> error;
};

// A tool's handler: the call's context and the raw arguments object; a text or a failure.
using ToolHandler =
    std::function<base::Result<std::string>(const base::Context&, std::string_view)>;

// One row of the tool table; annotations are readOnly, destructive, idempotent, openWorld.
struct toolProperty {
  std::string name;
  std::string type;
  std::string description;
  bool required = false;
};
struct tool {
  std::string name;
  std::string title;
  std::string description;
  std::vector<toolProperty> properties;
  bool readOnlyHint = false, destructiveHint = false, idempotentHint = false,
       openWorldHint = false;
  ToolHandler handler;
};

// One collection offered to the agent.
struct entry {
  std::string id;
  std::string name;
  std::string path;
  std::string source;  // argument, project, app or opened
  bool exists = false;
  std::string branch;  // filled by list_collections only
  std::string remote;
};

// One collection an agent connected.
struct opened {
  std::string path;
  std::string url;
  std::string branch;
};

class Server {
 public:
  std::string Version;
  bool AllowSend = true;
  std::shared_ptr<const secrets::Store> Secrets;
  std::vector<std::string> Paths;
  std::string Project;
  bool App = true;
  std::string StateDir;
  std::function<base::Result<gitx::Git>()> Git;
  std::string Default;

  // Reads messages from in until it ends, fails or ctx is cancelled; answers go to out. At the
  // end of the input the tool calls already read are answered first; after an interrupt only
  // the one running is.
  base::Status Serve(const base::Context& ctx, std::istream& in, std::ostream& out);

  // The answer to one input line (without its line break), tool calls included; empty when
  // none is due.
  std::string handleLine(const base::Context& ctx, std::string_view line);

  // The tool table, built afresh for every call.
  std::vector<tool> tools();

  // Registry. An id, once given to a folder, stays that folder's for the life of the state
  // folder (of this server without one) and is never given to another.
  std::vector<entry> collections() const;
  base::Result<std::string> resolve(std::string_view argument) const;
  void remember(const std::string& path, const std::string& url, const std::string& branch);
  std::vector<opened> loadOpened() const;

  // The two registry tools.
  base::Result<std::string> listCollections(const base::Context& ctx, std::string_view args);
  base::Result<std::string> openCollection(const base::Context& ctx, std::string_view args);

 private:
  struct pendingCall;
  struct job;

  std::optional<std::string> handleMessage(const base::Context& ctx, std::string_view text);
  rpcResponse dispatch(const base::Context& ctx, const rpcMessage& msg);
  void send(const std::string& json);

  // Tool calls in flight. toolJob makes the job of a line that holds a tools/call (null for
  // any other line) and registers its calls; runJob answers it; release unregisters a call;
  // cancelCall marks and cancels the calls a notifications/cancelled names.
  std::unique_ptr<job> toolJob(const base::Context& ctx, std::string_view line);
  std::string runJob(const base::Context& ctx, const job& j);
  void release(const std::shared_ptr<pendingCall>& c);
  void cancelCall(std::string_view params);

  // The ids given so far, folder path to id: agent-ids.json in the state folder, else ids_.
  std::map<std::string, std::string> knownIds() const;
  void keepIds(const std::map<std::string, std::string>& known) const;

  std::vector<opened> session_;
  std::mutex outMu_;
  std::ostream* out_ = nullptr;
  std::mutex callsMu_;
  std::vector<std::shared_ptr<pendingCall>> calls_;
  mutable std::mutex idsMu_;
  mutable std::map<std::string, std::string> ids_;
};

// The entry of `corvane mcp` and `corvane-cli mcp`: args are the words after "mcp". Returns
// the exit status. When in is std::cin, standard input is read straight from its descriptor,
// so that an interrupt also ends a read that waits for input.
int Main(std::span<const std::string> args, std::string_view version, std::istream& in,
         std::ostream& out, std::ostream& errOut);

// Registry helpers.
std::vector<std::string> Discover(const std::string& root);
std::string collectionName(const std::string& dir);
std::string canon(const std::string& path);
bool within(const std::string& base, const std::string& target);
bool hasRoot(const std::string& dir);
std::string ids(const std::vector<entry>& entries);
// path made absolute against the project folder (the working folder when that is empty).
std::string projectPath(const std::string& project, std::string_view path);

struct gitTarget {
  std::string repository;
  std::string branch;
  std::string folder;
};
gitTarget parseGitURL(std::string_view url, std::string branch, std::string folder);
std::string cloneDir(const std::string& stateDir, std::string_view repository,
                     std::string_view branch);

// The arguments of a tool: string, boolean and integer members by name (matched without
// regard to letter case; others ignored). Fails with "invalid arguments: %v". An integer out
// of range saturates.
struct argField {
  std::string_view name;
  std::string* text = nullptr;
  std::optional<bool>* flag = nullptr;
  int64_t* number = nullptr;
};
base::Status parseArgs(std::string_view raw, std::initializer_list<argField> fields);

}  // namespace corvane::mcpserver
