// The git program: finding it, its child environment and the one routine that runs commands.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "core/base/base64.h"
#include "core/base/format.h"
#include "core/base/fsutil.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/gitx/child.h"
#include "core/gitx/gitx.h"
#include "core/gitx/internal.h"
#include "core/i18n/i18n.h"

// POSIX leaves this declaration to the program. childEnv walks it anew for each command, so a
// setenv made between two commands reaches the second one.
extern char** environ;

namespace corvane::gitx {

namespace {

// These two limits apply only when the caller's context has no deadline; run keeps an existing
// one, whether shorter or longer.
constexpr auto kLocalTimeout = std::chrono::seconds(120);
constexpr auto kNetworkTimeout = std::chrono::seconds(300);

// Guards the list that trusted() hands out as a bare reference, so Trust and childEnv both hold it
// for as long as they touch the list.
std::mutex trustMu;
std::vector<std::string>& trusted() {
  static std::vector<std::string> list;
  return list;
}

// Inherited variables that would point git at another repository (a hook's leftovers) or that
// git refuses beside literal path specs.
bool dropInherited(std::string_view name) {
  // The match is exact and only filters what is inherited. Entries of Env are appended after the
  // filter, so a caller can still set one of these on purpose.
  static constexpr std::string_view names[] = {
      "GIT_DIR",           "GIT_WORK_TREE",       "GIT_INDEX_FILE",
      "GIT_OBJECT_DIRECTORY", "GIT_COMMON_DIR",   "GIT_NAMESPACE",
      "GIT_GLOB_PATHSPECS", "GIT_NOGLOB_PATHSPECS", "GIT_ICASE_PATHSPECS",
  };
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

std::string_view nameOf(std::string_view entry) {
  // Cuts at the first '=', so "A=b=c" gives "A"; an entry without one is all name. The result
  // points into the entry and must not outlive it.
  auto eq = entry.find('=');
  return eq == entry.npos ? entry : entry.substr(0, eq);
}

// The last resort for a message, used when the command printed nothing. A failed start is tested
// first because there is then no exit code or signal to describe.
std::string failureOfExit(const internal::ChildResult& r) {
  if (!r.started) return r.startError;
  if (r.exited) return base::Format("exit status %d", r.exitCode);
  if (r.signal == SIGKILL) return "signal: killed";
  if (r.signal == SIGTERM) return "signal: terminated";
  return base::Format("signal: %d", r.signal);
}

}  // namespace

base::Result<Git> Find() {
  std::string bin = base::LookPath("git");
  if (bin.empty()) return base::Fail(Err(ErrGitNotFound));
  Git g;
  g.Bin = std::move(bin);
  return g;
}

// Entries are trimmed, blanks and exact repeats are ignored, and nothing is ever taken off the
// list. It is shared by the whole process, so each Git value passes every folder on as
// safe.directory.
void Trust(std::string_view dir) {
  std::string d = internal::trim(dir);
  if (d.empty()) return;
  std::lock_guard lock(trustMu);
  auto& list = trusted();
  if (std::find(list.begin(), list.end(), d) == list.end()) list.push_back(std::move(d));
}

// Lets run tell a refused account from a missing one. Entries with an empty secret do not count,
// because childEnv does not send them either.
bool Git::hasCred(std::string_view host) const {
  if (!Creds || host.empty()) return false;
  for (const auto& c : Creds()) {
    if (!c.Secret.empty() && base::EqualFold(c.Host, host)) return true;
  }
  return false;
}

// Builds the environment in layers of rising strength: inherited, fixed, then Env, with the
// configuration pairs last. The order of appending is the precedence, since the final pass keeps
// the last entry of each name.
std::vector<std::string> Git::childEnv(bool networkCmd) const {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    if (!dropInherited(nameOf(*e))) env.emplace_back(*e);
  }
  // No prompt or editor may open, since nobody is there to answer it. The C locale keeps Git's
  // messages in English, which run and other callers search for fixed phrases. Literal path specs
  // make a file name with '*' or '[' match only itself.
  for (auto fixed : {"GIT_TERMINAL_PROMPT=0", "GCM_INTERACTIVE=never", "GIT_OPTIONAL_LOCKS=0",
                     "LC_ALL=C", "LANG=C", "GIT_EDITOR=true", "GIT_MERGE_AUTOEDIT=no",
                     "GIT_LITERAL_PATHSPECS=1"}) {
    env.emplace_back(fixed);
  }
  for (const auto& e : Env) env.push_back(e);

  std::vector<std::pair<std::string, std::string>> pairs;
  if (networkCmd) {
    // A server that takes the connection and then sends nothing fails the command after half
    // a minute with the connection's own message, instead of holding it until the time limit.
    // Slow but moving transfers are not affected; the caller's Config comes later and wins.
    pairs.emplace_back("http.lowSpeedLimit", "1");
    pairs.emplace_back("http.lowSpeedTime", "30");
  }
  pairs.insert(pairs.end(), Config.begin(), Config.end());
  {
    std::lock_guard lock(trustMu);
    for (const auto& d : trusted()) pairs.emplace_back("safe.directory", d);
  }
  // The header travels in the environment, so it appears neither in the argument list nor in the
  // Args of a reported error.
  if (networkCmd && Creds) {
    for (const auto& c : Creds()) {
      if (c.Host.empty() || c.Secret.empty()) continue;
      std::string user = c.User.empty() ? "oauth2" : c.User;
      std::string value = "AUTHORIZATION: basic " + base::Base64Encode(user + ":" + c.Secret);
      pairs.emplace_back("http.https://" + c.Host + "/.extraheader", value);
      pairs.emplace_back("http.http://" + c.Host + "/.extraheader", value);
    }
  }
  // Git reads the keys numbered from 0 up to the count minus one, so the numbering must have no
  // gaps. Three pairs give a count of 3 and indexes 0, 1 and 2.
  if (!pairs.empty()) {
    env.push_back(base::Format("GIT_CONFIG_COUNT=%d", int(pairs.size())));
    for (size_t i = 0; i < pairs.size(); ++i) {
      env.push_back(base::Format("GIT_CONFIG_KEY_%d=%s", int(i), pairs[i].first));
      env.push_back(base::Format("GIT_CONFIG_VALUE_%d=%s", int(i), pairs[i].second));
    }
  }

  // One value per name: the last entry wins, at the place of the first.
  std::unordered_map<std::string_view, size_t> last;
  // Both maps hold views into the strings of env, so env must not change from here on. With
  // LC_ALL=ru_RU.UTF-8 inherited and LC_ALL=C appended, the output has LC_ALL=C where the
  // inherited entry stood.
  for (size_t i = 0; i < env.size(); ++i) last[nameOf(env[i])] = i;
  std::vector<std::string> out;
  out.reserve(last.size());
  std::unordered_map<std::string_view, bool> done;
  for (size_t i = 0; i < env.size(); ++i) {
    auto name = nameOf(env[i]);
    if (done[name]) continue;
    done[name] = true;
    out.push_back(env[last[name]]);
  }
  return out;
}

Git::RunResult Git::run(const base::Context& ctx, const std::string& dir,
                        const std::optional<std::string>& stdinBytes, bool networkCmd,
                        const std::vector<std::string>& args) const {
  base::Context runCtx = ctx;
  std::optional<base::Canceller> release;
  // The context is replaced only when it has no deadline; release then frees the timer once the
  // child is done.
  if (!ctx.Deadline()) {
    auto [c, cancel] = base::WithTimeout(ctx, networkCmd ? kNetworkTimeout : kLocalTimeout);
    runCtx = c;
    release = cancel;
  }

  internal::ChildSpec spec;
  spec.bin = Bin;
  spec.args = args;
  spec.dir = dir;
  spec.env = childEnv(networkCmd);
  spec.stdinBytes = stdinBytes;
  internal::ChildResult r = internal::RunChild(runCtx, spec);
  // Read before release runs: cancelling the context first would make an ordinary Git failure look
  // like a cancelled command.
  std::optional<base::Error> runErr = runCtx.Err();
  if (release) (*release)();

  RunResult res;
  res.out = std::move(r.out);
  // Tested before the exit code, so that no caller parses a cut-off listing as if it were
  // complete. The shift turns bytes into MiB: 1048576 is shown as 1.
  if (r.outTooLarge) {
    res.out.clear();
    res.err = i18n::Errorf("вывод git превысил %d МиБ", int(spec.outLimit >> 20));
    return res;
  }
  // Success is decided before the context is looked at, so a command that ended with 0 just as its
  // time ran out still succeeds.
  if (r.started && r.exited && r.exitCode == 0 && !r.killed) return res;

  if (runErr && runErr->Is(base::ErrorKind::DeadlineExceeded)) {
    res.err = Err(errTimeout);
    return res;
  }
  // Stopped by the caller: what Git printed until then ("Cloning into ...") explains nothing.
  if (runErr) {
    res.err = *runErr;
    return res;
  }
  // Git explains some failures on standard output, merge conflicts for one, so that is the second
  // choice and the bare exit the third.
  std::string msg = internal::trim(r.err);
  if (msg.empty()) msg = internal::trim(res.out);
  if (msg.empty()) msg = failureOfExit(r);

  Error detail;
  detail.Args = args;
  detail.Msg = msg;
  detail.Out = res.out;
  std::string lower = base::ToLower(msg);
  if (networkCmd && isAuthFailure(lower)) {
    std::string host = authHost(msg);
    // The address is the last argument but one, with the target folder behind it. The size test
    // keeps the index from going below zero for a lone "clone".
    if (host.empty() && !args.empty() && args[0] == "clone" && args.size() >= 2)
      host = credHost(args[args.size() - 2]);
    // A 403 although credentials were sent means the account is known but not allowed, so this is
    // a command error marked Forbidden and not an AuthError.
    if (lower.find("the requested url returned error: 403") != lower.npos && hasCred(host)) {
      detail.Forbidden = true;
      res.err = internal::commandError(std::move(detail));
      return res;
    }
    // Without a host an AuthError could not say whose credentials are wanted, so the failure falls
    // through to the plain command error.
    if (!host.empty()) {
      AuthError a;
      a.Host = host;
      a.Msg = cleanAuthMsg(msg);
      res.err = internal::authError(std::move(a));
      return res;
    }
  }
  res.err = internal::commandError(std::move(detail));
  return res;
}

base::Result<std::string> Git::Version(const base::Context& ctx) const {
  auto r = run(ctx, "", std::nullopt, false, {"--version"});
  if (r.err) return base::Fail(*r.err);
  return internal::trim(r.out);
}

}  // namespace corvane::gitx
