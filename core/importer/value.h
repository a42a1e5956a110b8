#pragma once
// The generic document value the readers walk: null, boolean, number (always a double),
// text, list, and mapping with text keys in document order. JSON and YAML sources are read
// into the same model; YAML integers become numbers, dates stay text, and mapping keys that
// are not text become their printed text.
//
// Reading is bounded so that a crafted export fails with an error instead of exhausting
// memory or the stack: an input-size cap, a nesting-depth cap and a budget for the nodes
// that YAML aliases may add.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"

namespace corvane::importer {

struct Member;

struct Value {
  enum class Kind { Null, Bool, Number, Text, List, Map };

  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Value> items;     // List
  std::vector<Member> members;  // Map, in document order, keys unique

  bool isNull() const { return kind == Kind::Null; }
  bool isBool() const { return kind == Kind::Bool; }
  bool isNumber() const { return kind == Kind::Number; }
  bool isText() const { return kind == Kind::Text; }
  bool isList() const { return kind == Kind::List; }
  bool isMap() const { return kind == Kind::Map; }

  // The member's value; null when this is not a mapping or has no such member.
  const Value* get(std::string_view key) const;
  // The member when it has that shape, else null (a mistyped member counts as absent).
  const Value* map(std::string_view key) const;
  const Value* list(std::string_view key) const;
  // True only when the member holds the boolean true (a text "true" does not count).
  bool flag(std::string_view key) const;

  // Defined out of the class, and without default arguments: a vector<Member> made here
  // would need Member complete before Value is.
  static Value Null();
  static Value Bool(bool b);
  static Value Number(double d);
  static Value Text(std::string s);
  static Value List();
  static Value List(std::vector<Value> items);
  static Value Map();
  static Value Map(std::vector<Member> members);
};

struct Member {
  std::string key;
  Value value;
};

inline Value Value::Null() { return {}; }

struct Limits {
  size_t maxBytes = 64u << 20;
  int maxDepth = 256;
  // Nodes that YAML aliases may add when they are expanded into copies.
  std::uint64_t maxAliasNodes = 1'000'000;
};

// One JSON document; a duplicate key keeps its first place and its last value.
base::Result<Value> ParseJSONValue(std::string_view text, const Limits& limits = {});
// The first YAML document (JSON is YAML too); an empty document is null.
base::Result<Value> ParseYAMLValue(std::string_view text, const Limits& limits = {});

}  // namespace corvane::importer
