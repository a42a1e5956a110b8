// Telling a source's format and loading it: from named text, a file, a folder or an address.

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include <re2/re2.h>

#include "core/base/fsutil.h"
#include "core/base/http.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/base/url.h"
#include "core/i18n/i18n.h"
#include "core/importer/download.h"
#include "core/importer/internal.h"

namespace corvane::importer {
namespace {

// The domain that Insomnia writes into its v5 export type values ("collection.insomnia.rest/5.0")
// and the host of Postman's collection schema addresses.
constexpr std::string_view kInsomniaDomainV5 = "insomnia.rest/5";
constexpr std::string_view kPostmanSchemaHost = "schema.getpostman.com";
// The UTF-8 form of U+FEFF, three bytes. Detect does not read a document that begins with it as
// JSON, so the loaders cut it off first.
constexpr std::string_view kBOM = "\xEF\xBB\xBF";
// 50 × 1024 × 1024 bytes, that is 50 MiB, handed to the download as MaxBody.
constexpr size_t kMaxDownload = 52'428'800;
constexpr size_t kErrorBodyBytes = 300;

// With (?m) the caret matches at each line start, so an indented type key does not count. One
// optional quote and a dotted prefix may precede the domain: type: 'collection.insomnia.rest/5.0'
// matches.
bool insomniaTypeLine(std::string_view text) {
  static const RE2 re(R"((?m)^type:[ \t]*["']?[A-Za-z0-9_.]*insomnia\.rest/5)");
  return RE2::PartialMatch(text, re);
}

// A v4 export written as YAML: the same two top-level members that its JSON form carries.
// Tested before the contained-text test for descriptions, which its design documents would
// pass.
bool insomniaV4YAML(std::string_view text) {
  // A plain substring search first, so that texts without the key are spared a full YAML parse.
  if (text.find("__export_format") == std::string_view::npos) return false;
  auto doc = ParseYAMLValue(text);
  if (!doc || !doc->isMap()) return false;
  const Value* type = doc->get("_type");
  const Value* format = doc->get("__export_format");
  // Going through str makes the number 4 and the text "4" equal; version 3 is refused.
  return type && type->isText() && type->text == "export" && format && str(*format) == "4";
}

// The result is a view into the argument, so the caller's buffer must outlive it.
std::string_view stripBOM(std::string_view s) { return s.starts_with(kBOM) ? s.substr(kBOM.size()) : s; }

// The raw text of every top-level member of a JSON object, in order (later duplicates
// included). The document is known to be a valid object.
std::vector<std::pair<std::string, std::string_view>> rawMembers(std::string_view doc) {
  // The raw texts are views into doc; only the keys are copied. The scan checks no syntax and
  // relies on the caller having parsed the document.
  std::vector<std::pair<std::string, std::string_view>> out;
  size_t i = doc.find('{');
  if (i == std::string_view::npos) return out;
  ++i;
  auto skipSpace = [&] {
    while (i < doc.size() && (doc[i] == ' ' || doc[i] == '\t' || doc[i] == '\n' || doc[i] == '\r')) ++i;
  };
  // Leaves i just past the closing quote. A backslash skips the character after it, so an escaped
  // quote does not end the string.
  auto skipString = [&] {  // at the opening quote
    for (++i; i < doc.size() && doc[i] != '"'; ++i) {
      if (doc[i] == '\\') ++i;
    }
    ++i;
  };
  while (i < doc.size()) {
    skipSpace();
    if (i >= doc.size() || doc[i] != '"') break;
    size_t keyStart = i;
    skipString();
    auto key = ParseJSONValue(doc.substr(keyStart, i - keyStart));
    skipSpace();
    ++i;  // ':'
    skipSpace();
    size_t valueStart = i;
    // Commas and closing brackets end the value only at depth 0. In {"a": [1,2], "b": 3} the comma
    // between 1 and 2 is met at depth 1, so the first raw text is [1,2].
    int depth = 0;
    for (; i < doc.size(); ++i) {
      char c = doc[i];
      if (c == '"') {
        skipString();
        // skipString already stands past the quote; the step back offsets the loop's own
        // increment, which would otherwise jump over a comma or bracket.
        --i;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        // The document's own closing brace. i stays on it, so the outer loop then finds no opening
        // quote and stops.
        if (depth == 0) break;
        --depth;
      } else if (c == ',' && depth == 0) {
        break;
      }
    }
    std::string_view raw = base::TrimRightSpace(doc.substr(valueStart, i - valueStart));
    out.emplace_back(key && key->isText() ? key->text : std::string(), raw);
    if (i < doc.size() && doc[i] == ',') ++i;
  }
  return out;
}

// A wrapper object of at most two members around a collection or environment gives way to
// the inner object's own text.
std::string_view unwrap(std::string_view body) {
  auto doc = ParseJSONValue(body);
  if (!doc || !doc->isMap() || doc->members.size() > 2) return body;
  auto members = rawMembers(body);
  // "collection" is tried before "environment", and among duplicates the last one counts. A value
  // that is no object, as in {"collection": "x", "environment": {…}}, lets the search go on to the
  // next key.
  for (std::string_view key : {"collection", "environment"}) {
    std::string_view last;
    bool found = false;
    for (const auto& [k, raw] : members) {
      if (k == key) {
        last = raw;
        found = true;
      }
    }
    if (found && last.starts_with('{')) return last;
  }
  return body;
}

// The last path segment, trailing slashes ignored, or the host when the path is empty. The name
// matters: Detect looks at its .bru ending, and a single Bruno request takes its collection name
// from it.
std::string downloadName(const base::URL& u) {
  std::string_view p = base::TrimRight(std::string_view(u.path), "/");
  if (p.empty()) return u.host;
  size_t slash = p.rfind('/');
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

}  // namespace

// The first match wins, so the order of the tests is part of the result: cURL text, the .bru name,
// then JSON members or, for anything else, text searches. Empty means no format was recognised.
std::string Detect(std::string_view name, std::string_view data) {
  std::string_view trimmed = base::TrimSpace(data);
  // Ten bytes are just enough for the longest prefix tested: "curl.exe" is eight and a UTF-8
  // non-breaking space two.
  std::string head = base::ToLower(trimmed.substr(0, 10));
  for (std::string_view cmd : {"curl", "curl.exe"}) {
    // A command copied from documentation may have a non-breaking space after its name.
    if (head.starts_with(cmd) && (head.substr(cmd.size()).starts_with(' ') ||
                                  head.substr(cmd.size()).starts_with("\xC2\xA0"))) {
      return "curl";
    }
  }
  if (base::ToLower(name).ends_with(".bru")) return "bruno-request";

  // A byte-order mark is not JSON; Path and URL remove it before this.
  auto doc = data.starts_with(kBOM) ? base::Result<Value>(base::Fail("BOM")) : ParseJSONValue(data);
  // Arrays, scalars and text that is no JSON go to the text searches; a bare null goes on to the
  // member tests, where nothing matches.
  if (!doc || !(doc->isMap() || doc->isNull())) {
    if (insomniaTypeLine(trimmed) || insomniaV4YAML(data)) return "insomnia";
    if (trimmed.find("openapi:") != std::string_view::npos || trimmed.find("swagger:") != std::string_view::npos) {
      return "openapi";
    }
    return {};
  }
  const Value& v = *doc;
  if (v.get("__export_format")) return "insomnia";
  if (const Value* t = v.get("_type"); t && t->isText() && t->text == "export") return "insomnia";
  if (const Value* t = v.get("type"); t && t->isText() && t->text.find(kInsomniaDomainV5) != std::string::npos) {
    return "insomnia";
  }
  if (const Value* log = v.map("log"); log && log->get("entries")) return "har";
  if (v.get("openapi") || v.get("swagger")) return "openapi";
  if (const Value* info = v.map("info")) {
    if (info->get("_postman_id")) return "postman";
    if (const Value* s = info->get("schema"); s && s->isText() && s->text.find(kPostmanSchemaHost) != std::string::npos) {
      return "postman";
    }
  }
  // Reached when info gave no proof of Postman; an item member of whatever type is enough, while
  // values below must be a list.
  if (v.get("item")) return "postman";
  if (v.list("values")) return "postman-env";
  return {};
}

// Only the folder's own entries are looked at, and the .bru ending is compared with its case. A
// folder that cannot be read gives an empty result, since the error code overloads do not throw.
std::string DetectDir(const std::string& dir) {
  std::error_code ec;
  if (std::filesystem::exists(base::Join({dir, "bruno.json"}), ec)) return "bruno";
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().ends_with(".bru")) return "bruno";
  }
  return {};
}

base::Result<Result> File(std::string_view name, std::string_view data) {
  std::string format = Detect(name, data);
  if (format == "har") return HAR(data);
  if (format == "curl") return CurlCollection(data);
  if (format == "openapi") return OpenAPI(data);
  if (format == "postman") return Postman(data);
  if (format == "insomnia") return Insomnia(data);
  if (format == "postman-env") return PostmanEnv(data);
  if (format == "bruno-request") {
    std::string base = base::Base(name);
    if (size_t dot = base.rfind('.'); dot != std::string::npos) base.erase(dot);
    // The result must exist before parsing, because parseBruRequest reports into it. Its name is
    // the file name up to the last dot: "dir/Get user.BRU" gives "Get user".
    Result r = newResult("bruno", base);
    collection::Request req = parseBruRequest(data, r);
    r.Root.Requests.push_back(std::make_shared<collection::Request>(std::move(req)));
    return r;
  }
  return base::Fail(i18n::Errorf(
      "не удалось определить формат: поддерживаются Postman (v2.0/v2.1), окружение Postman, OpenAPI 3 / Swagger 2, "
      "Insomnia (v4/v5), HAR, cURL, Bruno"));
}

base::Result<Result> Path(const std::string& path) {
  // c_str() would end at an embedded NUL and stat a different, shorter path.
  if (base::HasNul(path)) return base::Fail(base::ErrnoError(EINVAL, path));
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return base::Fail(base::ErrnoError(errno, path));
  if (S_ISDIR(st.st_mode)) {
    if (DetectDir(path) != "bruno") return base::Fail(i18n::Errorf("в папке нет коллекции Bruno (bruno.json или .bru файлов)"));
    return Bruno(path);
  }
  auto data = base::ReadFile(path);
  if (!data) return base::Fail(data.error());
  return File(base::Base(path), stripBOM(*data));
}

base::Result<Result> URL(const base::Context& ctx, std::string_view address, std::string_view headerLine) {
  std::string trimmed(base::TrimSpace(address));
  auto u = base::ParseURL(trimmed);
  if (!u || (u->scheme != "http" && u->scheme != "https") || u->Hostname().empty()) {
    return base::Fail(i18n::Errorf("укажите http(s) адрес"));
  }
  auto [dctx, cancel] = base::WithTimeout(ctx, std::chrono::seconds(60));
  // Calls the canceller on every way out, early error returns included.
  struct Release {
    base::Canceller& c;
    ~Release() { c(); }
  } release{cancel};

  DownloadRequest req{.URL = trimmed, .MaxBody = kMaxDownload};
  req.Header.emplace_back("Accept", "application/json, application/yaml, text/yaml, */*");
  if (size_t colon = headerLine.find(':'); colon != std::string_view::npos) {
    std::string name = base::CanonicalHeaderKey(base::TrimSpace(headerLine.substr(0, colon)));
    // The transport sets Host itself from the address.
    if (!name.empty() && name != "Host") {
      // The user's header replaces a default of the same name, so a line "accept: text/yaml" does
      // not send Accept twice.
      std::erase_if(req.Header, [&](const auto& h) { return h.first == name; });
      req.Header.emplace_back(name, std::string(base::TrimSpace(headerLine.substr(colon + 1))));
      req.UserHeader = name;
    }
  }
  auto resp = download(dctx, req);
  if (!resp) return base::Fail(resp.error());
  if (resp->Status != 200) {
    std::string status = std::to_string(resp->Status) + " " +
                         (resp->Reason.empty() ? std::string(base::StatusText(resp->Status)) : resp->Reason);
    std::string body(base::TrimSpace(std::string_view(resp->Body)));
    if (body.size() > kErrorBodyBytes) body = body.substr(0, kErrorBodyBytes) + "…";
    return base::Fail(i18n::Errorf("сервер вернул %s: %s", status, body));
  }
  // body is a view into resp->Body, so resp has to live until File returns. The mark goes first
  // because unwrap parses the text as JSON.
  std::string_view body = unwrap(stripBOM(resp->Body));
  auto r = File(downloadName(*u), body);
  if (!r) return r;
  if (r->Format == "openapi") {
    for (collection::Variable& v : r->Variables) {
      if (v.Name != "baseUrl") continue;
      // The fallback address stands for the unknown host, also when a base path follows it.
      std::string_view path = v.Value;
      // The slash is part of the comparison so that a longer host beginning with the fallback
      // address does not match. A fallback followed by /api leaves "/api" to be put on the
      // download's origin.
      if (path == kFallbackBaseURL || path.starts_with(std::string(kFallbackBaseURL) + "/")) {
        path.remove_prefix(kFallbackBaseURL.size());
      } else if (!path.starts_with('/')) {
        continue;
      }
      // host keeps the port. A server path "/v2/" becomes the origin plus "/v2/", and the closing
      // slash is then dropped.
      std::string rebased = u->scheme + "://" + u->host + std::string(path);
      if (rebased.ends_with('/')) rebased.pop_back();
      v.Value = std::move(rebased);
    }
  }
  return r;
}

}  // namespace corvane::importer
