#pragma once
// What run and load share beyond the palette: the network flags, the environment lookup, the
// --var pairs and the error output. Each lookup prints its own message when it fails.

#include <chrono>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "cli/flags.h"
#include "core/netcfg/netcfg.h"
#include "core/workspace/workspace.h"

namespace corvane::cli {

// One line on the error output.
void errLine(std::string_view s);
// The message, an empty line and the usage text on the error output; 2.
int usageError(std::string_view msg);
// After a name that matched nothing: the names there are (the first ten, repeats dropped) on
// the error output; nothing when there are none.
void suggest(const std::vector<std::string>& names);

struct NetFlags {
  std::string proxy, noProxyFor, cert, key, pfx, pfxPass;
  multi cacerts;
  bool insecure = false;
};
void defineNet(FlagSet& fs, NetFlags& f);
// The checked network settings; nullopt after printing why they are invalid.
std::optional<netcfg::Config> netSettings(const NetFlags& f);

// The flags run and load share: the environment, variables and how requests are sent.
struct SendFlags {
  std::string env;
  multi vars;
  int64_t timeout = 30;
  bool noRedirects = false, noCookies = false, allowFiles = false, noColor = false;
  NetFlags net;
};
void defineSend(FlagSet& fs, SendFlags& f);

// The workspace on folder with no state folder and secrets from the environment; null after
// printing why it could not be opened.
std::shared_ptr<workspace::Workspace> openWorkspace(const std::string& folder, bool allowFiles);
// The execution options of the flags, with the checked network settings.
workspace::ExecOptions execOptions(const SendFlags& f, const netcfg::Config& net);

// The file name of the environment that --env names (the last match wins), "" without
// --env; nullopt after printing that none matched.
std::optional<std::string> findEnv(const workspace::Workspace& ws, const std::string& value);
// The --var pairs as current values of the environment's scope; false after printing why not.
bool applyVars(workspace::Workspace& ws, const std::string& envFile, const multi& vars);

// --timeout seconds; 0 or less keeps the engine's default, too many saturate.
std::chrono::nanoseconds timeoutOf(int64_t seconds);

}  // namespace corvane::cli
