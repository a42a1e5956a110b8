// Routes from a collection: request addresses become full-match path patterns.

#include <re2/re2.h>

#include <algorithm>

#include "core/base/text.h"
#include "core/mock/internal.h"

namespace corvane::mock {
namespace {

// Compiled once, on first use. The group holds the name without the spaces around it, so "{{ id
// }}" gives "id"; braces and white space cannot be part of a name.
const RE2& placeholderRE() {
  static const RE2 re(R"(\{\{\s*([^{}\s]+)\s*\}\})");
  return re;
}

const RE2& colonSegmentRE() {
  static const RE2 re(R"(/:[A-Za-z_][A-Za-z0-9_.-]*)");
  return re;
}

void appendEscaped(std::string& out, std::string_view literal) {
  for (char c : literal) {
    // The colon is left alone because compile() looks for ":name" segments after escaping. The dot
    // in ":file.json" becomes "\.", which ends the segment there, so the pattern is
    // "/[^/]+\.json".
    if (std::string_view("\\.+*?()|[]{}^$").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
}

void walk(const collection::FolderPtr& f, const VarsFor& varsFor, std::vector<Route>& out) {
  for (const collection::Item& it : f->Items()) {
    if (it.Folder) {
      walk(it.Folder, varsFor, out);
      continue;
    }
    const collection::RequestPtr& r = it.Request;
    if (r->Examples.empty() || r->Type == "grpc") continue;
    Route route;
    route.Method = r->Method.empty() ? "GET" : base::ToUpper(r->Method);
    // An empty method has already become GET above, so a GraphQL request without one is answered
    // on POST too.
    if (r->Type == "graphql" && route.Method == "GET") route.Method = "POST";
    if (r->Type == "websocket") {
      route.Method = "GET";
      route.Type = "websocket";
    }
    route.RelPath = r->RelPath;
    route.Name = r->Name;
    // The examples stay where they are; the route only keeps the request alive.
    route.Examples = std::shared_ptr<const std::vector<collection::Example>>(r, &r->Examples);
    // Calling an empty std::function would throw, hence the test.
    vars::Scope scope = varsFor ? varsFor(*r) : vars::Scope{};
    Pattern p = compile(pathOf(r->URL, scope));
    if (!p.re) continue;
    route.Path = std::move(p.Path);
    route.re = std::move(p.re);
    route.wild = p.wild;
    out.push_back(std::move(route));
  }
}

}  // namespace

std::string pathOf(std::string_view url, const vars::Scope& scope) {
  std::string text(url.substr(0, url.find('?')));
  re2::StringPiece whole;
  // The search finds the first placeholder anywhere; comparing the pointers accepts it only at the
  // very start. "/a/{{x}}" is thus left for compile() to turn into a wildcard.
  if (placeholderRE().Match(text, 0, text.size(), RE2::UNANCHORED, &whole, 1) &&
      whole.data() == text.data()) {
    std::string resolved = scope.Resolve(std::string_view(whole.data(), whole.size()));
    // A value that still begins with "{{" was not resolved. It is taken for an unknown host and
    // dropped: "{{unknown}}/users" gives "/users".
    if (resolved.starts_with("{{")) resolved.clear();
    text = resolved + text.substr(whole.size());
  }
  if (auto scheme = text.find("://"); scheme != std::string::npos) {
    // Starts behind "://", whose own slashes would otherwise be taken for the path.
    auto slash = text.find('/', scheme + 3);
    text = slash == std::string::npos ? "/" : text.substr(slash);
  }
  if (!text.starts_with('/')) text.insert(0, "/");
  return text;
}

// Builds the expression and the shown path side by side: "/users/{{id}}" gives "^/users/[^/]+/?$",
// "/users/{id}" and wild 1.
Pattern compile(std::string_view path) {
  Pattern p;
  std::string pattern = "^";
  re2::StringPiece in(path.data(), path.size());
  re2::StringPiece name;
  // End of the text already handled; what lies between it and the next placeholder is literal.
  const char* copied = path.data();
  while (RE2::FindAndConsume(&in, placeholderRE(), &name)) {
    // The whole match ends where `in` now starts; it begins at the last "{{" before that.
    std::string_view before(copied, static_cast<size_t>(in.data() - copied));
    size_t open = before.rfind("{{");
    appendEscaped(pattern, before.substr(0, open));
    pattern += "[^/]+";
    p.Path.append(before.substr(0, open));
    p.Path += "{" + std::string(name.data(), name.size()) + "}";
    ++p.wild;
    copied = in.data();
  }
  std::string_view rest(copied, static_cast<size_t>(path.data() + path.size() - copied));
  appendEscaped(pattern, rest);
  p.Path.append(rest);
  // One extra slash at the end is accepted. A path that already ends in one needs it:
  // "/items/:id/" matches "/items/7/" and "/items/7//", but not "/items/7".
  pattern += "/?$";
  // Only the expression changes, so the shown path keeps ":id". The number of replacements counts
  // as wildcards.
  p.wild += RE2::GlobalReplace(&pattern, colonSegmentRE(), "/[^/]+");

  // Latin-1: request paths are bytes, and any byte of the literal text must match itself.
  RE2::Options opts;
  opts.set_encoding(RE2::Options::EncodingLatin1);
  opts.set_log_errors(false);
  auto re = std::make_shared<const RE2>(pattern, opts);
  if (re->ok()) p.re = std::move(re);
  return p;
}

std::vector<Route> RoutesWith(const collection::Collection& c, const VarsFor& varsFor) {
  std::vector<Route> routes;
  if (c.Root) walk(c.Root, varsFor, routes);
  // Puts "/users/me" ahead of "/users/{id}"; routes with equal counts must stay in display order,
  // which a plain sort would not ensure.
  std::stable_sort(routes.begin(), routes.end(),
                   [](const Route& a, const Route& b) { return a.wild < b.wild; });
  return routes;
}

}  // namespace corvane::mock
