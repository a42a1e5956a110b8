#pragma once
// Import: a reader of a foreign format fills a Result (a tree of collection records plus
// warnings); the caller keeps it until the writer stores it as a new collection folder
// (WriteNew) or as one new folder of an existing collection (WriteInto).
//
// Readers are pure functions of their input: they send nothing, keep no state between calls
// and open no file a source names. What they cannot carry over becomes a warning.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/collection/collection.h"
#include "core/i18n/i18n.h"

namespace corvane::importer {

inline constexpr size_t kMaxWarnings = 200;

// Counts over the imported tree: every request at any depth, every folder below the root.
struct Stats {
  int64_t Requests = 0;
  int64_t Folders = 0;
};

struct Result {
  // "postman", "postman-env", "openapi", "insomnia", "har", "curl" or "bruno".
  std::string Format;
  std::string Name;
  std::vector<collection::Variable> Variables;
  std::optional<collection::Auth> Auth;
  std::optional<collection::Scripts> Scripts;
  // The tree, named like the result; never written to JSON.
  collection::Folder Root;
  std::vector<collection::Environment> Environments;
  // Translated texts in the order they arose, no two equal, at most kMaxWarnings.
  std::vector<std::string> Warnings;

  importer::Stats Stats() const;

  // Adds the translated, formatted message unless it is already there or the list is full.
  // A caller holding a ready text passes the format "%s" and the text, so it is neither
  // translated again nor read as a format.
  template <class... A>
  void warn(std::string_view format, const A&... args) {
    addWarning(i18n::Tf(format, args...));
  }
  // A collection variable (never secret); the first value of a name wins.
  void addVar(std::string_view name, std::string_view value);

 private:
  void addWarning(std::string text);
};

// The preview form for the interface: lists are written as [], never null.
std::string ToJSON(const Result& r, int indent = 0);

// Receives each secret environment value before its environment file is written (the file
// keeps the variable without its value): environment file name such as "dev.yaml", variable
// name, value. An error stops the write at once. May be empty: the values are then dropped.
using SecretSaver =
    std::function<base::Status(std::string_view fileName, std::string_view name, std::string_view value)>;

// What WriteInto did.
struct Report {
  std::string Folder;  // collection-relative path of the new folder; empty when none was written
  int64_t Requests = 0;
  int64_t Folders = 0;
  int64_t Environments = 0;                     // written as new files
  std::vector<std::string> MergedEnvironments;  // existing ones that received variables
  int64_t Variables = 0;                        // collection variables added
  std::vector<std::string> Skipped;             // translated notes about values kept
};

std::string ToJSON(const Report& r, int indent = 0);

// Makes dir a new collection from the result. dir may be missing or hold only dot entries
// (such as .git). Nothing is removed after a failure.
base::Status WriteNew(const std::string& dir, const Result& r, const SecretSaver& saver = {});

// Adds the result to the collection at dir: the tree becomes one new folder below parent
// (collection-relative, "" for the top level); variables and environments are merged with
// the existing values winning.
base::Result<Report> WriteInto(const std::string& dir, std::string_view parent, const Result& r,
                               const SecretSaver& saver = {});

// One cURL command line as one HTTP request, with warnings about what was not carried over.
struct CurlRequest {
  collection::Request Request;
  std::vector<std::string> Warnings;
};
base::Result<CurlRequest> Curl(std::string_view command);
// The same request as an import result of format "curl".
base::Result<Result> CurlCollection(std::string_view command);

// A Postman collection export (format v2.0 or v2.1). Only a document that is not a JSON
// object fails, behind the prefix "Postman JSON: ".
base::Result<Result> Postman(std::string_view data);
// A Postman environment export as a result holding one environment and no requests.
base::Result<Result> PostmanEnv(std::string_view data);

// An HTTP Archive capture: one request per method and address, responses as examples,
// static files and CORS preflights left out, other origins in folders of their own.
base::Result<Result> HAR(std::string_view data);

// The base address of a description that names no server: plain HTTP to this machine. A
// downloaded description is rebased from it onto the address it came from.
inline constexpr std::string_view kFallbackBaseURL = "http://localhost";

// An OpenAPI 3.x or Swagger 2.0 description, JSON or YAML: one request per operation,
// folders by tag, the server address as the collection variable baseUrl.
base::Result<Result> OpenAPI(std::string_view data);

// An Insomnia export, v4 (resources) or v5 (nested items), JSON or YAML.
base::Result<Result> Insomnia(std::string_view data);

// A Bruno collection folder: bruno.json, collection.bru, folders with folder.bru, request
// files and environments/*.bru. Symbolic links inside it are not followed.
base::Result<Result> Bruno(const std::string& dir);

// The format word of a named text: "curl", "bruno-request", "insomnia", "har", "openapi",
// "postman", "postman-env", or empty when none is recognised. The name (a file name, the last
// address segment or "pasted") matters only for ".bru".
std::string Detect(std::string_view name, std::string_view data);
// "bruno" for a folder holding bruno.json or a *.bru file, else empty.
std::string DetectDir(const std::string& dir);
// The text read by the reader of its detected format.
base::Result<Result> File(std::string_view name, std::string_view data);
// A file (a leading byte-order mark removed) or a Bruno collection folder.
base::Result<Result> Path(const std::string& path);
// Downloads an http(s) document with one GET, under the context's network settings and a
// limit of 60 s and 50 MiB, and reads it like a file. headerLine ("Name: value") may be empty;
// it is not sent on to another host after a redirect.
base::Result<Result> URL(const base::Context& ctx, std::string_view address, std::string_view headerLine);

}  // namespace corvane::importer
