#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "core/contract/internal.h"
#include "core/contract/load.h"
#include "core/i18n/i18n.h"

namespace corvane::contract {

namespace fs = std::filesystem;

namespace {

const std::set<std::string, std::less<>> kDataKeys = {"example", "examples", "enum", "const", "default"};
const std::set<std::string, std::less<>> kNameMapKeys = {
    "properties", "patternProperties", "definitions", "$defs", "schemas",
    "paths",      "responses",         "headers",     "content", "parameters"};

std::string shortLocation(const std::string& loc) {
  return IsURL(loc) ? loc : fs::path(loc).filename().string();
}

// The lexical rule applied to real paths too, so a link cannot lead out of the root.
bool realInside(const std::string& root, const std::string& path) {
  if (!Inside(root, path)) return false;
  std::error_code ec1, ec2;
  fs::path r = fs::weakly_canonical(root, ec1);
  fs::path p = fs::weakly_canonical(path, ec2);
  if (ec1 || ec2) return false;
  return Inside(r.string(), p.string());
}

}  // namespace

base::Result<Value> parseDoc(std::string_view text) {
  if (trimSpace(text).starts_with("{")) {
    Value v = Value::parse(text, nullptr, false);
    if (!v.is_discarded()) return v;
  }
  return parseYAML(text);
}

class Loader {
 public:
  Loader(const base::Context& ctx, std::string root, Fetcher fetch)
      : ctx_(ctx), root_(std::move(root)), fetch_(std::move(fetch)) {}

  base::Result<const Value*> load(const std::string& loc) {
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
    Value& stored = docs_.emplace(loc, std::move(*doc)).first->second;
    if (auto st = rewrite(stored, loc, false); !st) return base::Fail(st.error());
    return &stored;
  }

  std::map<std::string, Value> docs_;
  std::map<std::string, fs::file_time_type> files_;

 private:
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
    if (!root_.empty() && !realInside(root_, loc)) {
      return base::Fail(i18n::Errorf("файл %s вне разрешённой папки", loc).WithKind(base::ErrorKind::Permission));
    }
    std::error_code ec;
    auto size = fs::file_size(loc, ec);
    if (!ec) {
      auto mtime = fs::last_write_time(loc, ec);
      if (!ec) files_[loc] = mtime;
    }
    if (ec) {
      auto kind = ec == std::errc::no_such_file_or_directory ? base::ErrorKind::NotFound : base::ErrorKind::Generic;
      return base::Fail(base::Error(loc + ": " + ec.message(), kind));
    }
    if (auto st = account(size); !st) return base::Fail(st.error());
    std::ifstream in(loc, std::ios::binary);
    if (!in) return base::Fail(base::Error(loc + ": " + std::strerror(errno)));
    std::string data;
    data.resize(size);
    in.read(data.data(), std::streamsize(size));
    data.resize(size_t(in.gcount()));
    return data;
  }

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
        if (auto st = rewrite(val, loc, !names && kNameMapKeys.contains(key)); !st) return st;
      }
    } else if (v.is_array()) {
      for (auto& e : v) {
        if (auto st = rewrite(e, loc, false); !st) return st;
      }
    }
    return base::Ok();
  }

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
      auto resolved = resolveReference(holder, docPart);
      if (!resolved) return base::Fail(resolved.error());
      if (!sameOrigin(holder, *resolved)) {
        return base::Fail(i18n::Errorf("$ref %s: ссылки на другие серверы не поддерживаются", ref));
      }
      target = resolved->substr(0, resolved->find('#'));
    } else {
      if (IsURL(docPart) || docPart.starts_with("/")) return otherFiles();
      std::string rel = percentDecode(docPart).value_or(docPart);
      if (rel.find('\0') != std::string::npos) return otherFiles();
      target = (fs::path(holder).parent_path() / rel).lexically_normal().string();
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
  if (location.find('\0') != std::string::npos || root.find('\0') != std::string::npos) {
    return base::Fail(i18n::Errorf("путь %q содержит нулевой байт", location).WithKind(base::ErrorKind::InvalidInput));
  }
  std::string loc = IsURL(location) ? location : fs::path(location).lexically_normal().string();
  // A trailing separator names the same file.
  while (loc.size() > 1 && loc.back() == '/' && !IsURL(loc)) loc.pop_back();
  Loader loader(ctx, root, fetch);
  auto top = loader.load(loc);
  if (!top) return base::Fail(top.error());
  const Value& doc = **top;
  auto notAPI = [] { return base::Fail(i18n::Errorf("спецификация не похожа на OpenAPI 3 или Swagger 2")); };
  if (!doc.is_object()) return notAPI();
  std::string version;
  if (auto sw = doc.find("swagger"); sw != doc.end() && !sw->is_null()) {
    version = "2.0";
  } else if (auto oa = doc.find("openapi"); oa != doc.end()) {
    std::string t = str(*oa);
    if (t.starts_with("3.1") || t.starts_with("3.2")) version = "3.1";
    else if (t.starts_with("3.")) version = "3.0";
  }
  if (version.empty()) return notAPI();
  auto spec = std::make_shared<Spec>();
  spec->Version = version;
  spec->main_ = loc;
  spec->docs_ = std::move(loader.docs_);
  spec->Files = std::move(loader.files_);
  spec->root_ = &spec->docs_.at(loc);
  spec->buildOps();
  return std::shared_ptr<const Spec>(std::move(spec));
}

}  // namespace corvane::contract
