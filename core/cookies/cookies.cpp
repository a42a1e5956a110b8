/*
 * Keeps HTTP cookies in memory and, when given a path, in a JSON file. Cookies arrive from
 * responses through SetCookies or from direct edits through Set and Update; those paths meet in
 * put, which holds at most one new entry per name, domain and path, and then save the jar. Lookups
 * filter the list for a request address and leave it unchanged. The list is guarded by mu_, which
 * callers of put and save must already hold. WithJar and From carry a jar through a context.
 */
#include "core/cookies/cookies.h"


#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/base/atomicfile.h"
#include "core/base/json.h"
#include "core/base/text.h"
#include "core/base/url.h"

namespace corvane::cookies {
namespace {

// The type itself is the lookup key in the context, so it can't collide with values of other
// types.
struct ctxKey {
  std::shared_ptr<Jar> jar;
};

// Every domain, whether a response, the editor, the jar file or a request address gives it,
// is held in this form, so that a cookie is found, replaced and removed by the same name.
std::string normDomain(std::string_view d) {
  std::string out = base::ToLower(d);
  // Every leading dot, so that the form of a normalised domain is the domain itself.
  out.erase(0, out.find_first_not_of('.'));
  return out;
}

// An empty path becomes "/" because put compares paths exactly and would otherwise keep "" and "/"
// as two cookies.
void normalize(Cookie& c) {
  c.Domain = normDomain(c.Domain);
  if (c.Path.empty()) c.Path = "/";
}

bool domainMatch(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.' &&
         !base::IsIPLiteral(host);
}

// Drops the last segment of the request path: "/a/b" gives "/a", while "/a" gives "/".
std::string defaultPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return "/";
  auto last = path.rfind('/');
  if (last == 0) return "/";
  return std::string(path.substr(0, last));
}

bool pathMatch(std::string_view reqPath, std::string_view cookiePath) {
  if (reqPath.empty()) reqPath = "/";
  if (reqPath == cookiePath) return true;
  if (!reqPath.starts_with(cookiePath)) return false;
  // The prefix must end at a segment border, so "/a" covers "/a/b" but not "/ab". The index is in
  // range: equal paths have returned above, so reqPath is longer here.
  return cookiePath.ends_with('/') || reqPath[cookiePath.size()] == '/';
}

bool secureScheme(std::string_view scheme) { return scheme == "https" || scheme == "wss"; }

struct Target {
  std::string scheme, host, path;
  bool ok = false;
};

Target targetOf(const base::URL& u) {
  Target t;
  t.scheme = u.scheme;
  t.host = normDomain(u.Hostname());
  t.path = u.path;
  t.ok = true;
  return t;
}



std::string sameSite(base::SameSite s) {
  switch (s) {
    case base::SameSite::Lax: return "Lax";
    case base::SameSite::Strict: return "Strict";
    case base::SameSite::None: return "None";
    default: return "";
  }
}

// Returns nothing when the text is broken and an empty list for null, which is what Encode writes
// for no cookies. One bad entry rejects the whole list; the caller relies on this to tell a
// damaged file from an empty one.
std::optional<std::vector<Cookie>> decode(const std::string& text) {
  auto doc = base::ParseJSON(text);
  if (!doc) return std::nullopt;
  std::vector<Cookie> out;
  if (doc->is_null()) return out;
  if (!doc->is_array()) return std::nullopt;
  for (const auto& v : *doc) {
    if (!v.is_object()) return std::nullopt;
    Cookie c;
    // A missing key is fine and leaves the field at its default; only a wrong type fails. This
    // matches Encode, which leaves out false flags and an empty sameSite.
    auto text = [&](const char* key, std::string& into) {
      if (auto it = v.find(key); it != v.end()) {
        if (!it->is_string()) return false;
        into = it->get<std::string>();
      }
      return true;
    };
    auto flag = [&](const char* key, bool& into) {
      if (auto it = v.find(key); it != v.end()) {
        if (!it->is_boolean()) return false;
        into = it->get<bool>();
      }
      return true;
    };
    std::string expires;
    if (!text("name", c.Name) || !text("value", c.Value) || !text("domain", c.Domain) || !text("path", c.Path) ||
        !text("expires", expires) || !text("sameSite", c.SameSite) || !flag("secure", c.Secure) ||
        !flag("httpOnly", c.HttpOnly) || !flag("hostOnly", c.HostOnly))
      return std::nullopt;
    c.Domain = normDomain(c.Domain);
    if (!expires.empty()) {
      auto t = base::ParseRFC3339(expires);
      if (!t) return std::nullopt;
      c.Expires = *t;
    }
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

std::string Encode(const std::vector<Cookie>& cookies) {
  if (cookies.empty()) return "null";
  base::JSONWriter w(2);
  w.BeginArray();
  for (const auto& c : cookies) {
    w.BeginObject();
    w.Key("name").String(c.Name);
    w.Key("value").String(c.Value);
    w.Key("domain").String(c.Domain);
    w.Key("path").String(c.Path);
    w.Key("expires").String(base::FormatRFC3339Nano(c.Expires));
    if (c.Secure) w.Key("secure").Bool(true);
    if (c.HttpOnly) w.Key("httpOnly").Bool(true);
    if (c.HostOnly) w.Key("hostOnly").Bool(true);
    if (!c.SameSite.empty()) w.Key("sameSite").String(c.SameSite);
    w.EndObject();
  }
  w.EndArray();
  return w.Take();
}

std::shared_ptr<Jar> Jar::Open(std::string path) {
  std::shared_ptr<Jar> jar(new Jar(std::move(path)));
  // Without a path the jar lives in memory only, and save does nothing.
  if (jar->path_.empty()) return jar;
  std::ifstream f(jar->path_, std::ios::binary);
  // A file that can't be opened, as on first use, gives an empty jar.
  if (!f) return jar;
  std::ostringstream ss;
  ss << f.rdbuf();
  if (f.bad()) return jar;
  if (auto list = decode(ss.str())) {
    jar->cookies_ = std::move(*list);
  } else {
    // Keep what the user had: the next save would otherwise replace it for good.
    std::error_code ec;
    std::filesystem::rename(jar->path_, jar->path_ + ".corrupt", ec);
  }
  return jar;
}

// An expired cookie works as a deletion: it removes the stored one with the same name, domain and
// path, and is never added itself. Expects domains in normalised form, since they are compared as
// plain text.
void Jar::put(const Cookie& c, base::Time now) {
  auto it = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& s) {
    return s.Name == c.Name && s.Domain == c.Domain && s.Path == c.Path;
  });
  bool expired = c.expired(now);
  if (it != cookies_.end()) {
    if (expired) {
      cookies_.erase(it);
    } else {
      *it = c;
    }
  } else if (!expired) {
    cookies_.push_back(c);
  }
}

void Jar::save() {
  if (path_.empty()) return;
  base::Time now = base::Time::Now();
  std::erase_if(cookies_, [&](const Cookie& c) { return c.expired(now); });
  std::error_code ec;
  auto dir = std::filesystem::path(path_).parent_path();
  // Only a directory created here is narrowed to its owner; the permissions of an existing one are
  // left alone.
  if (!dir.empty() && !std::filesystem::exists(dir, ec)) {
    if (!std::filesystem::create_directories(dir, ec)) return;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
  }
  (void)base::WriteFileAtomic(path_, Encode(cookies_), 0600);
}

void Jar::SetCookies(std::string_view url, std::span<const base::SetCookie> incoming) {
  if (auto u = base::ParseURL(url)) SetCookies(*u, incoming);
}

// Takes the cookies of one response in order, so a later one replaces an earlier one with the same
// identity. The file is written once, after the whole batch.
void Jar::SetCookies(const base::URL& u, std::span<const base::SetCookie> incoming) {
  Target t = targetOf(u);
  base::Time now = base::Time::Now();
  std::lock_guard lock(mu_);
  if (t.ok) {
    for (const auto& in : incoming) {
      // A Secure cookie is accepted only over https or wss.
      if (in.secure && !secureScheme(t.scheme)) continue;
      Cookie c;
      c.Name = in.name;
      c.Value = in.value;
      c.SameSite = sameSite(in.sameSite);
      std::string domain = normDomain(in.domain);
      if (!domain.empty()) {
        // The host must lie within the domain it names, and a domain without a dot is refused
        // except localhost. So "shop.example.com" may set "example.com" but not "com".
        if (!domainMatch(t.host, domain) || (domain.find('.') == std::string::npos && domain != "localhost")) continue;
        c.Domain = domain;
      } else {
        // With no domain given, the cookie belongs to this exact host, and HostOnly keeps it from
        // subdomains at lookup.
        c.Domain = t.host;
        c.HostOnly = true;
      }
      c.Path = !in.path.empty() && in.path.front() == '/' ? in.path : defaultPath(t.path);
      // A non-zero maxAge takes precedence over expires. A negative one sets the expiry a second
      // into the past, which makes put remove the stored cookie; zero counts as not given.
      if (in.maxAge < 0) {
        c.Expires = now.Add(-std::chrono::seconds(1));
      } else if (in.maxAge > 0) {
        c.Expires = now.Add(std::chrono::seconds(in.maxAge));
      } else if (in.expires) {
        c.Expires = base::Time::FromSystem(*in.expires);
      }
      c.Secure = in.secure;
      c.HttpOnly = in.httpOnly;
      put(c, now);
    }
  }
  save();
}

std::vector<std::pair<std::string, std::string>> Jar::Cookies(std::string_view url) {
  auto u = base::ParseURL(url);
  return u ? Cookies(*u) : std::vector<std::pair<std::string, std::string>>{};
}

std::vector<std::pair<std::string, std::string>> Jar::Cookies(const base::URL& u) {
  Target t = targetOf(u);
  std::vector<std::pair<std::string, std::string>> out;
  if (!t.ok) return out;
  base::Time now = base::Time::Now();
  std::lock_guard lock(mu_);
  // These pointers into cookies_ stay valid because the lock is held until the values are copied
  // out.
  std::vector<const Cookie*> kept;
  for (const auto& c : cookies_) {
    if (c.expired(now) || (c.Secure && !secureScheme(t.scheme)) || !pathMatch(t.path, c.Path)) continue;
    if (c.HostOnly ? t.host != c.Domain : !domainMatch(t.host, c.Domain)) continue;
    kept.push_back(&c);
  }
  // Longer paths go first, so the more specific cookie leads; equal lengths keep their stored
  // order.
  std::stable_sort(kept.begin(), kept.end(), [](const Cookie* a, const Cookie* b) { return a->Path.size() > b->Path.size(); });
  for (const Cookie* c : kept) out.emplace_back(c->Name, c->Value);
  return out;
}

namespace {

// Joins pairs as "a=1; b=2"; no pairs give an empty string.
std::string headerOf(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += "; ";
    out += name + "=" + value;
  }
  return out;
}

}  // namespace

std::string Jar::Header(std::string_view url) { return headerOf(Cookies(url)); }
std::string Jar::Header(const base::URL& u) { return headerOf(Cookies(u)); }

// Returns copies, so a caller can keep the list after the lock is gone.
std::vector<Cookie> Jar::All() {
  base::Time now = base::Time::Now();
  std::lock_guard lock(mu_);
  std::vector<Cookie> out;
  for (const auto& c : cookies_) {
    if (!c.expired(now)) out.push_back(c);
  }
  std::stable_sort(out.begin(), out.end(), [](const Cookie& a, const Cookie& b) {
    return a.Domain != b.Domain ? a.Domain < b.Domain : a.Name < b.Name;
  });
  return out;
}

void Jar::Set(Cookie c) {
  normalize(c);
  std::lock_guard lock(mu_);
  put(c, base::Time::Now());
  save();
}

// The old entry is removed first, because a changed name, domain or path would otherwise leave it
// beside the new one. If the old one is no longer there, the new one is still stored.
void Jar::Update(Cookie old, Cookie c) {
  normalize(old);
  normalize(c);
  std::lock_guard lock(mu_);
  auto it = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& s) {
    return s.Name == old.Name && s.Domain == old.Domain && s.Path == old.Path;
  });
  if (it != cookies_.end()) cookies_.erase(it);
  put(c, base::Time::Now());
  save();
}

// An empty argument matches anything, so a domain alone clears that domain and three empty
// arguments clear the jar. The domain is matched exactly, without its subdomains.
void Jar::Delete(std::string_view domainIn, std::string_view path, std::string_view name) {
  std::string domain = normDomain(domainIn);
  std::lock_guard lock(mu_);
  std::erase_if(cookies_, [&](const Cookie& c) {
    return (domain.empty() || domain == c.Domain) && (name.empty() || name == c.Name) &&
           (path.empty() || path == c.Path);
  });
  save();
}

base::Context WithJar(const base::Context& ctx, std::shared_ptr<Jar> jar) {
  return ctx.WithValue(ctxKey{std::move(jar)});
}

// Gives null when the context carries no jar.
std::shared_ptr<Jar> From(const base::Context& ctx) {
  auto v = ctx.Value<ctxKey>();
  return v ? v->jar : nullptr;
}

}  // namespace corvane::cookies
