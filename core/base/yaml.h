#pragma once
// YAML reading into our own node tree: the first document only, mapping entries in order,
// line and column of every node, duplicate keys refused, anchors, aliases and merge keys
// resolved with a bound on how much the aliases may expand and how deep the tree may nest.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"

namespace corvane::base::yaml {

enum class Kind { Scalar, Sequence, Mapping };
enum class Style { Plain, SingleQuoted, DoubleQuoted, Literal, Folded, Flow, Block };

struct Node;
// Nodes are shared: an alias is the anchored node itself, never a copy.
using NodePtr = std::shared_ptr<const Node>;

struct Pair {
  NodePtr key;
  NodePtr value;
};

struct Node {
  Kind kind = Kind::Scalar;
  // Scalars: Plain/SingleQuoted/DoubleQuoted/Literal/Folded; collections: Flow or Block.
  Style style = Style::Plain;
  // The full tag as written and resolved ("tag:yaml.org,2002:str"); empty when none.
  std::string tag;
  // A scalar's value after unescaping and folding.
  std::string text;
  int line = 0;    // 1-based
  int column = 0;  // 1-based
  std::vector<NodePtr> items;  // sequence items
  std::vector<Pair> pairs;     // mapping entries in source order, merge keys applied
  // Scalars (keys included) read with Options::keepComments: the comment lines above the
  // node and the comment right of it, without "#" and the blank after it, lines joined by
  // "\n".
  std::string comment;
  std::string lineComment;

  bool IsScalar() const { return kind == Kind::Scalar; }
  bool IsMapping() const { return kind == Kind::Mapping; }
  bool IsSequence() const { return kind == Kind::Sequence; }
  // A null scalar: no tag or !!null, plain "", "~", "null", "Null" or "NULL".
  bool IsNull() const;
  // The value of the entry whose key is the scalar `key`, or null.
  const Node* Get(std::string_view key) const;
};

// What a scalar means under the YAML 1.2 core schema (quoted and block scalars are text).
enum class ScalarType { Null, Bool, Int, Float, String };
ScalarType Resolve(const Node& scalar);

// Deepest nesting of sequences and mappings that Parse accepts, an alias counting as deep as
// the node it names. Readers of the tree may recurse this far without running out of stack.
inline constexpr int kMaxDepth = 1000;

struct Options {
  // Largest number of nodes that aliases may add when the tree is walked in full.
  std::uint64_t maxAliasNodes = 1'000'000;
  // Keep the comments of scalars in Node::comment and Node::lineComment. Comments after the
  // document's last scalar (but for its own on its line) belong to no scalar and are not read.
  bool keepComments = false;
  // Keep every entry of a repeated mapping key, in source order, instead of refusing the
  // document; the caller decides which one counts.
  bool allowDuplicateKeys = false;
  // Refuse a text that holds a second document instead of ignoring it.
  bool singleDocument = false;
};

// Parses the first document of text (with Options::singleDocument, the only one), which must
// be UTF-8. An empty text (or one holding only comments) gives a null pointer. Errors read
// "yaml: line N: ...", or "yaml: line N, column M: ..." for what the parser itself refuses;
// the position always lies within the text.
Result<NodePtr> Parse(std::string_view text, const Options& options = {});

}  // namespace corvane::base::yaml
