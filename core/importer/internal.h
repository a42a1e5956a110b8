#pragma once
// Shared by the readers and the writer of this package; not for callers outside it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/error.h"
#include "core/base/url.h"
#include "core/collection/collection.h"
#include "core/importer/importer.h"
#include "core/importer/value.h"

namespace corvane::importer {

// ---- Routines every reader uses ----

// A loose value as text: null empty, text itself, booleans true/false, integral numbers in
// the signed 64-bit range in decimal, other numbers in the shortest form that reads back
// (exponent form outside 1e-4 .. 1e5, "NaN", "+Inf", "-Inf"), lists and mappings as compact
// JSON with sorted keys (empty when a number inside has no JSON form).
std::string str(const Value& v);
// The same for a member that may be absent.
std::string str(const Value* v);
// JSON text with mapping keys in byte order, indented by indent spaces (0: compact); empty
// when a number inside has no JSON form.
std::string jsonText(const Value& v, int indent);
// A mapping's member through str; empty when v is no mapping or lacks the member.
std::string member(const Value& v, std::string_view key);

// A new result as every reader starts it: format, name, a root folder of that name.
Result newResult(std::string_view format, std::string_view name);
// A JSON document whose top level must be an object.
base::Result<Value> parseObject(std::string_view data);

struct SplitURL {
  std::string base;               // without query and fragment
  std::vector<collection::KV> query;  // in order, duplicates kept, names and values decoded
};
// Cuts the fragment, then the query into pairs (empty pieces skipped).
SplitURL splitURL(std::string_view address);
// A query component decoded ('+' a space); a text that does not decode is kept as it is.
std::string unescape(std::string_view text);

// One row of a header, parameter or field list.
collection::KV makeKV(std::string name, std::string value, bool disabled = false, std::string type = {});
// The text, or fallback when the text is empty or blanks only; a text with other characters is
// kept as it stands, blanks included.
std::string orDefault(std::string text, std::string_view fallback);

// Trimmed, the text begins with "{" and ends with "}", or with "[" and "]". No parsing.
bool looksJSON(std::string_view text);
// Two script texts, trimmed, joined by a blank line; either may be empty.
std::string joinCode(std::string_view first, std::string_view second);

// ---- Postman reader steps ----

// The items of one array into parent; folders and requests share one numbering.
void postmanItems(const Value* items, collection::Folder& parent, Result& r);
// One request member (an object, or a string read as a GET of that address).
collection::Request postmanRequest(const Value* request, std::string name, Result& r);
std::string buildPostmanURL(const Value& url);
void postmanBody(const Value* body, collection::Request& req, Result& r);
std::vector<collection::KV> postmanKV(const Value* fields, Result& r);
// None for a missing auth, an empty type and "inherit", so the level inherits. owner names
// the collection, folder or request in warnings about this level.
std::optional<collection::Auth> postmanAuth(const Value* auth, Result& r, std::string_view owner);
std::optional<collection::Scripts> postmanEvents(const Value* events);

// ---- HAR reader steps ----

struct harKV {
  std::string Name, Value, FileName;
};
struct harPostData {
  std::string MimeType, Text;
  std::vector<harKV> Params;
};
struct harRequest {
  std::string Method, URL;
  std::vector<harKV> Headers;
  std::optional<harPostData> PostData;
};
struct harContent {
  std::string MimeType, Text, Encoding;
};
struct harResponse {
  int64_t Status = 0;
  std::string StatusText;
  std::vector<harKV> Headers;
  harContent Content;
};
struct harWSMessage {
  std::string Type;
  int64_t Opcode = 0;
  std::string Data;
};
struct harEntry {
  std::string ResourceType;
  harRequest Request;
  harResponse Response;
  std::vector<harWSMessage> WSMessages;
};

// The entries of a capture; a member of an unfitting JSON type fails the whole document.
base::Result<std::vector<harEntry>> decodeHAR(std::string_view data);
bool harStatic(const harEntry& e, const base::URL& address);
bool harPreflight(const harEntry& e);
std::vector<collection::KV> harHeaders(const std::vector<harKV>& headers, Result& r, bool requestSide);
std::optional<collection::Body> harBody(const harEntry& e, Result& r);
// Takes the response body out of e.
void harAddExample(collection::Request& req, harEntry& e, Result& r);
bool harTextMime(std::string_view mimeType);

// ---- Insomnia reader steps ----

// Insomnia template references and tags in text as our placeholders; what has no
// counterpart stays and is reported on r.
std::string tpl(Result& r, std::string_view text);
// A nested mapping as variables with dotted names, keys in byte order, each value through
// translate.
std::vector<collection::Variable> flattenEnv(const Value* mapping,
                                             const std::function<std::string(std::string_view)>& translate);

// ---- Writer steps ----

std::optional<collection::Scripts> normScripts(const std::optional<collection::Scripts>& s);
// A collection-relative path below parent, named base plus ext, that nothing occupies yet.
base::Result<std::string> freeRel(const std::string& root, std::string_view parent, std::string_view base,
                                  std::string_view ext);
base::Status writeYAML(const std::string& path, const collection::Folder& record);
base::Status writeFolderContents(const std::string& root, const std::string& rel, const collection::Folder& folder);
base::Status writeEnvs(const std::string& root, const std::vector<collection::Environment>& envs,
                       const SecretSaver& saver);

// ---- cURL reader steps ----

std::string normalizeCurl(std::string_view text);
base::Result<std::vector<std::string>> shellSplit(std::string_view text);
std::string curlName(std::string_view address);
bool looksForm(std::string_view text);
std::vector<collection::KV> dropHeader(const std::vector<collection::KV>& headers, std::string_view name);

// ---- Bruno reader steps ----

struct bruKV {
  std::string key, value;
  bool disabled = false;
};
// One parsed .bru file: dictionary, text and list blocks by name.
struct bruFile {
  std::map<std::string, std::vector<bruKV>, std::less<>> dicts;
  std::map<std::string, std::string, std::less<>> texts;
  std::map<std::string, std::vector<std::string>, std::less<>> lists;

  // The enabled entries of a dictionary block; a later key wins.
  std::map<std::string, std::string, std::less<>> dict(std::string_view block) const;
  std::string text(std::string_view block) const;
};
bruFile parseBru(std::string_view text);
collection::Request parseBruRequest(std::string_view text, Result& r);
std::optional<collection::Body> bruBody(const bruFile& f, std::string_view mode, Result& r);
std::optional<collection::Auth> bruAuth(const bruFile& f, std::string_view mode, Result& r);
// The variable lines of the request: before it, after it.
std::pair<std::string, std::string> bruVarsScripts(const bruFile& f);
std::string bruAsserts(const bruFile& f, Result& r);
// An assertion operand as a script literal.
std::string bruLiteral(std::string_view operand);
std::optional<collection::Scripts> bruLevelScripts(const bruFile& f, Result& r);
void bruDir(const std::string& dir, collection::Folder& folder, Result& r, bool root);

}  // namespace corvane::importer
