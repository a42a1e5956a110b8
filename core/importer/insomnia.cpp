// Insomnia exports: v4 (a flat list of typed resources linked by parent ids) and v5 (nested
// items), each as JSON or YAML. Texts that may hold template syntax pass through tpl.

#include <re2/re2.h>

#include <algorithm>
#include <map>
#include <memory>

#include "core/base/format.h"
#include "core/base/text.h"
#include "core/importer/internal.h"

namespace corvane::importer {
namespace {

using collection::Auth;
using collection::Body;
using collection::KV;
using collection::Request;
using collection::Variable;

// Group 1 holds the start of the text or the one character before the name, so a replacement must
// put it back. A word character, a dot or a dollar sign there blocks the match: "(insomnia."
// matches, while "x.insomnia." and "$insomnia." do not.
const RE2& insomniaObjectRE() {
  static const RE2 re(R"((^|[^\w.$])insomnia\.)");
  return re;
}

// Overwrites the first entry with this key and appends one when there is none, so a second call
// with the same key does not leave a duplicate behind.
void setMember(Value& m, std::string_view key, Value v) {
  for (Member& e : m.members) {
    if (e.key == key) {
      e.value = std::move(v);
      return;
    }
  }
  m.members.push_back({std::string(key), std::move(v)});
}

// Depth counts from 1 for items directly under a workspace or at the top level. A folder at depth
// 100 still gets children, but they are laid out flat instead of nested.
constexpr int kMaxFolderDepth = 100;

// A missing key and one that is not a number both count as 0, so such items sort after negative
// keys and tie with an explicit 0.
double sortKeyOf(const Value* v) { return v && v->isNumber() ? v->number : 0; }

// The common tree that v4 builds from parent ids and v5 from nesting, and that fill turns into
// folders and requests. The kind is "folder", "request", "grpc" or "websocket", m is a private
// copy of the source item that may be edited, and children are filled for folders.
struct insNode {
  std::string kind;
  Value m;
  double sortKey = 0;
  std::vector<insNode> children;
};

// Items with equal keys keep their order from the export, which matters because a missing sort key
// reads as 0 and such ties are common.
template <class T, class Key>
void sortStable(std::vector<T>& items, Key key) {
  std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
}

// Converts one export per instance. Either v4 or v5 runs first and replaces r with a fresh result;
// the helpers then add warnings to that shared r while they build folders, requests and
// environments, so a warning raised before the replacement would be lost.
class insConv {
 public:
  Result r;

  std::string tpl(std::string_view text) { return importer::tpl(r, text); }
  std::string ttext(const Value& m, std::string_view key) { return tpl(member(m, key)); }

  // A missing or non-list value gives an empty list. A row is dropped when both name and value are
  // empty, judged on the raw text; a row with one of them stays, and a disabled row stays with its
  // flag set.
  std::vector<KV> kvs(const Value* list) {
    std::vector<KV> out;
    if (!list || !list->isList()) return out;
    for (const Value& e : list->items) {
      if (!e.isMap()) continue;
      if (member(e, "name").empty() && member(e, "value").empty()) continue;
      out.push_back(KV{ttext(e, "name"), ttext(e, "value"), e.flag("disabled")});
    }
    return out;
  }

  // Two results look alike but differ: nullopt leaves the item without a setting of its own
  // (missing, empty, untyped or "inherit"), while type "none" states explicitly that no
  // authorization is used.
  std::optional<Auth> auth(const Value* a) {
    if (!a || !a->isMap() || a->members.empty()) return std::nullopt;
    // Tested before the type, so a disabled "basic" block becomes "none" and its credentials are
    // not carried over.
    if (a->flag("disabled")) return Auth{.Type = "none"};
    std::string type = member(*a, "type");
    auto f = [&](std::string_view key) { return ttext(*a, key); };
    Auth out;
    if (type.empty() || type == "inherit") return std::nullopt;
    if (type == "none") {
      out.Type = "none";
    } else if (type == "basic") {
      out.Type = "basic";
      out.Basic = collection::BasicAuth{f("username"), f("password")};
    } else if (type == "digest") {
      out.Type = "digest";
      out.Digest = collection::DigestAuth{f("username"), f("password")};
    } else if (type == "ntlm") {
      out.Type = "ntlm";
      out.NTLM = collection::NTLMAuth{f("username"), f("password"), "", ""};
    } else if (type == "iam") {
      out.Type = "awsv4";
      out.AWSV4 = collection::AWSV4Auth{f("accessKeyId"), f("secretAccessKey"), f("sessionToken"), f("region"),
                                        f("service")};
    } else if (type == "bearer") {
      // The bearer type has no place for a custom prefix, so any other prefix is written out as a
      // plain header: prefix "Token" with token "t" gives Authorization: "Token t". Case is
      // ignored here, so "bearer" counts as the standard prefix.
      std::string prefix = base::TrimSpace(f("prefix"));
      if (prefix.empty() || base::EqualFold(prefix, "Bearer")) {
        out.Type = "bearer";
        out.Bearer = collection::BearerAuth{f("token")};
      } else {
        out.Type = "apikey";
        out.APIKey = collection::APIKeyAuth{"Authorization", prefix + " " + f("token"), "header"};
      }
    } else if (type == "apikey") {
      out.Type = "apikey";
      std::string addTo = member(*a, "addTo");
      // A cookie key is expressed as a Cookie header holding the pair: key "s" and value "1" give
      // "s=1". Anything other than "cookie" and "queryParams" falls back to a header.
      if (addTo == "cookie") {
        out.APIKey = collection::APIKeyAuth{"Cookie", f("key") + "=" + f("value"), "header"};
      } else {
        out.APIKey = collection::APIKeyAuth{f("key"), f("value"), addTo == "queryParams" ? "query" : "header"};
      }
    } else if (type == "oauth1") {
      out.Type = "oauth1";
      collection::OAuth1Auth o;
      o.ConsumerKey = f("consumerKey");
      o.ConsumerSecret = f("consumerSecret");
      o.Token = f("tokenKey");
      o.TokenSecret = f("tokenSecret");
      o.Realm = f("realm");
      // Upper-cased first, so "rsa-sha1" is recognised. An empty method and HMAC-SHA1 both leave
      // SignatureMethod unset without a warning; an unknown one leaves it unset too, but is
      // reported.
      std::string method = base::ToUpper(f("signatureMethod"));
      if (method == "RSA-SHA1") {
        o.SignatureMethod = method;
        // RSA signing takes a private key, which replaces the consumer secret read above; this
        // line must therefore run after that assignment.
        o.ConsumerSecret = f("privateKey");
      } else if (method == "PLAINTEXT" || method == "HMAC-SHA256") {
        o.SignatureMethod = method;
      } else if (!method.empty() && method != "HMAC-SHA1") {
        r.warn("OAuth 1.0: метод подписи %s не поддерживается — заменён на HMAC-SHA1", method);
      }
      out.OAuth1 = std::move(o);
    } else if (type == "oauth2") {
      out.Type = "oauth2";
      collection::OAuth2 o;
      std::string grant = member(*a, "grantType");
      // The three grants that map one to one are kept. Implicit is changed to authorization code
      // with a warning, and a missing or unknown grant becomes client credentials silently.
      if (grant == "client_credentials" || grant == "password" || grant == "authorization_code") {
        o.GrantType = grant;
      } else if (grant == "implicit") {
        o.GrantType = "authorization_code";
        r.warn("OAuth2 implicit заменён на authorization code");
      } else {
        o.GrantType = "client_credentials";
      }
      o.AccessTokenURL = f("accessTokenUrl");
      o.AuthURL = f("authorizationUrl");
      o.ClientID = f("clientId");
      o.ClientSecret = f("clientSecret");
      o.Scope = f("scope");
      o.Audience = f("audience");
      o.Username = f("username");
      o.Password = f("password");
      o.RedirectURI = f("redirectUrl");
      o.PKCE = a->flag("usePkce");
      if (a->flag("credentialsInBody")) o.ClientAuth = "body";
      std::string prefix = base::TrimSpace(f("tokenPrefix"));
      // This comparison is case-sensitive, unlike the one for bearer tokens: "Bearer" leaves the
      // field empty, while "bearer" is kept as a custom prefix.
      if (!prefix.empty() && prefix != "Bearer") o.TokenPrefix = prefix;
      out.OAuth2 = std::move(o);
    } else {
      // An unknown type becomes an explicit "none" rather than nullopt, and the warning names the
      // type that was lost.
      out.Type = "none";
      r.warn("Авторизация %q не поддерживается — заменена на «без авторизации»", type);
    }
    return out;
  }

  // Serves both requests and folders. When both scripts are blank there is no result and no
  // warning; when one has text, the other is carried over as it is, even if it holds nothing but
  // spaces.
  std::optional<collection::Scripts> scripts(const Value& item) {
    std::string pre = member(item, "preRequestScript"), post = member(item, "afterResponseScript");
    if (base::TrimSpace(pre).empty() && base::TrimSpace(post).empty()) return std::nullopt;
    r.warn("Скрипты Insomnia перенесены с заменой insomnia.* на pm.* — проверьте их");
    // The \1 restores the character matched before the name, so "(insomnia.d)" turns into "(pm.d)"
    // and keeps its bracket.
    RE2::GlobalReplace(&pre, insomniaObjectRE(), R"(\1pm.)");
    RE2::GlobalReplace(&post, insomniaObjectRE(), R"(\1pm.)");
    return collection::Scripts{std::move(pre), std::move(post)};
  }

  // The order of the branches decides the kind: GraphQL, forms, file, empty text, then the text
  // formats. GraphQL is stored in req itself and returns nullopt. The caller must have set
  // req.Method and req.Name already, since the method may be changed here and the name appears in
  // a warning.
  std::optional<Body> body(const Value* b, Request& req) {
    if (!b || !b->isMap()) return std::nullopt;
    std::string mime = base::ToLower(member(*b, "mimeType"));
    // Parameters after the semicolon are cut off: "application/vnd.api+json; charset=utf-8"
    // becomes "application/vnd.api+json". Without a semicolon find returns npos and the whole text
    // is kept.
    mime = base::TrimSpace(std::string_view(mime).substr(0, mime.find(';')));
    std::string content = ttext(*b, "text");
    std::string file = member(*b, "fileName");
    Body out;
    if (mime == "application/graphql") {
      req.Type = "graphql";
      collection::GraphQL g;
      // The body text is itself a JSON document. If it does not parse or is not an object, the
      // request stays GraphQL with an empty query.
      if (auto doc = ParseJSONValue(content); doc && doc->isMap()) {
        g.Query = member(*doc, "query");
        g.OperationName = member(*doc, "operationName");
        if (const Value* v = doc->get("variables"); v && !v->isNull()) {
          // Variables given as text are taken unchanged, others are printed as JSON with indent 2.
          // An empty object is stored as no variables at all, whereas the literal text "{}" is
          // kept.
          g.Variables = v->isText() ? v->text : jsonText(*v, 2);
          if (g.Variables == "{}" && !v->isText()) g.Variables.clear();
        }
      }
      req.GraphQL = std::move(g);
      // GET is also the default filled in for a missing method, so both cases end as POST. A
      // method chosen explicitly, such as PUT, is left alone.
      if (req.Method == "GET") req.Method = "POST";
      return std::nullopt;
    }
    if (mime == "application/x-www-form-urlencoded") {
      out.Type = "form";
      out.Form = kvs(b->get("params"));
    } else if (mime == "multipart/form-data") {
      out.Type = "multipart";
      if (const Value* params = b->list("params")) {
        for (const Value& p : params->items) {
          // Stricter than kvs: a part without a name is dropped even when it has a value.
          if (!p.isMap() || member(p, "name").empty()) continue;
          if (member(p, "type") == "file") {
            std::string fileName = member(p, "fileName");
            if (fileName.empty()) r.warn("Поле-файл %q без пути — выберите файл после импорта", member(p, "name"));
            // The part is kept with an empty path so that the field survives and a file can be
            // chosen later. The path is stored raw, without passing through tpl.
            out.Multipart.push_back(KV{ttext(p, "name"), fileName, p.flag("disabled"), "file"});
          } else {
            out.Multipart.push_back(KV{ttext(p, "name"), ttext(p, "value"), p.flag("disabled")});
          }
        }
      }
    } else if (!file.empty() || mime == "application/octet-stream") {
      // A file name wins over any text in the body, whatever the MIME type, unless one of the
      // GraphQL or form branches has already matched.
      out.Type = "binary";
      out.File = file;
      if (file.empty()) r.warn("Запрос %q: тело-файл без пути — выберите файл после импорта", req.Name);
    } else if (content.empty()) {
      // Without text there is no body even if a type is declared, so "application/json" alone
      // gives nothing.
      return std::nullopt;
    } else if (mime.find("json") != std::string::npos || (mime.empty() && looksJSON(content))) {
      // A declared type decides by substring, which covers "+json" variants. The content is
      // inspected only when no type is given: "{}" sent as text/plain stays text.
      out.Type = "json";
      out.JSON = content;
    } else if (mime.find("xml") != std::string::npos) {
      out.Type = "xml";
      out.XML = content;
    } else {
      out.Type = "text";
      out.Text = content;
    }
    return out;
  }

  // Fills a request whose HTTP method stays unset, because the caller returns right after this.
  void grpc(Request& req, const Value& m) {
    req.Type = "grpc";
    collection::GRPC g;
    g.Method = member(m, "protoMethodName");
    // The export may write the method as a path: "/shop.Cart/Add" is stored as "shop.Cart/Add".
    if (g.Method.starts_with("/")) g.Method.erase(0, 1);
    if (const Value* b = m.map("body")) g.Message = ttext(*b, "text");
    g.Metadata = kvs(m.get("metadata"));
    std::string url = ttext(m, "url");
    if (base::EqualFold(std::string_view(url).substr(0, 8), "grpcs://")) {
      g.TLS = true;
      url.erase(0, 8);
    } else if (base::EqualFold(std::string_view(url).substr(0, 7), "grpc://")) {
      url.erase(0, 7);
    }
    req.URL = std::move(url);
    req.GRPC = std::move(g);
    r.warn(
        "gRPC-запросы Insomnia импортированы без .proto-файлов — будет использоваться reflection сервера; при "
        "необходимости добавьте .proto в запрос");
  }

  // Builds one request of any kind but a folder. gRPC branches off early, WebSocket after the
  // parts it shares with HTTP, and the HTTP body comes last.
  Request request(const std::string& kind, const Value& m) {
    Request req;
    req.Type = "http";
    req.Name = orDefault(member(m, "name"), "Request");
    req.Docs = member(m, "description");
    if (kind == "grpc") {
      grpc(req, m);
      return req;
    }
    req.Method = base::ToUpper(member(m, "method"));
    if (base::TrimSpace(req.Method).empty()) req.Method = "GET";
    // The query is cut out of the address and becomes parameters. Those come first, followed by
    // the rows of the separate parameter list: "?page=2" plus a row limit=10 gives page, limit.
    SplitURL split = splitURL(ttext(m, "url"));
    req.URL = std::move(split.base);
    req.Params = std::move(split.query);
    for (KV& kv : kvs(m.get("parameters"))) req.Params.push_back(std::move(kv));
    req.Headers = kvs(m.get("headers"));
    req.Auth = auth(m.map("authentication"));
    req.Scripts = scripts(m);
    std::vector<KV> given = kvs(m.get("pathParameters"));
    // The address decides which path variables exist. A given value whose name is not in the
    // address is dropped, a name without a value stays empty, and among duplicates the last one
    // wins, disabled or not.
    for (const std::string& name : collection::PathVarNames(req.URL)) {
      KV pv{name};
      for (const KV& g : given) {
        if (g.Name == name) pv.Value = g.Value;
      }
      req.PathVars.push_back(std::move(pv));
    }
    if (kind == "websocket") {
      req.Type = "websocket";
      req.Method.clear();
      req.URL = collection::URLWithQuery(req.URL, req.Params);
      req.Params.clear();
      // Pointers are sorted because m is const; they stay valid since the payload list is not
      // touched here. v4 stores that list under "_payloads" before any request is built.
      std::vector<const Value*> payloads;
      if (const Value* p = m.list("_payloads")) {
        for (const Value& e : p->items) payloads.push_back(&e);
      }
      sortStable(payloads, [](const Value* v) { return sortKeyOf(v->get("metaSortKey")); });
      collection::WebSocket ws;
      for (const Value* p : payloads) {
        ws.Messages.push_back({orDefault(member(*p, "name"), "message"), ttext(*p, "value")});
      }
      if (!ws.Messages.empty()) req.WebSocket = std::move(ws);
      return req;
    }
    // Runs last because a GraphQL body overrides the type and possibly the method set above.
    req.Body = body(m.map("body"), req);
    return req;
  }

  // Takes the nodes by value, as it sorts them and moves their children out. The recursion is as
  // deep as the tree, which v4 limits through kMaxFolderDepth.
  void fill(collection::Folder& folder, std::vector<insNode> nodes) {
    sortStable(nodes, [](const insNode& n) { return n.sortKey; });
    // Folders and requests share one counter starting at 1, so their relative order survives
    // although they are stored in two separate lists.
    int64_t seq = 0;
    for (insNode& n : nodes) {
      ++seq;
      if (n.kind == "folder") {
        auto f = std::make_shared<collection::Folder>();
        f->Name = orDefault(member(n.m, "name"), "Folder");
        f->Seq = seq;
        f->Auth = auth(n.m.map("authentication"));
        f->Scripts = scripts(n.m);
        f->Variables = flattenEnv(n.m.map("environment"), [this](std::string_view t) { return tpl(t); });
        // The subfolder is filled completely before the parent takes over the pointer.
        fill(*f, std::move(n.children));
        folder.Folders.push_back(std::move(f));
      } else {
        Request req = request(n.kind, n.m);
        req.Seq = seq;
        folder.Requests.push_back(std::make_shared<const Request>(std::move(req)));
      }
    }
  }

  // Reads either form of an environment. Pairs are used when the type is "kv" and the pair data is
  // not null, and they keep their export order; otherwise the data map is flattened, which sorts
  // it by key.
  std::vector<Variable> envVars(const Value& env) {
    std::vector<Variable> out;
    const Value* pairs = env.get("kvPairData");
    if (member(env, "environmentType") == "kv" && pairs && !pairs->isNull()) {
      if (pairs->isList()) {
        for (const Value& p : pairs->items) {
          if (!p.isMap() || member(p, "name").empty()) continue;
          // Only an explicit false removes a pair; a missing flag counts as enabled.
          if (const Value* en = p.get("enabled"); en && en->isBool() && !en->boolean) continue;
          out.push_back(Variable{member(p, "name"), ttext(p, "value"), member(p, "type") == "secret"});
        }
      }
    } else {
      out = flattenEnv(env.map("data"), [this](std::string_view t) { return tpl(t); });
    }
    // A private environment makes all its variables secret, whatever their own type says.
    if (env.flag("isPrivate")) {
      for (Variable& v : out) v.Secret = true;
    }
    return out;
  }

  // Collection variables live in the collection's root file, which is shared through Git, so a
  // value the export marks secret (a secret pair, a private base environment) keeps its name
  // there but not its value.
  void baseVars(const Value& env) {
    for (const Variable& v : envVars(env)) {
      // An empty secret has nothing to withhold, so it takes the other branch and raises no
      // warning.
      if (v.Secret && !v.Value.empty()) {
        r.warn("Секретное значение «%s» базового окружения Insomnia не записано в коллекцию — задайте его в окружении",
               v.Name);
        r.addVar(v.Name, "");
      } else {
        r.addVar(v.Name, v.Value);
      }
    }
  }

  // Unlike baseVars this keeps secret values, with the Secret flag carried along on the variable.
  collection::Environment environment(const Value& env) {
    collection::Environment e;
    e.Name = orDefault(member(env, "name"), "environment");
    e.Variables = envVars(env);
    return e;
  }

  // Works in passes: sort the resources by type, attach payloads, link children to parents, build
  // the tree, then read the environments. Linking has to wait for the full list because a child
  // may be listed before its parent.
  void v4(const Value& doc) {
    r = newResult("insomnia", "Insomnia");
    std::vector<insNode> nodes;
    // Holds indexes rather than pointers, which stay valid while nodes grows. If an id repeats,
    // children attach to the last resource that carries it.
    std::map<std::string, size_t, std::less<>> byID;
    std::vector<const Value*> workspaces, envs;
    std::map<std::string, std::vector<Value>, std::less<>> payloads;
    if (const Value* resources = doc.list("resources")) {
      for (const Value& res : resources->items) {
        if (!res.isMap()) continue;
        std::string type = member(res, "_type"), kind;
        if (type == "request") {
          kind = "request";
        } else if (type == "grpc_request") {
          kind = "grpc";
        } else if (type == "websocket_request") {
          kind = "websocket";
        } else if (type == "request_group") {
          kind = "folder";
        } else if (type == "workspace") {
          workspaces.push_back(&res);
        } else if (type == "environment") {
          envs.push_back(&res);
        } else if (type == "websocket_payload") {
          payloads[member(res, "parentId")].push_back(res);
        } else if (type == "api_spec") {
          if (!base::TrimSpace(member(res, "contents")).empty()) {
            r.warn("Спецификация API из Insomnia не импортирована — импортируйте её отдельно как OpenAPI");
          }
        } else if (type == "unit_test" || type == "unit_test_suite") {
          r.warn("Тесты Insomnia (Unit Tests) не импортированы — перенесите их в скрипты после запроса");
        } else if (type == "socketio_request") {
          r.warn("Socket.IO-запросы Insomnia не поддерживаются и пропущены");
        }
        // Types without a kind were either stored elsewhere, reported or ignored, and do not enter
        // the tree.
        if (kind.empty()) continue;
        byID[member(res, "_id")] = nodes.size();
        nodes.push_back(insNode{kind, res, sortKeyOf(res.get("metaSortKey")), {}});
      }
    }
    for (auto& [parent, list] : payloads) {
      // Edits the node's own copy, not the source document. Payloads whose parent is unknown are
      // left out.
      if (auto it = byID.find(parent); it != byID.end()) setMember(nodes[it->second].m, "_payloads", Value::List(list));
    }
    std::map<std::string, size_t, std::less<>> wsByID;
    std::vector<insNode> wsNodes;
    for (const Value* w : workspaces) {
      wsByID[member(*w, "_id")] = wsNodes.size();
      wsNodes.push_back(insNode{"folder", *w, 0, {}});
    }
    // Children are linked by index; a parent loop is never reachable from the top level, and
    // the guard keeps the walk finite all the same.
    std::vector<std::vector<size_t>> kids(nodes.size()), wsKids(wsNodes.size());
    std::vector<size_t> top;
    for (size_t i = 0; i < nodes.size(); ++i) {
      std::string parent = member(nodes[i].m, "parentId");
      // Any node can be a parent here, but build ignores the children of anything that is not a
      // folder, so an item placed under a request is not imported.
      if (auto it = byID.find(parent); it != byID.end()) {
        kids[it->second].push_back(i);
      } else if (auto w = wsByID.find(parent); w != wsByID.end()) {
        wsKids[w->second].push_back(i);
      } else {
        // An unknown or missing parent does not lose the item; it moves to the top level.
        top.push_back(i);
      }
    }
    // Marks the folders on the current path, not all those visited, since each mark is cleared on
    // the way back.
    std::vector<bool> visiting(nodes.size(), false);
    // Below kMaxFolderDepth the rest of a branch is flattened into its folder, so a crafted
    // chain of parent ids cannot exhaust the stack here or in the writer.
    auto build = [&](auto& self, size_t i, int depth) -> insNode {
      insNode n = nodes[i];
      if (n.kind != "folder") return n;
      if (depth >= kMaxFolderDepth) {
        // Children are pushed in reverse so that the first is popped first, which gives parents
        // before their contents: for children 1 and 2 the stack is 2, 1. An explicit stack
        // replaces recursion, and seen together with the test against i stops loops.
        std::vector<size_t> stack(kids[i].rbegin(), kids[i].rend());
        std::vector<bool> seen(nodes.size(), false);
        while (!stack.empty()) {
          size_t k = stack.back();
          stack.pop_back();
          if (seen[k] || k == i) continue;
          seen[k] = true;
          // The copy has no children of its own, so a deeper folder arrives empty and its contents
          // become its siblings.
          n.children.push_back(nodes[k]);
          if (nodes[k].kind == "folder") stack.insert(stack.end(), kids[k].rbegin(), kids[k].rend());
        }
        return n;
      }
      visiting[i] = true;
      for (size_t k : kids[i]) {
        if (!visiting[k]) n.children.push_back(self(self, k, depth + 1));
      }
      visiting[i] = false;
      return n;
    };
    std::vector<insNode> items;
    // A single workspace is dissolved: its name goes to the result, unless blank, and its items to
    // the root. With several, each becomes a folder with sort key 0, so top-level items with
    // negative keys come before them.
    if (wsNodes.size() == 1) {
      std::string name = member(wsNodes[0].m, "name");
      if (!base::TrimSpace(name).empty()) r.Name = r.Root.Name = name;
      for (size_t k : wsKids[0]) items.push_back(build(build, k, 1));
    } else {
      for (size_t w = 0; w < wsNodes.size(); ++w) {
        insNode n = wsNodes[w];
        for (size_t k : wsKids[w]) n.children.push_back(build(build, k, 1));
        items.push_back(std::move(n));
      }
    }
    for (size_t k : top) items.push_back(build(build, k, 1));
    fill(r.Root, std::move(items));

    std::map<std::string, bool, std::less<>> envIDs;
    // An environment whose parent is another environment is a sub-environment; all others are base
    // ones and supply collection variables.
    for (const Value* e : envs) envIDs[member(*e, "_id")] = true;
    auto isSub = [&](const Value* e) { return envIDs.contains(member(*e, "parentId")); };
    // Base environments are read before the sort below, so their variables are added in export
    // order.
    for (const Value* e : envs) {
      if (!isSub(e)) baseVars(*e);
    }
    sortStable(envs, [](const Value* e) { return sortKeyOf(e->get("metaSortKey")); });
    for (const Value* e : envs) {
      if (isSub(e)) r.Environments.push_back(environment(*e));
    }
  }

  // Reshapes nested items so that the v4 code can read them: description and scripts are lifted
  // from "meta" and "scripts" to the member names used there. The kind comes from the id prefix or
  // from telling members.
  std::vector<insNode> walk(const Value* list) {
    std::vector<insNode> out;
    if (!list || !list->isList()) return out;
    for (const Value& item : list->items) {
      if (!item.isMap()) continue;
      insNode n;
      n.m = item;
      const Value* meta = item.map("meta");
      const Value* desc = meta ? meta->get("description") : nullptr;
      setMember(n.m, "description", desc ? *desc : Value::Null());
      if (const Value* s = item.map("scripts")) {
        const Value* pre = s->get("preRequest");
        const Value* post = s->get("afterResponse");
        setMember(n.m, "preRequestScript", pre ? *pre : Value::Null());
        setMember(n.m, "afterResponseScript", post ? *post : Value::Null());
      }
      std::string id = meta ? member(*meta, "id") : "";
      n.sortKey = sortKeyOf(meta ? meta->get("sortKey") : nullptr);
      const Value* children = item.get("children");
      const Value* proto = item.get("protoMethodName");
      // Checked first, so an item with children is a folder even without an id, and an id starting
      // with "fld_" gives an empty folder when there are no children.
      if ((children && !children->isNull()) || id.starts_with("fld_")) {
        n.kind = "folder";
        n.children = walk(children);
      } else if (id.starts_with("ws-req")) {
        n.kind = "websocket";
      } else if (id.starts_with("greq") || (proto && !proto->isNull())) {
        n.kind = "grpc";
      } else if (id.starts_with("socketio")) {
        r.warn("Socket.IO-запросы Insomnia не поддерживаются и пропущены");
        continue;
      } else {
        n.kind = "request";
      }
      out.push_back(std::move(n));
    }
    return out;
  }

  void v5(const Value& doc) {
    r = newResult("insomnia", orDefault(member(doc, "name"), "Insomnia"));
    fill(r.Root, walk(doc.get("collection")));
    if (const Value* spec = doc.map("spec"); spec && spec->map("contents")) {
      r.warn("Спецификация API из Insomnia не импортирована — импортируйте её отдельно как OpenAPI");
    }
    const Value* env = doc.map("environments");
    const Value* coll = doc.get("collection");
    // The document may be an environment by itself. With neither environments nor a collection,
    // but with data or sub-environments, the document is read as the base environment.
    if (!env && (!coll || coll->isNull())) {
      const Value* data = doc.get("data");
      const Value* subs = doc.get("subEnvironments");
      if ((data && !data->isNull()) || (subs && !subs->isNull())) env = &doc;
    }
    if (!env) return;
    baseVars(*env);
    std::vector<const Value*> subs;
    if (const Value* list = env->list("subEnvironments")) {
      for (const Value& s : list->items) subs.push_back(&s);
    }
    sortStable(subs, [](const Value* s) {
      const Value* meta = s->map("meta");
      return sortKeyOf(meta ? meta->get("sortKey") : nullptr);
    });
    for (const Value* s : subs) {
      if (s->isMap()) r.Environments.push_back(environment(*s));
    }
  }
};

// Sorts pointers, leaving the map untouched, and orders one level at a time rather than by full
// name: {"a":{"b":1},"a-c":2} gives "a.b" before "a-c", although "-" sorts before ".".
void flattenInto(const Value& m, const std::string& prefix, const std::function<std::string(std::string_view)>& translate,
                 std::vector<Variable>& out) {
  std::vector<const Member*> keys;
  for (const Member& e : m.members) keys.push_back(&e);
  std::sort(keys.begin(), keys.end(), [](const Member* a, const Member* b) { return a->key < b->key; });
  for (const Member* e : keys) {
    std::string name = prefix + e->key;
    // An empty map is kept as a value with the text "{}"; recursing into it would drop the name.
    // Lists are not opened either and become text.
    if (e->value.isMap() && !e->value.members.empty()) {
      flattenInto(e->value, name + ".", translate, out);
    } else {
      out.push_back(Variable{std::move(name), translate(str(e->value))});
    }
  }
}

}  // namespace

// A null pointer or a value that is not a map gives an empty list, so callers can pass the result
// of a lookup directly.
std::vector<Variable> flattenEnv(const Value* mapping, const std::function<std::string(std::string_view)>& translate) {
  std::vector<Variable> out;
  if (mapping && mapping->isMap()) flattenInto(*mapping, "", translate, out);
  return out;
}

// JSON is tried first and YAML second, so when both fail the error reported is the YAML parser's.
base::Result<Result> Insomnia(std::string_view data) {
  auto doc = ParseJSONValue(data);
  if (!doc) {
    doc = ParseYAMLValue(data);
    if (!doc) return base::Fail(base::Error(base::Format("Insomnia: %w", doc.error())).Wrapping(doc.error()));
  }
  // Plain text and lists can parse as YAML, so the shape needs its own check.
  if (!doc->isMap()) return base::Fail(i18n::Errorf("Insomnia: ожидается объект"));
  insConv c;
  // The mere presence of "resources" selects v4; the format number in the export is not consulted.
  if (doc->get("resources")) {
    c.v4(*doc);
  } else {
    c.v5(*doc);
  }
  // A member of a local object is not moved implicitly on return, so without std::move the whole
  // result would be copied.
  return std::move(c.r);
}

}  // namespace corvane::importer
