/*
 * Prepares loaded documents for matching and checking. buildOps first indexes the references of
 * every document, then turns each path into operations with compiled segments and the server
 * prefixes that apply to them. References are followed by resolve, one resolveStep at a time, and
 * patterns are compiled on demand by regexp. The operations and the reference index hold pointers
 * into docs_, so the documents must stay in place and unchanged once buildOps has run.
 */
#include <re2/re2.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "core/base/path.h"
#include "core/contract/internal.h"
#include "core/i18n/i18n.h"

namespace corvane::contract {

namespace {

// resolve looks at up to 32 values and the last must not be a reference, so at most 31 are
// followed.
constexpr int kMaxRefSteps = 32;
const char* const kOperationKeys[] = {"get", "put", "post", "delete", "options", "head", "patch", "trace"};

// Patterns come from the description and may be invalid; callers test ok() themselves, so RE2 need
// not log.
re2::RE2::Options patternOptions() {
  re2::RE2::Options o;
  o.set_log_errors(false);
  return o;
}

// Empty pieces are dropped, so "/a//b/" gives a and b. Spec::match splits request paths by the
// same rule, and the two must agree.
std::vector<std::string> splitPath(std::string_view p) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    if (j > i) out.emplace_back(p.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Segments with a brace get a pattern: "{name}.json" becomes ^(.+?)\.json$, where the parameter
// needs at least one character. Others stay literal.
Segments compile(std::string_view tmpl) {
  static const re2::RE2 param("(\\{[^}/]*\\})");
  Segments out;
  for (auto& piece : splitPath(tmpl)) {
    Segment seg{piece, nullptr};
    if (piece.find('{') != std::string::npos) {
      std::string pattern = "^";
      // in, match and last all point into piece, which must not change during the loop.
      re2::StringPiece in(piece);
      re2::StringPiece match;
      const char* last = piece.data();
      while (re2::RE2::FindAndConsume(&in, param, &match)) {
        pattern += re2::RE2::QuoteMeta(re2::StringPiece(last, size_t(match.data() - last)));
        pattern += "(.+?)";
        last = match.data() + match.size();
      }
      // Text after the last parameter. A piece with an unclosed brace has no parameter and is
      // quoted whole.
      pattern += re2::RE2::QuoteMeta(re2::StringPiece(last, size_t(piece.data() + piece.size() - last)));
      pattern += "$";
      auto re = std::make_shared<re2::RE2>(pattern, patternOptions());
      if (re->ok()) seg.re = std::move(re);
    }
    out.push_back(std::move(seg));
  }
  return out;
}

}  // namespace

bool IsURL(std::string_view loc) {
  auto starts = [&](std::string_view p) {
    return loc.size() >= p.size() && lower(loc.substr(0, p.size())) == p;
  };
  return starts("http://") || starts("https://");
}

namespace {
bool lexicallyInside(std::string_view root, std::string_view path) {
  // The test is for "../" with the slash, so a child named "..data" still counts as inside.
  auto rel = base::Rel(root, path);
  return rel && *rel != ".." && !rel->starts_with("../") && !base::IsAbs(*rel);
}
}  // namespace

// Checked on the real paths as well, so a symbolic link cannot lead out of the root.
bool Inside(std::string_view root, std::string_view path) {
  if (!lexicallyInside(root, path)) return false;
  std::error_code ec1, ec2;
  auto r = std::filesystem::weakly_canonical(std::filesystem::path(root), ec1);
  // weakly_canonical also accepts paths whose last parts do not exist. Any error makes the answer
  // false.
  auto p = std::filesystem::weakly_canonical(std::filesystem::path(path), ec2);
  return !ec1 && !ec2 && lexicallyInside(r.string(), p.string());
}

Spec::Spec() = default;
// Defined here because the header only declares schemaGraph and RE2, and unique_ptr needs the
// complete types to destroy them.
Spec::~Spec() = default;

const Value* Spec::resolveStep(const Value& v) const {
  if (!v.is_object()) return &v;
  // The index is keyed by address, so a copy of a value misses it and goes through the text lookup
  // below.
  if (auto t = targets_.find(&v); t != targets_.end()) return t->second;
  auto ref = v.find("$ref");
  if (ref == v.end() || !ref->is_string()) return &v;
  const auto& text = ref->get_ref<const std::string&>();
  size_t hash = text.find('#');
  auto doc = docs_.find(text.substr(0, hash));
  if (doc == docs_.end()) return nullptr;
  return pointer(doc->second, hash == std::string::npos ? std::string_view() : std::string_view(text).substr(hash + 1));
}

void Spec::indexRefs(const Value& v) {
  if (v.is_object()) {
    if (auto ref = v.find("$ref"); ref != v.end() && ref->is_string()) {
      // A reference without a target is left out of the index; resolve reports it when it is used.
      if (const Value* t = resolveStep(v); t) targets_.emplace(&v, t);
    }
    // Walks down the document only and does not follow references, so cycles cannot trap it.
    for (const auto& [k, e] : v.items()) indexRefs(e);
  } else if (v.is_array()) {
    for (const auto& e : v) indexRefs(e);
  }
}

base::Result<const Value*> Spec::resolve(const Value& v) const {
  const Value* cur = &v;
  for (int step = 0; step < kMaxRefSteps; ++step) {
    if (!cur->is_object()) return cur;
    auto ref = cur->find("$ref");
    if (ref == cur->end() || !ref->is_string()) return cur;
    // Still a reference at the last step: a cycle or too long a chain.
    if (step == kMaxRefSteps - 1) break;
    const Value* next = resolveStep(*cur);
    if (!next) return base::Fail(refError(showRef(ref->get_ref<const std::string&>())));
    cur = next;
  }
  return base::Fail(refError(i18n::T("(цикл)")));
}

std::string Spec::showRef(std::string_view ref) const {
  size_t hash = ref.find('#');
  std::string docPart(ref.substr(0, hash));
  std::string frag = hash == std::string_view::npos ? "" : std::string(ref.substr(hash + 1));
  // References into the main document are shown without its location, as "#/nowhere".
  if (docPart == main_) return "#" + frag;
  return shortLocation(docPart) + "#" + frag;
}

const re2::RE2* Spec::regexp(const std::string& pattern) const {
  std::lock_guard lock(reMu_);
  auto it = res_.find(pattern);
  if (it == res_.end()) {
    auto re = std::make_unique<re2::RE2>(pattern, patternOptions());
    // A failed pattern is stored as null, so it is not compiled again.
    if (!re->ok()) re.reset();
    it = res_.emplace(pattern, std::move(re)).first;
  }
  return it->second.get();
}

std::vector<Segments> Spec::serverPrefixes(const Value& holder) const {
  std::vector<Segments> out;
  if (Version == "2.0") {
    std::string base = root_->contains("basePath") ? str((*root_)["basePath"]) : "";
    while (!base.empty() && base.back() == '/') base.pop_back();
    // A basePath of "/v2/" gives the single prefix v2; a missing one or "/" gives an empty prefix.
    // The holder is not consulted for 2.0.
    out.push_back(compile(base));
    return out;
  }
  std::set<std::string> taken;
  auto servers = holder.find("servers");
  if (servers != holder.end() && servers->is_array()) {
    for (const auto& server : *servers) {
      if (!server.is_object()) continue;
      std::string url = server.contains("url") ? str(server["url"]) : "";
      if (auto vars = server.find("variables"); vars != server.end() && vars->is_object()) {
        for (const auto& [name, var] : vars->items()) {
          std::string def = var.is_object() && var.contains("default") ? str(var["default"]) : "";
          // Without a default the placeholder stays, and compile turns it into a parameter.
          if (def.empty()) continue;
          std::string key = "{" + name + "}";
          // The search resumes after the inserted text, so a default that contains its own
          // placeholder cannot loop forever.
          for (size_t p = 0; (p = url.find(key, p)) != std::string::npos; p += def.size()) {
            url.replace(p, key.size(), def);
          }
        }
      }
      if (auto sep = url.find("://"); sep != std::string::npos) {
        size_t slash = url.find('/', sep + 3);
        url = slash == std::string::npos ? "" : url.substr(slash);
      }
      if (url == ".") url.clear();
      if (!url.empty() && url[0] != '/') url.insert(0, "/");
      while (!url.empty() && url.back() == '/') url.pop_back();
      if (!taken.insert(url).second) continue;
      out.push_back(compile(url));
    }
  }
  // The list must not be empty, or the first pass of match would have no prefix to try.
  if (out.empty()) out.push_back({});
  return out;
}

void Spec::buildOps() {
  for (const auto& [loc, doc] : docs_) indexRefs(doc);
  auto paths = root_->find("paths");
  if (paths == root_->end() || !paths->is_object()) return;
  auto docPrefixes = serverPrefixes(*root_);
  // Nothing returned means inherit: an operation's servers replace those of its path, which
  // replace those of the document.
  auto ownPrefixes = [&](const Value& holder) -> std::optional<std::vector<Segments>> {
    auto s = holder.find("servers");
    if (Version == "2.0" || s == holder.end() || !s->is_array() || s->empty()) return std::nullopt;
    return serverPrefixes(holder);
  };
  // The map keeps its keys in byte order.
  for (const auto& [path, raw] : paths->items()) {
    auto item = resolve(raw);
    // A path item that is broken is skipped, and the other paths still load.
    if (!item || !(*item)->is_object()) continue;
    auto pathPrefixes = ownPrefixes(**item).value_or(docPrefixes);
    Segments segs = compile(path);
    for (const char* key : kOperationKeys) {
      auto op = (*item)->find(key);
      if (op == (*item)->end() || !op->is_object()) continue;
      contract::Operation o;
      o.method = key;
      std::transform(o.method.begin(), o.method.end(), o.method.begin(), ::toupper);
      o.path = path;
      o.segs = segs;
      o.prefixes = ownPrefixes(*op).value_or(pathPrefixes);
      o.op = &*op;
      ops_.push_back(std::move(o));
    }
  }
}

}  // namespace corvane::contract
