#pragma once
// Checks of agent-written collection records: errors refuse a write, warnings are reported
// back. Works on records only and never touches files.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/format.h"
#include "core/collection/collection.h"

namespace corvane::mcpserver {

struct issue {
  bool err = false;
  std::string text;  // "<file label>: <message>"
};

class issues {
 public:
  template <class... A>
  void add(bool err, std::string_view file, std::string_view format, const A&... args) {
    list.push_back({err, std::string(file) + ": " + base::Format(format, args...)});
  }
  void append(const issues& other) { list.insert(list.end(), other.list.begin(), other.list.end()); }
  std::vector<std::string> pick(bool err) const;
  std::vector<std::string> errors() const { return pick(true); }
  std::vector<std::string> warnings() const { return pick(false); }

  std::vector<issue> list;
};

class linter {
 public:
  collection::Collection col;
  std::set<std::string> known;
  std::vector<std::string> hints;
  int requests = 0;
  int folders = 0;

  issues collection();
  issues request(const collection::Request& r);
  issues auth(const std::string& file, const std::optional<collection::Auth>& a);
  issues scenario(const std::string& file, const collection::Scenario& s);
};

// A linter for a loaded collection, or for none (an empty collection).
linter newLinter(const collection::Collection* c);

// The text of a request that is searched for {{name}} placeholders.
std::string requestText(const collection::Request& r);
// JSON validity with every placeholder standing for a value.
bool validJSON(std::string_view text);
// At most 15 paths joined by ", ", then " and %d more".
std::string list(const std::vector<std::string>& paths);

}  // namespace corvane::mcpserver
