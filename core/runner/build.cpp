// From a request record to a ready HTTP request.

#include <algorithm>

#include "core/base/base64.h"
#include "core/base/fsutil.h"
#include "core/base/http.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/base/url.h"
#include "core/i18n/i18n.h"
#include "core/runner/body.h"
#include "core/runner/query.h"
#include "core/runner/runner.h"

namespace corvane::runner {
namespace {

// Absent bytes mean no body at all, which differs from an empty one: a form whose rows are all
// disabled yields "" and still has a content type.
struct builtBody {
  std::optional<std::string> bytes;
  std::string contentType;
};

base::Result<builtBody> buildBody(const base::Context& ctx, const collection::Body* b, const vars::Scope& scope) {
  if (!b || b->Type.empty() || b->Type == "none") return builtBody{};
  const std::string& t = b->Type;
  if (t == "json") return builtBody{scope.Resolve(b->JSON), "application/json"};
  if (t == "text") return builtBody{scope.Resolve(b->Text), "text/plain; charset=utf-8"};
  if (t == "xml") return builtBody{scope.Resolve(b->XML), "application/xml"};
  if (t == "form") {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& kv : b->Form) {
      // The name is tested before variables are resolved, so a row named "{{x}}" is kept even if x
      // turns out to be empty.
      if (kv.Disabled || kv.Name.empty()) continue;
      pairs.emplace_back(scope.Resolve(kv.Name), scope.Resolve(kv.Value));
    }
    return builtBody{EncodeForm(pairs), "application/x-www-form-urlencoded"};
  }
  if (t == "multipart") {
    MultipartWriter w;
    for (const auto& kv : b->Multipart) {
      if (kv.Disabled || kv.Name.empty()) continue;
      std::string name = scope.Resolve(kv.Name);
      std::string value = scope.Resolve(kv.Value);
      if (kv.Type == "file") {
        auto real = ResolveRealFile(ctx, value);
        if (!real) return base::Fail(real.error());
        auto data = base::ReadFile(*real);
        if (!data) return base::Fail(i18n::Errorf("файл для поля %q: %w", kv.Name, data.error()));
        // The content is read through the path from ResolveRealFile, but the file name and type
        // sent come from the ResolveFile path, with the real one as fallback.
        auto shown = ResolveFile(ctx, value);
        std::string p = shown ? *shown : *real;
        if (auto st = w.File(name, base::Base(p), MimeOf(p), *data); !st) return base::Fail(st.error());
      } else if (auto st = w.Field(name, value); !st) {
        return base::Fail(st.error());
      }
    }
    std::string ct = w.ContentType();
    return builtBody{w.Finish(), std::move(ct)};
  }
  if (t == "binary") {
    std::string path = scope.Resolve(b->File);
    auto real = ResolveRealFile(ctx, path);
    if (!real) return base::Fail(real.error());
    auto data = base::ReadFile(*real);
    if (!data) return base::Fail(i18n::Errorf("файл тела: %w", data.error()));
    auto shown = ResolveFile(ctx, path);
    return builtBody{std::move(*data), MimeOf(shown ? *shown : *real)};
  }
  return base::Fail(i18n::Errorf("неизвестный тип тела %q", t));
}

base::Result<builtBody> graphqlBody(const collection::GraphQL* g, const vars::Scope& scope) {
  if (!g || base::TrimSpace(g->Query).empty()) return base::Fail(i18n::Errorf("GraphQL: пустой запрос"));
  // The operation name is passed as written, without variable substitution. Trimming the variables
  // makes blank text count as empty, so they are left out.
  auto json = GraphQLJSON(scope.Resolve(g->Query), base::TrimSpace(scope.Resolve(g->Variables)), g->OperationName);
  if (!json) return base::Fail(json.error());
  return builtBody{std::move(*json), "application/json"};
}

// Set replaces what the user typed: an Authorization header or a query parameter of the same name
// gives way to the auth settings. A type whose own settings are missing changes nothing.
void applyAuth(const collection::Auth* a, const vars::Scope& scope, HTTPRequest& out, QueryList& q) {
  if (!a) return;
  if (a->Type == "basic" && a->Basic) {
    std::string up = scope.Resolve(a->Basic->Username) + ":" + scope.Resolve(a->Basic->Password);
    out.Header.Set("Authorization", "Basic " + base::Base64Encode(up));
  } else if (a->Type == "bearer" && a->Bearer) {
    out.Header.Set("Authorization", "Bearer " + scope.Resolve(a->Bearer->Token));
  } else if (a->Type == "apikey" && a->APIKey && !a->APIKey->Key.empty()) {
    std::string key = scope.Resolve(a->APIKey->Key);
    std::string value = scope.Resolve(a->APIKey->Value);
    if (a->APIKey->In == "query") {
      q.Set(key, value);
    } else {
      out.Header.Set(key, std::move(value));
      // Stored in canonical spelling, so "x-key" is recorded as "X-Key" however it was typed.
      out.CredentialHeaders.insert(base::CanonicalHeaderKey(key));
    }
  }
}

}  // namespace

// Works in a fixed order: address, query, headers, body, then auth, which therefore overrides the
// earlier ones. The first failure returns an error and no partial request.
base::Result<HTTPRequest> Build(const base::Context& ctx, const collection::Request& req,
                                const collection::Auth* auth, const vars::Scope& scope) {
  HTTPRequest out;
  out.Ctx = ctx;
  out.Method = base::ToUpper(base::TrimSpace(req.Method));
  if (out.Method.empty()) out.Method = "GET";

  auto resolve = [&scope](std::string_view s) { return scope.Resolve(s); };
  // Emptiness is judged after substitution and trimming, so a variable holding only spaces counts
  // as a missing URL.
  std::string addr(base::TrimSpace(scope.Resolve(collection::ApplyPathVars(req.URL, req.PathVars, resolve))));
  if (addr.empty()) return base::Fail(i18n::Errorf("не указан URL"));
  if (addr.find("://") == std::string::npos) addr = "http://" + addr;
  auto u = base::ParseURL(addr);
  if (!u) return base::Fail(i18n::Errorf("некорректный URL: %w", u.error()));

  // Starts from the query already in the address, so rows from Params follow it.
  QueryList q = QueryList::Parse(u->rawQuery);
  for (const auto& p : req.Params) {
    if (p.Disabled || p.Name.empty()) continue;
    q.Add(scope.Resolve(p.Name), scope.Resolve(p.Value));
  }

  for (const auto& h : req.Headers) {
    if (h.Disabled || h.Name.empty()) continue;
    out.Header.Add(scope.Resolve(h.Name), scope.Resolve(h.Value));
  }

  auto body = req.Type == "graphql" ? graphqlBody(req.GraphQL ? &*req.GraphQL : nullptr, scope)
                                    : buildBody(ctx, req.Body ? &*req.Body : nullptr, scope);
  if (!body) return base::Fail(body.error());
  // Covers a missing method too, since that became GET above; an explicit PUT stays.
  if (req.Type == "graphql" && out.Method == "GET") out.Method = "POST";
  // A Content-Type typed by the user wins over the one derived from the body; a blank one does
  // not.
  if (!body->contentType.empty() && out.Header.Get("Content-Type").empty()) {
    out.Header.Set("Content-Type", body->contentType);
  }
  out.Body = std::move(body->bytes);

  applyAuth(auth, scope, out, q);

  u->rawQuery = q.Encode();
  u->forceQuery = false;
  out.URL = u->String();
  // Trimming removes only the outer spaces, so "GE T" gets this far and is refused here.
  if (!base::IsToken(out.Method)) return base::Fail(i18n::Errorf("недопустимый метод %q", out.Method));

  // A User-Agent row with an empty value also counts as unset and gets the default.
  if (out.Header.Get("User-Agent").empty()) out.Header.Set("User-Agent", UserAgent());
  // Values may come from variables that scripts set from responses: a line break would let
  // them add header lines of their own.
  for (const auto& [name, values] : out.Header.All()) {
    // Runs after applyAuth, so headers made from credentials are checked as well.
    bool bad = HasLineBreak(name) || std::any_of(values.begin(), values.end(), HasLineBreak);
    if (bad) return base::Fail(i18n::Errorf("заголовок %q содержит перевод строки или NUL", name));
  }

  if (auth) {
    // With no flow maker installed the request is returned as built.
    if (auto maker = internal::InstalledFlowMaker()) out = WithFlow(std::move(out), (*maker)(*auth, scope));
  }
  return out;
}

}  // namespace corvane::runner
