#pragma once
// The value tree one version of a file is read into, and its comparison. Internal to merge.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/error.h"
#include "core/base/yaml.h"

namespace corvane::merge {

struct Value;
using ValuePtr = std::shared_ptr<const Value>;

// A mapping: keys in order of first appearance, with the key nodes kept so that their
// style and comments reach the output.
struct omap {
  std::vector<std::string> keys;
  std::unordered_map<std::string, ValuePtr> vals;
  std::unordered_map<std::string, base::yaml::NodePtr> keyNode;

  // The value of key, or absent.
  const ValuePtr& get(const std::string& key) const;
};

struct Value {
  enum class Type { Absent, Null, Scalar, Map, List };
  Type type = Type::Absent;
  base::yaml::NodePtr scalar;  // Scalar: the node, with its style, tag and comments
  omap map;                    // Map
  std::vector<ValuePtr> list;  // List

  bool absentOrNull() const { return type == Type::Absent || type == Type::Null; }
};

// The shared absent and null values.
extern const ValuePtr absentT;
extern const ValuePtr nullT;

// One element of a named list.
struct namedItem {
  std::string name;
  ValuePtr val;
};

// Levels deeper than this read as null.
inline constexpr int kMaxLevel = 200;

// One version's text as a tree: blank text and a null document are absent. A text that is not
// YAML fails with "YAML не разбирается: %w".
base::Result<ValuePtr> parse(std::string_view text);
// The node tree as a value tree (level 0 is the document). aliases: the tree may hold any.
ValuePtr convert(const base::yaml::NodePtr& root, bool aliases = true);

// Resolved tag of a scalar: "str", "int", "bool", "float", "null" or the explicit tag.
std::string resolvedTag(const base::yaml::Node& scalar);

bool equal(const ValuePtr& a, const ValuePtr& b);

// The pieces of s between separators (one piece more than separators).
std::vector<std::string_view> splitOn(std::string_view s, char sep);

}  // namespace corvane::merge
