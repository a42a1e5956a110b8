#pragma once
// API descriptions (OpenAPI 3.0/3.1, Swagger 2.0): loading, operation matching, response
// checks and schema validation.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/context.h"
#include "core/base/error.h"

namespace re2 {
class RE2;
}

namespace corvane::contract {

struct schemaNode;
struct schemaGraph;

// Document values: null, boolean, number, text, list and map. Numbers of every JSON kind
// count as 64-bit floats.
using Value = nlohmann::json;

// Reads one http(s) document.
using Fetcher = std::function<base::Result<std::string>(const base::Context&, const std::string&)>;

// Limits of one load, so a hostile description cannot exhaust memory.
inline constexpr size_t kMaxDocuments = 256;
inline constexpr size_t kMaxTotalBytes = 64u << 20;
inline constexpr size_t kMaxFetchBytes = 20u << 20;

bool IsURL(std::string_view location);
// True when path lies within root (lexically; nothing is read from disk).
bool Inside(std::string_view root, std::string_view path);

struct Problem {
  std::string Path;
  std::string Message;
  bool Warning = false;
  std::string String() const;
  bool operator==(const Problem&) const = default;
};

struct Result {
  std::string Operation;
  // Absent (JSON null) when an operation matched and nothing was found; an empty list when
  // no operation matched.
  std::optional<std::vector<Problem>> Problems = std::vector<Problem>{};
  std::string SpecError;
  bool Failed() const;
};

// The JSON forms the interface and agents see.
std::string ToJSON(const Problem& p);
std::string ToJSON(const Result& r);

struct Response {
  int Status = 0;
  std::map<std::string, std::vector<std::string>> Header;
  std::string Body;
  bool Truncated = false;
};

struct Segment {
  std::string lit;
  std::shared_ptr<const re2::RE2> re;  // null for a literal segment
};
using Segments = std::vector<Segment>;

struct Operation {
  std::string method;
  std::string path;
  Segments segs;
  std::vector<Segments> prefixes;
  const Value* op = nullptr;
  std::string Name() const { return method + " " + path; }
};

class Spec {
 public:
  Spec();
  ~Spec();
  Spec(const Spec&) = delete;
  Spec& operator=(const Spec&) = delete;

  std::string Version;
  // Every local file read, with its modification time just before reading.
  std::map<std::string, std::chrono::system_clock::time_point> Files;

  Result Check(std::string_view method, std::string_view url, const Response& resp) const;
  std::string Operation(std::string_view method, std::string_view url) const;
  std::vector<Problem> Validate(const Value& schema, const Value& value) const;

  // Follows references; the error carries the reference as shown in messages.
  base::Result<const Value*> resolve(const Value& v) const;
  // The direct target of v's own reference (v itself when it has none); null when missing.
  const Value* resolveStep(const Value& v) const;
  std::string showRef(std::string_view ref) const;
  // The compiled pattern, or null when it does not compile; compiled once per Spec.
  const re2::RE2* regexp(const std::string& pattern) const;
  const std::vector<contract::Operation>& operations() const { return ops_; }
  const Value& rootDoc() const { return *root_; }
  const contract::Operation* match(std::string_view method, std::string_view url) const;
  // The prepared form of a schema held in the loaded documents, made once and shared by every
  // check; null when the schema is not part of them.
  const schemaNode* compiled(const Value& schema) const;

 private:
  friend class Loader;
  friend base::Result<std::shared_ptr<const Spec>> Load(const base::Context&, const std::string&,
                                                       const std::string&, const Fetcher&);
  void buildOps();
  void indexRefs(const Value& v);
  std::vector<Segments> serverPrefixes(const Value& holder) const;

  std::string main_;
  std::map<std::string, Value> docs_;
  const Value* root_ = nullptr;
  std::vector<contract::Operation> ops_;
  // The direct target of every reference in the loaded documents, found once after loading.
  std::unordered_map<const Value*, const Value*> targets_;
  mutable std::mutex reMu_;
  mutable std::unordered_map<std::string, std::unique_ptr<re2::RE2>> res_;
  mutable std::mutex graphMu_;
  mutable std::unique_ptr<schemaGraph> graph_;
};

// Loads a description from a file path (confined to root unless root is empty) or an
// http(s) address (through fetch, or the default client when fetch is empty).
base::Result<std::shared_ptr<const Spec>> Load(const base::Context& ctx, const std::string& location,
                                              const std::string& root, const Fetcher& fetch = {});

// One GET with a 15-second time-out; status 200 only; body cut at 20 MiB.
base::Result<std::string> defaultFetch(const base::Context& ctx, const std::string& url);

// Text form of a description value (versions, names, type names).
std::string str(const Value& v);
// JSON pointer lookup; null when not found.
const Value* pointer(const Value& doc, std::string_view fragment);
// Compact JSON with sorted members and shortest numbers; equal values give equal texts.
std::string canon(const Value& v);

}  // namespace corvane::contract
