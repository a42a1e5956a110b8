// Executing one saved request end to end: layers, scripts before the send, the send by type
// with the effective auth, the cancellation label, the contract check, the scripts after the
// response and the history entry.

#include "core/workspace/exec.h"

#include <algorithm>

#include "core/base/json.h"
#include "core/base/text.h"
#include "core/contract/contract.h"
#include "core/i18n/i18n.h"
#include "core/workspace/workspace.h"

namespace corvane::workspace {
namespace {

// One script source of an execution.
struct src {
  // Starts the name under which the script runs, such as "folder Users pre-request", so a result
  // can be traced to its level.
  std::string label;
  std::string pre;
  std::string post;
};

// Turns "dev.yaml" into "dev"; a name without that ending stays whole.
std::string envName(std::string_view envFile) {
  std::string_view s = envFile;
  if (s.ends_with(".yaml")) s.remove_suffix(5);
  return std::string(s);
}

// The placeholders that resolution leaves in the address: the URL with its path variables
// and the enabled query parameters, as the request is built.
std::vector<std::string> unresolvedAddress(const collection::Request& r, const vars::Scope& scope) {
  // Path variables are escaped into the path, so their values are looked at on their own.
  std::string text = r.URL;
  // Only enabled path variables that the URL really uses are added, since a leftover one cannot
  // affect the address. The space between them keeps neighbouring values from joining into one
  // placeholder.
  std::vector<std::string> used = collection::PathVarNames(r.URL);
  for (const collection::KV& p : r.PathVars) {
    if (!p.Disabled && std::find(used.begin(), used.end(), p.Name) != used.end()) text += " " + p.Value;
  }
  for (const collection::KV& p : r.Params) {
    if (!p.Disabled && !p.Name.empty()) text += "&" + p.Name + "=" + p.Value;
  }
  return scope.Missing(text);
}

}  // namespace

// Builds the view that scripts read and change. Only json, text and xml bodies are shown; for
// other types the view's body is empty. An empty method becomes GET.
script::Request toScriptRequest(const collection::Request& r) {
  script::Request v;
  v.Method = base::ToUpper(r.Method);
  if (v.Method.empty()) v.Method = "GET";
  v.URL = r.URL;
  for (const collection::KV& h : r.Headers) v.Headers.push_back({h.Name, h.Value, h.Disabled});
  if (r.Body) {
    if (r.Body->Type == "json") v.Body = r.Body->JSON;
    else if (r.Body->Type == "text") v.Body = r.Body->Text;
    else if (r.Body->Type == "xml") v.Body = r.Body->XML;
  }
  return v;
}

// Carries the scripts' changes back into the request. The header list is replaced as a whole, so
// removed headers disappear, and the fourth field of each comes back empty. Body types outside the
// cases below keep their content whatever the script set.
void applyScriptRequest(collection::Request& r, const script::Request& v) {
  r.Method = v.Method;
  r.URL = v.URL;
  r.Headers.clear();
  for (const script::Header& h : v.Headers) r.Headers.push_back({h.Key, h.Value, h.Disabled, ""});
  collection::Body b;
  if (r.Body) b = *r.Body;
  else b.Type = "none";
  // A script that sets a body on a request without one turns it into a text body; an empty one
  // leaves the type as it is.
  if (b.Type.empty() || b.Type == "none") {
    if (!v.Body.empty()) {
      b.Type = "text";
      b.Text = v.Body;
    }
  } else if (b.Type == "json") {
    b.JSON = v.Body;
  } else if (b.Type == "text") {
    b.Text = v.Body;
  } else if (b.Type == "xml") {
    b.XML = v.Body;
  }
  r.Body = std::move(b);
}

// One name takes the singular message, otherwise the names are joined as "a, b" in the plural one.
// Execute puts this in front of a failure's own text.
std::string UnsetVariables(const std::vector<std::string>& names) {
  std::string joined;
  for (size_t i = 0; i < names.size(); ++i) joined += (i ? ", " : "") + names[i];
  return names.size() == 1 ? i18n::Tf("переменная %s не задана", joined) : i18n::Tf("переменные %s не заданы", joined);
}

// Extends the response's JSON by cutting off its closing brace and adding members, so
// runner::ToJSON has to end in exactly that brace with at least one member before it.
std::string ToJSON(const Execution& e) {
  std::string out = runner::ToJSON(e);
  out.pop_back();  // the response object stays open for the execution's own members
  base::JSONWriter w;
  script::WriteJSON(w, e.Script);
  out += ",\"script\":" + w.Take();
  if (e.Contract) out += ",\"contract\":" + contract::ToJSON(*e.Contract);
  out += '}';
  return out;
}

// Works on one snapshot throughout, so edits made meanwhile do not affect a running request.
// Failures are returned inside the Execution, and the caller's request is never changed.
Execution Workspace::Execute(const base::Context& parent, const collection::Request& request,
                             std::string_view envFile, ExecOptions opts) {
  std::shared_ptr<const collection::Collection> snap = snapshot();
  // Variables passed in are shared, so the caller sees what the scripts set; Send depends on this
  // to save them.
  std::shared_ptr<script::Vars> vars =
      opts.Vars ? opts.Vars : std::make_shared<script::Vars>(NewVars(envFile));
  base::Context ctx = netCtx(parent, opts.Runner, opts.NoCookies, opts.Jar);

  std::vector<collection::FolderPtr> chain = snap->FolderChain(request.RelPath);
  vars->Folder = collection::FolderVars(chain);

  script::Info info;
  info.Environment = envName(envFile);
  info.RequestName = request.Name;
  info.RequestID = request.RelPath;
  info.Iteration = opts.Iteration;
  info.IterationCount = opts.Iterations < 1 ? 1 : opts.Iterations;

  std::vector<src> sources;
  if (!opts.NoScripts) {
    if (snap->Scripts) sources.push_back({"collection", snap->Scripts->Pre, snap->Scripts->Post});
    // Starts at 1 because the collection's scripts were added just above; folders follow in chain
    // order and the request comes last.
    for (size_t i = 1; i < chain.size(); ++i) {
      if (chain[i]->Scripts) sources.push_back({"folder " + chain[i]->Name, chain[i]->Scripts->Pre, chain[i]->Scripts->Post});
    }
    if (request.Scripts) sources.push_back({"request", request.Scripts->Pre, request.Scripts->Post});
  }

  // Scripts change this copy. History stores the original request, so replaying an entry does not
  // apply the script changes twice.
  collection::Request work = request;
  script::Request view = toScriptRequest(work);
  Execution ex;
  base::Clock::duration scriptTimeout = std::chrono::duration_cast<base::Clock::duration>(opts.ScriptTimeout);

  info.EventName = "prerequest";
  // All scripts share one view, so each sees the changes of those before it. An error does not
  // stop the loop, but it does prevent the send below.
  for (const src& s : sources) {
    ex.Script.Merge(script::Run(ctx, s.label + " pre-request", s.pre, *vars, view, nullptr, info, scriptTimeout));
  }
  applyScriptRequest(work, view);

  // Taken after the scripts, so variables they set count in the address and the auth.
  vars::Scope scope = vars->Scope();
  auto refuse = [&](std::string method, std::string error) {
    runner::Response r;
    r.Method = std::move(method);
    r.URL = scope.Resolve(work.URL);
    r.Error = std::move(error);
    return r;
  };
  runner::Response resp;
  bool addressed = false;  // the failure, if any, came from building or sending to the address
  // The order matters: script errors win over everything, and gRPC and streaming types branch off
  // before auth and the HTTP build, which serve only the remaining types.
  if (!ex.Script.Errors.empty()) {
    resp = refuse(work.Method, i18n::T("запрос не отправлен: ошибка в pre-request скрипте"));
  } else if (work.Type == "grpc") {
    resp = sendGRPC(ctx, work, envFile, *vars, opts.Runner);
    addressed = true;
  } else if (work.Type == "websocket" || work.Type == "sse") {
    std::string kind = base::ToUpper(work.Type);
    resp = refuse(kind, i18n::Tf("соединения %s открываются только в приложении (кнопка «Подключиться»)", kind));
  } else if (auto auth = resolveAuth(ctx, snap->EffectiveAuth(work.Auth, chain), *vars); !auth) {
    resp = refuse(work.Method, auth.error().message());
  } else if (auto built = runner::Build(ctx, work, *auth ? &**auth : nullptr, scope); !built) {
    resp = refuse(work.Method, built.error().message());
    addressed = true;
  } else {
    resp = runner::Send(ctx, std::move(*built), opts.Runner);
    addressed = true;
  }
  // Assigns only the response part, so the script results gathered so far stay in ex.
  static_cast<runner::Response&>(ex) = std::move(resp);

  // A deadline keeps the sender's own time-out text; only the user's cancel is relabelled.
  if (!ex.Error.empty() && !ex.Cancelled) {
    // Asks parent and not ctx, so that only a cancel from the caller is relabelled.
    if (auto err = parent.Err(); err && err->Is(base::ErrorKind::Cancelled)) {
      ex.ErrorDetail = std::move(ex.Error);
      ex.Error = i18n::T("Запрос отменён");
      ex.Cancelled = true;
    }
  }

  // An address that kept a placeholder names the variable, which a failure's own text (an
  // invalid host, say) would leave the user to guess.
  ex.Unresolved = unresolvedAddress(work, scope);
  // Refusals that never got to the address, such as a script error, keep their text, as an unset
  // variable did not cause them.
  if (addressed && !ex.Unresolved.empty() && !ex.Error.empty() && !ex.Cancelled)
    ex.Error = UnsetVariables(ex.Unresolved) + ": " + ex.Error;

  // Only a successful plain HTTP exchange is checked, and only when the collection names an
  // OpenAPI document. An empty type counts as http.
  if (ex.Error.empty() && !opts.NoContract && !base::TrimSpace(snap->OpenAPI).empty() &&
      (work.Type.empty() || work.Type == "http")) {
    if (auto c = checkContract(ctx, ex)) {
      ex.Contract = std::make_shared<const contract::Result>(std::move(*c));
      // Added as a test only when an operation was matched, so an address the contract does not
      // know adds no test.
      if (opts.ContractTest && !ex.Contract->Operation.empty()) ex.Script.Tests.push_back(contractTest(*ex.Contract));
    }
  }

  // Without a response there is nothing to test, so these scripts are skipped after a failure. An
  // HTTP error status is still a response and does not set Error by itself here.
  if (ex.Error.empty() && !sources.empty()) {
    script::Response rv;
    rv.Code = ex.Status;
    rv.Status = ex.StatusText;
    for (const runner::Header& h : ex.Headers) rv.Headers.push_back({h.Name, h.Value, false});
    // A body in another encoding is not passed on; scripts then see an empty one.
    if (ex.BodyEncoding == "utf8") rv.Body = ex.Body;
    rv.ResponseTime = ex.Timings.Total;
    rv.ResponseSize = ex.Size;
    info.EventName = "test";
    for (const src& s : sources) {
      ex.Script.Merge(script::Run(ctx, s.label + " post-response", s.post, *vars, view, &rv, info, scriptTimeout));
    }
  }

  // Failed requests are recorded too, with their final error text; a history write that fails does
  // not affect the result.
  if (!opts.SkipHistory && History) {
    history::Entry e;
    e.Time = base::Time::Now();
    e.RelPath = request.RelPath;
    e.Name = request.Name;
    e.Method = ex.Method;
    e.URL = ex.URL;
    e.Status = ex.Status;
    e.DurationMs = ex.Timings.Total;
    e.Error = ex.Error;
    e.Request = request;
    (void)History->Add(std::move(e));
  }
  return ex;
}

// Creates the variables itself so that it can save what the scripts changed. If saving fails, the
// response is still returned and the problem is listed among the script errors.
Execution Workspace::Send(const base::Context& ctx, const collection::Request& request, std::string_view envFile,
                          runner::Options opts) {
  ExecOptions eo;
  eo.Runner = std::move(opts);
  eo.Vars = std::make_shared<script::Vars>(NewVars(envFile));
  Execution ex = Execute(ctx, request, envFile, eo);
  if (auto st = PersistVars(envFile, *eo.Vars); !st) {
    ex.Script.Errors.push_back(i18n::Tf("сохранение переменных: %v", st.error().message()));
  }
  return ex;
}

}  // namespace corvane::workspace
