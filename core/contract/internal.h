#pragma once
// Shared between the loader, the response check and the validator.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/contract/contract.h"

namespace corvane::contract {

inline constexpr size_t kProblemCap = 50;
inline constexpr int kMaxDepth = 64;

// A position in the body, kept as a chain on the stack and written out only for a problem.
struct Path {
  const Path* parent = nullptr;
  const std::string* name = nullptr;  // an object member, or else a list index
  size_t index = 0;
  std::string String() const;
};

// The keywords of one schema map, found in one pass over its members rather than by one
// lookup for each keyword the validator knows.
struct Keywords {
  enum Id {
    Ref, Nullable, XNullable, Type, Enum, Const, AllOf, AnyOf, OneOf, Not, Minimum, Maximum,
    ExclusiveMinimum, ExclusiveMaximum, MultipleOf, MinLength, MaxLength, Pattern, Format, MinItems,
    MaxItems, UniqueItems, Items, PrefixItems, Required, MinProperties, MaxProperties, Properties,
    PatternProperties, AdditionalProperties, Discriminator, WriteOnly, Count
  };
  Keywords() = default;
  explicit Keywords(const Value& schema);
  const Value* operator[](Id id) const { return at[id]; }
  // The value when it is a list (a non-empty one when asked); when it is a number.
  const Value* list(Id id, bool nonEmpty) const;
  const Value* number(Id id) const;
  // Whether the value is the boolean true.
  bool isTrue(Id id) const;

 private:
  const Value* at[Count] = {};
};

// A text check of a format the validator knows; null for a format it does not.
using formatCheck = bool (*)(std::string_view);
formatCheck formatFor(std::string_view format);

// One schema of the description made ready for checking, once: its keywords found, its
// references linked to their targets, its patterns compiled and its format bound, so a large
// value meeting the same few schemas at every element repeats none of that work.
struct schemaNode {
  enum class Kind : unsigned char { Ignored, Accept, Reject, Object };
  // Bits of the kinds a type keyword admits.
  enum : unsigned {
    TNull = 1, TBoolean = 2, TNumber = 4, TInteger = 8, TString = 16, TArray = 32, TObject = 64, TAny = 128
  };
  struct Property {
    const std::string* name;
    std::uint64_t head;  // a word of its bytes, compared before its text
    const schemaNode* schema;
    bool writeOnly;
  };
  struct PatternProperty {
    const re2::RE2* re;  // null when the pattern does not compile
    const schemaNode* schema;
  };

  const Value* self = nullptr;
  Kind kind = Kind::Ignored;
  Keywords kw;
  // The text of a $ref member of any kind, which a discriminator compares with.
  bool hasRefMember = false;
  std::string refText;
  // A $ref text: where its chain ends, followed so before 3.1, and its first step, followed
  // so in 3.1 where the keywords beside it apply too; null when it does not resolve.
  bool ref = false;
  const schemaNode* target = nullptr;
  const schemaNode* step = nullptr;
  bool nullable = false;
  unsigned types = 0;  // 0 when there is no type keyword
  const Value* enumList = nullptr;  // a list
  const Value* constant = nullptr;
  const Value* minLength = nullptr;  // numbers
  const Value* maxLength = nullptr;
  std::vector<const schemaNode*> all, any, one;
  const schemaNode* negated = nullptr;
  // Whether allOf, anyOf, oneOf or not is present: most schemas have none.
  bool combines = false;
  // The numeric bounds that are numbers, and whether any is.
  bool bounded = false;
  std::optional<double> minimum, maximum, exclusiveMinimum, exclusiveMaximum, multipleOf;
  bool minimumExclusive = false, maximumExclusive = false;
  const re2::RE2* pattern = nullptr;
  formatCheck format = nullptr;
  std::vector<const schemaNode*> positions;
  const schemaNode* rest = nullptr;
  bool hasProperties = false;
  std::vector<Property> properties;  // in the order of their names, as a map keeps them
  // Where each property name hashes to in a table of twice their number (a power of two),
  // -1 for an empty slot; the index of the property of a member name, or -1.
  std::vector<int> propertySlots;
  int propertyOf(std::string_view name) const;
  // For each required name, its property, or -1 when it is not one (or no text).
  std::vector<int> requiredProperty;
  const Value* patternMap = nullptr;
  std::vector<PatternProperty> patternProperties;
  const schemaNode* additional = nullptr;  // an additionalProperties schema map
  bool noAdditional = false;               // additionalProperties: false
  // A discriminator with a property name, and its mapping when that is a map.
  std::string discriminator;
  const Value* mapping = nullptr;
};

// The prepared schemas of one description, by the schema value each was made from. Nodes
// are only added, never changed once made, and keep their addresses.
struct schemaGraph {
  // The node of a schema, making it and every schema it leads to when missing.
  const schemaNode* of(const Spec& spec, const Value& schema);
  std::deque<schemaNode> nodes;
  std::unordered_map<const Value*, schemaNode*> bySchema;

 private:
  schemaNode* node(const Value& schema, std::vector<schemaNode*>& todo);
  void make(const Spec& spec, schemaNode& n, std::vector<schemaNode*>& todo);
};

// What checking a value against a referenced schema found, kept for one validation. A
// description can reach one schema with one value along many routes (an allOf of two
// references to the same schema, repeated at every level); each route after the first takes
// the problems found before instead of checking again, so the work stays linear in the size
// of the description rather than doubling with each level. The outcome of a check depends on
// the schema, the value (which fixes its path) and the depth at which it starts.
struct refOutcomes {
  struct Key {
    const schemaNode* schema;
    const Value* value;
    int depth;
    bool operator==(const Key&) const = default;
  };
  struct Hash {
    size_t operator()(const Key& k) const {
      size_t h = std::hash<const void*>()(k.schema);
      h ^= std::hash<const void*>()(k.value) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
      return h ^ (size_t(k.depth) * 0x9e3779b97f4a7c15ULL);
    }
  };
  std::unordered_map<Key, std::vector<Problem>, Hash> found;
};

// The state of one check: problems under the cap, and the schema nesting depth.
struct checker {
  explicit checker(const Spec& s, int d = 0) : spec(s), depth(d) {}
  const Spec& spec;
  std::vector<Problem> probs;
  bool full = false;
  int depth = 0;

  void add(std::string path, std::string message, bool warning = false);
  void add(const Path& path, std::string message, bool warning = false);
  size_t errors() const;
  void validate(const Value& schema, const Value& v, const Path& path);

 private:
  using node = schemaNode;
  void validate(const node& s, const Value& v, const Path& path);
  // validate for a schema with a reference or a combining keyword.
  void combined(const node& s, const Value& v, const Path& path);
  // The checks of the value as a whole; false when nothing more applies to it.
  bool own(const node& s, const Value& v, const Path& path);
  // The checks of its kind: number bounds, text, items, members.
  void inner(const node& s, const Value& v, const Path& path);
  // The keywords that check the value itself again, and how many routes they open.
  struct Combinators {
    const std::vector<const node*>* all = nullptr;
    const std::vector<const node*>* any = nullptr;
    const std::vector<const node*>* one = nullptr;
    const node* negated = nullptr;
    const node* anyChosen = nullptr;
    const node* oneChosen = nullptr;
    size_t routes = 0;
    bool sharesValue(const node& s, const Value& v) const;
  };
  Combinators combinators(const node& s, const Value& v, size_t routes);
  // A fresh checker for a nested not or choice, sharing the outcomes of references.
  checker sub();
  // validate for the target of a reference, through the kept outcomes when this value may be
  // reached again by another route.
  void validateTarget(const node& s, const Value& v, const Path& path);
  refOutcomes& outcomes();

  // Set while the current value can be reached along more than one route of schemas.
  bool shared_ = false;
  refOutcomes* outcomes_ = nullptr;
  std::unique_ptr<refOutcomes> ownOutcomes_;
  // The nodes of a schema from outside the description, made for this check alone.
  std::unique_ptr<schemaGraph> ownGraph_;

  void number(const node& s, double x, const Path& path);
  void text(const node& s, const std::string& v, const Path& path);
  void array(const node& s, const Value& v, const Path& path);
  void object(const node& s, const Value& v, const Path& path);
  // chosen: the variant the discriminator picks, if any.
  void choice(const node& s, const std::vector<const node*>& variants, const node* chosen, const Value& v,
              const Path& path, const char* kind);
  const node* discriminated(const node& s, const std::vector<const node*>& variants, const Value& v);
};

// The number as the shortest decimal text without exponent.
std::string numberText(double x);
// The path of an object member below path.
std::string child(const std::string& path, const std::string& name);
// A media type without parameters in lower case, or the trimmed value in lower case.
std::string mediaKey(std::string_view v);
std::string lower(std::string_view s);
// A URL whole, a file by its base name.
std::string shortLocation(const std::string& loc);
// Message text of an unresolvable reference.
base::Error refError(const std::string& shown);

}  // namespace corvane::contract
