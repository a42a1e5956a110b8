#pragma once
// Per-collection log of sent requests, kept in one JSON file, newest first, with a bounded
// copy of each request as it was sent.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/error.h"
#include "core/base/timeutil.h"
#include "core/collection/collection.h"

namespace corvane::base {
class JSONWriter;
}

namespace corvane::history {

inline constexpr std::size_t kMaxEntries = 200;
// Bytes of request text (bodies, form values, scripts...) kept per snapshot.
inline constexpr std::size_t kSnapshotBudget = 262144;

struct Entry {
  std::string ID;
  base::Time Time;
  std::string RelPath;
  std::string Name;
  std::string Method;
  std::string URL;
  int64_t Status = 0;
  double DurationMs = 0;
  std::string Error;
  std::optional<collection::Request> Request;
  // Set only in what List returns: the entry has a snapshot.
  bool HasRequest = false;
  bool RequestTruncated = false;
};

class Log {
 public:
  // An empty path makes a log without a file: every operation does nothing.
  explicit Log(std::string path) : path_(std::move(path)) {}
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  const std::string& Path() const { return path_; }

  // Puts the entry in front (made an id and a bounded snapshot when needed), keeps 200.
  base::Status Add(Entry entry);
  // Entries newest first, without their snapshots.
  std::vector<Entry> List();
  // The snapshot of the entry with that id.
  base::Result<collection::Request> Request(std::string_view id);
  // Leaves the file holding JSON null.
  base::Status Clear();

 private:
  std::string path_;
  std::mutex mu_;
};

// The entry's JSON form, as the log file keeps it and the interface reads it.
void WriteJSON(base::JSONWriter& w, const Entry& e);

// A new log for the file at path; touches no file.
std::shared_ptr<Log> Open(std::string path);

// The copy of request that Add stores, and whether some of its text was cut.
std::pair<collection::Request, bool> Snapshot(const collection::Request& request);

}  // namespace corvane::history
