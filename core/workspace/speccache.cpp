// The collection's API description: its location, the cache of the last load, the download
// of remote documents and the check of one response against it.

#include "core/workspace/speccache.h"

#include <sys/stat.h>

#include "core/base/base64.h"
#include "core/contract/contract.h"
#include "core/base/http.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/base/url.h"
#include "core/i18n/i18n.h"
#include "core/netcfg/netcfg.h"
#include "core/workspace/workspace.h"

namespace corvane::workspace {
namespace {

constexpr std::chrono::seconds kFetchTimeout{15};

base::Error outsideRepository(std::string_view shown) {
  return i18n::Errorf("файл спецификации %q вне репозитория коллекции", shown);
}

// Keeps the nanosecond part, so two writes within one second can still be told apart as far as the
// clock's tick allows. An empty result means stat failed, which fresh() treats as a change.
std::optional<std::chrono::system_clock::time_point> modTime(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

}  // namespace

// Walks up from the folder: for /a/b it tries /a/b/.git, /a/.git and /.git. With lstat an entry of
// any kind counts, including a `.git` file or a dangling link. The walk ends where Dir returns its
// own argument.
std::string SpecRoot(std::string_view dir) {
  std::string d = base::Clean(dir);
  for (std::string cur = d;;) {
    struct stat st{};
    if (::lstat((cur == "/" ? std::string("/.git") : cur + "/.git").c_str(), &st) == 0) return cur;
    std::string up = base::Dir(cur);
    if (up == cur) break;
    cur = std::move(up);
  }
  return base::Dir(d);
}

// The one place the description download meets the HTTP client.
base::Result<std::string> fetchSpec(const base::Context& parent, const std::string& url) {
  // One deadline covers the whole exchange, and the parent's cancellation still reaches it.
  auto [ctx, cancel] = base::WithTimeout(parent, kFetchTimeout);
  auto parsed = base::ParseURL(url);
  if (!parsed) return base::Fail(parsed.error());
  std::shared_ptr<const netcfg::Config> cfg = netcfg::From(ctx);
  auto transport = cfg->Transport(parsed->host);
  if (!transport) {
    cancel();
    return base::Fail(transport.error());
  }
  netcfg::HTTPClient client(cfg->Traced(std::move(*transport)));
  netcfg::Request req;
  req.URL = url;
  req.MaxBody = int64_t(contract::kMaxFetchBytes);
  auto resp = client.Do(ctx, std::move(req));
  cancel();
  if (!resp) return base::Fail(resp.error());
  // Other success codes are refused too: a 204, for example, carries no document to parse.
  if (resp->Status != 200) return base::Fail(i18n::Errorf("HTTP %d при загрузке %s", resp->Status, url));
  return std::move(resp->Body);
}

// An address is judged by age alone, whether its load succeeded or failed: 59 s is fresh, exactly
// 60 s is not. A failed local load has no file list to compare, so it gets the short window. A
// loaded local description has no age limit and stays fresh until one of its files disappears or
// shows another modification time, older ones included.
bool specCache::fresh() const {
  if (!loaded) return false;
  base::Clock::duration age = now() - at;
  if (contract::IsURL(loc)) return age < kRemoteSpecFresh;
  if (!spec) return age < kFailedLocalSpecFresh;
  for (const auto& [path, recorded] : spec->Files) {
    auto current = modTime(path);
    if (!current || *current != recorded) return false;
  }
  return true;
}

base::Result<std::string> Workspace::specLocation(std::string_view value) const {
  std::string trimmed(base::TrimSpace(value));
  if (contract::IsURL(trimmed)) return trimmed;
  if (base::HasNul(trimmed)) return base::Fail(i18n::Errorf("недопустимый путь %q", trimmed));
  std::string path = base::Clean(trimmed.starts_with('/') ? trimmed : Dir + "/" + trimmed);
  if (AllowExternalFiles.load() || contract::Inside(SpecRoot(Dir), path)) return path;
  return base::Fail(outsideRepository(trimmed));
}

// The reverse of specLocation: turns a chosen file into the value to store, relative to the
// collection folder, under the same boundary rule.
base::Result<std::string> Workspace::SpecSetting(std::string_view path) const {
  auto rel = base::Rel(Dir, path);
  if (!rel) return base::Fail(rel.error());
  if (AllowExternalFiles.load() || contract::Inside(SpecRoot(Dir), path)) return *rel;
  return base::Fail(outsideRepository(path));
}

// A blank setting yields a null pointer without an error, so callers must test both the result and
// the pointer. The location is resolved before the cache is touched, which means a refused path is
// neither cached nor given the "OpenAPI: " prefix.
base::Result<std::shared_ptr<const contract::Spec>> Workspace::Spec(const base::Context& ctx) {
  std::string setting = snapshot()->OpenAPI;
  if (base::TrimSpace(setting).empty()) return std::shared_ptr<const contract::Spec>();
  auto loc = specLocation(setting);
  if (!loc) return base::Fail(loc.error());

  std::lock_guard lock(spec.mu);
  auto outcome = [&]() -> base::Result<std::shared_ptr<const contract::Spec>> {
    if (spec.err) return base::Fail(*spec.err);
    return spec.spec;
  };
  // The location is part of the test, so a changed setting reloads at once however recent the old
  // outcome is.
  if (spec.loaded && spec.loc == *loc && spec.fresh()) return outcome();

  // An empty root is what Load gets when external files are allowed; otherwise it gets the same
  // root that specLocation checked against.
  std::string root = AllowExternalFiles.load() ? std::string() : SpecRoot(Dir);
  auto loadedSpec = contract::Load(ctx, *loc, root, fetchSpec);
  if (!loadedSpec) {
    base::Error err = i18n::Errorf("OpenAPI: %w", loadedSpec.error());
    // A load the caller cut short says nothing about the description: caching it would fail
    // every check for the next minute because of one cancelled send.
    if (ctx.Done()) return base::Fail(err);
    spec.spec = nullptr;
    spec.err = std::move(err);
  } else {
    spec.spec = std::move(*loadedSpec);
    spec.err.reset();
  }
  spec.loc = *loc;
  // Stamped after the load, so a slow download does not use up its own freshness window.
  spec.at = spec.now();
  spec.loaded = true;
  return outcome();
}

// An empty result means that no description is configured and nothing was checked; a description
// that could not be obtained comes back as a result with only SpecError filled in.
std::optional<contract::Result> Workspace::checkContract(const base::Context& ctx, const runner::Response& resp) {
  auto desc = Spec(ctx);
  if (!desc) {
    contract::Result r;
    r.SpecError = desc.error().message();
    return r;
  }
  if (!*desc) return std::nullopt;
  contract::Response in;
  in.Status = resp.Status;
  // Names are brought to canonical form, so content-type is filed under Content-Type, and repeated
  // headers collect their values in order.
  for (const runner::Header& h : resp.Headers) in.Header[base::CanonicalHeaderKey(h.Name)].push_back(h.Value);
  in.Body = resp.Body;
  if (resp.BodyEncoding == "base64") {
    // If decoding fails, the body stays as the text it arrived as.
    if (auto raw = base::Base64Decode(resp.Body)) in.Body = std::move(*raw);
  }
  in.Truncated = resp.Truncated;
  return (*desc)->Check(resp.Method, resp.URL, in);
}

script::TestResult contractTest(const contract::Result& result) {
  script::TestResult t;
  t.Name = i18n::T("Соответствует OpenAPI");
  std::vector<std::string> parts;
  // Warnings are dropped here, so a result with no problem list, an empty one or warnings alone
  // passes.
  if (result.Problems) {
    for (const contract::Problem& p : *result.Problems) {
      if (!p.Warning) parts.push_back(p.Path.empty() ? p.Message : p.Path + ": " + p.Message);
    }
  }
  if (parts.empty()) {
    t.Passed = true;
    return t;
  }
  // Counted before the list is shortened: five problems leave three texts plus "и ещё 2", joined
  // by "; ".
  size_t more = parts.size() > 3 ? parts.size() - 3 : 0;
  if (more) {
    parts.resize(3);
    parts.push_back(i18n::Tf("и ещё %d", more));
  }
  for (size_t i = 0; i < parts.size(); ++i) t.Error += (i ? "; " : "") + parts[i];
  return t;
}

}  // namespace corvane::workspace
