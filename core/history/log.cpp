/*
 * Stores the history as one JSON array that is read whole, changed in memory and written back
 * whole. Add, List, Request and Clear all go to the file under the log's mutex, and nothing is
 * cached between calls, so changes made by another Log on the same path are seen. Reading is
 * strict per file: an entry that does not decode empties the result, and the next Add then
 * replaces the file.
 */
#include <nlohmann/json.hpp>

#include "core/base/atomicfile.h"
#include "core/base/fsutil.h"
#include "core/base/json.h"
#include "core/base/path.h"
#include "core/base/random.h"
#include "core/collection/jsonform.h"
#include "core/history/history.h"
#include "core/i18n/i18n.h"

namespace corvane::history {
namespace {

std::string encode(const std::vector<Entry>& entries) {
  base::JSONWriter w;
  w.BeginArray();
  for (const Entry& e : entries) WriteJSON(w, e);
  w.EndArray();
  return w.Take();
}

// A missing key or null leaves out at its default and counts as success; only a value of the wrong
// type returns false.
template <class T>
bool field(const nlohmann::json& obj, const char* key, T& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  try {
    out = it->get<T>();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

std::optional<Entry> decodeEntry(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  Entry e;
  std::string time;
  if (!field(j, "id", e.ID) || !field(j, "time", time) || !field(j, "relPath", e.RelPath) ||
      !field(j, "name", e.Name) || !field(j, "method", e.Method) || !field(j, "url", e.URL) ||
      !field(j, "status", e.Status) || !field(j, "durationMs", e.DurationMs) ||
      !field(j, "error", e.Error) || !field(j, "hasRequest", e.HasRequest) ||
      !field(j, "requestTruncated", e.RequestTruncated)) {
    return std::nullopt;
  }
  if (!time.empty()) {
    auto t = base::ParseRFC3339(time);
    if (!t) return std::nullopt;
    e.Time = *t;
  }
  if (auto it = j.find("request"); it != j.end() && !it->is_null()) {
    collection::Request r;
    // Turned back into text because the collection reader takes JSON text, which keeps the request
    // format defined in one place.
    if (!collection::FromJSON(base::WriteJSON(*it), r)) return std::nullopt;
    e.Request = std::move(r);
  }
  return e;
}

// A missing, unreadable or damaged file is an empty history.
std::vector<Entry> readEntries(const std::string& path) {
  auto text = base::ReadFile(path);
  if (!text) return {};
  auto doc = base::ParseJSON(*text);
  if (!doc || !doc->is_array()) return {};
  std::vector<Entry> out;
  out.reserve(doc->size());
  for (const auto& j : *doc) {
    auto e = decodeEntry(j);
    // Entries decoded before the bad one are dropped as well.
    if (!e) return {};
    out.push_back(std::move(*e));
  }
  return out;
}

base::Status writeFile(const std::string& path, std::string_view data) {
  // The directory may not exist before the first write, since Open creates nothing.
  if (auto s = base::MakeDirs(base::Dir(path), 0700); !s) return s;
  // A fresh temporary name per write: two writers never share one half-written file.
  return base::WriteFileAtomic(path, data, 0600);
}

}  // namespace

void WriteJSON(base::JSONWriter& w, const Entry& e) {
  w.BeginObject();
  if (!e.ID.empty()) w.Key("id").String(e.ID);
  w.Key("time").String(base::FormatRFC3339Nano(e.Time));
  if (!e.RelPath.empty()) w.Key("relPath").String(e.RelPath);
  w.Key("name").String(e.Name);
  w.Key("method").String(e.Method);
  w.Key("url").String(e.URL);
  w.Key("status").Int(e.Status);
  w.Key("durationMs").Double(e.DurationMs);
  if (!e.Error.empty()) w.Key("error").String(e.Error);
  if (e.Request) {
    w.Key("request");
    collection::WriteJSON(w, *e.Request);
  }
  // Add clears this flag, so it appears in List results sent to the interface and not in the file.
  if (e.HasRequest) w.Key("hasRequest").Bool(true);
  if (e.RequestTruncated) w.Key("requestTruncated").Bool(true);
  w.EndObject();
}

std::shared_ptr<Log> Open(std::string path) { return std::make_shared<Log>(std::move(path)); }

base::Status Log::Add(Entry entry) {
  if (path_.empty()) return base::Ok();
  if (entry.ID.empty()) entry.ID = base::RandomHex(8);
  // Both flags are set here whatever the caller passed in.
  entry.RequestTruncated = false;
  if (entry.Request) {
    auto [snap, cut] = Snapshot(*entry.Request);
    entry.Request = std::move(snap);
    entry.RequestTruncated = cut;
  }
  entry.HasRequest = false;
  // Held from the read to the write; otherwise two threads could start from the same list and the
  // later write would drop the other's entry.
  std::lock_guard lock(mu_);
  std::vector<Entry> entries = readEntries(path_);
  // Makes room for the new entry: 200 stored become 199, and the insert brings them back to 200.
  // The oldest are at the end, so they go first.
  if (entries.size() >= kMaxEntries) entries.resize(kMaxEntries - 1);
  entries.insert(entries.begin(), std::move(entry));
  return writeFile(path_, encode(entries));
}

std::vector<Entry> Log::List() {
  if (path_.empty()) return {};
  std::lock_guard lock(mu_);
  std::vector<Entry> entries = readEntries(path_);
  for (Entry& e : entries) {
    // Must come before the reset, which removes what it is derived from.
    e.HasRequest = e.Request.has_value();
    e.Request.reset();
  }
  return entries;
}

base::Result<collection::Request> Log::Request(std::string_view id) {
  std::lock_guard lock(mu_);
  // Entries without an id decode with an empty one, so an empty id is refused before the search.
  if (!id.empty() && !path_.empty()) {
    for (Entry& e : readEntries(path_)) {
      if (e.ID != id) continue;
      // Moving is fine: the entries were just read from the file and belong to this call.
      if (e.Request) return std::move(*e.Request);
      // The entry exists, so this error does not carry the NotFound kind used below.
      return base::Fail(i18n::Errorf("для этой записи истории запрос не сохранён"));
    }
  }
  return base::Fail(i18n::Errorf("запись истории не найдена").WithKind(base::ErrorKind::NotFound));
}

base::Status Log::Clear() {
  if (path_.empty()) return base::Ok();
  std::lock_guard lock(mu_);
  return writeFile(path_, "null");
}

}  // namespace corvane::history
