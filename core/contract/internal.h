#pragma once
// Shared between the loader, the response check and the validator.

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

// What checking a value against a referenced schema found, kept for one validation. A
// description can reach one schema with one value along many routes (an allOf of two
// references to the same schema, repeated at every level); each route after the first takes
// the problems found before instead of checking again, so the work stays linear in the size
// of the description rather than doubling with each level. The outcome of a check depends on
// the schema, the value (which fixes its path) and the depth at which it starts.
struct refOutcomes {
  struct Key {
    const Value* schema;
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

// The keywords of one schema map, found in one pass over its members rather than by one
// lookup for each keyword the validator knows.
struct Keywords {
  enum Id {
    Ref, Nullable, XNullable, Type, Enum, Const, AllOf, AnyOf, OneOf, Not, Minimum, Maximum,
    ExclusiveMinimum, ExclusiveMaximum, MultipleOf, MinLength, MaxLength, Pattern, Format, MinItems,
    MaxItems, UniqueItems, Items, PrefixItems, Required, MinProperties, MaxProperties, Properties,
    PatternProperties, AdditionalProperties, Discriminator, WriteOnly, Count
  };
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

// The keywords of each schema map one validation meets, found once, and its patterns bound
// once: a large value meets the same few schemas at every element.
struct schemaKeywords {
  const Keywords& of(const Value& schema) {
    auto it = bySchema.find(&schema);
    if (it == bySchema.end()) it = bySchema.emplace(&schema, Keywords(schema)).first;
    return it->second;
  }
  // The description's compiled pattern for a text held in one of its schemas.
  const re2::RE2* pattern(const Spec& spec, const std::string& text) {
    auto it = patterns.find(&text);
    if (it == patterns.end()) it = patterns.emplace(&text, spec.regexp(text)).first;
    return it->second;
  }
  // Whether a property's schema, through its references, is marked writeOnly.
  bool writeOnly(const Spec& spec, const Value& schema) {
    auto it = writeOnlyBySchema.find(&schema);
    if (it == writeOnlyBySchema.end()) {
      auto r = spec.resolve(schema);
      bool marked = r && (*r)->is_object() && of(**r).isTrue(Keywords::WriteOnly);
      it = writeOnlyBySchema.emplace(&schema, marked).first;
    }
    return it->second;
  }
  std::unordered_map<const Value*, Keywords> bySchema;
  std::unordered_map<const std::string*, const re2::RE2*> patterns;
  std::unordered_map<const Value*, bool> writeOnlyBySchema;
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
  // The keywords that check the value itself again, and how many routes they open.
  struct Combinators {
    const Value* all = nullptr;
    const Value* any = nullptr;
    const Value* one = nullptr;
    const Value* negated = nullptr;
    const Value* anyChosen = nullptr;
    const Value* oneChosen = nullptr;
    size_t routes = 0;
    bool sharesValue(const Keywords& s, const Value& v) const;
  };
  Combinators combinators(const Keywords& s, const Value& v, size_t routes);
  // A fresh checker for a nested not or choice, sharing the outcomes of references.
  checker sub();
  // validate for the target of a reference, through the kept outcomes when this value may be
  // reached again by another route.
  void validateTarget(const Value& schema, const Value& v, const Path& path);
  refOutcomes& outcomes();
  schemaKeywords& keywordTable();
  const Keywords& keywordsOf(const Value& schema);

  // Set while the current value can be reached along more than one route of schemas.
  bool shared_ = false;
  refOutcomes* outcomes_ = nullptr;
  std::unique_ptr<refOutcomes> ownOutcomes_;
  schemaKeywords* keywords_ = nullptr;
  std::unique_ptr<schemaKeywords> ownKeywords_;

  void number(const Keywords& s, double x, const Path& path);
  void text(const Keywords& s, const std::string& v, const Path& path);
  void array(const Keywords& s, const Value& v, const Path& path);
  void object(const Keywords& s, const Value& v, const Path& path);
  // chosen: the variant the discriminator picks, if any.
  void choice(const Keywords& s, const Value& variants, const Value* chosen, const Value& v, const Path& path,
              const char* kind);
  const Value* discriminated(const Keywords& s, const Value& variants, const Value& v);
};

// The number as the shortest decimal text without exponent.
std::string numberText(double x);
// The path of an object member below path.
std::string child(const std::string& path, const std::string& name);
bool formatOK(std::string_view format, std::string_view s);
// A media type without parameters in lower case, or the trimmed value in lower case.
std::string mediaKey(std::string_view v);
std::string lower(std::string_view s);
// A URL whole, a file by its base name.
std::string shortLocation(const std::string& loc);
// Message text of an unresolvable reference.
base::Error refError(const std::string& shown);

}  // namespace corvane::contract
