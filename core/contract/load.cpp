/*
 * Loads an API description with the documents its references lead to and makes a Spec of them.
 * Loader::load reads, parses and stores one document, then rewrite turns its $ref texts into
 * absolute ones through absRef, which calls load for each other document named. Loading and
 * rewriting thus recurse together, under one shared limit on documents and one on bytes, and a
 * failure anywhere ends the whole load. Load finally checks the version and moves the results into
 * the Spec.
 */
#include <sys/stat.h>

#include <cerrno>
#include <set>

#include "core/base/fsutil.h"
#include "core/base/json.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/base/url.h"
#include "core/base/yaml.h"
#include "core/contract/internal.h"
#include "core/contract/load.h"
#include "core/i18n/i18n.h"

namespace corvane::contract {


namespace {

// Values under these keys are data, not schemas, so a $ref inside them is left as written.
const std::set<std::string, std::less<>> kDataKeys = {"example", "examples", "enum", "const", "default"};
// Members under these keys are names, not keywords: a property called "example" or "$ref" is still
// walked as a schema.
const std::set<std::string, std::less<>> kNameMapKeys = {
    "properties", "patternProperties", "definitions", "$defs", "schemas",
    "paths",      "responses",         "headers",     "content", "parameters"};

}  // namespace

// Both readers stop at the YAML reader's nesting bound, so the recursive walks over a
// document (rewriting, indexing, conversion) stay within the stack; a deeper JSON text fails
// here and then again, with a line, as YAML.
base::Result<Value> parseDoc(std::string_view text) {
  if (base::TrimSpace(text).starts_with("{")) {
    if (auto v = base::ParseJSON(text, {.maxDepth = size_t(base::yaml::kMaxDepth)})) return std::move(*v);
  }
  return parseYAML(text);
}

// Holds the state of one run. The context is kept by reference and must outlive the loader; docs_
// and files_ are public because Load moves them out at the end.
class Loader {
 public:
  Loader(const base::Context& ctx, std::string root, Fetcher fetch)
      : ctx_(ctx), root_(std::move(root)), fetch_(std::move(fetch)) {}

  base::Result<const Value*> load(const std::string& loc) {
    // This also ends cycles: when A refers to B and B back to A, the second request for A gets the
    // stored document, though its rewriting is still under way.
    if (auto it = docs_.find(loc); it != docs_.end()) return &it->second;
    if (docs_.size() >= kMaxDocuments) {
      return base::Fail(i18n::Errorf("в описании API больше %d документов", kMaxDocuments)
                            .WithKind(base::ErrorKind::TooLarge));
    }
    auto bytes = read(loc);
    if (!bytes) return base::Fail(bytes.error());
    auto doc = parseDoc(*bytes);
    if (!doc) return base::Fail(base::Error(shortLocation(loc) + ": " + doc.error().message(),
                                            base::ErrorKind::InvalidInput));
    // Stored before rewriting, so that references back to it find it. Nested loads add to the same
    // map, which is harmless to this reference because std::map does not move its elements.
    Value& stored = docs_.emplace(loc, std::move(*doc)).first->second;
    if (auto st = rewrite(stored, loc, false); !st) return base::Fail(st.error());
    return &stored;
  }

  std::map<std::string, Value> docs_;
  std::map<std::string, std::chrono::system_clock::time_point> files_;

 private:
  // Counts bytes over all documents of the run. A total equal to the limit passes, and a refused
  // size is not added.
  base::Status account(size_t n) {
    if (total_ + n > kMaxTotalBytes) {
      return base::Fail(i18n::Errorf("описание API больше %d байт", kMaxTotalBytes)
                            .WithKind(base::ErrorKind::TooLarge));
    }
    total_ += n;
    return base::Ok();
  }

  base::Result<std::string> read(const std::string& loc) {
    if (IsURL(loc)) {
      auto body = fetch_ ? fetch_(ctx_, loc) : defaultFetch(ctx_, loc);
      if (!body) return body;
      if (auto st = account(body->size()); !st) return base::Fail(st.error());
      return body;
    }
    // An empty root means no folder limit.
    if (!root_.empty() && !Inside(root_, loc)) {
      return base::Fail(i18n::Errorf("файл %s вне разрешённой папки", loc).WithKind(base::ErrorKind::Permission));
    }
    struct stat st {};
    if (::stat(loc.c_str(), &st) != 0) return base::Fail(base::ErrnoError(errno, loc));
    files_[loc] = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    // The size from stat is charged before reading, so a file over the limit is refused without
    // being read into memory.
    if (auto ok = account(size_t(st.st_size)); !ok) return base::Fail(ok.error());
    return base::ReadFile(loc);
  }

  // names tells that the keys of v are names rather than keywords. In "properties: {enum: {$ref:
  // ...}}" the map under properties is walked with names true, so enum is not skipped as data and
  // its reference is rewritten.
  base::Status rewrite(Value& v, const std::string& loc, bool names) {
    if (v.is_object()) {
      if (!names) {
        if (auto ref = v.find("$ref"); ref != v.end() && ref->is_string()) {
          auto abs = absRef(ref->get<std::string>(), loc);
          if (!abs) return base::Fail(abs.error());
          *ref = std::move(*abs);
        }
      }
      for (auto& [key, val] : v.items()) {
        if (!names && kDataKeys.contains(key)) continue;
        if (!names && key == "$ref") continue;
        // Within a map of names the flag falls back to false, so a property that is itself called
        // "properties" holds a schema, not another map of names.
        if (auto st = rewrite(val, loc, !names && kNameMapKeys.contains(key)); !st) return st;
      }
    } else if (v.is_array()) {
      for (auto& e : v) {
        if (auto st = rewrite(e, loc, false); !st) return st;
      }
    }
    return base::Ok();
  }

  // Makes a reference absolute and loads its document. Held by "/api/main.yaml", "#/a" becomes
  // "/api/main.yaml#/a" and "common.yaml#/a" becomes "/api/common.yaml#/a". A reference without
  // "#" gets one with an empty fragment.
  base::Result<std::string> absRef(const std::string& ref, const std::string& holder) {
    size_t hash = ref.find('#');
    std::string docPart = ref.substr(0, hash);
    std::string frag = hash == std::string::npos ? "" : ref.substr(hash + 1);
    if (docPart.empty()) return holder + "#" + frag;
    auto otherFiles = [&] {
      return base::Fail(i18n::Errorf("$ref %s: ссылки на другие файлы не поддерживаются", ref));
    };
    if (docPart.find('\0') != std::string::npos) return otherFiles();
    std::string target;
    if (IsURL(holder)) {
      auto base = base::ParseURL(holder);
      if (!base) return base::Fail(base.error());
      auto resolved = base->Parse(docPart);
      if (!resolved) return base::Fail(resolved.error());
      // The comparison uses the resolved address, so a reference such as "//other/x", which names
      // a host but no scheme, is refused too.
      if (resolved->scheme != base->scheme || resolved->host != base->host) {
        return base::Fail(i18n::Errorf("$ref %s: ссылки на другие серверы не поддерживаются", ref));
      }
      // The target is a key of docs_, so it must carry no fragment, or one document could be
      // stored under several keys.
      resolved->fragment.clear();
      resolved->rawFragment.clear();
      target = resolved->String();
    } else {
      if (IsURL(docPart) || docPart.starts_with("/")) return otherFiles();
      std::string rel = base::PathUnescape(docPart).value_or(docPart);
      // Checked again because decoding can bring in a zero byte, as "%00" does.
      if (rel.find('\0') != std::string::npos) return otherFiles();
      target = base::Join({base::Dir(holder), rel});
    }
    auto doc = load(target);
    if (!doc) return base::Fail(doc.error());
    return target + "#" + frag;
  }

  const base::Context& ctx_;
  std::string root_;
  Fetcher fetch_;
  size_t total_ = 0;
};

base::Result<std::shared_ptr<const Spec>> Load(const base::Context& ctx, const std::string& location,
                                              const std::string& root, const Fetcher& fetch) {
  // The system calls take C strings, which end at the first zero byte, so such a path would name a
  // different file.
  if (location.find('\0') != std::string::npos || root.find('\0') != std::string::npos) {
    return base::Fail(i18n::Errorf("путь %q содержит нулевой байт", location).WithKind(base::ErrorKind::InvalidInput));
  }
  std::string loc = IsURL(location) ? location : base::Clean(location);
  Loader loader(ctx, root, fetch);
  auto top = loader.load(loc);
  if (!top) return base::Fail(top.error());
  const Value& doc = **top;
  auto notAPI = [] { return base::Fail(i18n::Errorf("спецификация не похожа на OpenAPI 3 или Swagger 2")); };
  if (!doc.is_object()) return notAPI();
  std::string version;
  // A swagger member that is not null decides first, whatever its value; openapi is looked at only
  // without one.
  if (auto sw = doc.find("swagger"); sw != doc.end() && !sw->is_null()) {
    version = "2.0";
  } else if (auto oa = doc.find("openapi"); oa != doc.end()) {
    std::string t = str(*oa);
    // 3.2 is handled as 3.1, and "3.0.3" gives 3.0. A text such as "4.0" leaves the version empty
    // and the load fails.
    if (t.starts_with("3.1") || t.starts_with("3.2")) version = "3.1";
    else if (t.starts_with("3.")) version = "3.0";
  }
  if (version.empty()) return notAPI();
  auto spec = std::make_shared<Spec>();
  spec->Version = version;
  spec->main_ = loc;
  spec->docs_ = std::move(loader.docs_);
  spec->Files = std::move(loader.files_);
  // Taken from the map in its final place, after the move and before buildOps runs on the finished
  // Spec.
  spec->root_ = &spec->docs_.at(loc);
  spec->buildOps();
  return std::shared_ptr<const Spec>(std::move(spec));
}

}  // namespace corvane::contract
