// Postman collection exports (v2.0 and v2.1) and environment exports. Every member is read
// through the typed accessors of Value: one of the wrong shape counts as absent, so a
// hand-edited or partly broken export still imports as far as it holds together.

#include <cmath>
#include <map>
#include <memory>

#include "core/base/text.h"
#include "core/importer/internal.h"

namespace corvane::importer {
namespace {

using collection::Auth;
using collection::KV;

// Turns a parsed Postman export into the importer's Result. Postman reads the collection's own
// variables, auth and scripts, then postmanItems walks the tree, calling itself for folders and
// postmanRequest for requests, which in turn use the helpers for auth, body and fields. The same
// Result travels through most of these calls to collect warnings about what had to be changed.
// PostmanEnv is a separate entry that yields one environment. kEmpty takes the place of a missing
// object, so that lookups on it find nothing and need no null checks.
const Value kEmpty;

// A list element that is not an object reads as an empty object.
const Value& object(const Value& v) { return v.isMap() ? v : kEmpty; }

// A description is either plain text or an object with its text under "content"; other shapes give
// an empty string.
std::string description(const Value* d) {
  if (!d) return {};
  if (d->isMap()) return member(*d, "content");
  if (d->isText()) return d->text;
  return {};
}

// ---- authentication ----

using Attrs = std::map<std::string, std::string, std::less<>>;

// Brings both layouts of auth settings into one map: an object such as {"username": "u"} and a
// list such as [{"key": "username", "value": "u"}] both give username = u. If a key is repeated,
// the later value stays.
Attrs attributes(const Value& auth, const std::string& type) {
  Attrs out;
  const Value* a = auth.get(type);
  if (!a) return out;
  if (a->isMap()) {
    for (const Member& m : a->members) out[m.key] = str(m.value);
  } else if (a->isList()) {
    for (const Value& e : a->items) out[member(e, "key")] = member(e, "value");
  }
  return out;
}

// A missing setting and an empty one look the same here. Code that must tell them apart searches
// the map itself, as jwt does for headerPrefix.
std::string attr(const Attrs& a, std::string_view name) {
  auto it = a.find(name);
  return it == a.end() ? std::string() : it->second;
}

collection::JWTAuth jwt(const Attrs& a) {
  collection::JWTAuth j;
  j.Algorithm = attr(a, "algorithm");
  if (j.Algorithm.empty()) j.Algorithm = "HS256";
  j.Secret = attr(a, "secret");
  // Algorithms outside the HS family sign with a private key, so RS256 takes privateKey as its
  // secret. If that is empty, the value of secret read above stays.
  if (!j.Algorithm.starts_with("HS") && !attr(a, "privateKey").empty()) j.Secret = attr(a, "privateKey");
  j.SecretBase64 = attr(a, "isSecretBase64Encoded") == "true";
  j.Payload = attr(a, "payload");
  j.QueryParam = attr(a, "queryParamKey");
  std::string headers = base::TrimSpace(attr(a, "header"));
  // "{}" means no extra headers and is treated like an empty text.
  if (!headers.empty() && headers != "{}") j.Headers = std::move(headers);
  if (attr(a, "addTokenTo") == "queryParam") {
    // With the token in the query the header prefix is not looked at.
    j.AddTo = "query";
  } else if (auto it = a.find("headerPrefix"); it != a.end() && it->second != "Bearer") {
    // Reached when the prefix is present and differs from "Bearer". A prefix that is present but
    // empty is kept, while a missing one leaves the default of JWTAuth.
    j.HeaderPrefix = it->second;
  }
  return j;
}

collection::OAuth1Auth oauth1(const Attrs& a, Result& r) {
  collection::OAuth1Auth o;
  o.ConsumerKey = attr(a, "consumerKey");
  o.ConsumerSecret = attr(a, "consumerSecret");
  o.Token = attr(a, "token");
  o.TokenSecret = attr(a, "tokenSecret");
  o.Realm = attr(a, "realm");
  // Upper case first, so that "hmac-sha256" matches as well.
  std::string method = base::ToUpper(attr(a, "signatureMethod"));
  if (method == "HMAC-SHA256" || method == "PLAINTEXT") {
    o.SignatureMethod = method;
  } else if (method == "RSA-SHA1") {
    o.SignatureMethod = method;
    // For RSA-SHA1 the private key replaces the consumer secret set above, because ConsumerSecret
    // carries the signing key.
    o.ConsumerSecret = attr(a, "privateKey");
  } else if (!method.empty() && method != "HMAC-SHA1") {
    // SignatureMethod is not touched here and keeps its default. A missing method takes the same
    // way without a warning.
    r.warn("OAuth 1.0: метод подписи %s не поддерживается — заменён на HMAC-SHA1", method);
  }
  // Parameters move to the query just for the exact text "false"; a missing setting keeps the
  // default place.
  if (attr(a, "addParamsToHeader") == "false") o.AddTo = "query";
  return o;
}

collection::OAuth2 oauth2(const Attrs& a, Result& r) {
  collection::OAuth2 o;
  const std::string grant = attr(a, "grant_type");
  if (grant == "password_credentials") {
    o.GrantType = "password";
  } else if (grant == "authorization_code" || grant == "authorization_code_with_pkce") {
    o.GrantType = "authorization_code";
  } else if (grant == "implicit") {
    o.GrantType = "authorization_code";
    // The implicit grant has no counterpart here, so the user is told about the change.
    r.warn("OAuth2 implicit заменён на authorization code");
  } else {
    // A missing or unknown grant type ends up here, without a warning.
    o.GrantType = "client_credentials";
  }
  o.AccessTokenURL = attr(a, "accessTokenUrl");
  o.AuthURL = attr(a, "authUrl");
  o.ClientID = attr(a, "clientId");
  o.ClientSecret = attr(a, "clientSecret");
  o.Scope = attr(a, "scope");
  o.Username = attr(a, "username");
  o.Password = attr(a, "password");
  o.RedirectURI = attr(a, "redirect_uri");
  o.Audience = attr(a, "audience");
  // Both authorization code variants share one GrantType above; this flag is what keeps them
  // apart.
  o.PKCE = grant == "authorization_code_with_pkce";
  if (attr(a, "client_authentication") == "body") o.ClientAuth = "body";
  return o;
}

// An OAuth 2.0 block that holds its token and has no address to fetch one from sends that
// token as it stands, the way the export does; kept as OAuth 2.0 it would fail every send.
std::optional<Auth> readyToken(const Attrs& a) {
  std::string token = attr(a, "accessToken");
  // With no token there is nothing to send, and with a token address a new one can be fetched. In
  // both cases postmanAuth goes on to oauth2.
  if (token.empty() || !attr(a, "accessTokenUrl").empty()) return std::nullopt;
  Auth out;
  std::string prefix(base::TrimSpace(attr(a, "headerPrefix")));
  // The value is "queryParams" here but "queryParam" in jwt; the two spellings are not
  // interchangeable.
  if (attr(a, "addTokenTo") == "queryParams") {
    out.Type = "apikey";
    out.APIKey = collection::APIKeyAuth{"access_token", token, "query"};
  } else if (prefix.empty() || base::EqualFold(prefix, "Bearer")) {
    out.Type = "bearer";
    out.Bearer = collection::BearerAuth{token};
  } else {
    out.Type = "apikey";
    // BearerAuth is given just the token, so another prefix is written out as a plain
    // Authorization header: "Token" and "abc" give "Token abc".
    out.APIKey = collection::APIKeyAuth{"Authorization", prefix + " " + token, "header"};
  }
  return out;
}

}  // namespace

// An empty optional means that nothing is set at this level, as for a missing block or "inherit".
// Type "none" is different: it states that no auth is used. The owner's name is needed for a
// warning.
std::optional<Auth> postmanAuth(const Value* auth, Result& r, std::string_view owner) {
  if (!auth || !auth->isMap()) return std::nullopt;
  const std::string type = member(*auth, "type");
  if (type.empty() || type == "inherit") return std::nullopt;
  Auth out;
  if (type == "noauth") {
    out.Type = "none";
    return out;
  }
  const Attrs a = attributes(*auth, type);
  // Set before the branches, which then fill the one member that fits. A branch that ends with
  // another type has to replace out or return its own Auth.
  out.Type = type;
  if (type == "basic") {
    out.Basic = collection::BasicAuth{attr(a, "username"), attr(a, "password")};
  } else if (type == "bearer") {
    out.Bearer = collection::BearerAuth{attr(a, "token")};
  } else if (type == "digest") {
    out.Digest = collection::DigestAuth{attr(a, "username"), attr(a, "password")};
  } else if (type == "ntlm") {
    out.NTLM = collection::NTLMAuth{attr(a, "username"), attr(a, "password"), attr(a, "domain"),
                                    attr(a, "workstation")};
  } else if (type == "apikey") {
    // Every place other than "query", including a missing one, counts as the header.
    out.APIKey = collection::APIKeyAuth{attr(a, "key"), attr(a, "value"),
                                        attr(a, "in") == "query" ? "query" : "header"};
  } else if (type == "awsv4") {
    out.AWSV4 = collection::AWSV4Auth{attr(a, "accessKey"), attr(a, "secretKey"), attr(a, "sessionToken"),
                                      attr(a, "region"), attr(a, "service")};
    // The keys are imported either way; the warning says that the signature moves from the URL to
    // the headers.
    if (attr(a, "addAuthDataToQuery") == "true") {
      r.warn("AWS Signature V4: подпись в URL заменена на подпись в заголовках");
    }
  } else if (type == "jwt") {
    out.JWT = jwt(a);
  } else if (type == "oauth1") {
    out.OAuth1 = oauth1(a, r);
  } else if (type == "oauth2") {
    // Tried before oauth2, since a block with a ready token and no token address becomes bearer or
    // apikey auth instead.
    if (auto ready = readyToken(a)) {
      r.warn("%q: OAuth 2.0 с готовым токеном без Access Token URL заменена на передачу этого токена", owner);
      return ready;
    }
    out.OAuth2 = oauth2(a, r);
  } else {
    // Clears the unsupported type name stored above, so that it does not reach the result.
    out = Auth{};
    out.Type = "none";
    r.warn("Авторизация %q не поддерживается — заменена на «без авторизации»", type);
  }
  return out;
}

// Collects the scripts of a collection, folder or request. "prerequest" code goes to Pre and
// "test" code to Post; code for other events is dropped.
std::optional<collection::Scripts> postmanEvents(const Value* events) {
  if (!events || !events->isList()) return std::nullopt;
  collection::Scripts s;
  for (const Value& e : events->items) {
    if (e.flag("disabled")) continue;
    std::string code;
    if (const Value* script = e.map("script")) {
      // The code is a list of lines or one text.
      if (const Value* exec = script->get("exec"); exec && exec->isList()) {
        for (size_t i = 0; i < exec->items.size(); ++i) {
          // The break goes between lines and not after the last: ["a", "b"] gives "a\nb".
          if (i) code += '\n';
          code += str(exec->items[i]);
        }
      } else if (exec && exec->isText()) {
        code = exec->text;
      }
    }
    // Scripts of blanks count as none, so they alone do not produce a Scripts value.
    if (base::TrimSpace(code).empty()) continue;
    const std::string listen = member(e, "listen");
    if (listen == "prerequest") {
      // Several events may listen to the same moment; each is added after the code collected so
      // far.
      s.Pre = joinCode(s.Pre, code);
    } else if (listen == "test") {
      s.Post = joinCode(s.Post, code);
    }
  }
  if (s.Pre.empty() && s.Post.empty()) return std::nullopt;
  return s;
}

// Puts an address together from its parts when the export has no raw text. Host [a, b], port 80
// and path [v1, pets] give "a.b:80/v1/pets". Query parameters are left out, since postmanRequest
// reads them on its own.
std::string buildPostmanURL(const Value& url) {
  std::string out;
  if (std::string protocol = member(url, "protocol"); !protocol.empty()) out += protocol + "://";
  if (const Value* host = url.get("host"); host && host->isList()) {
    for (size_t i = 0; i < host->items.size(); ++i) {
      if (i) out += '.';
      out += str(host->items[i]);
    }
  } else if (host && host->isText()) {
    out += host->text;
  }
  if (std::string port = member(url, "port"); !port.empty()) out += ":" + port;
  if (const Value* path = url.get("path"); path && path->isList()) {
    // An empty last element keeps its slash: ["v1", ""] gives "/v1/".
    for (const Value& p : path->items) out += "/" + str(p);
  } else if (path && path->isText()) {
    out += "/";
    // One leading slash is removed because one was just added, so "/v1" and "v1" give the same
    // result.
    out += base::TrimPrefix(std::string_view(path->text), "/");
  }
  return out;
}

// Reads form fields for both urlencoded and formdata bodies. Entries that are not objects are
// skipped, and the order is kept.
std::vector<KV> postmanKV(const Value* fields, Result& r) {
  std::vector<KV> out;
  if (!fields || !fields->isList()) return out;
  for (const Value& f : fields->items) {
    if (!f.isMap()) continue;
    // The value stays empty at first, because it comes from "src" for a file and from "value"
    // otherwise.
    KV field = makeKV(member(f, "key"), {}, f.flag("disabled"));
    if (member(f, "type") == "file") {
      field.Type = "file";
      if (const Value* src = f.get("src"); src && src->isText()) {
        field.Value = src->text;
      } else if (src && src->isList() && !src->items.empty()) {
        // Of several files the first is taken; the emptiness check before it is needed because
        // front() on an empty list is undefined.
        field.Value = str(src->items.front());
      }
      // The field is still added, so the user has an entry in which to choose the file.
      if (field.Value.empty()) r.warn("Поле-файл %q без пути — выберите файл после импорта", field.Name);
    } else {
      field.Value = member(f, "value");
    }
    out.push_back(std::move(field));
  }
  return out;
}

// Fills the body of req, or turns it into a GraphQL request.
void postmanBody(const Value* body, collection::Request& req, Result& r) {
  // A missing or disabled body leaves req.Body unset, which is not the same as an empty body.
  if (!body || !body->isMap() || body->flag("disabled")) return;
  const std::string mode = member(*body, "mode");
  collection::Body b;
  if (mode == "raw") {
    std::string text = member(*body, "raw");
    std::string language;
    if (const Value* opts = body->map("options")) {
      if (const Value* raw = opts->map("raw")) language = member(*raw, "language");
    }
    // The stated language decides; the text is examined just when none is stated. JSON marked as
    // "text" therefore stays text.
    if (language == "json" || (language.empty() && looksJSON(text))) {
      b.Type = "json";
      b.JSON = std::move(text);
    } else if (language == "xml") {
      b.Type = "xml";
      b.XML = std::move(text);
    } else {
      b.Type = "text";
      b.Text = std::move(text);
    }
  } else if (mode == "urlencoded") {
    b.Type = "form";
    b.Form = postmanKV(body->get("urlencoded"), r);
  } else if (mode == "formdata") {
    b.Type = "multipart";
    b.Multipart = postmanKV(body->get("formdata"), r);
  } else if (mode == "file") {
    b.Type = "binary";
    if (const Value* file = body->map("file")) b.File = member(*file, "src");
    // The warning uses req.Name, so the name must be set before this function is called.
    if (b.File.empty()) r.warn("Запрос %q: тело-файл без пути — выберите файл после импорта", req.Name);
  } else if (mode == "graphql") {
    const Value* gq = body->get("graphql");
    const Value& g = gq ? object(*gq) : kEmpty;
    req.Type = "graphql";
    req.GraphQL = collection::GraphQL{member(g, "query"), member(g, "variables"), {}};
    // Returns before the assignment at the end: a GraphQL request holds its query in req.GraphQL
    // and gets no Body.
    return;
  } else {
    // An unknown or missing mode gives a request without a body and without a warning.
    return;
  }
  req.Body = std::move(b);
}

collection::Request postmanRequest(const Value* request, std::string name, Result& r) {
  // A bare string is the address of a GET request.
  Value fromText;
  if (request && request->isText()) {
    // Wraps the text as an object with url and method, so the rest of the function needs no
    // special case. fromText is declared outside this block because request points to it until the
    // function returns.
    fromText = Value::Map({{"url", *request}, {"method", Value::Text("GET")}});
    request = &fromText;
  }
  // Without a usable object the result is still a request: a GET with an empty address.
  const Value& q = request ? object(*request) : kEmpty;

  collection::Request req;
  req.Type = "http";
  req.Name = std::move(name);
  req.Method = base::ToUpper(member(q, "method"));
  if (base::TrimSpace(req.Method).empty()) req.Method = "GET";
  req.Docs = description(q.get("description"));

  std::map<std::string, std::string, std::less<>> pathVars;
  if (const Value* url = q.get("url"); url && url->isMap()) {
    // The part of raw before the query is used as it stands, and the parameters come from the
    // "query" list below, which also knows the disabled ones.
    req.URL = splitURL(member(*url, "raw")).base;
    if (req.URL.empty()) req.URL = buildPostmanURL(*url);
    if (const Value* query = url->list("query")) {
      for (const Value& p : query->items) {
        if (!p.isMap()) continue;
        KV param = makeKV(member(p, "key"), member(p, "value"), p.flag("disabled"));
        // Wholly empty rows are dropped; a value without a name is kept.
        if (param.Name.empty() && param.Value.empty()) continue;
        req.Params.push_back(std::move(param));
      }
    }
    if (const Value* vars = url->list("variable")) {
      for (const Value& v : vars->items) pathVars[member(v, "key")] = member(v, "value");
    }
  } else if (url && url->isText()) {
    // A text address has no separate list, so its parameters are split off the text itself.
    SplitURL split = splitURL(url->text);
    req.URL = std::move(split.base);
    req.Params = std::move(split.query);
  }
  // The address decides which path variables exist and in what order, so this has to follow the
  // setting of req.URL. Values for names that the address lacks are dropped, and names without a
  // value get an empty one.
  for (const std::string& n : collection::PathVarNames(req.URL)) {
    auto it = pathVars.find(n);
    req.PathVars.push_back(makeKV(n, it == pathVars.end() ? std::string() : it->second));
  }

  if (const Value* headers = q.list("header")) {
    for (const Value& h : headers->items) {
      if (!h.isMap()) continue;
      std::string key = member(h, "key");
      if (key.empty()) continue;
      req.Headers.push_back(makeKV(std::move(key), member(h, "value"), h.flag("disabled")));
    }
  }
  postmanBody(q.get("body"), req, r);
  req.Auth = postmanAuth(q.get("auth"), r, req.Name);
  return req;
}

namespace {

collection::Example postmanExample(const Value& v) {
  collection::Example ex;
  ex.Name = orDefault(member(v, "name"), "Example");
  // Converting a number that is not finite or does not fit into int64_t is undefined. The limit
  // 9.2e18 lies just below the largest int64_t, about 9.22e18; beyond it Status keeps its default.
  if (const Value* code = v.get("code"); code && code->isNumber() && std::isfinite(code->number) &&
                                         std::fabs(code->number) < 9.2e18) {
    ex.Status = static_cast<int64_t>(code->number);
  }
  ex.Body = member(v, "body");
  if (const Value* headers = v.list("header")) {
    for (const Value& h : headers->items) ex.Headers.push_back(makeKV(member(h, "key"), member(h, "value")));
  }
  if (const Value* orig = v.get("originalRequest"); orig && !orig->isNull()) {
    // Read for its shape only: what it cannot carry over is no news to the user.
    Result scratch;
    collection::Request req = postmanRequest(orig, {}, scratch);
    collection::ExampleRequest er;
    er.Method = req.Method;
    // An example request is given no parameter list, so the parameters are joined to the address
    // again.
    er.URL = collection::URLWithQuery(req.URL, req.Params);
    er.Headers = req.Headers;
    // For a GraphQL request the example keeps method, address and headers but no body.
    if (req.Type != "graphql") er.Body = req.Body;
    ex.Request = std::move(er);
  }
  return ex;
}

}  // namespace

void postmanItems(const Value* items, collection::Folder& parent, Result& r) {
  if (!items || !items->isList()) return;
  int64_t seq = 0;
  for (const Value& it : items->items) {
    // Counted before the skip, and shared by folders and requests. They are stored in two lists,
    // and Seq is what keeps their common order: a folder, a number and a request in the export
    // give 1 and 3.
    ++seq;
    if (!it.isMap()) continue;
    // Having an "item" member is what makes a folder. If that member is not a list, the recursive
    // call returns at once and the folder stays empty.
    if (const Value* children = it.get("item")) {
      auto folder = std::make_shared<collection::Folder>();
      folder->Name = orDefault(member(it, "name"), "Folder");
      folder->Seq = seq;
      // The name is set before this call because a warning may quote it.
      folder->Auth = postmanAuth(it.get("auth"), r, folder->Name);
      folder->Scripts = postmanEvents(it.get("event"));
      if (const Value* vars = it.list("variable")) {
        for (const Value& v : vars->items) {
          std::string key = member(v, "key");
          // Variables that are disabled or have no name are not imported.
          if (key.empty() || v.flag("disabled")) continue;
          folder->Variables.push_back({std::move(key), member(v, "value"), false});
        }
      }
      // The children are filled in before the move below, after which folder no longer points to
      // anything.
      postmanItems(children, *folder, r);
      parent.Folders.push_back(std::move(folder));
      continue;
    }
    collection::Request req = postmanRequest(it.get("request"), orDefault(member(it, "name"), "Request"), r);
    req.Seq = seq;
    // The request's own description comes first; the one on the surrounding item is a fallback.
    if (req.Docs.empty()) req.Docs = description(it.get("description"));
    // Scripts belong to the item around the request, so postmanRequest does not see them.
    req.Scripts = postmanEvents(it.get("event"));
    if (const Value* responses = it.list("response")) {
      for (const Value& resp : responses->items) req.Examples.push_back(postmanExample(resp));
    }
    // The request is stored as const, so its number, docs, scripts and examples must be complete
    // by now.
    parent.Requests.push_back(std::make_shared<const collection::Request>(std::move(req)));
  }
}

base::Result<Result> Postman(std::string_view data) {
  auto doc = parseObject(data);
  // The message gets a prefix, and the parser's error stays attached as the cause.
  if (!doc) return base::Fail(base::Error(base::Format("Postman JSON: %w", doc.error())).Wrapping(doc.error()));
  // Unlike folder and request names, a collection name of blanks only is kept.
  std::string name;
  if (const Value* info = doc->map("info")) name = member(*info, "name");
  Result r = newResult("postman", name.empty() ? "Postman collection" : name);
  if (const Value* vars = doc->list("variable")) {
    for (const Value& v : vars->items) {
      std::string key = member(v, "key");
      if (!key.empty()) r.addVar(key, member(v, "value"));
    }
  }
  r.Auth = postmanAuth(doc->get("auth"), r, r.Name);
  r.Scripts = postmanEvents(doc->get("event"));
  // r.Root receives the tree while r itself collects the warnings, so both are passed.
  postmanItems(doc->get("item"), r.Root, r);
  return r;
}

// Reads an environment export into a Result with one environment, which shares its name. A parse
// error is passed on unchanged, without the prefix that Postman adds.
base::Result<Result> PostmanEnv(std::string_view data) {
  auto doc = parseObject(data);
  if (!doc) return base::Fail(doc.error());
  Result r = newResult("postman-env", orDefault(member(*doc, "name"), "environment"));
  collection::Environment env;
  env.Name = r.Name;
  if (const Value* values = doc->list("values")) {
    for (const Value& v : values->items) {
      std::string key = member(v, "key");
      if (key.empty()) continue;
      std::string value = member(v, "value");
      // An empty value is filled from "currentValue"; if that is empty or missing too, the
      // variable is still imported with an empty value.
      if (value.empty()) value = member(v, "currentValue");
      // The last member marks a secret, and only the exact type "secret" sets it.
      env.Variables.push_back({std::move(key), std::move(value), member(v, "type") == "secret"});
    }
  }
  r.Environments.push_back(std::move(env));
  return r;
}

}  // namespace corvane::importer
