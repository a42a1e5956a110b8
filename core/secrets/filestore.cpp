/*
 * Keeps secrets in one JSON object on disk, keyed by scope and name joined with a slash. No table
 * is kept between calls: each Get, Set or Delete takes the mutex and decodes the file afresh, and
 * the last two then write the whole table back. Content that does not decode reads as empty and is
 * renamed aside before a write takes its place.
 */
#include <cstdio>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/base/atomicfile.h"
#include "core/base/fsutil.h"
#include "core/base/json.h"
#include "core/base/path.h"
#include "core/secrets/secrets.h"

namespace corvane::secrets {
namespace {

using Table = std::map<std::string, std::string>;

struct Loaded {
  Table table;
  // The file exists with content that does not decode; writing over it would lose it.
  bool damaged = false;
};

Loaded readTable(const std::string& path) {
  Loaded out;
  auto text = base::ReadFile(path);
  if (!text || text->empty()) return out;
  try {
    auto j = nlohmann::json::parse(*text);
    // Converting null to a map would throw and mark the file damaged, so null counts as an empty
    // table.
    if (j.is_null()) return out;
    // Throws for anything but an object of strings, so a single number, as in {"k/n": 5}, marks
    // the whole file damaged.
    out.table = j.get<Table>();
  } catch (const nlohmann::json::exception&) {
    out.table.clear();
    out.damaged = true;
  }
  return out;
}

// Two-space indentation, sorted names, no final newline, < > & U+2028 U+2029 escaped.
std::string encode(const Table& table) { return base::WriteJSON(nlohmann::json(table), 2); }

class FileStore final : public Store {
 public:
  explicit FileStore(std::string path) : path_(std::move(path)) {}

  std::optional<std::string> Get(std::string_view scope, std::string_view name) const override {
    std::lock_guard lock(mu_);
    Loaded l = readTable(path_);
    auto it = l.table.find(key(scope, name));
    if (it == l.table.end()) return std::nullopt;
    return it->second;
  }

  base::Status Set(std::string_view scope, std::string_view name,
                   std::string_view value) const override {
    // Held across read, change and write, so two threads sharing this store cannot overwrite each
    // other's entries.
    std::lock_guard lock(mu_);
    Loaded l = readTable(path_);
    l.table[key(scope, name)] = std::string(value);
    return write(l);
  }

  base::Status Delete(std::string_view scope, std::string_view name) const override {
    std::lock_guard lock(mu_);
    Loaded l = readTable(path_);
    l.table.erase(key(scope, name));
    return write(l);
  }

 private:
  // The split is not kept: ("a/b", "c") and ("a", "b/c") both give "a/b/c".
  static std::string key(std::string_view scope, std::string_view name) {
    std::string k(scope);
    k += '/';
    k += name;
    return k;
  }

  base::Status write(const Loaded& l) const {
    if (auto s = base::MakeDirs(base::Dir(path_), 0700); !s) return s;
    // The rename precedes the new write and its failure ends the call, so the undecoded content
    // survives under one name or the other.
    if (l.damaged) {
      // Keep what could not be read for the user to recover, under a name of its own.
      auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
      std::string aside = path_ + ".damaged-" + std::to_string(stamp);
      if (::rename(path_.c_str(), aside.c_str()) != 0) {
        return base::Fail(base::ErrnoError(errno, path_));
      }
    }
    return base::WriteFileAtomic(path_, encode(l.table), 0600);
  }

  std::string path_;
  mutable std::mutex mu_;
};

}  // namespace

std::shared_ptr<const Store> NewFileStore(std::filesystem::path path) {
  return std::make_shared<FileStore>(path.string());
}

}  // namespace corvane::secrets
