// send_request: one saved request sent through a fresh workspace, reported compactly.
#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <set>

#include "core/base/base64.h"
#include "core/base/format.h"
#include "core/base/json.h"
#include "core/base/text.h"
#include "core/base/url.h"
#include "core/collection/jsonform.h"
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

// Every way a value reaches a text: as it is and escaped for a query or a path.
std::vector<std::string> spellings(std::string_view value) {
  std::vector<std::string> out = {std::string(value), base::QueryEscape(value), base::PathEscape(value),
                                  base::Escape(value, base::EscapeMode::Path)};
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Text with every listed text replaced in one pass, the longest first where two start at
// one place, so that a replacement is never searched again. found collects the replaced ones.
std::string replaceEach(std::string_view text, const std::vector<std::pair<std::string, std::string>>& pairs,
                        std::set<std::string>* found = nullptr) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const std::pair<std::string, std::string>* hit = nullptr;
    for (const auto& p : pairs) {
      if (!p.first.empty() && text.compare(i, p.first.size(), p.first) == 0 &&
          (!hit || p.first.size() > hit->first.size())) {
        hit = &p;
      }
    }
    if (!hit) {
      out.push_back(text[i++]);
      continue;
    }
    out += hit->second;
    if (found) found->insert(hit->second);
    i += hit->first.size();
  }
  return out;
}

// Every text of a report with the secret values masked.
void mask(nlohmann::json& v, const std::vector<std::pair<std::string, std::string>>& pairs) {
  if (v.is_string()) {
    v = replaceEach(v.get<std::string>(), pairs);
  } else if (v.is_array() || v.is_object()) {
    for (auto& item : v) mask(item, pairs);
  }
}

// The texts of the effective auth block, for the placeholders they hold.
std::string authText(const std::optional<collection::Auth>& auth) {
  if (!auth) return {};
  auto doc = base::ParseJSON(collection::ToJSON(*auth));
  std::string out;
  std::vector<const nlohmann::json*> todo;
  if (doc) todo.push_back(&*doc);
  while (!todo.empty()) {
    const nlohmann::json* v = todo.back();
    todo.pop_back();
    if (v->is_string()) out += v->get<std::string>() + "\n";
    if (v->is_array() || v->is_object()) {
      for (const auto& item : *v) todo.push_back(&item);
    }
  }
  return out;
}

}  // namespace

std::string headerText(const std::vector<collection::KV>& pairs) {
  std::string out;
  for (const auto& p : pairs) {
    if (!p.Disabled) out += p.Name + " " + p.Value + "\n";
  }
  return out;
}

// The placeholders of the address, headers, query, path variables and effective auth that no
// layer resolves, and those that name a secret without a value (sent as nothing).
std::vector<std::string> missingVars(const workspace::Workspace& ws, const collection::Request& r,
                                     std::string_view envFile,
                                     const std::vector<collection::Variable>& envVars) {
  auto layers = ws.VarsFor(envFile, r.RelPath);
  // A secret without a value resolves to itself here, so that it stays a placeholder.
  for (const auto& v : envVars) {
    auto it = layers.Environment.Values.find(v.Name);
    if (v.Secret && it != layers.Environment.Values.end() && it->second.empty()) {
      it->second = "{{" + v.Name + "}}";
    }
  }
  auto scope = layers.Scope();
  std::optional<collection::Auth> auth = r.Auth;
  if (auto c = collection::Load(ws.Dir)) auth = c->EffectiveAuth(r.Auth, c->FolderChain(r.RelPath));
  std::vector<std::string> out;
  for (const std::string& text : {r.URL, headerText(r.Headers), headerText(r.Params),
                                  headerText(r.PathVars), authText(auth)}) {
    for (auto& name : scope.Missing(text)) {
      if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

base::Status saveExample(workspace::Workspace& ws, collection::Request r, std::string_view name,
                         const workspace::Execution& e, collection::ExampleRequest sent,
                         const std::vector<std::pair<std::string, std::string>>& placeholders,
                         std::set<std::string>& replaced) {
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
  // The example goes into a file kept in Git: known secret values become their placeholders.
  for (auto& h : ex.Headers) h.Value = replaceEach(h.Value, placeholders, &replaced);
  if (ex.BodyEncoding.empty()) ex.Body = replaceEach(ex.Body, placeholders, &replaced);
  ex.Request = std::move(sent);
  bool existing = false;
  for (auto& old : r.Examples) {
    if (old.Name == name) {
      old = ex;
      existing = true;
    }
  }
  if (!existing) r.Examples.push_back(std::move(ex));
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
  std::vector<collection::Variable> envVars;  // with the secret values filled in
  if (!environment.empty()) {
    std::vector<std::string> names;
    bool found = false;
    for (const auto& env : (*ws)->Environments()) {
      names.push_back(env.Name);
      if (env.Name == environment || env.FileName == environment ||
          base::TrimSuffix(env.FileName, ".yaml") == environment) {
        envFile = env.FileName;
        envVars = env.Variables;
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
  if (auto missing = missingVars(**ws, *req, envFile, envVars); !missing.empty()) {
    out["unresolvedVariables"] = missing;
  }
  std::vector<std::pair<std::string, std::string>> masks, placeholders;
  // The secret values a send used: the chosen environment's secret variables, filled from
  // CORVANE_VAR_ variables or the app's store.
  for (const auto& v : envVars) {
    if (!v.Secret || v.Value.empty()) continue;
    for (auto& text : spellings(v.Value)) {
      placeholders.emplace_back(text, "{{" + v.Name + "}}");
      masks.emplace_back(std::move(text), "***");
    }
  }
  // Everything reported may carry what was sent: the address, echoed headers, errors.
  if (!masks.empty()) mask(out, masks);
  if (!saveAs.empty()) {
    if (!e.Error.empty()) {
      out["exampleSaved"] = false;
    } else if (e.Truncated) {
      out["exampleSaved"] = false;
      out["exampleNote"] = "the response was truncated, not saved";
    } else {
      std::set<std::string> replaced;
      if (auto st = saveExample(**ws, *req, saveAs, e, std::move(sent), placeholders, replaced); !st) {
        return base::Fail(st.error());
      }
      out["exampleSaved"] = true;
      if (!replaced.empty()) {
        std::string list;
        for (const auto& p : replaced) list += (list.empty() ? "" : ", ") + p;
        out["exampleNote"] = "secret values were replaced by their variables: " + list;
      }
    }
  }
  return base::WriteJSON(out, 2);
}

}  // namespace corvane::mcpserver
