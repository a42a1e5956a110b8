// send_request: one saved request sent through a fresh workspace, reported compactly.
#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "core/base/base64.h"
#include "core/base/format.h"
#include "core/base/json.h"
#include "core/base/text.h"
#include "core/contract/contract.h"
#include "core/mcpserver/tools.h"
#include "core/style/style.h"
#include "core/workspace/workspace.h"

namespace corvane::mcpserver {
namespace {

constexpr size_t kBodyCut = 20000;

// Seconds as a duration; huge values saturate far beyond any real wait instead of overflowing
// when a deadline is added to the clock.
std::chrono::nanoseconds timeoutOf(int64_t sec) {
  if (sec <= 0) return std::chrono::seconds(30);
  constexpr int64_t kMaxSec = std::chrono::nanoseconds::max().count() / 4 / 1'000'000'000;
  return std::chrono::seconds(std::min(sec, kMaxSec));
}

std::string cutBody(const std::string& body) {
  if (body.size() <= kBodyCut) return body;
  return body.substr(0, kBodyCut) +
         base::Format("\n... (%d bytes total, truncated)", int64_t(body.size()));
}

nlohmann::json contractJSON(const contract::Result& r) {
  nlohmann::json o;
  o["operation"] = r.Operation;
  if (!r.SpecError.empty()) {
    o["specError"] = r.SpecError;
  } else if (!r.Operation.empty()) {
    o["ok"] = !r.Failed();
    if (r.Problems && !r.Problems->empty()) {
      nlohmann::json list = nlohmann::json::array();
      for (const auto& p : *r.Problems) {
        std::string line = p.Path.empty() ? p.Message : p.Path + ": " + p.Message;
        list.push_back(p.Warning ? "warning: " + line : line);
      }
      o["problems"] = std::move(list);
    }
  } else {
    o["note"] = "the request is not described in the OpenAPI spec";
  }
  return o;
}

// Sorted keys throughout: nlohmann's own object keeps its members by name. Texts may hold
// invalid UTF-8 (a cut body); the base writer replaces it, so nothing here is dumped directly.
nlohmann::json reportJSON(const workspace::Execution& e) {
  nlohmann::json o;
  o["request"] = e.Method + " " + e.URL;
  if (!e.Error.empty()) {
    o["error"] = e.Error;
  } else {
    o["status"] = e.Status;
    o["statusText"] = e.StatusText;
    o["timeMs"] = int64_t(e.Timings.Total);
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& h : e.Headers) {
      auto& slot = headers[h.Name];
      slot = slot.is_string() ? slot.get<std::string>() + ", " + h.Value : h.Value;
    }
    o["headers"] = std::move(headers);
    o["body"] = e.BodyEncoding == "base64"
                    ? base::Format("(binary, %d bytes, %s)", e.Size, e.ContentType)
                    : cutBody(e.Body);
  }
  if (!e.Script.Tests.empty()) {
    nlohmann::json tests = nlohmann::json::array();
    for (const auto& t : e.Script.Tests) {
      nlohmann::json one = {{"name", t.Name}, {"passed", t.Passed}};
      if (!t.Error.empty()) one["error"] = t.Error;
      if (t.Skip) one["skip"] = true;
      tests.push_back(std::move(one));
    }
    o["tests"] = std::move(tests);
  }
  if (!e.Script.Errors.empty()) o["scriptErrors"] = e.Script.Errors;
  if (e.Contract) o["contract"] = contractJSON(*e.Contract);
  return o;
}

}  // namespace

std::string headerText(const std::vector<collection::KV>& pairs) {
  std::string out;
  for (const auto& p : pairs) {
    if (!p.Disabled) out += p.Name + " " + p.Value + "\n";
  }
  return out;
}

std::vector<std::string> missingVars(const workspace::Workspace& ws, const collection::Request& r,
                                     std::string_view envFile) {
  auto layers = ws.VarsFor(envFile, r.RelPath);
  auto scope = layers.Scope();
  std::vector<std::string> out;
  for (const std::string& text :
       {r.URL, headerText(r.Headers), headerText(r.Params), headerText(r.PathVars)}) {
    for (auto& name : scope.Missing(text)) {
      if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

base::Status saveExample(workspace::Workspace& ws, collection::Request r, std::string_view name,
                         const workspace::Execution& e, collection::ExampleRequest sent) {
  collection::Example ex;
  ex.Name = name;
  ex.Status = e.Status;
  for (const auto& h : e.Headers) {
    if (base::EqualFold(h.Name, "Content-Type")) ex.Headers.push_back(collection::KV{"Content-Type", h.Value, false, ""});
  }
  ex.Body = e.Body;
  if (e.BodyEncoding == "base64" && base::Base64Decode(e.Body)) {
    ex.BodyEncoding = "base64";
  } else if (e.ContentType.find("json") != std::string::npos) {
    if (auto [text, ok] = style::JSON(e.Body, "  "); ok) ex.Body = text;
  }
  ex.Request = std::move(sent);
  bool replaced = false;
  for (auto& old : r.Examples) {
    if (old.Name == name) {
      old = ex;
      replaced = true;
    }
  }
  if (!replaced) r.Examples.push_back(std::move(ex));
  return ws.SaveRequest(r);
}

base::Result<std::string> sendRequest(const Server& s, const base::Context& ctx,
                                      std::string_view args) {
  auto c = target(s, args);
  if (!c) return base::Fail(c.error());
  std::string path, environment, saveAs;
  int64_t timeoutSec = 0;
  if (auto st = parseArgs(args, {{.name = "path", .text = &path},
                                 {.name = "environment", .text = &environment},
                                 {.name = "save_example", .text = &saveAs},
                                 {.name = "timeout_sec", .number = &timeoutSec}});
      !st) {
    return base::Fail(st.error());
  }
  auto p = c->cleanRel(path);
  if (!p) return base::Fail(p.error());
  if (!c->exists()) return base::Fail(base::Format("no collection in %s", c->dir));
  auto store = s.Secrets ? s.Secrets : std::make_shared<AgentSecrets>(s.StateDir);
  auto ws = workspace::Workspace::Open(c->dir, store, "");
  if (!ws) return base::Fail(ws.error());
  auto req = (*ws)->Request(p->first);
  if (!req) return base::Fail(req.error());

  std::string envFile;
  if (!environment.empty()) {
    std::vector<std::string> names;
    bool found = false;
    for (const auto& env : (*ws)->Environments()) {
      names.push_back(env.Name);
      if (env.Name == environment || env.FileName == environment ||
          base::TrimSuffix(env.FileName, ".yaml") == environment) {
        envFile = env.FileName;
        found = true;
      }
    }
    if (!found) {
      std::string have;
      for (size_t i = 0; i < names.size(); ++i) have += (i ? ", " : "") + names[i];
      return base::Fail(base::Format("environment %q not found (have: %s)", environment, have));
    }
  }
  collection::ExampleRequest sent = req->ExampleRequest();
  workspace::ExecOptions opts;
  opts.Runner.Timeout = timeoutOf(timeoutSec);
  opts.Runner.FollowRedirects = true;
  opts.Runner.InsecureTLS = false;
  opts.SkipHistory = true;
  opts.NoCookies = true;
  auto e = (*ws)->Execute(ctx, *req, envFile, opts);

  nlohmann::json out = reportJSON(e);
  if (auto missing = missingVars(**ws, *req, envFile); !missing.empty()) {
    out["unresolvedVariables"] = missing;
  }
  if (!saveAs.empty()) {
    if (!e.Error.empty()) {
      out["exampleSaved"] = false;
    } else if (e.Truncated) {
      out["exampleSaved"] = false;
      out["exampleNote"] = "the response was truncated, not saved";
    } else {
      if (auto st = saveExample(**ws, *req, saveAs, e, std::move(sent)); !st) {
        return base::Fail(st.error());
      }
      out["exampleSaved"] = true;
    }
  }
  return base::WriteJSON(out, 2);
}

}  // namespace corvane::mcpserver
