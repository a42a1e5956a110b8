// Path variables, query strings, slugs and the guard for collection-relative paths.

#include <re2/re2.h>

#include <map>

#include "core/base/path.h"
#include "core/base/text.h"
#include "core/base/url.h"
#include "core/collection/collection.h"
#include "core/collection/fsutil.h"

namespace corvane::collection {
namespace {

bool NameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
// Digits, dots and dashes are allowed after the first character only, so "/:80" is not a variable.
bool NameChar(char c) { return NameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// The part of an address before its first "?" or "#".
size_t PathEnd(std::string_view url) {
  size_t cut = url.find_first_of("?#");
  return cut == std::string_view::npos ? url.size() : cut;
}

// The name is a view into the address, so a Match must not outlive that text.
struct Match {
  size_t start, end;  // the whole "/:name"
  std::string_view name;
};

// Every "/:name" in the path part, left to right, without overlaps.
std::vector<Match> PathVarMatches(std::string_view path) {
  std::vector<Match> out;
  for (size_t i = 0; i < path.size();) {
    // The slash before the colon is required, which keeps the port in "host:8080" from matching.
    if (path[i] == '/' && i + 2 < path.size() && path[i + 1] == ':' && NameStart(path[i + 2])) {
      size_t j = i + 3;
      while (j < path.size() && NameChar(path[j])) ++j;
      // For "/:id/x" at i = 0, j stops at 4 and the name is the 2 characters from index 2, "id".
      // Scanning resumes at the next slash, so "/:a/:b" gives two matches.
      out.push_back({i, j, path.substr(i + 2, j - i - 2)});
      i = j;
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace

// Names come in order of first appearance, and a repeated name is listed once.
std::vector<std::string> PathVarNames(std::string_view url) {
  std::vector<std::string> names;
  for (const Match& m : PathVarMatches(url.substr(0, PathEnd(url)))) {
    if (std::find(names.begin(), names.end(), m.name) == names.end()) names.emplace_back(m.name);
  }
  return names;
}

std::string ApplyPathVars(std::string_view url, const std::vector<KV>& pathVars,
                          const std::function<std::string(std::string_view)>& resolve) {
  if (pathVars.empty()) return std::string(url);
  std::map<std::string, std::string, std::less<>> values;
  for (const KV& kv : pathVars) {
    if (kv.Disabled || kv.Name.empty()) continue;
    std::string v = resolve ? resolve(kv.Value) : kv.Value;
    // An empty value is not stored, so its placeholder stays in the address. Among duplicates the
    // last non-empty value wins.
    if (!v.empty()) values[kv.Name] = std::move(v);
  }
  size_t cut = PathEnd(url);
  std::string_view path = url.substr(0, cut);
  std::string out;
  size_t last = 0;
  for (const Match& m : PathVarMatches(path)) {
    auto it = values.find(m.name);
    // last does not move here, so the unresolved "/:name" is copied along with the next piece of
    // text.
    if (it == values.end()) continue;
    out.append(path.substr(last, m.start - last));
    // The match includes its slash, so it has to be put back.
    out += '/';
    out += base::PathEscape(it->second);
    last = m.end;
  }
  out.append(path.substr(last));
  // Query and fragment are copied untouched: with id = 7, "/u/:id?x=/:id" becomes "/u/7?x=/:id".
  out.append(url.substr(cut));
  return out;
}

// Rebuilds the list from the address: known names keep their whole entry, new ones start empty,
// and names no longer in the address are dropped. The last of several same-named entries is used.
std::vector<KV> SyncPathVars(std::string_view url, const std::vector<KV>& pathVars) {
  std::vector<KV> out;
  for (const std::string& name : PathVarNames(url)) {
    KV kv{name};
    for (const KV& old : pathVars) {
      if (old.Name == name) kv = old;
    }
    out.push_back(std::move(kv));
  }
  return out;
}

// Names and values are added as they are, without escaping. An empty value gives a bare name, so a
// = 1 and b = "" make "a=1&b".
std::string URLWithQuery(std::string_view url, const std::vector<KV>& params) {
  std::string query;
  for (const KV& p : params) {
    if (p.Disabled || p.Name.empty()) continue;
    if (!query.empty()) query += '&';
    query += p.Name;
    if (!p.Value.empty()) query += '=' + p.Value;
  }
  if (query.empty()) return std::string(url);
  return std::string(url) + (url.find('?') == std::string_view::npos ? '?' : '&') + query;
}

std::string Slug(std::string_view name) {
  // Static, so the pattern is compiled once.
  static const RE2 separator(R"([^\p{L}\p{N}]+)");
  std::string s = base::ToLower(name);
  RE2::GlobalReplace(&s, separator, "-");
  size_t b = s.find_first_not_of('-');
  if (b == std::string::npos) return "untitled";
  s.erase(0, b);
  // A file name may hold 255 bytes: the cut leaves room for a "-9999" counter and an extension.
  if (s.size() > kMaxSlugBytes) {
    // Steps back over UTF-8 continuation bytes: if byte 200 is the second half of a letter, the
    // cut moves to 199 and the letter is dropped whole.
    size_t cut = kMaxSlugBytes;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s.resize(cut);
  }
  // Trimmed after the cut, which may itself leave a dash at the end.
  s.erase(s.find_last_not_of('-') + 1);
  return s;
}

base::Result<std::string> SafeJoin(const std::string& dir, std::string_view rel) {
  if (rel.empty()) return dir;
  if (base::HasNul(rel) || rel.front() == '/') return base::Fail(fsutil::Invalid(rel));
  for (size_t pos = 0;;) {
    size_t next = rel.find('/', pos);
    // Compares whole segments before cleaning, so "a/../b" is refused although it would clean to
    // "b", while "a..b" passes.
    if (rel.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos) == "..") {
      return base::Fail(fsutil::Outside(rel));
    }
    if (next == std::string_view::npos) break;
    pos = next + 1;
  }
  std::string joined = base::Join({dir, base::Clean(rel)});
  // A link inside the collection must not lead the path out of it.
  if (!fsutil::StaysInside(dir, joined)) return base::Fail(fsutil::Outside(rel));
  return joined;
}

}  // namespace corvane::collection
