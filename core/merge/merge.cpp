/*
 * Turns three texts of one file into a merged text plus the conflicts met on the way. File drives
 * it: the path must have a kind, each version is parsed and its shape checked, then one merger
 * walks the three trees together and render writes the result. The walk goes down through maps and
 * lists of named items and records a conflict where neither fits. The paths it builds serve twice,
 * as the reported place of a conflict and as the key under which the chosen side is looked up.
 */
#include "core/merge/merge.h"

#include <unicode/uchar.h>

#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/base/format.h"
#include "core/base/json.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/base/utf8.h"
#include "core/i18n/i18n.h"
#include "core/merge/encode.h"
#include "core/merge/tree.h"

namespace corvane::merge {
namespace {

constexpr std::string_view kNotCollection =
    "это не файл коллекции — выберите версию файла целиком или отредактируйте вручную";
// Not translated: the interface sends it back as a key of the side choices.
constexpr std::string_view kWholeFile = "(файл целиком)";
constexpr std::string_view kRequestKeys[] = {"type", "url", "method", "graphql", "websocket", "grpc"};

// The shared detail object is what marks this error. IsNotCollection looks for its type, so the
// test holds whatever language the text is read in.
base::Error notCollection() {
  static const auto detail = std::make_shared<const NotCollectionError>();
  return i18n::LocalizedErrorf(kNotCollection).WithDetail(detail);
}

// A key or name standing bare in a path: letters and digits of any script, "_" and "-".
bool bareSegment(std::string_view s) {
  // An empty name is not bare, so seg hands it to Quote instead of leaving nothing between the
  // dots or brackets of a path.
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size();) {
    base::Rune r = base::DecodeRune(s, i);
    if (r.invalid) return false;
    if (!(u_isalpha(static_cast<UChar32>(r.cp)) || u_isdigit(static_cast<UChar32>(r.cp)) || r.cp == '_' ||
          r.cp == '-')) {
      return false;
    }
    i += r.len;
  }
  return true;
}

// Quoting keeps paths unambiguous: a key "a.b" contains a dot, is not bare, and so cannot be
// mistaken for key b inside a.
std::string seg(std::string_view s) { return bareSegment(s) ? std::string(s) : base::Quote(s); }

std::string joinKey(const std::string& path, std::string_view key) {
  return path.empty() ? seg(key) : path + "." + seg(key);
}

// A scalar gives its text alone, without quotes, tag or comment; a map or list gives its block
// YAML without the closing line feeds. If encoding fails the snippet is empty and the merge goes
// on.
std::string snippet(const ValuePtr& v) {
  if (v->absentOrNull()) return {};
  if (v->type == Value::Type::Scalar) return v->scalar->text;
  auto text = encode(toNode(v));
  if (!text) return {};
  std::string_view s = *text;
  while (s.ends_with('\n')) s.remove_suffix(1);
  return std::string(s);
}

// The name of every element when the list is a named list.
std::optional<std::vector<namedItem>> named(const ValuePtr& v) {
  // A version without the list counts as an empty named list, so lists added on both sides still
  // merge item by item.
  if (v->absentOrNull()) return std::vector<namedItem>{};
  if (v->type != Value::Type::List) return std::nullopt;
  std::vector<namedItem> out;
  std::unordered_set<std::string_view> seen;
  for (const ValuePtr& item : v->list) {
    if (item->type != Value::Type::Map) return std::nullopt;
    const ValuePtr& name = item->map.get("name");
    if (name->type != Value::Type::Scalar) return std::nullopt;
    // A repeated name makes matching by name ambiguous, so the list is not a named one and
    // differing versions conflict as a whole.
    if (!seen.insert(name->scalar->text).second) return std::nullopt;
    out.push_back({name->scalar->text, item});
  }
  return out;
}

struct Named3 {
  std::vector<namedItem> base, ours, theirs;
};

std::optional<Named3> namedLists3(const ValuePtr& base, const ValuePtr& ours, const ValuePtr& theirs) {
  // Base may lack the list, ours and theirs may not. A list deleted on one side and edited on the
  // other is therefore one conflict on the list, not one per item.
  if (ours->type != Value::Type::List || theirs->type != Value::Type::List) return std::nullopt;
  auto o = named(ours), t = named(theirs), b = named(base);
  if (!o || !t || !b) return std::nullopt;
  return Named3{std::move(*b), std::move(*o), std::move(*t)};
}

class merger {
 public:
  explicit merger(const std::map<std::string, Side>& sides) : sides_(sides) {}

  ValuePtr merge(const ValuePtr& base, const ValuePtr& ours, const ValuePtr& theirs, const std::string& path) {
    // The order matters: the same change on both sides is settled first, then a change on one side
    // alone. Past these three lines all three versions differ from each other.
    if (equal(ours, theirs)) return ours;
    if (equal(base, ours)) return theirs;
    if (equal(base, theirs)) return ours;
    if (ours->type == Value::Type::Map && theirs->type == Value::Type::Map &&
        (base->type == Value::Type::Map || base->absentOrNull())) {
      return mergeMap(base, ours, theirs, path);
    }
    if (auto lists = namedLists3(base, ours, theirs)) return mergeNamed(*lists, path);
    return conflict(base, ours, theirs, path);
  }

  std::vector<Conflict> conflicts;

 private:
  ValuePtr mergeMap(const ValuePtr& base, const ValuePtr& ours, const ValuePtr& theirs, const std::string& path) {
    // Stands in for a base that is absent or null, so each key of ours and theirs looks newly
    // added.
    static const omap empty;
    const omap& b = base->type == Value::Type::Map ? base->map : empty;
    const omap& o = ours->map;
    const omap& t = theirs->map;
    auto out = std::make_shared<Value>();
    out->type = Value::Type::Map;
    // The views point into the key vectors of the three maps, which stay unchanged during the
    // walk.
    std::unordered_set<std::string_view> visited;
    auto visit = [&](const std::string& key) {
      if (!visited.insert(key).second) return;
      ValuePtr v = merge(b.get(key), o.get(key), t.get(key), joinKey(path, key));
      // A key that ends up absent or null is left out, so a deletion and an explicit null come out
      // alike.
      if (v->absentOrNull()) return;
      out->map.keys.push_back(key);
      out->map.vals[key] = std::move(v);
      // The key's own style and comments come from ours if it has the key, even when the value
      // taken is theirs.
      for (const omap* m : {&o, &t, &b}) {
        if (auto it = m->keyNode.find(key); it != m->keyNode.end()) {
          out->map.keyNode[key] = it->second;
          break;
        }
      }
    };
    for (const std::string& k : o.keys) visit(k);
    for (const std::string& k : t.keys) visit(k);
    for (const std::string& k : b.keys) visit(k);
    return out;
  }

  // Matches items by name, not position, so moving an item is no conflict. Ours sets the order and
  // items found in theirs alone follow. An item left in base alone was deleted by both and is not
  // visited.
  ValuePtr mergeNamed(const Named3& lists, const std::string& path) {
    auto index = [](const std::vector<namedItem>& items) {
      std::unordered_map<std::string_view, ValuePtr> m;
      for (const namedItem& it : items) m.emplace(it.name, it.val);
      return m;
    };
    auto b = index(lists.base), o = index(lists.ours), t = index(lists.theirs);
    auto at = [](const auto& m, std::string_view name) {
      auto it = m.find(name);
      return it == m.end() ? absentT : it->second;
    };
    auto out = std::make_shared<Value>();
    out->type = Value::Type::List;
    std::unordered_set<std::string_view> visited;
    auto visit = [&](const std::string& name) {
      if (!visited.insert(name).second) return;
      ValuePtr v = merge(at(b, name), at(o, name), at(t, name), path + "[" + seg(name) + "]");
      if (!v->absentOrNull()) out->list.push_back(std::move(v));
    };
    for (const namedItem& it : lists.ours) visit(it.name);
    for (const namedItem& it : lists.theirs) visit(it.name);
    return out;
  }

  ValuePtr conflict(const ValuePtr& base, const ValuePtr& ours, const ValuePtr& theirs, const std::string& path) {
    // The path is empty at the root alone, for instance when ours is an empty file and theirs was
    // edited.
    std::string p = path.empty() ? std::string(kWholeFile) : path;
    conflicts.push_back({p, snippet(base), snippet(ours), snippet(theirs)});
    auto it = sides_.find(p);
    // The match is exact, so "Theirs" still means ours. The side taken may be absent, which keeps
    // its deletion.
    return it != sides_.end() && it->second == "theirs" ? theirs : ours;
  }

  const std::map<std::string, Side>& sides_;
};

}  // namespace

bool IsNotCollection(const base::Error& err) { return err.As<NotCollectionError>() != nullptr; }

std::string Kind(std::string_view path) {
  std::string p(path);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  p = base::Clean(p);
  if (p.starts_with("./")) p.erase(0, 2);
  if (p.empty() || p == "." || p == ".." || p.starts_with("/") || p.starts_with("../")) return {};
  std::vector<std::string_view> parts = splitOn(p, '/');
  std::string_view last = parts.back();
  size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) return {};
  // The extension is compared without regard to case, the special file names exactly:
  // "Corvane.yaml" is a request, not the root.
  std::string ext = base::ToLower(last.substr(dot));
  if (ext != ".yaml" && ext != ".yml") return {};
  for (std::string_view e : parts) {
    if (e.starts_with('.')) return {};
  }
  if (parts.size() == 1) {
    if (last == "corvane.yaml") return "root";
    if (last == "folder.yaml") return {};
  }
  if (parts.front() == "environments") return parts.size() == 2 ? "environment" : "";
  if (last == "folder.yaml") return "folder";
  return "request";
}

base::Result<Result> File(std::string_view path, std::string_view base, std::string_view ours,
                          std::string_view theirs, const std::map<std::string, Side>& sides) {
  std::string kind = Kind(path);
  if (kind.empty()) return base::Fail(notCollection());
  ValuePtr versions[3];
  std::string_view texts[3] = {base, ours, theirs};
  for (int i = 0; i < 3; ++i) {
    auto v = parse(texts[i]);
    if (!v) return base::Fail(v.error());
    versions[i] = *v;
    // An absent version has no shape to check and enters the merge as it is.
    if (versions[i]->type == Value::Type::Absent) continue;
    if (versions[i]->type != Value::Type::Map) return base::Fail(notCollection());
    // The path rules give "request" to YAML files of many sorts, so the content must confirm it
    // with at least one of the request keys.
    if (kind == "request") {
      bool any = false;
      for (std::string_view k : kRequestKeys) any = any || versions[i]->map.vals.contains(std::string(k));
      if (!any) return base::Fail(notCollection());
    }
  }
  merger m(sides);
  ValuePtr merged = m.merge(versions[0], versions[1], versions[2], "");
  auto content = render(kind, merged);
  if (!content) return base::Fail(content.error());
  return Result{std::move(*content), std::move(m.conflicts)};
}

std::string ToJSON(const Result& r) {
  base::JSONWriter w(2);
  w.BeginObject().Key("content").String(r.Content).Key("conflicts").BeginArray();
  for (const Conflict& c : r.Conflicts) {
    w.BeginObject().Key("path").String(c.Path).Key("base").String(c.Base).Key("ours").String(c.Ours);
    w.Key("theirs").String(c.Theirs).EndObject();
  }
  w.EndArray().EndObject();
  return w.str();
}

}  // namespace corvane::merge
