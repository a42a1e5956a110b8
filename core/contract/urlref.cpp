/*
 * Turns a reference into an absolute address in the manner of RFC 3986 and tells whether two
 * addresses have the same origin. Both work on the parts that split cuts out of an address. The
 * fragment is dropped on the way, so the result names a whole document and a caller has to keep
 * the fragment itself.
 */
#include "core/contract/internal.h"
#include "core/contract/load.h"
#include "core/i18n/i18n.h"

namespace corvane::contract {

namespace {

// The query keeps its "?", so the parts can be joined by plain concatenation; an empty one adds
// nothing.
struct Parts {
  std::string scheme, authority, path, query;
};

std::optional<Parts> split(std::string_view u) {
  for (char c : u) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  }
  Parts p;
  u = u.substr(0, u.find('#'));
  if (auto q = u.find('?'); q != std::string_view::npos) {
    p.query = std::string(u.substr(q));
    u = u.substr(0, q);
  }
  size_t colon = u.find(':');
  size_t slash = u.find('/');
  // A colon ends a scheme only before the first slash: in a/b:c it belongs to the path.
  if (colon != std::string_view::npos && colon > 0 && (slash == std::string_view::npos || colon < slash)) {
    p.scheme = lower(u.substr(0, colon));
    u = u.substr(colon + 1);
  }
  if (u.starts_with("//")) {
    size_t end = u.find('/', 2);
    p.authority = lower(u.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2));
    u = end == std::string_view::npos ? std::string_view() : u.substr(end);
  }
  p.path = std::string(u);
  return p;
}

// /a/b/../c gives /a/c, and a ".." above the top is dropped. A final dot segment leaves a slash,
// so /a/b/.. gives /a/.
std::string removeDots(const std::string& path) {
  std::vector<std::string> out;
  size_t i = 0;
  bool absolute = path.starts_with("/");
  std::string_view s = path;
  if (absolute) s.remove_prefix(1);
  bool trailing = false;
  // The bound is inclusive so that the empty segment after a final slash is read too; /a/ keeps
  // its slash that way.
  while (i <= s.size()) {
    size_t j = s.find('/', i);
    if (j == std::string_view::npos) j = s.size();
    std::string_view seg = s.substr(i, j - i);
    trailing = false;
    if (seg == "..") {
      if (!out.empty()) out.pop_back();
      trailing = true;
    } else if (seg == ".") {
      trailing = true;
    } else {
      out.emplace_back(seg);
    }
    i = j + 1;
  }
  std::string r = absolute ? "/" : "";
  for (size_t k = 0; k < out.size(); ++k) r += (k ? "/" : "") + out[k];
  if (trailing && !r.ends_with("/")) r += "/";
  return r;
}

}  // namespace

base::Result<std::string> resolveReference(const std::string& base, const std::string& ref) {
  auto b = split(base);
  auto r = split(ref);
  if (!b) return base::Fail(i18n::Errorf("неверный адрес %q", base));
  if (!r) return base::Fail(i18n::Errorf("неверный адрес %q", ref));
  Parts t;
  if (!r->scheme.empty()) {
    t = *r;
    t.path = removeDots(t.path);
  } else {
    t.scheme = b->scheme;
    if (!r->authority.empty() || ref.starts_with("//")) {
      t.authority = r->authority;
      t.path = removeDots(r->path);
      t.query = r->query;
    } else {
      t.authority = b->authority;
      // An empty path means the base document, with its query unless the reference brings its own.
      if (r->path.empty()) {
        t.path = b->path;
        t.query = r->query.empty() ? b->query : r->query;
      } else {
        if (r->path.starts_with("/")) {
          t.path = removeDots(r->path);
        } else {
          size_t last = b->path.rfind('/');
          std::string dir = last == std::string::npos ? (b->authority.empty() ? "" : "/") : b->path.substr(0, last + 1);
          t.path = removeDots(dir + r->path);
        }
        t.query = r->query;
      }
    }
  }
  std::string out = t.scheme + ":";
  if (!t.authority.empty() || t.scheme == "http" || t.scheme == "https") out += "//" + t.authority;
  return out + t.path + t.query;
}

bool sameOrigin(const std::string& a, const std::string& b) {
  auto x = split(a), y = split(b);
  return x && y && x->scheme == y->scheme && x->authority == y->authority;
}

}  // namespace corvane::contract
