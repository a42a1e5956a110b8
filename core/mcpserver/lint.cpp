// Request, example, collection and scenario checks of the linter.
#include "core/mcpserver/lint.h"

#include <re2/re2.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "core/base/json.h"
#include "core/base/text.h"
#include "core/base/url.h"
#include "core/jsonpath/jsonpath.h"
#include "core/style/style.h"

namespace corvane::mcpserver {

namespace {
// Tables and patterns, built once and only read afterwards.
const std::set<std::string, std::less<>> kRequestTypes = {"http", "graphql", "websocket", "sse", "grpc"};
// Upper case, since request() converts the method before the lookup: "get" passes. A method not
// listed here is only a warning.
const std::set<std::string, std::less<>> kMethods = {"GET",     "POST",  "PUT",    "PATCH",  "DELETE",
                                                     "HEAD",    "OPTIONS", "TRACE", "CONNECT"};
// The empty type is accepted and treated like "none" in request(). The lookup is case-sensitive,
// so "JSON" is an error.
const std::set<std::string, std::less<>> kBodyTypes = {"",     "none",      "json",  "text",
                                                       "xml",  "form",      "multipart", "binary"};
const std::set<std::string, std::less<>> kCheckOps = {"", "exists", "missing", "equals", "notEquals", "contains"};
// There is no empty entry here, unlike in the tables around it: an event must state its kind.
const std::set<std::string, std::less<>> kEventKinds = {"in", "out", "open", "close", "error", "info"};
const std::set<std::string, std::less<>> kExtractSources = {"", "body", "header", "status"};

// Captures the name without surrounding spaces: "{{ baseUrl }}" gives "baseUrl". A name holds no
// spaces or braces, so "{{a b}}" does not match.
const RE2& placeholder() {
  static const RE2 re(R"(\{\{\s*([^{}\s]+)\s*\}\})");
  return re;
}
// Captures the quoted name in calls such as pm.environment.set("token", value), here "token". A
// name that the script computes is not found.
const RE2& scriptAssignment() {
  static const RE2 re(
      R"((?:pm\.environment\.set\(|pm\.variables\.set\(|pm\.collectionVariables\.set\(|pm\.globals\.set\()\s*['"`]([^'"`]+))");
  return re;
}

bool blank(std::string_view s) { return base::TrimSpace(s).empty(); }

// Adds the variable names that either script sets. The input only views text, which must therefore
// live until the loop ends; each match moves the input forward, so the loop stops at the last one.
void scriptNames(const std::optional<collection::Scripts>& s, std::set<std::string>& known) {
  if (!s) return;
  std::string text = s->Pre + "\n" + s->Post;
  re2::StringPiece input(text);
  std::string name;
  while (RE2::FindAndConsume(&input, scriptAssignment(), &name)) known.insert(name);
}

// Goes through the folder, its requests and its subfolders. A name set by any script counts as
// known for all requests, whatever order they run in.
void folderNames(const collection::FolderPtr& f, std::set<std::string>& known) {
  if (!f) return;
  scriptNames(f->Scripts, known);
  for (const auto& r : f->Requests) scriptNames(r->Scripts, known);
  for (const auto& sub : f->Folders) folderNames(sub, known);
}

// The line break keeps a name from running across two values: "{{na" followed by "me}}" does not
// become {{name}}.
void add(std::string& out, std::string_view piece) {
  out.append(piece);
  out.push_back('\n');
}

void addKVs(std::string& out, const std::vector<collection::KV>& list) {
  for (const auto& kv : list) {
    // A disabled entry is left out, so a variable used only there is not reported as undefined.
    if (kv.Disabled) continue;
    add(out, kv.Name);
    add(out, kv.Value);
  }
}

}  // namespace

// Gives the texts of one severity in the order they were found: errors for true, warnings for
// false.
std::vector<std::string> issues::pick(bool err) const {
  std::vector<std::string> out;
  for (const auto& i : list) {
    if (i.err == err) out.push_back(i.text);
  }
  return out;
}

// Copies the collection and gathers the names that may be used in any request. Folder variables
// are left out on purpose, as they hold only below their folder; request() adds them for the
// request at hand. A null collection gives a linter for an empty one.
linter newLinter(const collection::Collection* c) {
  linter l;
  if (c) l.col = *c;
  // The walk and the script search start at Root, so it is filled in even for an empty collection.
  if (!l.col.Root) l.col.Root = std::make_shared<const collection::Folder>();
  for (const auto& v : l.col.Variables) l.known.insert(v.Name);
  // A variable of a single environment is enough to make the name known, even if the other
  // environments lack it.
  for (const auto& e : l.col.Environments) {
    for (const auto& v : e.Variables) l.known.insert(v.Name);
  }
  scriptNames(l.col.Scripts, l.known);
  folderNames(l.col.Root, l.known);
  // Values that scenario steps set or extract can fill placeholders in requests, so their names
  // count as defined too.
  for (const auto& s : l.col.Scenarios) {
    for (const auto& step : s.Steps) {
      for (const auto& kv : step.Set) l.known.insert(kv.Name);
      for (const auto& x : step.Extract) l.known.insert(x.Name);
    }
  }
  return l;
}

// Joins the values in which request() looks for placeholders into one text, one per line. A new
// field that may hold variables must be added here, or undefined names in it go unnoticed.
std::string requestText(const collection::Request& r) {
  std::string out;
  add(out, r.URL);
  addKVs(out, r.Params);
  addKVs(out, r.PathVars);
  addKVs(out, r.Headers);
  // The fields are added whatever the body type says, so text kept in a field of another type is
  // searched too.
  if (r.Body) {
    add(out, r.Body->JSON);
    add(out, r.Body->Text);
    add(out, r.Body->XML);
    add(out, r.Body->File);
    addKVs(out, r.Body->Form);
    addKVs(out, r.Body->Multipart);
  }
  if (r.Auth) {
    // Likewise, each auth section that is present is added, without regard to which one is
    // selected.
    const auto& a = *r.Auth;
    if (a.Basic) {
      add(out, a.Basic->Username);
      add(out, a.Basic->Password);
    }
    if (a.Bearer) add(out, a.Bearer->Token);
    if (a.APIKey) {
      add(out, a.APIKey->Key);
      add(out, a.APIKey->Value);
    }
    if (a.JWT) {
      for (const auto* s : {&a.JWT->Algorithm, &a.JWT->Secret, &a.JWT->Payload, &a.JWT->Headers,
                            &a.JWT->QueryParam}) {
        add(out, *s);
      }
    }
    if (a.OAuth2) {
      const auto& o = *a.OAuth2;
      for (const auto* s : {&o.AccessTokenURL, &o.AuthURL, &o.ClientID, &o.ClientSecret, &o.Scope,
                            &o.Audience, &o.Username, &o.Password, &o.RedirectURI}) {
        add(out, *s);
      }
    }
    if (a.Digest) {
      add(out, a.Digest->Username);
      add(out, a.Digest->Password);
    }
    if (a.NTLM) {
      for (const auto* s : {&a.NTLM->Username, &a.NTLM->Password, &a.NTLM->Domain, &a.NTLM->Workstation}) {
        add(out, *s);
      }
    }
    if (a.AWSV4) {
      const auto& w = *a.AWSV4;
      for (const auto* s : {&w.AccessKey, &w.SecretKey, &w.SessionToken, &w.Region, &w.Service}) {
        add(out, *s);
      }
    }
    if (a.OAuth1) {
      const auto& o = *a.OAuth1;
      for (const auto* s : {&o.ConsumerKey, &o.ConsumerSecret, &o.Token, &o.TokenSecret,
                            &o.SignatureMethod, &o.Realm}) {
        add(out, *s);
      }
    }
  }
  if (r.GraphQL) add(out, r.GraphQL->Variables);
  if (r.GRPC) {
    add(out, r.GRPC->Message);
    addKVs(out, r.GRPC->Metadata);
  }
  if (r.WebSocket) {
    for (const auto& m : r.WebSocket->Messages) add(out, m.Body);
  }
  return out;
}

// Replaces each placeholder by 0 before parsing, which fits both as a value and inside a string:
// {"id": {{id}}} becomes {"id": 0}, and "a-{{x}}" becomes "a-0". Works on a copy, so the caller's
// text stays as it is.
bool validJSON(std::string_view text) {
  std::string s(text);
  RE2::GlobalReplace(&s, placeholder(), "0");
  return base::ParseJSON(s, {.keepNumbers = true}).has_value();
}

// Names at most 15 paths to keep a hint short: 17 paths give the first 15 and " and 2 more".
std::string list(const std::vector<std::string>& paths) {
  std::string out;
  size_t n = std::min<size_t>(paths.size(), 15);
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ", ";
    out += paths[i];
  }
  if (paths.size() > 15) out += base::Format(" and %d more", paths.size() - 15);
  return out;
}

// Runs all checks and collects what they find instead of stopping at the first. The first argument
// of add is the severity: true for an error, false for a warning. It leaves the linter's counters
// and hints alone; collection() keeps those.
issues linter::request(const collection::Request& r) {
  issues is;
  const std::string& f = r.RelPath;
  const std::string& type = r.Type;
  std::string method = base::ToUpper(r.Method);
  if (blank(r.Name)) is.add(true, f, "name is required");
  if (!kRequestTypes.count(type)) {
    is.add(true, f, "type %q is not one of http, graphql, websocket, sse, grpc", type);
  }
  if (blank(r.URL)) is.add(true, f, "url is required");
  if (type == "http") {
    if (r.Method.empty()) {
      is.add(false, f, "method is empty (GET is used)");
    } else if (!kMethods.count(method)) {
      is.add(false, f, "unusual method %q", r.Method);
    }
  }
  // The test for a missing section comes first, so the query is only read when there is one. The
  // gRPC check below works the same way.
  if (type == "graphql" && (!r.GraphQL || blank(r.GraphQL->Query))) {
    is.add(true, f, "graphql.query is required for type graphql");
  }
  if (type == "grpc" && (!r.GRPC || r.GRPC->Method.find('/') == std::string::npos)) {
    is.add(true, f, "grpc.method is required (package.Service/Method)");
  }
  // Empty variables are fine and are ruled out before parsing.
  if (r.GraphQL && !r.GraphQL->Variables.empty() && !validJSON(r.GraphQL->Variables)) {
    is.add(false, f, "graphql.variables is not valid JSON");
  }
  if (r.Body) {
    const auto& b = *r.Body;
    if (!kBodyTypes.count(b.Type)) {
      is.add(true, f, "body.type %q is not one of none, json, text, xml, form, multipart, binary", b.Type);
    }
    // A blank body is not reported; only text that is there must parse.
    if (b.Type == "json" && !blank(b.JSON) && !validJSON(b.JSON)) {
      is.add(false, f, "body.json is not valid JSON");
    }
    if (b.Type == "binary" && b.File.empty()) is.add(true, f, "body.file is required for a binary body");
    if (method == "GET" && !b.Type.empty() && b.Type != "none" && type == "http") {
      is.add(false, f, "GET request with a body: most servers ignore it");
    }
  }
  is.append(auth(f, r.Auth));
  // The host and query checks are for these types only; websocket and grpc URLs are not held to
  // them.
  if (type == "http" || type == "graphql" || type == "sse") {
    std::string_view url = base::TrimSpace(std::string_view(r.URL));
    // A URL such as {{baseUrl}}/orders takes its host from a variable, which is what the warning
    // asks for. A URL that does not parse is passed over here.
    if (!url.starts_with("{{")) {
      if (auto u = base::ParseURL(url); u && !u->host.empty()) {
        std::string host = u->Hostname();
        if (host != "localhost" && host != "127.0.0.1") {
          is.add(false, f,
                 "the url has a fixed host %q: use a variable such as {{baseUrl}} so environments "
                 "can switch it",
                 u->host);
        }
      }
    }
    if (r.URL.find('?') != std::string::npos) {
      is.add(false, f, "the url has a query string: put query parameters in params");
    }
  }
  // The two path variable checks complement each other: for /orders/:id, an entry id without a
  // value is reported here, and a missing entry by the check below.
  for (const auto& pv : r.PathVars) {
    if (pv.Value.empty()) is.add(false, f, "path variable :%s has no value", pv.Name);
  }
  if (type != "grpc") {
    for (const auto& name : collection::PathVarNames(r.URL)) {
      bool has = std::any_of(r.PathVars.begin(), r.PathVars.end(),
                             [&](const collection::KV& kv) { return kv.Name == name; });
      if (!has) is.add(false, f, "path variable :%s has no entry in pathVars", name);
    }
  }
  for (const auto& h : r.Headers) {
    std::string lower = base::ToLower(h.Name);
    // Matched on the lower-case name, partly by substring, so X-Api-Key and X-Auth-Token are both
    // covered. A placeholder anywhere in the value is enough to pass, as in "Bearer {{token}}".
    bool sensitive = lower == "authorization" || lower == "cookie" ||
                     lower.find("api-key") != std::string::npos ||
                     lower.find("token") != std::string::npos;
    if (sensitive && !h.Value.empty() && h.Value.find("{{") == std::string::npos) {
      is.add(false, f, "header %s has a literal value: if it is a real credential, move it to a secret variable",
             h.Name);
    }
  }
  // Undefined variables.
  std::set<std::string> defined = known;
  if (auto vars = collection::FolderVars(col.FolderChain(r.RelPath))) {
    for (const auto& [k, v] : *vars) defined.insert(k);
  }
  std::set<std::string> missing;
  std::string text = requestText(r);
  re2::StringPiece input(text);
  std::string name;
  while (RE2::FindAndConsume(&input, placeholder(), &name)) {
    // Names that start with $ are not looked up among the defined variables.
    if (name.starts_with('$') || defined.count(name)) continue;
    // The set names each missing variable once and in sorted order, however often the request uses
    // it.
    missing.insert("{{" + name + "}}");
  }
  if (!missing.empty()) {
    std::string joined;
    for (const auto& m : missing) joined += (joined.empty() ? "" : ", ") + m;
    is.add(false, f,
           "undefined variables %s: add them to corvane.yaml variables or an environment (fine if "
           "they come from a data file or --var)",
           joined);
  }
  if (col.Style) {
    for (const auto& s : style::Check(&r, col.Style)) is.add(false, f, "style: %s", s.Message);
    // Format changes the request it is given, so it gets a copy; its result tells whether the
    // stored bodies differ from the style.
    collection::Request copy = r;
    if (style::Format(&copy, col.Style)) {
      is.add(false, f, "style: bodies are not formatted by the collection style; they are formatted on the next write");
    }
  }
  std::set<std::string> exampleNames;
  for (size_t i = 0; i < r.Examples.size(); ++i) {
    const auto& ex = r.Examples[i];
    std::string label = base::Format("%s examples[%d]", f, i);
    if (blank(ex.Name)) is.add(true, label, "name is required");
    // Both bounds are valid: 100 and 599 pass, 0 and 600 do not.
    if (ex.Status < 100 || ex.Status > 599) is.add(true, label, "status %d is not an HTTP status", ex.Status);
    // insert reports false from the second use of a name on, so the first example with it is not
    // flagged. The comparison is exact, and two examples without a name count as duplicates too.
    if (!exampleNames.insert(ex.Name).second) {
      is.add(false, label, "duplicate example name %q (the mock server picks examples by name)", ex.Name);
    }
    if (!ex.BodyEncoding.empty() && ex.BodyEncoding != "base64") {
      is.add(true, label, "bodyEncoding must be empty or base64");
    }
    // Only requests that send a body need it recorded in the example; GraphQL always does, even
    // without a body section.
    bool hasBody = r.Body && !r.Body->Type.empty() && r.Body->Type != "none";
    if (!ex.Request && (hasBody || type == "graphql")) {
      is.add(false, label, "no request: add request (method, url, body) with the body that produced this response");
    }
    for (size_t j = 0; j < ex.Events.size(); ++j) {
      if (!kEventKinds.count(ex.Events[j].Kind)) {
        // Examples and events are numbered from 0, so a label reads like "orders/get.yaml
        // examples[0] events[2]". Scenario steps count from 1.
        is.add(true, base::Format("%s events[%d]", label, j),
               "kind %q must be in, out, open, close, error or info", ex.Events[j].Kind);
      }
    }
  }
  return is;
}

// Checks everything but the scenarios, which the caller passes to scenario() one by one. Besides
// returning issues it raises folders and requests and appends to hints, so a second call on the
// same linter would count everything twice.
issues linter::collection() {
  issues is;
  for (const auto& p : col.Problems) is.add(true, p.RelPath, "cannot be read: %s", p.Error);
  is.append(auth("corvane.yaml", col.Auth));
  for (const auto& e : col.Environments) {
    for (const auto& v : e.Variables) {
      if (v.Secret && !v.Value.empty()) {
        // The message gives the variable's name but not its value, so the secret is not repeated
        // in the output.
        is.add(true, "environments/" + e.FileName,
               "secret variable %q has a value in the file (it is committed to Git): remove the value",
               v.Name);
      }
    }
  }
  std::vector<std::string> noDocs, noExamples;
  // A std::function, because the lambda calls itself for subfolders.
  std::function<void(const collection::FolderPtr&)> walk = [&](const collection::FolderPtr& folder) {
    if (!folder) return;
    // The root has an empty path: it is not counted as a folder, and it has no folder.yaml to
    // check.
    if (!folder->RelPath.empty()) {
      ++folders;
      is.append(auth(folder->RelPath + "/folder.yaml", folder->Auth));
    }
    // Made anew for each folder, so equal names clash only within one folder. They are compared in
    // lower case: "Get order" and "get order" clash.
    std::map<std::string, std::string> names;
    for (const auto& r : folder->Requests) {
      // Skipped before counting; request() would otherwise report "invalid" as an unknown type.
      if (r->Type == "invalid") continue;
      ++requests;
      is.append(request(*r));
      std::string lower = base::ToLower(r->Name);
      if (auto it = names.find(lower); it != names.end()) {
        is.add(false, r->RelPath, "same name as %s in this folder", it->second);
      }
      // Always stores the latest path, so with three equal names the second refers to the first
      // and the third to the second.
      names[lower] = r->RelPath;
      if (blank(r->Docs)) noDocs.push_back(r->RelPath);
      if (r->Examples.empty() && (r->Type == "http" || r->Type == "graphql")) {
        noExamples.push_back(r->RelPath);
      }
    }
    for (const auto& sub : folder->Folders) walk(sub);
  };
  walk(col.Root);
  // Missing docs and examples become one hint each for the whole collection, kept apart from the
  // returned issues so that they count neither as errors nor as warnings.
  if (!noDocs.empty()) hints.push_back(base::Format("%d request(s) without docs: %s", noDocs.size(), list(noDocs)));
  if (!noExamples.empty()) {
    hints.push_back(base::Format("%d request(s) without examples: %s", noExamples.size(), list(noExamples)));
  }
  return is;
}

// Checks one scenario against the linter's own copy of the collection, where the steps' requests
// are looked up.
issues linter::scenario(const std::string& file, const collection::Scenario& s) {
  issues is;
  if (blank(s.Name)) is.add(true, file, "name is required");
  if (s.Steps.empty()) is.add(false, file, "no steps");
  for (size_t i = 0; i < s.Steps.size(); ++i) {
    const auto& step = s.Steps[i];
    std::string label = base::Format("%s: step %d", file, i + 1);
    // A step without a request is a pause and needs a delay of at least 1. Its other fields are
    // not checked.
    if (step.Request.empty()) {
      if (step.Delay < 1) {
        is.add(true, label, "set request (a collection-relative path like auth/login.yaml) or delay for a pause");
      }
      continue;
    }
    auto found = col.FindRequest(step.Request);
    if (!found.Request) {
      // This case must come first, since the next one reads the type through the pointer.
      is.add(true, label, "request %s not found in the collection", step.Request);
    } else if (found.Request->Type == "websocket" || found.Request->Type == "sse") {
      is.add(true, label, "%s is a %s request: scenarios run HTTP, GraphQL and gRPC requests",
             step.Request, found.Request->Type);
    }
    for (const auto& x : step.Extract) {
      if (x.Name.empty()) is.add(true, label, "extract: name is required");
      // An empty source means body. The path is tried on a null JSON value: what counts is whether
      // it is a well-formed path, not whether it finds anything.
      if (x.From.empty() || x.From == "body") {
        if (x.Path.empty() || !jsonpath::Get(nlohmann::json(), x.Path)) {
          is.add(true, label, "extract %s: path must be a JSON path like $.token or $.items[0].id", x.Name);
        }
      } else if (x.From == "header") {
        if (x.Path.empty()) is.add(true, label, "extract %s: path is the header name", x.Name);
      } else if (x.From != "status") {
        // A status extract gets here without a complaint, as it needs no path.
        is.add(true, label, "extract %s: from must be body, header or status", x.Name);
      }
    }
    if (step.Expect) {
      // The operator and the path are checked separately, so one entry can give two errors. The
      // path is tested on a null value, as for extract above.
      for (const auto& c : step.Expect->Body) {
        if (!kCheckOps.count(c.Op)) {
          is.add(true, label, "check %s: op must be exists, missing, equals, notEquals or contains", c.Path);
        }
        if (c.Path.empty() || !jsonpath::Get(nlohmann::json(), c.Path)) {
          is.add(true, label, "check: path must be a JSON path like $.id");
        }
      }
    }
  }
  return is;
}

}  // namespace corvane::mcpserver
