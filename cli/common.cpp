/*
 * Turns the command-line switches for sending requests into the settings objects that the
 * workspace and the network layer take. defineSend and defineNet bind flags to the fields of
 * SendFlags and NetFlags, so the builders below have real values to read only after FlagSet::Parse
 * has run. netSettings produces the checked configuration that execOptions then wraps, and findEnv
 * yields the file name from which applyVars derives its scope. Failures are printed through
 * errLine and reported to the caller as null, nullopt or false.
 */
#include "cli/common.h"

#include <algorithm>
#include <limits>
#include <map>

#include "core/i18n/i18n.h"

namespace corvane::cli {

void errLine(std::string_view s) {
  std::string t(s);
  t += '\n';
  std::fwrite(t.data(), 1, t.size(), stderr);
}

int usageError(std::string_view msg) {
  errLine(msg);
  errLine("");
  std::string u = usage();
  std::fwrite(u.data(), 1, u.size(), stderr);
  return 2;
}

void suggest(const std::vector<std::string>& names) {
  constexpr size_t kMax = 10;
  std::vector<std::string> shown;
  bool more = false;
  for (const auto& n : names) {
    if (std::find(shown.begin(), shown.end(), n) != shown.end()) continue;
    // The check comes after the repeat test, so only an eleventh distinct name sets more; ten
    // names plus repeats get no ellipsis.
    if (shown.size() == kMax) {
      more = true;
      break;
    }
    shown.push_back(n);
  }
  if (shown.empty()) return;
  std::string list;
  for (size_t i = 0; i < shown.size(); ++i) list += (i ? ", " : "") + shown[i];
  if (more) list += ", …";
  errLine(i18n::Tf("есть: %s", list));
}

// The FlagSet stores the addresses of these fields, so f must stay in place until parsing is done.
void defineNet(FlagSet& fs, NetFlags& f) {
  fs.Bool(&f.insecure, {"insecure"});
  fs.String(&f.proxy, {"proxy"});
  fs.String(&f.noProxyFor, {"no-proxy-for"});
  fs.Multi(&f.cacerts, {"cacert"});
  fs.String(&f.cert, {"cert"});
  fs.String(&f.key, {"key"});
  fs.String(&f.pfx, {"pfx"});
  fs.String(&f.pfxPass, {"pfx-pass"});
}

void defineSend(FlagSet& fs, SendFlags& f) {
  fs.String(&f.env, {"env", "e"});
  fs.Multi(&f.vars, {"var"});
  fs.Int(&f.timeout, {"timeout"});
  fs.Bool(&f.noRedirects, {"no-redirects"});
  defineNet(fs, f.net);
  fs.Bool(&f.noCookies, {"no-cookies"});
  fs.Bool(&f.allowFiles, {"allow-files-outside"});
  fs.Bool(&f.noColor, {"no-color"});
}

std::shared_ptr<workspace::Workspace> openWorkspace(const std::string& folder, bool allowFiles) {
  auto opened = workspace::Workspace::Open(folder, std::make_shared<envSecrets>(), "");
  if (!opened) {
    errLine(i18n::Tf("не удалось открыть коллекцию %s: %v", folder, opened.error()));
    return nullptr;
  }
  (*opened)->AllowExternalFiles.store(allowFiles);
  return *opened;
}

workspace::ExecOptions execOptions(const SendFlags& f, const netcfg::Config& net) {
  workspace::ExecOptions exec;
  exec.Runner.Timeout = timeoutOf(f.timeout);
  exec.Runner.FollowRedirects = !f.noRedirects;
  exec.Runner.InsecureTLS = f.net.insecure;
  exec.Runner.Net = std::make_shared<const netcfg::Config>(net);
  exec.NoCookies = f.noCookies;
  return exec;
}

std::optional<netcfg::Config> netSettings(const NetFlags& f) {
  netcfg::Config net;
  net.InsecureTLS = f.insecure;
  net.ProxyBypass = f.noProxyFor;
  // Without --proxy the mode keeps the default of netcfg::Config.
  if (!f.proxy.empty()) {
    net.ProxyMode = "manual";
    net.ProxyURL = f.proxy;
  }
  net.CACerts = f.cacerts.values;
  // A key or passphrase alone adds no entry; a certificate or PFX file has to be named.
  if (!f.cert.empty() || !f.pfx.empty())
    net.ClientCerts.push_back({.Host = "*", .CertFile = f.cert, .KeyFile = f.key, .PFXFile = f.pfx,
                               .Passphrase = f.pfxPass});
  if (auto st = net.Validate(); !st) {
    errLine(i18n::Tf("сетевые настройки: %v", st.error()));
    return std::nullopt;
  }
  return net;
}

std::optional<std::string> findEnv(const workspace::Workspace& ws, const std::string& value) {
  // No --env is not a failure: the empty name makes applyVars choose the collection scope.
  if (value.empty()) return std::string();
  std::optional<std::string> found;
  std::vector<std::string> names;
  for (const auto& e : ws.Environments()) {
    std::string stem = e.FileName.ends_with(".yaml") ? e.FileName.substr(0, e.FileName.size() - 5) : e.FileName;
    // There is no break, so names is complete for suggest and a later match replaces an earlier
    // one.
    if (e.Name == value || e.FileName == value || stem == value) found = e.FileName;
    names.push_back(stem);
  }
  if (!found) {
    errLine(i18n::Tf("окружение %q не найдено", value));
    suggest(names);
  }
  return found;
}

bool applyVars(workspace::Workspace& ws, const std::string& envFile, const multi& vars) {
  std::map<std::string, std::string> pairs;
  for (const auto& v : vars.values) {
    auto eq = v.find('=');
    // Only the first "=" splits: "A=b=c" gives A the value "b=c", "A=" gives an empty value, and
    // "=x" is refused.
    if (eq == std::string::npos || eq == 0) {
      errLine(i18n::Tf("--var ожидает KEY=VALUE, получено %q", v));
      return false;
    }
    pairs[v.substr(0, eq)] = v.substr(eq + 1);
  }
  if (pairs.empty()) return true;
  std::string scope = envFile.empty() ? "collection" : "env:" + envFile;
  // Set runs once, after every pair has parsed, so a malformed --var changes nothing.
  if (auto st = ws.Current->Set(scope, pairs); !st) {
    errLine(i18n::Tf("ошибка: %v", st.error()));
    return false;
  }
  return true;
}

// A hundred years: a deadline of now plus this still fits the clock.
constexpr int64_t kMaxTimeoutSec = int64_t(100) * 365 * 24 * 3600;

std::chrono::nanoseconds timeoutOf(int64_t seconds) {
  if (seconds <= 0) return std::chrono::nanoseconds(0);
  // The cap applies while the value is still in seconds, because the conversion multiplies by 10^9
  // and 64-bit nanoseconds end near 292 years.
  return std::chrono::seconds(seconds > kMaxTimeoutSec ? kMaxTimeoutSec : seconds);
}

}  // namespace corvane::cli
