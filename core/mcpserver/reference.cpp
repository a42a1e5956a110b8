// get_api_reference: a collection, or one folder of it, as one Markdown document for someone
// who writes a client. Values are shown as written, so secrets never enter it.
#include <algorithm>

#include "core/base/format.h"
#include "core/base/text.h"
#include "core/mcpserver/tools.h"

namespace corvane::mcpserver {
namespace {

constexpr size_t kCut = 3000;

// The limit counts bytes of the text alone: 3000 pass unchanged, while 3001 lose the last one and
// gain the marker, which comes on top of the limit.
std::string cut(std::string_view text) {
  if (text.size() <= kCut) return std::string(text);
  return std::string(text.substr(0, kCut)) + "\n… (truncated)";
}

// Markdown has six heading levels, so folders nested deeper than that share the sixth.
std::string heading(int level) { return std::string(std::min(level, 6), '#'); }

std::string trimmed(std::string_view s) { return std::string(base::TrimSpace(s)); }

// A secret variable is listed by name only; its Value is not read here, even when it is filled.
void writeVars(std::string& doc, const std::vector<collection::Variable>& vars) {
  for (const auto& v : vars) {
    doc += v.Secret ? base::Format("- `%s`: (secret, set by the user)\n", v.Name)
                    : base::Format("- `%s` = `%s`\n", v.Name, v.Value);
  }
}

// An empty list writes nothing, not even its title. Disabled entries are listed and marked as
// optional, whereas bodyText leaves them out.
void writeList(std::string& doc, std::string_view title, const std::vector<collection::KV>& list) {
  if (list.empty()) return;
  doc += base::Format("\n%s:\n\n", title);
  for (const auto& kv : list) {
    std::string suffix = kv.Disabled ? " (optional)" : "";
    if (kv.Type == "file") suffix += " (file)";
    doc += base::Format("- `%s`: `%s`%s\n", kv.Name, kv.Value, suffix);
  }
}

// The type is looked at before the method, so an sse request reads "GET (SSE)" whatever its Method
// holds. An empty method counts as GET.
std::string methodLabel(const collection::Request& r) {
  if (r.Type == "sse") return "GET (SSE)";
  if (r.Type == "grpc") return "gRPC";
  if (r.Type == "graphql") return "POST (GraphQL)";
  if (r.Type == "websocket") return "WebSocket";
  return r.Method.empty() ? "GET" : r.Method;
}

// Appends one request as a section: address, auth, parameters, body, protocol parts, docs, then
// the recorded examples. A request of type "invalid" leaves no trace, not even a heading.
void writeRequest(std::string& doc, const collection::Collection& c, const collection::Request& r,
                  int level) {
  if (r.Type == "invalid") return;
  doc += "\n" + heading(level) + " " + r.Name + "\n\n";
  // The two spaces before the line break force a new line in Markdown; without them the file would
  // run on in the same paragraph.
  doc += base::Format("`%s %s`  \nFile: `%s`\n", methodLabel(r), r.URL, r.RelPath);
  // The auth is worked out from the request's own setting together with the folders on its path,
  // so the reader sees what applies here and need not look up parents.
  auto auth = c.EffectiveAuth(r.Auth, c.FolderChain(r.RelPath));
  doc += auth ? base::Format("Auth: %s\n", describeAuth(*auth)) : std::string("Auth: none\n");
  writeList(doc, "Path variables", r.PathVars);
  writeList(doc, "Query", r.Params);
  writeList(doc, "Headers", r.Headers);
  if (r.Body) {
    // The type decides which field is written. Fields filled for another type are ignored, and an
    // unknown type writes no body.
    const auto& b = *r.Body;
    if (b.Type == "json") doc += base::Format("\nBody (JSON):\n\n```json\n%s\n```\n", trimmed(b.JSON));
    if (b.Type == "text") doc += base::Format("\nBody (text):\n\n```\n%s\n```\n", trimmed(b.Text));
    if (b.Type == "xml") doc += base::Format("\nBody (XML):\n\n```xml\n%s\n```\n", trimmed(b.XML));
    if (b.Type == "form") writeList(doc, "Body (form-urlencoded)", b.Form);
    if (b.Type == "multipart") writeList(doc, "Body (multipart/form-data)", b.Multipart);
    if (b.Type == "binary") doc += base::Format("\nBody: binary file `%s`\n", b.File);
  }
  if (r.GraphQL) {
    doc += base::Format("\n```graphql\n%s\n```\n", trimmed(r.GraphQL->Query));
    if (!r.GraphQL->Variables.empty()) {
      doc += base::Format("\nVariables:\n\n```json\n%s\n```\n", trimmed(r.GraphQL->Variables));
    }
  }
  if (r.GRPC) {
    doc += base::Format("\nMethod `%s`", r.GRPC->Method);
    // Without a message the open "Method" line still needs its line break, or the next block would
    // be glued to it.
    doc += r.GRPC->Message.empty()
               ? std::string("\n")
               : base::Format(", message:\n\n```json\n%s\n```\n", trimmed(r.GRPC->Message));
  }
  if (r.WebSocket) {
    for (const auto& m : r.WebSocket->Messages) {
      doc += base::Format("\nMessage %s:\n\n```\n%s\n```\n", m.Name, trimmed(m.Body));
    }
  }
  if (!base::TrimSpace(r.Docs).empty()) doc += "\n" + trimmed(r.Docs) + "\n";
  // Taken once, before the examples, as the text each example's sent body is compared with.
  std::string own = bodyText(r.Body);
  for (const auto& ex : r.Examples) {
    std::string type;
    for (const auto& h : ex.Headers) {
      // Header names are matched without regard to case. If several match, the last one wins.
      if (base::EqualFold(h.Name, "Content-Type")) type = h.Value;
    }
    doc += base::Format("\nResponse %d — %s", ex.Status, ex.Name);
    if (!type.empty()) doc += base::Format(" (%s)", type);
    doc += ":\n";
    if (ex.Request && ex.Request->Body) {
      // The sent body is worth showing only where it differs from the request's own. Both sides
      // come from bodyText, so white space around a text body makes no difference.
      if (std::string sent = bodyText(ex.Request->Body); sent != own) {
        doc += base::Format("\nSent body:\n\n```\n%s\n```\n", cut(sent));
      }
    }
    for (const auto& ev : ex.Events) {
      // Incoming events get a left arrow and outgoing ones a right arrow; a kind other than these
      // two is printed as it is.
      std::string arrow = ev.Kind == "in" ? "←" : ev.Kind == "out" ? "→" : ev.Kind;
      std::string name = ev.Name.empty() ? "" : " [" + ev.Name + "]";
      doc += base::Format("- %s%s `%s`\n", arrow, name, cut(base::TrimSpace(ev.Data)));
    }
    // Base64 text would tell a reader nothing, so a fixed note stands in for it.
    if (ex.BodyEncoding == "base64") {
      doc += "\n(binary body)\n";
    } else if (std::string body = trimmed(ex.Body); !body.empty()) {
      // Without a helpful content type the first character decides: a body of [1] gets a json
      // fence. This relies on the body being trimmed already.
      bool json = type.find("json") != std::string::npos || body.starts_with('{') ||
                  body.starts_with('[');
      doc += base::Format("\n```%s\n%s\n```\n", json ? "json" : "", cut(body));
    }
  }
}

// Recurses through the folder tree, with depth setting the heading level. apiReference starts at
// 1: a chosen folder gets level 2 and its requests level 3, and each folder further down adds one.
void walk(std::string& doc, const collection::Collection& c, const collection::Folder& f, int depth) {
  int level = depth + 1;
  // The root is recognised by address, not by name. It gets no heading or variables here, since
  // apiReference has already written the collection's title and variables.
  if (&f != c.Root.get()) {
    doc += "\n" + heading(level) + " " + f.Name + "\n";
    if (!f.Variables.empty()) {
      doc += "\nFolder variables:\n\n";
      writeVars(doc, f.Variables);
    }
  }
  for (const auto& item : f.Items()) {
    if (item.Folder) {
      walk(doc, c, *item.Folder, level);
    } else {
      writeRequest(doc, c, *item.Request, depth + 2);
    }
  }
}

}  // namespace

// A type whose settings are absent is described by its bare name, and so is a type not listed
// here; the null checks before each access make that possible.
std::string describeAuth(const collection::Auth& a) {
  const std::string& t = a.Type;
  if (t == "none") return "none";
  if (t == "basic") return a.Basic ? "Basic (username and password)" : t;
  if (t == "bearer") {
    return a.Bearer ? base::Format("Bearer token `%s` in Authorization", a.Bearer->Token) : t;
  }
  if (t == "apikey") {
    if (!a.APIKey) return t;
    return base::Format("API key `%s` = `%s` in a %s", a.APIKey->Key, a.APIKey->Value,
                        a.APIKey->In == "query" ? "query parameter" : "header");
  }
  if (t == "jwt") {
    if (!a.JWT) return t;
    if (a.JWT->AddTo == "query") {
      // An empty parameter name is shown as "token".
      return base::Format("JWT (%s) in query parameter `%s`", a.JWT->Algorithm,
                          a.JWT->QueryParam.empty() ? "token" : a.JWT->QueryParam);
    }
    return base::Format("JWT (%s) in Authorization", a.JWT->Algorithm);
  }
  if (t == "oauth2") {
    return a.OAuth2 ? base::Format("OAuth 2.0 %s, token URL `%s`", a.OAuth2->GrantType,
                                   a.OAuth2->AccessTokenURL)
                    : t;
  }
  if (t == "digest") return a.Digest ? "HTTP Digest (username and password, answers the 401 challenge)" : t;
  if (t == "awsv4") {
    return a.AWSV4 ? base::Format("AWS Signature V4, region `%s`, service `%s`", a.AWSV4->Region,
                                  a.AWSV4->Service)
                   : t;
  }
  if (t == "ntlm") return a.NTLM ? "NTLM (Windows username and password, handshake on every send)" : t;
  if (t == "oauth1") {
    if (!a.OAuth1) return t;
    const std::string& to = a.OAuth1->AddTo;
    // An empty signature method is shown as HMAC-SHA1, and a place other than query or body is
    // shown as the Authorization header.
    return base::Format("OAuth 1.0 (%s) in %s",
                        a.OAuth1->SignatureMethod.empty() ? "HMAC-SHA1" : a.OAuth1->SignatureMethod,
                        to == "query" || to == "body" ? to : "Authorization");
  }
  return t;
}

// Gives a body as one plain text for comparing and showing. No body gives an empty text, and a
// binary body gives its file name, not the file's content.
std::string bodyText(const std::optional<collection::Body>& b) {
  if (!b) return "";
  if (b->Type == "json") return trimmed(b->JSON);
  if (b->Type == "text") return trimmed(b->Text);
  if (b->Type == "xml") return trimmed(b->XML);
  if (b->Type == "binary") return "file " + b->File;
  // Reached for form, multipart and unknown types. Both lists are joined without URL encoding and
  // without disabled entries: a=1, a disabled b=2 and c=3 give a=1&c=3.
  std::string out;
  for (const auto* list : {&b->Form, &b->Multipart}) {
    for (const auto& kv : *list) {
      if (kv.Disabled) continue;
      if (!out.empty()) out += "&";
      out += kv.Name + "=" + kv.Value;
    }
  }
  return out;
}

// Picks the collection, loads it and finds the folder before writing anything, so a failure
// returns an error and never half a document.
base::Result<std::string> apiReference(const Server& s, std::string_view args) {
  auto c = target(s, args);
  if (!c) return base::Fail(c.error());
  std::string folder;
  if (auto st = parseArgs(args, {{.name = "folder", .text = &folder}}); !st) return base::Fail(st.error());
  auto loaded = c->load();
  if (!loaded) return base::Fail(loaded.error());
  const auto& col = *loaded;
  // Slashes around the name do not matter: /users/ and users mean the same folder. An empty name
  // selects the whole collection.
  std::string name(base::Trim(folder, "/"));
  collection::FolderPtr start = col.Root;
  if (!name.empty()) {
    start = col.FindFolder(name);
    if (!start) return base::Fail(base::Format("folder %q not found", name));
  }
  std::string doc = base::Format("# %s\n\nCollection: %s\n", col.Name, c->dir);
  if (!col.Variables.empty()) {
    doc += "\n## Collection variables\n\n";
    writeVars(doc, col.Variables);
  }
  // Variables, environments and the default auth are written even when one folder was asked for,
  // because its requests may refer to them.
  for (const auto& env : col.Environments) {
    doc += base::Format("\n## Environment %s\n\n", env.Name);
    writeVars(doc, env.Variables);
  }
  if (col.Auth) doc += base::Format("\n## Auth\n\nCollection default: %s\n", describeAuth(*col.Auth));
  // An unknown folder has already failed above, so a null start can only be a collection without a
  // root; its document ends after the general sections.
  if (start) walk(doc, col, *start, 1);
  return doc;
}

}  // namespace corvane::mcpserver
