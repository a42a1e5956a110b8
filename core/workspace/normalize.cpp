// Request, auth, scripts, variable and style normalisation.

#include "core/workspace/normalize.h"

#include <algorithm>

#include "core/base/text.h"

namespace corvane::workspace {
namespace {

using collection::KV;

// A row is empty only when both name and value are missing. The test is exact, so whitespace
// counts as content, and flags such as Disabled play no part.
bool Empty(const KV& kv) { return kv.Name.empty() && kv.Value.empty(); }

std::vector<KV> DropEmpty(const std::vector<KV>& rows) {
  std::vector<KV> out;
  out.reserve(rows.size());
  for (const KV& kv : rows) {
    if (!Empty(kv)) out.push_back(kv);
  }
  return out;
}

bool Blank(std::string_view s) { return base::TrimSpace(s).empty(); }

}  // namespace

std::optional<collection::Auth> normAuth(const std::optional<collection::Auth>& auth, AuthLevel level) {
  if (!auth || auth->Type.empty()) return std::nullopt;
  const std::string& t = auth->Type;
  // The levels drop opposite words because an absent block means opposite things. On a request,
  // "none" has to survive: dropping it would turn "no auth" into "inherit".
  if (level == AuthLevel::Request && t == "inherit") return std::nullopt;
  if (level == AuthLevel::Collection && t == "none") return std::nullopt;
  // Starting from a fresh Auth leaves behind the sub-blocks of other types. The match is exact, so
  // a type like "Basic" keeps its Type but ends up with no sub-block at all.
  collection::Auth out;
  out.Type = t;
  if (t == "basic") out.Basic = auth->Basic;
  if (t == "bearer") out.Bearer = auth->Bearer;
  if (t == "apikey") out.APIKey = auth->APIKey;
  if (t == "jwt") out.JWT = auth->JWT;
  if (t == "oauth2") out.OAuth2 = auth->OAuth2;
  if (t == "digest") out.Digest = auth->Digest;
  if (t == "awsv4") out.AWSV4 = auth->AWSV4;
  if (t == "ntlm") out.NTLM = auth->NTLM;
  if (t == "oauth1") out.OAuth1 = auth->OAuth1;
  return out;
}

std::optional<collection::Scripts> normScripts(const std::optional<collection::Scripts>& scripts) {
  if (!scripts || (Blank(scripts->Pre) && Blank(scripts->Post))) return std::nullopt;
  return scripts;
}

std::vector<collection::Variable> cleanVars(const std::vector<collection::Variable>& vars) {
  std::vector<collection::Variable> out;
  out.reserve(vars.size());
  for (const collection::Variable& v : vars) {
    std::string name(base::TrimSpace(v.Name));
    // The check runs on the trimmed name, so a name of spaces only is dropped as well. Entries
    // keep their order, and duplicates are not merged.
    if (name.empty()) continue;
    out.push_back({std::move(name), v.Value, v.Secret});
  }
  return out;
}

void Normalize(collection::Request& r) {
  // The default has to be set first, because the block rules further down all branch on Type.
  if (r.Type.empty()) r.Type = "http";
  r.Method = base::ToUpper(r.Method);
  r.Params = DropEmpty(r.Params);
  r.Headers = DropEmpty(r.Headers);
  r.Auth = normAuth(r.Auth, AuthLevel::Request);

  if (r.Body) {
    collection::Body b = *r.Body;
    b.Form = DropEmpty(b.Form);
    b.Multipart = DropEmpty(b.Multipart);
    // The form rows are already filtered here, so rows that were all empty do not count as
    // content. An untyped body with content is kept under "none" so its text is not lost; File is
    // not counted, so a body holding only a file name is removed. A body with a real type stays
    // even when it is blank.
    if (b.Type.empty() || b.Type == "none") {
      bool content = !b.JSON.empty() || !b.Text.empty() || !b.XML.empty() || !b.Form.empty() ||
                     !b.Multipart.empty();
      if (content) {
        b.Type = "none";
        r.Body = std::move(b);
      } else {
        r.Body.reset();
      }
    } else {
      r.Body = std::move(b);
    }
  }

  r.Scripts = normScripts(r.Scripts);
  if (r.Type != "graphql") r.GraphQL.reset();
  if (r.Type != "websocket" || (r.WebSocket && r.WebSocket->Messages.empty())) r.WebSocket.reset();
  if (r.Type != "grpc") {
    r.GRPC.reset();
  } else if (r.GRPC) {
    collection::GRPC g = *r.GRPC;
    g.Metadata = DropEmpty(g.Metadata);
    r.GRPC = std::move(g);
  }
  // GraphQL loses only the body and keeps its params; websocket and grpc lose both.
  if (r.Type == "graphql" || r.Type == "websocket" || r.Type == "grpc") r.Body.reset();
  if (r.Type == "websocket" || r.Type == "grpc") r.Params.clear();
  // Examples: an empty list already writes as none.
  if (r.Type == "grpc") {
    r.PathVars.clear();
  } else {
    r.PathVars = collection::SyncPathVars(r.URL, r.PathVars);
  }
}

std::optional<collection::Style> NormStyle(const std::optional<collection::Style>& style) {
  if (!style) return std::nullopt;
  collection::Style s = *style;
  s.Language = base::ToLower(base::TrimSpace(s.Language));
  s.Indent = std::clamp<int64_t>(s.Indent, 0, 8);
  // These words are compared as written, unlike Language, which is lower-cased first: "Title" is
  // cleared, "title" stays.
  if (s.RequestNames != "sentence" && s.RequestNames != "title" && s.RequestNames != "lower") {
    s.RequestNames.clear();
  }
  if (s.ExampleNames != "status") s.ExampleNames.clear();
  if (s.FileNames != "slug") s.FileNames.clear();
  if (Blank(s.Docs)) s.Docs.clear();
  // This comparison must come last, so that a style whose values were all clamped or cleared away
  // equals a default one and gives none.
  if (s == collection::Style{}) return std::nullopt;
  return s;
}

}  // namespace corvane::workspace
