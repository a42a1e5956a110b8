#include "core/base/path.h"

#include <algorithm>

#include "core/base/format.h"

namespace corvane::base {

std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  const size_t n = path.size();
  std::string out;
  out.reserve(n);
  size_t r = 0, dotdot = 0;  // dotdot: where ".." may no longer back up
  if (rooted) {
    out.push_back('/');
    r = dotdot = 1;
  }
  while (r < n) {
    if (path[r] == '/') {
      ++r;
    } else if (path[r] == '.' && (r + 1 == n || path[r + 1] == '/')) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || path[r + 2] == '/')) {
      r += 2;
      if (out.size() > dotdot) {
        size_t w = out.size() - 1;
        while (w > dotdot && out[w] != '/') --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out.push_back('/');
        out += "..";
        dotdot = out.size();
      }
    } else {
      if (out.size() != (rooted ? 1u : 0u)) out.push_back('/');
      for (; r < n && path[r] != '/'; ++r) out.push_back(path[r]);
    }
  }
  if (out.empty()) return ".";
  return out;
}

bool HasNul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

bool IsAbs(std::string_view path) { return !path.empty() && path[0] == '/'; }

std::string Join(std::initializer_list<std::string_view> elems) {
  std::string joined;
  bool any = false;
  for (std::string_view e : elems) {
    if (!any && e.empty()) continue;
    if (any) joined.push_back('/');
    joined += e;
    any = true;
  }
  return any ? Clean(joined) : std::string();
}

Result<std::string> Rel(std::string_view basePath, std::string_view targetPath) {
  std::string base = Clean(basePath), targ = Clean(targetPath);
  if (targ == base) return std::string(".");
  if (base == ".") base.clear();
  if (IsAbs(base) != IsAbs(targ)) {
    return Fail(Format("Rel: can't make %s relative to %s", targetPath, basePath),
                ErrorKind::InvalidInput);
  }
  // Skip the leading elements both share.
  const size_t bl = base.size(), tl = targ.size();
  size_t b0 = 0, bi = 0, t0 = 0, ti = 0;
  for (;;) {
    while (bi < bl && base[bi] != '/') ++bi;
    while (ti < tl && targ[ti] != '/') ++ti;
    if (std::string_view(targ).substr(t0, ti - t0) != std::string_view(base).substr(b0, bi - b0))
      break;
    if (bi < bl) ++bi;
    if (ti < tl) ++ti;
    b0 = bi;
    t0 = ti;
  }
  if (std::string_view(base).substr(b0, bi - b0) == "..") {
    return Fail(Format("Rel: can't make %s relative to %s", targetPath, basePath),
                ErrorKind::InvalidInput);
  }
  if (b0 != bl) {
    // One ".." per element of base that is left, then the rest of target.
    auto seps = std::count(base.begin() + static_cast<ptrdiff_t>(b0), base.end(), '/');
    std::string out = "..";
    for (ptrdiff_t i = 0; i < seps; ++i) out += "/..";
    if (t0 != tl) {
      out.push_back('/');
      out += std::string_view(targ).substr(t0);
    }
    return out;
  }
  return targ.substr(t0);
}

std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return "/";
  size_t i = path.rfind('/');
  return std::string(i == std::string_view::npos ? path : path.substr(i + 1));
}

std::string Dir(std::string_view path) {
  size_t i = path.rfind('/');
  return Clean(i == std::string_view::npos ? std::string_view() : path.substr(0, i + 1));
}

std::string Ext(std::string_view path) {
  for (size_t i = path.size(); i > 0 && path[i - 1] != '/'; --i) {
    if (path[i - 1] == '.') return std::string(path.substr(i - 1));
  }
  return {};
}

}  // namespace corvane::base
