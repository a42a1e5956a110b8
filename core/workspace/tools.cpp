// The request tools beside sending: the jar's Cookie header for an address, the mock
// server's routes with each request's variables, and a GraphQL schema by introspection.

#include <deque>

#include <nlohmann/json.hpp>

#include "core/base/json.h"
#include "core/base/text.h"
#include "core/base/url.h"
#include "core/i18n/i18n.h"
#include "core/workspace/workspace.h"

namespace corvane::workspace {
namespace {

// GraphQL forbids recursive fragments, so the nesting of ofType is written out, seven levels deep.
// Each list or non-null wrapper uses one level: [Int!]! needs three to get from the outer non-null
// to Int.
constexpr std::string_view kIntrospectionQuery = R"(query IntrospectionQuery {
  __schema {
    queryType { name }
    mutationType { name }
    subscriptionType { name }
    types { ...FullType }
    directives { name description locations args { ...InputValue } }
  }
}
fragment FullType on __Type {
  kind name description
  fields(includeDeprecated: true) {
    name description args { ...InputValue } type { ...TypeRef } isDeprecated deprecationReason
  }
  inputFields { ...InputValue }
  interfaces { ...TypeRef }
  enumValues(includeDeprecated: true) { name description isDeprecated deprecationReason }
  possibleTypes { ...TypeRef }
}
fragment InputValue on __InputValue { name description type { ...TypeRef } defaultValue }
fragment TypeRef on __Type {
  kind name
  ofType { kind name ofType { kind name ofType { kind name ofType { kind name
    ofType { kind name ofType { kind name ofType { kind name } } } } } } }
}
)";

// Skips one JSON value of valid text from i; returns the index after it.
size_t skipValue(std::string_view s, size_t i) {
  // Counts open brackets outside strings. A string or container ends just after its own last
  // character, a bare scalar before the separator that follows it. For `[1, "]"], 2` from 0, the
  // bracket at 5 is inside a string, the one at 7 brings depth back to 0, and 8 is returned.
  int depth = 0;
  bool inString = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (inString) {
      // The character after a backslash is passed over, so an escaped quote does not end the
      // string.
      if (c == '\\') ++i;
      else if (c == '"') {
        inString = false;
        if (depth == 0) return i + 1;
      }
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '{' || c == '[') ++depth;
    else if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1;
      // This bracket closes the enclosing value: for the 1 in {"a":1} the index of the brace is
      // returned, leaving it to the caller.
      if (depth < 0) return i;
    } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      return i;
    }
  }
  return i;
}

size_t skipSpace(std::string_view s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  return i;
}

// The text of a top-level member of a valid JSON object as it stands (the last one of that
// name, as the parser keeps it); empty when absent.
std::string_view rawMember(std::string_view s, std::string_view name) {
  // The result is a view into s, so s must outlive it. Values are skipped whole, so a key of the
  // same name nested deeper is not matched.
  std::string_view found;
  size_t i = skipSpace(s, 0);
  if (i >= s.size() || s[i] != '{') return found;
  i = skipSpace(s, i + 1);
  while (i < s.size() && s[i] == '"') {
    size_t keyEnd = skipValue(s, i);
    auto key = base::ParseJSON(s.substr(i, keyEnd - i));
    i = skipSpace(s, keyEnd);
    if (i >= s.size() || s[i] != ':') break;
    size_t start = skipSpace(s, i + 1);
    size_t end = skipValue(s, start);
    if (key && key->is_string() && key->get<std::string>() == name) found = s.substr(start, end - start);
    i = skipSpace(s, end);
    if (i >= s.size() || s[i] != ',') break;
    i = skipSpace(s, i + 1);
  }
  return found;
}

}  // namespace

std::string Workspace::CookieHeader(std::string_view address) const {
  if (!Cookies) return {};
  std::string addr(address);
  // Only the scheme is mapped: the same letters inside the query stay as they are.
  if (addr.size() >= 6 && base::EqualFold(std::string_view(addr).substr(0, 6), "wss://")) {
    addr = "https://" + addr.substr(6);
  } else if (addr.size() >= 5 && base::EqualFold(std::string_view(addr).substr(0, 5), "ws://")) {
    addr = "http://" + addr.substr(5);
  }
  if (!base::ParseURL(addr)) return {};
  return Cookies->Header(addr);
}

std::vector<mock::Route> Workspace::MockRoutes(std::string_view envFile) const {
  std::shared_ptr<const collection::Collection> snap = snapshot();
  script::Vars vars = NewVars(envFile);
  // Each request's scope points at its own folder map; the maps live until the walk ends.
  std::deque<std::optional<vars::Map>> folders;
  return mock::RoutesWith(*snap, [&](const collection::Request& r) {
    // Growing a deque at its end leaves references to its elements valid, so the scopes handed out
    // earlier keep pointing at their maps; a vector could move them.
    folders.push_back(collection::FolderVars(snap->FolderChain(r.RelPath)));
    const std::optional<vars::Map>& f = folders.back();
    // The order decides which layer wins. Folder values go in before the collection's, so a name
    // set in both resolves to the folder's value.
    vars::Scope scope{&vars.Local.Values, &vars.IterationData.Values, &vars.Environment.Values};
    if (f) scope.Push(&*f);
    scope.Push(&vars.Collection.Values);
    scope.Push(&vars.Globals.Values);
    return scope;
  });
}

base::Result<std::string> Workspace::GraphQLSchema(const base::Context& parent, const collection::Request& request,
                                                   std::string_view envFile, runner::Options opts) const {
  // Address, headers and auth come from the caller's record, which stays unchanged; the type,
  // query and scripts are replaced on the copy.
  collection::Request copy = request;
  copy.Type = "graphql";
  copy.Scripts.reset();
  copy.GraphQL = collection::GraphQL{std::string(kIntrospectionQuery), "", ""};
  auto [prep, vars] = Prepare(parent, copy, envFile);
  if (!prep) return base::Fail(prep.error());
  // netCtx also sets the cookie jar in opts, so it has to run before Send receives them.
  base::Context ctx = netCtx(parent, opts, false, nullptr);
  runner::Response resp = runner::Send(ctx, std::move(prep->Req), opts);
  if (!resp.Error.empty()) return base::Fail(base::Error(resp.Error));

  auto doc = base::ParseJSON(resp.Body);
  // The HTTP status does not fail the call by itself: a 500 whose body is an object with data
  // still gives a schema.
  if (!doc || !doc->is_object()) return base::Fail(i18n::Errorf("ответ на introspection не JSON (HTTP %s)", resp.StatusText));
  auto data = doc->find("data");
  auto errors = doc->find("errors");
  // Errors are reported only when data is absent. With data null beside them, the general message
  // at the end is returned instead.
  if (data == doc->end() && errors != doc->end() && errors->is_array() && !errors->empty()) {
    std::string msg;
    const nlohmann::json& first = errors->front();
    if (first.is_object()) {
      if (auto m = first.find("message"); m != first.end() && m->is_string()) msg = m->get<std::string>();
    }
    return base::Fail(base::Error("introspection: " + msg));
  }
  // Cutting data out of the received text keeps number spelling, escapes and key order, which
  // dumping the parsed document could change.
  if (data != doc->end() && !data->is_null()) return std::string(rawMember(resp.Body, "data"));
  return base::Fail(i18n::Errorf("сервер не вернул схему (introspection отключён?)"));
}

}  // namespace corvane::workspace
