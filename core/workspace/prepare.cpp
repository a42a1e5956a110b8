// A saved request as it would be sent (layers, folder variables, effective auth, the built
// request and its body), and its code snippet with a note for auth computed per send.

#include "core/workspace/prepare.h"

#include "core/base/text.h"
#include "core/codegen/codegen.h"
#include "core/i18n/i18n.h"
#include "core/workspace/workspace.h"

namespace corvane::workspace {

// An empty result means the snippet needs no note, which is how Snippet uses it for kinds not
// listed here.
std::string authNote(std::string_view kind) {
  if (kind == "digest") return "Digest";
  if (kind == "awsv4") return "AWS Signature V4";
  if (kind == "ntlm") return "NTLM";
  if (kind == "oauth1") return "OAuth 1.0";
  return {};
}

base::Result<std::string> readAll(const runner::HTTPRequest& req) {
  // Built bodies are kept whole in memory, so reading leaves the request sendable as it is.
  return req.Body.value_or(std::string());
}

// The layers are returned on failure as well as on success, so a caller can see the variables that
// were used. When layers is given it is copied and envFile is not read here; otherwise the layers
// are made from envFile.
std::pair<base::Result<Prepared>, script::Vars> Workspace::Prepare(const base::Context& parent,
                                                                   const collection::Request& request,
                                                                   std::string_view envFile,
                                                                   const script::Vars* layers) const {
  base::Context ctx = runner::WithFiles(parent, Dir, AllowExternalFiles.load());
  // Holding one snapshot makes the folder chain and the effective auth come from the same state of
  // the collection.
  std::shared_ptr<const collection::Collection> snap = snapshot();
  script::Vars vars = layers ? *layers : NewVars(envFile);
  std::vector<collection::FolderPtr> chain = snap->FolderChain(request.RelPath);
  // The folder layer is always replaced by that of this request's own chain, even in layers passed
  // in. It has to be in place before the auth is resolved and the request is built, since both
  // read vars.
  vars.Folder = collection::FolderVars(chain);

  auto auth = resolveAuth(ctx, snap->EffectiveAuth(request.Auth, chain), vars);
  if (!auth) return {base::Fail(auth.error()), std::move(vars)};
  // The body is dropped from a copy, because the caller's request must stay as it was.
  collection::Request copy = request;
  if (copy.Type == "websocket" || copy.Type == "grpc") copy.Body.reset();
  // The first dereference takes the value out of the result, the second the auth itself; no
  // effective auth is passed on as a null pointer.
  auto built = runner::Build(ctx, copy, *auth ? &**auth : nullptr, vars.Scope());
  if (!built) return {base::Fail(built.error()), std::move(vars)};
  Prepared p;
  p.Req = std::move(*built);
  if (p.Req.Body) {
    if (auto b = readAll(p.Req)) p.Body = std::move(*b);
  }
  return {std::move(p), std::move(vars)};
}

base::Result<std::string> Workspace::Snippet(const base::Context& parent, const collection::Request& request,
                                             std::string_view envFile, std::string_view lang) const {
  auto [prep, vars] = Prepare(parent, request, envFile);
  if (!prep) return base::Fail(prep.error());
  std::string label = authNote(runner::AuthKind(prep->Req));
  // The label is passed twice because the text has two places for it.
  std::string note = label.empty() ? std::string()
                                   : i18n::Tf("Авторизация %s вычисляется при каждой отправке и не входит в сниппет: "
                                              "используйте поддержку %s в своём HTTP-клиенте",
                                              label, label);

  // The layers of Prepare are those of VarsFor for this request: the same scope resolves files.
  vars::Scope scope = vars.Scope();
  base::Context ctx = runner::WithFiles(parent, Dir, AllowExternalFiles.load());
  std::string body = prep->Body;
  std::string bodyFile;
  std::vector<codegen::Field> fields;
  // Binary and file uploads are described again from the saved request, because the snippet should
  // name files by path instead of containing their bytes. Everything else, GraphQL included, uses
  // the body that Prepare built.
  if (request.Body && request.Type != "graphql") {
    const collection::Body& b = *request.Body;
    if (b.Type == "binary") {
      auto path = runner::ResolveFile(ctx, scope.Resolve(b.File));
      if (!path) return base::Fail(path.error());
      bodyFile = std::move(*path);
      // The file's content is already in the built body, so it is cleared to leave only the path.
      body.clear();
    } else if (b.Type == "multipart") {
      bool hasFile = false;
      // Only an enabled file row switches to the field list. A multipart body of plain text parts,
      // or one whose file rows are all disabled, keeps its built form.
      for (const collection::KV& kv : b.Multipart) hasFile = hasFile || (!kv.Disabled && kv.Type == "file");
      if (hasFile) {
        for (const collection::KV& kv : b.Multipart) {
          if (kv.Disabled || kv.Name.empty()) continue;
          // The name and value are resolved first; for a file row the resolved value is a path,
          // which ResolveFile then turns into the final one.
          codegen::Field f{scope.Resolve(kv.Name), scope.Resolve(kv.Value), kv.Type == "file"};
          if (f.File) {
            auto path = runner::ResolveFile(ctx, f.Value);
            if (!path) return base::Fail(path.error());
            f.Value = std::move(*path);
          }
          fields.push_back(std::move(f));
        }
        body.clear();
      }
    }
  }

  codegen::HeaderRows headers;
  for (const auto& [name, values] : prep->Req.Header.All()) {
    if (base::EqualFold(name, "User-Agent")) continue;
    // The built Content-Type belongs to the body that was replaced by the fields, so it must not
    // be sent along with them.
    if (!fields.empty() && base::EqualFold(name, "Content-Type")) continue;
    // A header with several values gives one row per value.
    for (const std::string& v : values) headers.emplace_back(name, v);
  }
  return codegen::Generate(lang, prep->Req.Method, prep->Req.URL, std::move(headers), body, fields, bodyFile, note);
}

base::Result<std::string> Workspace::CurlFor(const base::Context& ctx, const collection::Request& request,
                                             std::string_view envFile) const {
  return Snippet(ctx, request, envFile, "curl");
}

}  // namespace corvane::workspace
