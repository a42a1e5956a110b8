// OpenAPI 3.x and Swagger 2.0 descriptions: one HTTP request per operation, folders by tag,
// example values for parameters and bodies. Only the text given is read: a reference into
// another file is reported, never fetched.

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

// deref hands out the address of this object, so it has static storage: a caller can keep the
// pointer as freely as one into the parsed document.
const Value kEmptyMap = Value::Map();

// Captures the text between braces in a path template. An empty pair {} does not match and stays
// in the URL as written.
const RE2& placeholderRE() {
  static const RE2 re(R"(\{([^}]+)\})");
  return re;
}
// Decides how operation writes a placeholder: "user-id" fits and becomes :user-id, while "2fa"
// starts with a digit and becomes {{2fa}}.
const RE2& pathVarNameRE() {
  static const RE2 re(R"(^[A-Za-z_][A-Za-z0-9_.-]*$)");
  return re;
}

// One example value holds at most this many nodes, so that a schema whose
// properties refer back to it many times cannot make the import run for hours: past the
// budget a nested example is null.
constexpr int64_t kExampleBudget = 100'000;

// Takes off one slash at most, so a base path of "/" becomes empty and joins cleanly with paths
// that begin with a slash.
std::string trimSlash(std::string s) {
  if (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// Gives an order that does not depend on how the source was written. The pointers refer into m,
// which must stay alive and unchanged while they are used.
std::vector<const Member*> sortedMembers(const Value& m) {
  std::vector<const Member*> out;
  for (const Member& e : m.members) out.push_back(&e);
  std::sort(out.begin(), out.end(), [](const Member* a, const Member* b) { return a->key < b->key; });
  return out;
}

// Holds references only: the parsed root and the result must outlive it. Lookups return pointers
// into root, while warnings and variables found on the way go straight into result.
struct oaDoc {
  const Value& root;
  bool swagger = false;
  Result& result;
  // Calls to example counted since the last call at depth 0.
  int64_t exampleNodes = 0;

  // Follows local references, up to 20 in a row. An external or malformed one reads as an
  // empty mapping; a pointer that finds nothing gives null.
  const Value* deref(const Value* v) {
    // The hop limit ends a cycle such as A to B to A. The value reached after 20 hops is returned
    // as it stands, even if it is a reference again.
    for (int hop = 0; hop < 20; ++hop) {
      if (!v || !v->isMap()) return v;
      const Value* ref = v->get("$ref");
      if (!ref || !ref->isText()) return v;
      const std::string& text = ref->text;
      // The whole-document reference "#" also lands here, since a pointer has to start with "#/".
      if (text.size() < 2 || !text.starts_with("#/")) {
        result.warn("Внешние $ref не поддерживаются: %s", text);
        return &kEmptyMap;
      }
      const Value* cur = &root;
      std::string_view rest = std::string_view(text).substr(2);
      for (;;) {
        size_t slash = rest.find('/');
        // "~1" has to be decoded before "~0": "~01" then gives the literal "~1", while the reverse
        // order would turn it into "/". In "#/paths/~1users/get" the middle segment becomes the
        // key "/users". For the last segment slash is npos, and substr takes all that remains.
        std::string part = base::ReplaceAll(std::string(rest.substr(0, slash)), "~1", "/");
        part = base::ReplaceAll(part, "~0", "~");
        // Only mappings are walked, so a numeric segment does not index a list. Once a step fails,
        // cur stays null through the remaining segments.
        cur = cur && cur->isMap() ? cur->get(part) : nullptr;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
      }
      // The target may itself be a reference, so it goes round the loop again.
      v = cur;
    }
    return v;
  }

  // Folds missing and non-mapping values into null, so callers need one check. An external
  // reference still comes back non-null, as the empty mapping.
  const Value* derefMap(const Value* v) {
    v = deref(v);
    return v && v->isMap() ? v : nullptr;
  }

  std::string baseURL() {
    if (swagger) {
      std::string scheme = "https";
      if (const Value* s = root.list("schemes"); s && !s->items.empty()) scheme = str(s->items[0]);
      std::string host = member(root, "host");
      // Without a host the base path still belongs in every address.
      if (host.empty()) return std::string(kFallbackBaseURL) + trimSlash(member(root, "basePath"));
      return scheme + "://" + host + trimSlash(member(root, "basePath"));
    }
    const Value* servers = root.list("servers");
    if (!servers || servers->items.empty()) return std::string(kFallbackBaseURL);
    const Value& server = servers->items[0];
    std::string url = member(server, "url");
    if (const Value* vars = server.map("variables")) {
      for (const Member& m : vars->members) url = base::ReplaceAll(url, "{" + m.key + "}", member(m.value, "default"));
    }
    return trimSlash(std::move(url));
  }

  // Picks one scheme for the whole collection and fills it with {{...}} placeholders, adding the
  // matching variables with empty values. Returns nullopt when there are no schemes, the chosen
  // one does not resolve to a mapping, or its type is not handled.
  std::optional<Auth> security() {
    const Value* table = swagger ? root.map("securityDefinitions") : nullptr;
    if (!swagger) {
      if (const Value* c = root.map("components")) table = c->map("securitySchemes");
    }
    if (!table || table->members.empty()) return std::nullopt;
    std::string name;
    if (const Value* reqs = root.list("security")) {
      // Of several schemes in one requirement the first written is taken.
      for (size_t i = 0; i < reqs->items.size() && name.empty(); ++i) {
        const Value& req = reqs->items[i];
        if (!req.isMap()) continue;
        for (const Member& m : req.members) {
          if (!m.key.empty()) {
            name = m.key;
            break;
          }
        }
      }
    }
    // With no name found, the alphabetically first scheme is used. The table is known to be
    // non-empty here, which front() relies on.
    if (name.empty()) name = sortedMembers(*table).front()->key;
    const Value* scheme = derefMap(table->get(name));
    if (!scheme) return std::nullopt;
    // Lowercasing lets "apiKey" and "openIdConnect" match the all-lowercase names compared below.
    std::string type = base::ToLower(member(*scheme, "type"));
    Auth a;
    auto basic = [&] {
      a.Type = "basic";
      a.Basic = collection::BasicAuth{"{{username}}", "{{password}}"};
      result.addVar("username", "");
      result.addVar("password", "");
    };
    if ((type == "http" && base::EqualFold(member(*scheme, "scheme"), "basic")) || type == "basic") {
      basic();
    } else if (type == "http") {
      a.Type = "bearer";
      a.Bearer = collection::BearerAuth{"{{token}}"};
      result.addVar("token", "");
    } else if (type == "apikey") {
      a.Type = "apikey";
      a.APIKey = collection::APIKeyAuth{member(*scheme, "name"), "{{apiKey}}",
                                        member(*scheme, "in") == "query" ? "query" : "header"};
      result.addVar("apiKey", "");
    } else if (type == "oauth2" || type == "openidconnect") {
      a.Type = "oauth2";
      collection::OAuth2 o;
      o.ClientID = "{{clientId}}";
      o.ClientSecret = "{{clientSecret}}";
      const Value* flows = scheme->map("flows");
      // A flow written with a null value counts as absent, so the next one in the order of
      // preference gets its turn.
      auto flow = [&](std::string_view f) -> const Value* {
        const Value* v = flows ? flows->get(f) : nullptr;
        return v && !v->isNull() ? v : nullptr;
      };
      if (const Value* f = flow("clientCredentials")) {
        o.GrantType = "client_credentials";
        o.AccessTokenURL = member(*f, "tokenUrl");
      } else if (const Value* f = flow("authorizationCode")) {
        o.GrantType = "authorization_code";
        o.AccessTokenURL = member(*f, "tokenUrl");
        o.AuthURL = member(*f, "authorizationUrl");
        o.PKCE = true;
      } else if (const Value* f = flow("password")) {
        o.GrantType = "password";
        o.AccessTokenURL = member(*f, "tokenUrl");
      } else if (swagger) {
        // Swagger 2.0 has no flows mapping: the URLs and a single flow name sit directly on the
        // scheme, with "accessCode" as its name for the authorization code grant.
        o.AccessTokenURL = member(*scheme, "tokenUrl");
        o.AuthURL = member(*scheme, "authorizationUrl");
        o.GrantType = member(*scheme, "flow") == "accessCode" ? "authorization_code" : "client_credentials";
      } else {
        o.GrantType = "authorization_code";
        result.warn("OpenID Connect: укажите URL токена и авторизации вручную");
      }
      a.OAuth2 = std::move(o);
      result.addVar("clientId", "");
      result.addVar("clientSecret", "");
    } else {
      return std::nullopt;
    }
    return a;
  }

  // Builds a sample value for a schema: a given example, default or first enum entry wins, then
  // composition, then the type. Callers outside pass depth 0, which restarts the node count;
  // recursive calls must pass a larger depth, or the budget would reset midway.
  Value example(const Value* schemaIn, int depth) {
    if (depth == 0) exampleNodes = 0;
    // Depth alone is not enough: ten self-references per object would already make 10^8 calls at
    // level 8. A ready example copied below counts as one node, whatever its size.
    if (++exampleNodes > kExampleBudget) return Value::Null();
    const Value* schema = deref(schemaIn);
    // Levels 0 to 8 are expanded and level 9 gives null, which ends a schema that contains itself.
    if (!schema || !schema->isMap() || depth > 8) return Value::Null();
    if (const Value* e = schema->get("example")) return *e;
    if (const Value* d = schema->get("default")) return *d;
    if (const Value* e = schema->list("enum"); e && !e->items.empty()) return e->items[0];
    int next = depth + 1;
    // Parts are merged by key, the later value winning but keeping the earlier position: {id: 0,
    // name: "a"} and {name: "b"} give {id: 0, name: "b"}. Parts whose example is not a mapping add
    // nothing.
    if (const Value* all = schema->list("allOf"); all && !all->items.empty()) {
      std::vector<Member> merged;
      for (const Value& part : all->items) {
        Value ex = example(&part, next);
        if (!ex.isMap()) continue;
        for (Member& m : ex.members) {
          auto it = std::find_if(merged.begin(), merged.end(), [&](const Member& x) { return x.key == m.key; });
          if (it != merged.end()) {
            it->value = std::move(m.value);
          } else {
            merged.push_back(std::move(m));
          }
        }
      }
      return Value::Map(std::move(merged));
    }
    if (const Value* one = schema->list("oneOf"); one && !one->items.empty()) return example(&one->items[0], next);
    if (const Value* any = schema->list("anyOf"); any && !any->items.empty()) return example(&any->items[0], next);
    std::string type;
    // The type may be a list: ["null", "string"] reads as "string". If "null" is the only entry it
    // stays, and the result is a null value.
    if (const Value* t = schema->list("type"); t && !t->items.empty()) {
      type = str(t->items[0]);
      for (const Value& e : t->items) {
        if (str(e) != "null") {
          type = str(e);
          break;
        }
      }
    } else {
      type = member(*schema, "type");
    }
    const Value* props = schema->map("properties");
    auto object = [&] {
      std::vector<Member> out;
      // Properties keep their source order; without any, the object is empty.
      if (props) {
        for (const Member& p : props->members) out.push_back({p.key, example(&p.value, next)});
      }
      return Value::Map(std::move(out));
    };
    auto array = [&] {
      const Value* items = schema->get("items");
      // One element shows the shape: an array of strings becomes ["string"], and one without items
      // becomes [null].
      return Value::List({items ? example(items, next) : Value::Null()});
    };
    if (type == "string") {
      std::string f = member(*schema, "format");
      if (f == "uri" || f == "url") return Value::Text("https://example.com");
      if (f == "email") return Value::Text("user@example.com");
      if (f == "date") return Value::Text("2026-01-01");
      if (f == "date-time") return Value::Text("2026-01-01T00:00:00Z");
      if (f == "uuid") return Value::Text("00000000-0000-0000-0000-000000000000");
      return Value::Text("string");
    }
    if (type == "integer" || type == "number") return Value::Number(0);
    if (type == "boolean") return Value::Bool(true);
    if (type == "array") return array();
    if (type == "object") return object();
    // Without a type the shape is inferred from properties, then items. A schema behind an
    // external reference ends here too, as an empty mapping.
    if (type.empty()) {
      if (props) return object();
      if (schema->get("items")) return array();
      return Value::Map();
    }
    return Value::Null();
  }

  // Looks on the parameter first, then in its schema. Unlike example, it makes up nothing from the
  // type: with no value given the result is empty.
  std::string paramExample(const Value& p) {
    if (const Value* e = p.get("example")) return str(e);
    if (const Value* ex = p.map("examples"); ex && !ex->members.empty()) {
      // Only the first named example in source order counts. It may be a reference to a shared
      // one, hence deref.
      const Value* chosen = deref(&ex->members[0].value);
      return chosen && chosen->isMap() ? member(*chosen, "value") : std::string();
    }
    const Value* src = derefMap(p.get("schema"));
    // A Swagger 2.0 parameter carries default and enum itself, without a schema, so the parameter
    // stands in for it.
    if (!src) src = &p;
    if (const Value* e = src->get("example")) return str(e);
    if (const Value* d = src->get("default")) return str(d);
    if (const Value* e = src->list("enum"); e && !e->items.empty()) return str(e->items[0]);
    return {};
  }

  // Turns the top-level members of the schema's example into fields sorted by name. An example
  // that is not a mapping gives no fields.
  std::vector<KV> formFields(const Value& mediaType) {
    std::vector<KV> out;
    Value ex = example(mediaType.get("schema"), 0);
    if (!ex.isMap()) return out;
    for (const Member* m : sortedMembers(ex)) out.push_back(KV{m->key, str(m->value)});
    return out;
  }

  Value jsonExample(const Value& mediaType) {
    if (const Value* e = mediaType.get("example")) return *e;
    if (const Value* ex = mediaType.map("examples")) {
      for (const Member& m : ex->members) {
        const Value* e = derefMap(&m.value);
        // A named example without an inline value is passed over, and the next one is tried before
        // a sample is generated from the schema.
        if (e && e->get("value")) return *e->get("value");
      }
    }
    return example(mediaType.get("schema"), 0);
  }

  // The order of the branches sets the preference: JSON, URL-encoded form, multipart, XML, then
  // plain text, wherever they stand in the source. Returns nullopt when none of them fits.
  std::optional<Body> requestBody(const Value& rb) {
    const Value* content = rb.map("content");
    if (!content) return std::nullopt;
    std::vector<const Member*> names = sortedMembers(*content);
    auto pick = [&](auto test) -> const Value* {
      for (const Member* m : names) {
        // The alphabetically first matching type decides: if its value is not a mapping, this kind
        // is given up and the next branch is tried. Matching on part of the name lets
        // "application/problem+json" count as JSON.
        if (test(base::ToLower(m->key))) return m->value.isMap() ? &m->value : nullptr;
      }
      return nullptr;
    };
    Body b;
    if (const Value* mt = pick([](const std::string& n) { return n.find("json") != std::string::npos; })) {
      b.Type = "json";
      b.JSON = jsonText(jsonExample(*mt), 2);
    } else if (const Value* mt = pick([](const std::string& n) {
                 return n.find("x-www-form-urlencoded") != std::string::npos;
               })) {
      b.Type = "form";
      b.Form = formFields(*mt);
    } else if (const Value* mt = pick([](const std::string& n) { return n.find("multipart") != std::string::npos; })) {
      b.Type = "multipart";
      b.Multipart = formFields(*mt);
    } else if (const Value* mt = pick([](const std::string& n) { return n.find("xml") != std::string::npos; })) {
      b.Type = "xml";
      // XML and text bodies take only a literal example; nothing is generated from the schema.
      b.XML = member(*mt, "example");
    } else if (const Value* mt = pick([](const std::string& n) { return n.starts_with("text/"); })) {
      b.Type = "text";
      b.Text = member(*mt, "example");
    } else {
      return std::nullopt;
    }
    return b;
  }

  // Builds one request from an operation. Parameters are applied after the URL is complete,
  // because path values are filled into the variables taken from it.
  Request operation(const std::string& path, const std::string& method, const Value& op, const Value* pathParams) {
    Request req;
    req.Type = "http";
    req.Method = base::ToUpper(method);
    req.Name = member(op, "summary");
    if (req.Name.empty()) req.Name = member(op, "operationId");
    if (req.Name.empty()) req.Name = req.Method + " " + path;
    req.Docs = base::TrimSpace(member(op, "description"));

    std::string url = "{{baseUrl}}";
    re2::StringPiece in(path), groups[2];
    size_t pos = 0;
    while (placeholderRE().Match(in, pos, in.size(), RE2::UNANCHORED, groups, 2)) {
      // groups point into path, so the pointer difference is an offset. For "/users/{id}/x" the
      // match is at 7 with length 4: "/users/" is copied, ":id" is added, and pos becomes 11,
      // leaving "/x" for the append after the loop.
      size_t at = groups[0].data() - in.data();
      url.append(path, pos, at - pos);
      std::string inner(groups[1].data(), groups[1].size());
      url += RE2::FullMatch(inner, pathVarNameRE()) ? ":" + inner : "{{" + inner + "}}";
      pos = at + groups[0].size();
    }
    url.append(path, pos);
    req.URL = url;
    // Needs the finished URL: the entries returned here are looked up by name when path parameters
    // are handled.
    req.PathVars = collection::SyncPathVars(req.URL, {});

    // Merged by location and name: an operation parameter takes the place of the path-level one.
    std::vector<std::pair<std::string, const Value*>> params;
    auto merge = [&](const Value* list) {
      if (!list || !list->isList()) return;
      for (const Value& e : list->items) {
        const Value* p = derefMap(&e);
        // Entries that do not resolve to a mapping share the key ":" and are skipped later when
        // the pointer is null.
        std::string key = p ? member(*p, "in") + ":" + member(*p, "name") : ":";
        auto it = std::find_if(params.begin(), params.end(), [&](const auto& x) { return x.first == key; });
        if (it != params.end()) {
          // The replacement keeps the place of the path-level parameter, so the order of the
          // request's parameters does not shift.
          it->second = p;
        } else {
          params.emplace_back(std::move(key), p);
        }
      }
    };
    merge(pathParams);
    merge(op.get("parameters"));
    for (const auto& [key, p] : params) {
      if (!p) continue;
      std::string name = member(*p, "name"), where = member(*p, "in");
      std::string value = paramExample(*p);
      bool required = p->flag("required");
      if (where == "path") {
        bool placed = false;
        for (KV& pv : req.PathVars) {
          if (pv.Name == name) {
            pv.Value = value;
            placed = true;
          }
        }
        // A path parameter without a matching entry becomes a collection variable. This serves
        // names written as {{2fa}} in the URL, which need a variable of that name.
        if (!placed) result.addVar(name, value);
      } else if (where == "query") {
        // The third value is the inverse of required, so it is true for an optional parameter.
        req.Params.push_back(KV{name, value, !required});
      } else if (where == "header") {
        req.Headers.push_back(KV{name, value, !required});
      } else if (where == "body") {
        Body b;
        b.Type = "json";
        b.JSON = jsonText(example(p->get("schema"), 0), 2);
        req.Body = std::move(b);
      } else if (where == "formData") {
        // The first form field creates the body. A file field switches the whole body to
        // multipart, yet all fields gather in Form until the loop ends, since a file may come
        // after plain fields.
        if (!req.Body) req.Body = Body{.Type = "form"};
        if (member(*p, "type") == "file") {
          req.Body->Type = "multipart";
          req.Body->Form.push_back(KV{name, "", true});
        } else {
          req.Body->Form.push_back(KV{name, value});
        }
      }
    }
    // Now that the type is settled, the gathered fields move to Multipart and Form is left empty.
    if (req.Body && req.Body->Type == "multipart") req.Body->Multipart = std::exchange(req.Body->Form, {});

    if (const Value* rb = derefMap(op.get("requestBody"))) {
      // Replaces a body built from parameters, even with nullopt when no media type fits.
      req.Body = requestBody(*rb);
      if (req.Body && req.Body->Type == "json") req.Headers.push_back(KV{"Content-Type", "application/json"});
    }
    // An explicitly empty list means the operation needs no authorization, so "none" is set on the
    // request itself. A non-empty list is not translated here.
    if (const Value* sec = op.list("security"); sec && sec->items.empty()) req.Auth = Auth{.Type = "none"};
    return req;
  }
};

}  // namespace

// Returns an error for text that does not parse or whose root is not a mapping. Collection-wide
// values are set first, then operations are sorted into tag groups, and folders are made last.
base::Result<Result> OpenAPI(std::string_view data) {
  auto parsed = ParseYAMLValue(data);
  if (!parsed) return base::Fail(base::Error(base::Format("OpenAPI: %w", parsed.error())).Wrapping(parsed.error()));
  const Value& root = *parsed;
  if (!root.isMap()) return base::Fail(i18n::Errorf("OpenAPI: ожидается объект"));

  std::string name;
  if (const Value* info = root.map("info")) name = member(*info, "title");
  if (base::TrimSpace(name).empty()) name = "API";
  Result r = newResult("openapi", name);
  const Value* sw = root.get("swagger");
  // A non-null "swagger" key alone selects the 2.0 rules; its version text is not compared. doc
  // writes into r, so r must stay in place while doc is in use.
  oaDoc doc{root, sw && !sw->isNull(), r};

  // Request URLs start with {{baseUrl}}, so this variable carries the server address for all of
  // them.
  r.addVar("baseUrl", doc.baseURL());
  r.Auth = doc.security();

  struct tagFolder {
    std::string name;
    std::vector<collection::RequestPtr> requests;
  };
  std::vector<tagFolder> tags;
  // Stores positions rather than pointers, because growth of tags may move its elements.
  std::map<std::string, size_t, std::less<>> tagIndex;
  auto tagFor = [&](const std::string& t) -> tagFolder& {
    // tags.size() is the index a new folder is about to get; for a known name emplace inserts
    // nothing and yields the old index. The returned reference holds only until the next new tag
    // is added.
    auto [it, fresh] = tagIndex.emplace(t, tags.size());
    if (fresh) tags.push_back({t, {}});
    return tags[it->second];
  };
  // Declared tags are entered first, so folders follow that list; undeclared ones are appended as
  // operations use them.
  if (const Value* rootTags = root.list("tags")) {
    for (const Value& t : rootTags->items) {
      if (std::string n = t.isMap() ? member(t, "name") : ""; !n.empty()) tagFor(n);
    }
  }

  if (const Value* paths = root.map("paths")) {
    static const char* const kMethods[] = {"get", "post", "put", "patch", "delete", "head", "options"};
    // Paths go in alphabetical order and methods in the fixed order above, which sets the order of
    // requests within a folder. Other keys of a path item, such as "summary", are not taken for
    // operations.
    for (const Member* p : sortedMembers(*paths)) {
      const Value* item = doc.derefMap(&p->value);
      if (!item) continue;
      const Value* pathParams = item->list("parameters");
      for (const char* method : kMethods) {
        const Value* op = item->map(method);
        if (!op) continue;
        auto req = std::make_shared<const Request>(doc.operation(p->key, method, *op, pathParams));
        std::string tag;
        // Only the first tag counts, so an operation lands in one folder, or at the root when it
        // has no tag.
        if (const Value* t = op->list("tags"); t && !t->items.empty()) tag = str(t->items[0]);
        if (tag.empty()) {
          r.Root.Requests.push_back(std::move(req));
        } else {
          tagFor(tag).requests.push_back(std::move(req));
        }
      }
    }
  }

  int64_t position = 0;
  for (tagFolder& t : tags) {
    // Counted before empty tags are skipped, so numbers may have gaps: if the first of two tags
    // has no requests, the second still gets Seq 2.
    ++position;
    if (t.requests.empty()) continue;
    auto f = std::make_shared<collection::Folder>();
    f->Name = t.name;
    f->Seq = position;
    f->Requests = std::move(t.requests);
    r.Root.Folders.push_back(std::move(f));
  }
  return r;
}

}  // namespace corvane::importer
