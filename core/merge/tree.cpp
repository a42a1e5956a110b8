/*
 * Builds comparable value trees from YAML text. parse lets blank text through as absent, has the
 * reader build the node tree, and passes that to convert, whose Converter walks it recursively
 * while counting levels. Nulls vanish from maps but stay in lists, and a null root becomes absent.
 * equal then compares two such trees, treating absent and null as the same value and using
 * resolvedTag to tell scalars with the same text apart.
 */
#include "core/merge/tree.h"

#include <set>
#include <unordered_set>
#include <utility>

#include "core/base/text.h"
#include "core/i18n/i18n.h"

namespace corvane::merge {

namespace yaml = base::yaml;

namespace {

std::shared_ptr<Value> make(Value::Type t) {
  auto v = std::make_shared<Value>();
  v->type = t;
  return v;
}

// Converts with a level count. An alias counts as a level of its own; the reader hands an
// alias over as the anchored node itself, so an alias is a child that was already entered
// when its parent was first walked.
class Converter {
 public:
  // Without aliases in the text nothing needs tracking.
  explicit Converter(bool aliases) : aliases_(aliases) {}

  // Level grows by one per nesting step and by one more across an alias. With "a: &x [1]" and "b:
  // *x", the list is at level 2 under a and at level 3 under b. The node is entered before its
  // children are walked, so an alias met inside it is recognised too.
  ValuePtr node(const yaml::NodePtr& n, int level) {
    if (!n) return nullT;
    if (aliases_) entered_.insert(n.get());
    // Level 200 is still converted and 201 is not. This also bounds the depth of the recursion.
    if (level > kMaxLevel) return nullT;
    switch (n->kind) {
      case yaml::Kind::Scalar: {
        if (n->IsNull()) return nullT;
        auto v = make(Value::Type::Scalar);
        v->scalar = n;
        return v;
      }
      case yaml::Kind::Sequence: {
        bool first = !aliases_ || walked_.insert(n.get()).second;
        auto v = make(Value::Type::List);
        v->list.reserve(n->items.size());
        for (size_t i = 0; i < n->items.size(); ++i) {
          // A null item keeps its place, so the length and positions of the list match the text.
          // The alias check runs before the child is entered; otherwise a child would look like an
          // alias of itself.
          v->list.push_back(node(n->items[i], level + 1 + alias(n.get(), i, n->items[i].get(), first)));
        }
        return v;
      }
      case yaml::Kind::Mapping: {
        bool first = !aliases_ || walked_.insert(n.get()).second;
        auto v = make(Value::Type::Map);
        omap& m = v->map;
        for (size_t i = 0; i < n->pairs.size(); ++i) {
          const yaml::Pair& p = n->pairs[i];
          ValuePtr val = node(p.value, level + 1 + alias(n.get(), i, p.value.get(), first));
          // A key with a null value counts as missing. It is skipped before the insert, so in "a:
          // 1" followed by "a: null" the value 1 stays.
          if (val->absentOrNull()) continue;
          const std::string& key = p.key->text;
          // On a repeated key the last non-null value wins, along with its key node, but the key
          // keeps its first position: a, b, a gives the order a, b.
          auto [it, fresh] = m.vals.insert_or_assign(key, std::move(val));
          if (fresh) m.keys.push_back(key);
          m.keyNode[key] = p.key;
        }
        return v;
      }
    }
    return nullT;
  }

 private:
  // Tells whether the step from parent to its i-th child crosses an alias. Only the first walk of
  // a parent can ask entered_, because on a later walk its children have been entered already and
  // would look like aliases. The first walk therefore records the alias steps, and later walks
  // look them up.
  int alias(const yaml::Node* parent, size_t i, const yaml::Node* child, bool firstWalk) {
    if (!aliases_) return 0;
    if (firstWalk) {
      if (!entered_.contains(child)) return 0;
      aliasEdges_.emplace(parent, i);
      return 1;
    }
    return aliasEdges_.contains({parent, i}) ? 1 : 0;
  }

  bool aliases_;
  std::unordered_set<const yaml::Node*> entered_, walked_;
  std::set<std::pair<const yaml::Node*, size_t>> aliasEdges_;
};

}  // namespace

const ValuePtr absentT = make(Value::Type::Absent);
const ValuePtr nullT = make(Value::Type::Null);

// The reference points into the map or at the shared absent value, so it holds only while the map
// entry does.
const ValuePtr& omap::get(const std::string& key) const {
  auto it = vals.find(key);
  return it == vals.end() ? absentT : it->second;
}

ValuePtr convert(const yaml::NodePtr& root, bool aliases) {
  if (!root) return absentT;
  Converter c(aliases);
  ValuePtr v = c.node(root, 1);
  return v->type == Value::Type::Null ? absentT : v;
}

namespace {

// The tree with the comments of its scalars, which the merged text keeps.
base::Result<yaml::NodePtr> read(std::string_view text) {
  yaml::Options o;
  o.keepComments = true;
  // Repeated keys are let through here because the converter settles which one counts.
  o.allowDuplicateKeys = true;
  auto root = yaml::Parse(text, o);
  if (!root) return base::Fail(i18n::Errorf("YAML не разбирается: %w", root.error()));
  return root;
}

}  // namespace

base::Result<ValuePtr> parse(std::string_view text) {
  if (base::TrimSpace(text).empty()) return absentT;
  // A YAML alias starts with '*', so a text without one has none. A '*' inside an ordinary string
  // merely turns the tracking on.
  bool aliases = text.find('*') != std::string_view::npos;
  auto root = read(text);
  if (!root) return base::Fail(root.error());
  return convert(*root, aliases);
}

std::string resolvedTag(const yaml::Node& n) {
  constexpr std::string_view kCore = "tag:yaml.org,2002:";
  // A lone "!" names no type, so it falls through to resolution. The core prefix is cut off, which
  // makes an explicit core int tag equal to the "int" of a plain number.
  if (!n.tag.empty() && n.tag != "!") {
    std::string_view t = n.tag;
    if (t.starts_with(kCore)) return std::string(t.substr(kCore.size()));
    return n.tag;
  }
  switch (yaml::Resolve(n)) {
    case yaml::ScalarType::Null: return "null";
    case yaml::ScalarType::Bool: return "bool";
    case yaml::ScalarType::Int: return "int";
    case yaml::ScalarType::Float: return "float";
    case yaml::ScalarType::String: break;
  }
  return "str";
}

bool equal(const ValuePtr& a, const ValuePtr& b) {
  if (a == b) return true;
  // This has to come before the type check, which would call Absent and Null different.
  if (a->absentOrNull() || b->absentOrNull()) return a->absentOrNull() && b->absentOrNull();
  if (a->type != b->type) return false;
  switch (a->type) {
    case Value::Type::Scalar:
      // Quoting style and comments don't count, but the tag does: 1 and "1" have the same text and
      // still differ as int and str.
      return a->scalar->text == b->scalar->text && resolvedTag(*a->scalar) == resolvedTag(*b->scalar);
    case Value::Type::Map:
      // Keys are unique within a map, so equal counts plus a match for each key of a mean equal
      // key sets. Key order is ignored.
      if (a->map.keys.size() != b->map.keys.size()) return false;
      for (const std::string& k : a->map.keys) {
        auto it = b->map.vals.find(k);
        if (it == b->map.vals.end() || !equal(a->map.vals.at(k), it->second)) return false;
      }
      return true;
    case Value::Type::List:
      if (a->list.size() != b->list.size()) return false;
      for (size_t i = 0; i < a->list.size(); ++i) {
        if (!equal(a->list[i], b->list[i])) return false;
      }
      return true;
    default: return false;
  }
}

// The pieces are views into s and must not outlive its text. "a,b," gives "a", "b" and an empty
// piece; an empty s gives one empty piece.
std::vector<std::string_view> splitOn(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (size_t start = 0;;) {
    size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

}  // namespace corvane::merge
