/*
 * Checks a value against a schema and collects the problems with their paths. The checker walks
 * compiled schema nodes and the value side by side: first the keywords for any value, such as type
 * and enum, then those for the value's kind, which lead on to members and items. References and
 * combinators take a longer way around the same steps. Variants are tried in nested checkers, so
 * their problems count only if handed on. Outcomes of references are remembered in one table
 * shared by the nested checkers, and depth and the number of problems are bounded.
 */
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include "core/base/utf8.h"
#include "core/contract/internal.h"
#include "core/i18n/i18n.h"

namespace corvane::contract {

namespace {

// The storage kinds of numbers share one name, so 1.5 where an integer is wanted is reported as
// got number.
const char* kindName(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::boolean: return "boolean";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float: return "number";
    case Value::value_t::string: return "string";
    case Value::value_t::array: return "array";
    default: return "object";
  }
}

// Whether v is of a kind the type keyword's bits admit.
bool typeOK(unsigned types, const Value& v) {
  using N = schemaNode;
  if (types & N::TAny) return true;
  switch (v.type()) {
    case Value::value_t::null: return types & N::TNull;
    case Value::value_t::boolean: return types & N::TBoolean;
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float: {
      if (types & N::TNumber) return true;
      if (!(types & N::TInteger)) return false;
      double x = v.get<double>();
      // An integer is a number without a fraction, however it is stored: 2.0 passes and 2.5 does
      // not. Infinity equals its own floor, so it has to be ruled out separately.
      return std::isfinite(x) && std::floor(x) == x;
    }
    case Value::value_t::string: return types & N::TString;
    case Value::value_t::array: return types & N::TArray;
    case Value::value_t::object: return types & N::TObject;
    default: return false;
  }
}

// The type keyword may be one name or a list of names; a value of another kind gives an empty
// list.
std::vector<std::string> typeList(const Value& t) {
  std::vector<std::string> out;
  if (t.is_string()) {
    out.push_back(t.get<std::string>());
  } else if (t.is_array()) {
    for (const auto& e : t) out.push_back(str(e));
  }
  return out;
}

// Canonical text as shown in messages: long texts are cut.
std::string shown(const Value& v) {
  std::string c = canon(v);
  // Texts of up to 60 bytes stay whole. A longer one keeps 57 bytes and gets three dots, which
  // makes 60 again.
  if (c.size() > 60) c = c.substr(0, 57) + "...";
  return c;
}

// The shortest decimal form of a finite x as digits times a power of ten.
struct Decimal {
  std::uint64_t digits = 0;
  int exp = 0;
};
// The sign is dropped, as it does not matter for multiples. For 0.25 the digits are 025 with two
// of them after the point, giving 25 and exp -2; for 1500 the trailing zeros go into the exponent,
// giving 15 and exp 2.
std::optional<Decimal> decimal(double x) {
  std::string t = numberText(std::fabs(x));
  Decimal d;
  int point = int(t.size());
  std::string digits;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '.') {
      point = int(i);
    } else if (t[i] >= '0' && t[i] <= '9') {
      digits += t[i];
    } else {
      return std::nullopt;  // not finite
    }
  }
  int fraction = int(t.size()) - point - (point < int(t.size()) ? 1 : 0);
  size_t lead = digits.find_first_not_of('0');
  if (lead == std::string::npos) return d;  // zero
  size_t last = digits.find_last_not_of('0');
  d.exp = int(digits.size() - 1 - last) - fraction;
  // A shortest decimal form of a double has at most 17 significant digits, so the number fits in
  // 64 bits.
  for (size_t i = lead; i <= last; ++i) d.digits = d.digits * 10 + std::uint64_t(digits[i] - '0');
  return d;
}

// Whether x is a whole multiple of d as the decimal numbers they are written as, for when
// x / d is too large for a double: 1e308 is a multiple of 0.5 and of 0.01, not of 0.123456789.
bool decimalMultiple(double x, double d) {
  auto a = decimal(x), b = decimal(d);
  // Where no decimal form can be had, or the divisor is zero, the answer is yes, so that no
  // problem is reported.
  if (!a || !b || b->digits == 0) return true;
  if (a->digits == 0) return true;
  int e = a->exp - b->exp;
  if (e >= 0) {
    // a * 10^e modulo b
    unsigned __int128 r = a->digits % b->digits;
    // Multiplying by ten and reducing at each step keeps r below the divisor, so even an exponent
    // in the hundreds cannot overflow.
    for (int i = 0; i < e && r != 0; ++i) r = r * 10 % b->digits;
    return r == 0;
  }
  // Here x has the smaller exponent, so its digits must be divisible by those of d with the
  // difference in zeros appended.
  unsigned __int128 m = b->digits;
  for (int i = 0; i < -e; ++i) {
    m *= 10;
    // Once m exceeds the digits of x, which are not zero here, no multiple is possible. Leaving
    // now also keeps m from overflowing.
    if (m > a->digits) return false;
  }
  return a->digits % m == 0;
}

// Rounds halves away from zero, as std::round does. A quotient too large for a double would
// compare as NaN, so that case is decided on the decimal forms instead.
bool notMultipleOf(double x, double d) {
  double q = x / d;
  if (!std::isfinite(q)) return !decimalMultiple(x, d);
  // The tolerance absorbs binary rounding: 0.3 / 0.1 comes out as 2.9999999999999996 and has to
  // count as 3.
  return std::fabs(q - std::round(q)) > 1e-9;
}

// The kinds as the canonical text tells them apart: a number that is not finite is written
// as null.
enum class CanonKind { Null, Boolean, Number, String, Array, Object };
CanonKind canonKind(const Value& v) {
  switch (v.type()) {
    case Value::value_t::boolean: return CanonKind::Boolean;
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float: return std::isfinite(v.get<double>()) ? CanonKind::Number : CanonKind::Null;
    case Value::value_t::string: return CanonKind::String;
    case Value::value_t::array: return CanonKind::Array;
    case Value::value_t::object: return CanonKind::Object;
    default: return CanonKind::Null;
  }
}

// Equal canonical texts, compared value by value without writing either text, so comparing
// a large body with each entry of an enum costs no more than one walk of the body. Numbers
// have equal shortest texts when they are equal with the same sign (0 and -0.0 differ); keys
// and texts are valid UTF-8, whose JSON forms are equal exactly when the bytes are.
bool jsonEqual(const Value& a, const Value& b) {
  CanonKind k = canonKind(a);
  if (k != canonKind(b)) return false;
  switch (k) {
    case CanonKind::Null: return true;
    case CanonKind::Boolean: return a.get<bool>() == b.get<bool>();
    case CanonKind::Number: {
      double x = a.get<double>(), y = b.get<double>();
      return x == y && std::signbit(x) == std::signbit(y);
    }
    case CanonKind::String: return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
    case CanonKind::Array:
      // The sizes are compared first because std::equal, given only the start of b, reads as many
      // items from it as a has.
      return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), jsonEqual);
    case CanonKind::Object: {
      // With equal sizes the walk below can move both iterators together and test only the first
      // for its end.
      if (a.size() != b.size()) return false;
      // Both maps keep their members sorted by name.
      for (auto i = a.items().begin(), j = b.items().begin(); i != a.items().end(); ++i, ++j) {
        if (i.key() != j.key() || !jsonEqual(i.value(), j.value())) return false;
      }
      return true;
    }
  }
  return false;
}

// Counts one level for as long as it is in scope, so each way out of the function gives the level
// back.
struct DepthGuard {
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
  int& depth;
};

// Puts back the value it found rather than false, since these guards nest and an outer one may
// have set the flag already.
struct FlagGuard {
  FlagGuard(bool& f, bool value) : flag(f), saved(f) { flag = value; }
  ~FlagGuard() { flag = saved; }
  bool& flag;
  bool saved;
};

// The place of a name in this list is its Id, so the order must be that of the enum in Keywords.
// The assertion below notices a wrong count but not a wrong order.
constexpr std::string_view kKeywordNames[] = {
    "$ref",      "nullable",  "x-nullable", "type",        "enum",        "const",    "allOf",
    "anyOf",     "oneOf",     "not",        "minimum",     "maximum",     "exclusiveMinimum",
    "exclusiveMaximum",       "multipleOf", "minLength",   "maxLength",   "pattern",  "format",
    "minItems",  "maxItems",  "uniqueItems", "items",      "prefixItems", "required", "minProperties",
    "maxProperties",          "properties", "patternProperties",          "additionalProperties",
    "discriminator", "writeOnly"};
static_assert(std::size(kKeywordNames) == Keywords::Count);

// Keyword names by length, so a member name is compared with a few names of its length only.
int keywordId(std::string_view name) {
  static const auto byLength = [] {
    std::array<std::vector<std::pair<std::string_view, int>>, 24> t;
    // The index is the length of the name, and the array holds lengths up to 23. A longer keyword
    // added to the list would need a larger array here.
    for (int i = 0; i < Keywords::Count; ++i) t[kKeywordNames[i].size()].emplace_back(kKeywordNames[i], i);
    return t;
  }();
  if (name.size() >= byLength.size()) return -1;
  for (const auto& [n, id] : byLength[name.size()]) {
    if (n == name) return id;
  }
  return -1;
}

}  // namespace

// Keeps pointers to the members of s, so s has to be an object and must outlive the Keywords.
// Names that are no known keyword are passed over.
Keywords::Keywords(const Value& s) {
  for (const auto& [name, value] : s.get_ref<const Value::object_t&>()) {
    if (int id = keywordId(name); id >= 0) at[id] = &value;
  }
}

// A member of the wrong kind reads as absent, here as in number and isTrue, so a malformed keyword
// is ignored and causes no error.
const Value* Keywords::list(Id id, bool nonEmpty) const {
  const Value* m = at[id];
  return m && m->is_array() && !(nonEmpty && m->empty()) ? m : nullptr;
}

const Value* Keywords::number(Id id) const { return at[id] && at[id]->is_number() ? at[id] : nullptr; }

bool Keywords::isTrue(Id id) const { return at[id] && at[id]->is_boolean() && at[id]->get<bool>(); }

void checker::add(std::string path, std::string message, bool warning) {
  if (full) return;
  // full is set by the first problem that no longer fits, not by the last one that does. A list of
  // exactly kProblemCap problems is therefore still complete, which validateTarget relies on.
  if (probs.size() >= kProblemCap) {
    full = true;
    return;
  }
  probs.push_back(Problem{std::move(path), std::move(message), warning});
}

void checker::add(const Path& path, std::string message, bool warning) {
  // The path is written out only for a problem that may be kept; a check that finds nothing builds
  // no path texts.
  if (!full) add(path.String(), std::move(message), warning);
}

// A Path is a chain of links to the callers' own Path objects, valid only while those calls run.
// The recursion writes the outermost part first, as in $.items[0].
std::string Path::String() const {
  if (!parent) return "$";
  std::string out = parent->String();
  if (name) return child(out, *name);
  return out + "[" + std::to_string(index) + "]";
}

// Warnings are left out, so a variant that yields nothing but warnings still counts as a match.
size_t checker::errors() const {
  size_t n = 0;
  for (const auto& p : probs) n += p.Warning ? 0 : 1;
  return n;
}

void checker::validate(const Value& s, const Value& v, const Path& path) {
  const node* n = spec.compiled(s);
  if (!n) {
    // A schema that spec has no node for is compiled into a graph of this checker's own, kept in a
    // member so that later calls use the same graph.
    if (!ownGraph_) ownGraph_ = std::make_unique<schemaGraph>();
    n = ownGraph_->of(spec, s);
  }
  validate(*n, v, path);
}

void checker::validate(const node& s, const Value& v, const Path& path) {
  if (full) return;
  // A node that is not an object has no keywords to check: Reject refuses whatever it is given and
  // the other kinds accept it.
  if (s.kind != node::Kind::Object) {
    if (s.kind == node::Kind::Reject) add(path, i18n::T("значение не допускается схемой"));
    return;
  }
  DepthGuard guard(depth);
  // Deeper than this the value counts as matching. That ends the recursion of a schema that comes
  // back to itself on the same value, for instance through its own allOf.
  if (depth > kMaxDepth) return;
  // Most schemas neither refer nor combine: they take the short way.
  if (s.ref || s.combines) return combined(s, v, path);
  // When own returns false the matter is settled, either by an accepted null or by a wrong type,
  // and the checks for the kind of value would add nothing useful.
  if (own(s, v, path)) inner(s, v, path);
}

void checker::combined(const node& s, const Value& v, const Path& path) {
  Combinators k;
  if (s.ref) {
    // Before 3.1 the keywords beside a $ref do not count, so only the schema at the end of the
    // chain matters. In 3.1 each schema on the way may add checks of its own.
    const node* target = spec.Version != "3.1" ? s.target : s.step;
    if (!target) {
      // Made again only to be told, in the language of the moment.
      auto failed = spec.resolve(*s.self);
      add(path, failed ? std::string() : failed.error().message());
      return;
    }
    if (spec.Version != "3.1") {
      validateTarget(*target, v, path);
      return;
    }
    // Keywords beside a reference apply here, so a chain is followed one step at a time
    // rather than jumping over the siblings of the schemas in between.
    k = combinators(s, v, 1);
    // The reference itself is one route; with two allOf entries beside it there are three. The
    // guard ends with this block, so it covers the check of the target only.
    FlagGuard sharing(shared_, shared_ || k.sharesValue(s, v));
    validateTarget(*target, v, path);
  }
  if (!own(s, v, path)) return;
  // Without a reference the combinators are looked up only now, which spares the search for a
  // discriminator when own has already settled the value.
  if (!s.ref) k = combinators(s, v, 0);
  // Once set, the flag stays set for whatever is checked below, since a value met twice has its
  // members met twice as well.
  FlagGuard sharing(shared_, shared_ || k.sharesValue(s, v));
  inner(s, v, path);
  if (k.all) {
    for (const node* entry : *k.all) validate(*entry, v, path);
  }
  if (k.any) choice(s, *k.any, k.anyChosen, v, path, "anyOf");
  if (k.one) choice(s, *k.one, k.oneChosen, v, path, "oneOf");
  if (k.negated) {
    // The nested checker keeps its problems to itself: here they prove that the value fails the
    // schema, which is what not asks for.
    checker nested = sub();
    nested.validate(*k.negated, v, path);
    if (nested.errors() == 0) add(path, i18n::T("значение не должно соответствовать схеме not"));
  }
}

// Returns whether further checks make sense. An allowed null ends them without a problem, and a
// wrong type ends them with a single message. A value outside enum or const is reported, but the
// checks go on.
bool checker::own(const node& s, const Value& v, const Path& path) {
  if (s.nullable && v.is_null()) return false;
  if (s.types && !typeOK(s.types, v)) {
    std::string joined;
    // This relies on types being zero for a schema without a type keyword, since the keyword is
    // dereferenced here. Several names are joined as in string|null.
    for (const auto& n : typeList(*s.kw[Keywords::Type])) joined += (joined.empty() ? "" : "|") + n;
    add(path, i18n::Tf("ожидалось %s, получено %s", joined, kindName(v)));
    return false;
  }
  if (const Value* e = s.enumList) {
    bool found = std::any_of(e->begin(), e->end(), [&](const Value& x) { return jsonEqual(x, v); });
    if (!found) add(path, i18n::Tf("значение %s не входит в enum", shown(v)));
  }
  if (const Value* c = s.constant) {
    if (!jsonEqual(*c, v)) add(path, i18n::Tf("ожидалось значение %s", shown(*c)));
  }
  return true;
}

void checker::inner(const node& s, const Value& v, const Path& path) {
  switch (v.type()) {
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float: number(s, v.get<double>(), path); break;
    case Value::value_t::object: object(s, v, path); break;
    case Value::value_t::array: array(s, v, path); break;
    case Value::value_t::string: text(s, v.get_ref<const std::string&>(), path); break;
    default: break;
  }
}

// Collects what applies to v itself, as pointers into s. The argument routes is the number of
// checks of v the caller makes besides, which is 1 for a reference and 0 without one.
checker::Combinators checker::combinators(const node& s, const Value& v, size_t routes) {
  Combinators k;
  if (s.kw.list(Keywords::AllOf, false)) k.all = &s.all;
  if (!s.any.empty()) k.any = &s.any;
  if (!s.one.empty()) k.one = &s.one;
  k.negated = s.negated;
  if (k.any) k.anyChosen = discriminated(s, *k.any, v);
  if (k.one) k.oneChosen = discriminated(s, *k.one, v);
  // A variant picked by its discriminator is the only one checked, so it counts as one route. Two
  // allOf entries, an anyOf with a picked variant and a not make 2 + 1 + 1 = 4.
  k.routes = routes + (k.all ? k.all->size() : 0) + (k.any ? (k.anyChosen ? 1 : k.any->size()) : 0) +
             (k.one ? (k.oneChosen ? 1 : k.one->size()) : 0) + (k.negated ? 1 : 0);
  return k;
}

// Each route checks v itself once more; with two of them, or one beside the checks of v's
// members or items, the schemas below may meet one value along several routes.
bool checker::Combinators::sharesValue(const node& s, const Value& v) const {
  if (routes > 1) return true;
  if (routes == 0) return false;
  const Keywords& kw = s.kw;
  // With a single route the members may still be met twice: given an allOf with one entry beside
  // properties, a member is checked by that entry and again by properties.
  if (v.is_object()) {
    return kw[Keywords::Properties] || kw[Keywords::PatternProperties] || kw[Keywords::AdditionalProperties];
  }
  if (v.is_array()) return kw[Keywords::Items] || kw[Keywords::PrefixItems];
  return false;
}

// The table is made on first need. A checker from sub is given the table of its parent, so only
// the outermost one owns a table, and it outlives the nested ones.
refOutcomes& checker::outcomes() {
  if (!outcomes_) {
    ownOutcomes_ = std::make_unique<refOutcomes>();
    outcomes_ = ownOutcomes_.get();
  }
  return *outcomes_;
}

// Starts at the present depth, so trial checks inside trial checks stay under the same bound, and
// collects problems in a list of its own.
checker checker::sub() {
  checker c(spec, depth);
  c.shared_ = shared_;
  c.outcomes_ = &outcomes();
  return c;
}

// Checks the target of a reference, or repeats the outcome found before. Without the table,
// schemas that reach the same value by two routes at each level would double the work with each
// level.
void checker::validateTarget(const node& s, const Value& v, const Path& path) {
  if (!shared_) return validate(s, v, path);
  if (full) return;
  auto& found = outcomes().found;
  // The key holds addresses, so schema nodes and values must stay in place during the check. The
  // depth belongs to it because the same pair met deeper down may be cut off earlier by the bound.
  refOutcomes::Key key{&s, &v, depth};
  if (auto it = found.find(key); it != found.end()) {
    // Repeated problems go through add as well, so the cap holds for them too. The stored path
    // still fits, since one value has one place in the document.
    for (const Problem& p : it->second) add(p.Path, p.Message, p.Warning);
    return;
  }
  // A position rather than an iterator, because the list grows during the check and may move in
  // memory.
  size_t before = probs.size();
  validate(s, v, path);
  // Once the cap cut the check short, what was kept is not the whole outcome.
  if (!full) found.emplace(key, std::vector<Problem>(probs.begin() + std::ptrdiff_t(before), probs.end()));
}

void checker::number(const node& s, double x, const Path& path) {
  if (!s.bounded) return;
  auto greater = [&](double b) {
    add(path, i18n::Tf("значение %s должно быть больше %s", numberText(x), numberText(b)));
  };
  auto less = [&](double b) {
    add(path, i18n::Tf("значение %s должно быть меньше %s", numberText(x), numberText(b)));
  };
  // An exclusive limit comes in two forms: as a flag that sharpens minimum or maximum, and as a
  // number of its own, handled further down. With minimum 5 the value 5 passes, and with the flag
  // it does not.
  if (auto m = s.minimum) {
    if (s.minimumExclusive) {
      if (x <= *m) greater(*m);
    } else if (x < *m) {
      add(path, i18n::Tf("значение %s меньше минимума %s", numberText(x), numberText(*m)));
    }
  }
  if (auto m = s.maximum) {
    if (s.maximumExclusive) {
      if (x >= *m) less(*m);
    } else if (x > *m) {
      add(path, i18n::Tf("значение %s больше максимума %s", numberText(x), numberText(*m)));
    }
  }
  if (auto e = s.exclusiveMinimum; e && x <= *e) greater(*e);
  if (auto e = s.exclusiveMaximum; e && x >= *e) less(*e);
  // A divisor that is zero or negative is ignored, which also keeps the division in notMultipleOf
  // away from zero.
  if (auto d = s.multipleOf; d && *d > 0 && notMultipleOf(x, *d)) {
    add(path, i18n::Tf("значение %s не кратно %s", numberText(x), numberText(*d)));
  }
}

void checker::text(const node& s, const std::string& v, const Path& path) {
  const Keywords& kw = s.kw;
  const Value* minL = s.minLength;
  const Value* maxL = s.maxLength;
  if (minL || maxL) {
    // Not v.size(), which counts bytes: é takes two of them in UTF-8. The count is made only when
    // there is a limit to compare it with.
    size_t n = base::RuneCount(v);
    if (minL && double(n) < minL->get<double>()) {
      add(path, i18n::Tf("длина %d меньше минимальной %s", n, str(*minL)));
    }
    if (maxL && double(n) > maxL->get<double>()) {
      add(path, i18n::Tf("длина %d больше максимальной %s", n, str(*maxL)));
    }
  }
  // The match may lie anywhere in the text, as JSON Schema wants it; a pattern that means the
  // whole text brings its own ^ and $. No groups are asked for, which spares RE2 the work of
  // finding them.
  if (s.pattern && !s.pattern->Match(v, 0, v.size(), re2::RE2::UNANCHORED, nullptr, 0)) {
    add(path, i18n::Tf("не соответствует шаблону %s", kw[Keywords::Pattern]->get_ref<const std::string&>()));
  }
  if (s.format && !s.format(v)) {
    add(path, i18n::Tf("не соответствует формату %s", kw[Keywords::Format]->get_ref<const std::string&>()));
  }
}

// Whether two items are equal as their canonical texts are; a short list is compared pair
// by pair rather than by writing each item out.
bool repeats(const Value& v) {
  constexpr size_t kPairwise = 16;
  // Sixteen items need at most 120 comparisons. Both ways must agree on what is equal, and they do
  // because jsonEqual goes by the canonical texts.
  if (v.size() <= kPairwise) {
    for (size_t i = 0; i < v.size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        if (jsonEqual(v[i], v[j])) return true;
      }
    }
    return false;
  }
  std::unordered_set<std::string> seen;
  for (const auto& e : v) {
    // insert reports false when the same text is in the set already, so the walk ends at the first
    // repetition.
    if (!seen.insert(canon(e)).second) return true;
  }
  return false;
}

void checker::array(const node& s, const Value& v, const Path& path) {
  const Keywords& kw = s.kw;
  size_t n = v.size();
  if (const Value* k = kw.number(Keywords::MinItems); k && double(n) < k->get<double>()) {
    add(path, i18n::Tf("элементов %d, минимум %s", n, str(*k)));
  }
  if (const Value* k = kw.number(Keywords::MaxItems); k && double(n) > k->get<double>()) {
    add(path, i18n::Tf("элементов %d, максимум %s", n, str(*k)));
  }
  if (kw.isTrue(Keywords::UniqueItems) && repeats(v)) add(path, i18n::T("элементы повторяются (uniqueItems)"));
  size_t npos = s.positions.size();
  if (!npos && !s.rest) return;
  const auto& items = v.get_ref<const Value::array_t&>();
  for (size_t i = 0; i < n; ++i) {
    // Leading items have schemas of their own and the others share rest. With two positions, items
    // 0 and 1 use them and item 2 goes to rest, or ends the loop when there is none.
    if (i < npos) {
      validate(*s.positions[i], items[i], Path{&path, nullptr, i});
    } else if (s.rest) {
      validate(*s.rest, items[i], Path{&path, nullptr, i});
    } else {
      break;
    }
    if (full) break;
  }
}

void checker::object(const node& s, const Value& v, const Path& path) {
  const Keywords& kw = s.kw;
  const auto& members = v.get_ref<const Value::object_t&>();
  // The property of each member, found once for both the required names and the walk below.
  constexpr size_t kKept = 32;
  std::array<int, kKept> kept;
  // The lookup made in advance pays off only if required names and properties are both there.
  // Larger objects do not fit in the fixed array and are looked up member by member in the walk.
  bool keep = s.hasProperties && !s.requiredProperty.empty() && members.size() <= kKept;
  // seen has one bit for each property, hence the limit of 64.
  bool marks = keep && s.properties.size() <= 64;
  std::uint64_t seen = 0;
  if (keep) {
    size_t i = 0;
    for (const auto& [name, m] : members) {
      int p = kept[i++] = s.propertyOf(name);
      if (marks && p >= 0) seen |= std::uint64_t(1) << p;
    }
  }
  if (const Value* req = kw.list(Keywords::Required, false)) {
    for (size_t i = 0; i < req->size(); ++i) {
      const Value& r = (*req)[i];
      // requiredProperty runs parallel to the required list, so i is valid for both. A negative
      // entry has no bit in seen, and the name is then looked up in the value itself.
      int p = s.requiredProperty[i];
      bool present = marks && p >= 0 ? (seen >> p & 1) != 0
                     : r.is_string()  ? v.contains(r.get_ref<const std::string&>())
                                      : v.contains(str(r));
      if (!present) add(path, i18n::Tf("обязательное поле %s отсутствует", str(r)));
    }
  }
  if (const Value* k = kw.number(Keywords::MinProperties); k && double(v.size()) < k->get<double>()) {
    add(path, i18n::Tf("свойств %d, минимум %s", v.size(), str(*k)));
  }
  if (const Value* k = kw.number(Keywords::MaxProperties); k && double(v.size()) > k->get<double>()) {
    add(path, i18n::Tf("свойств %d, максимум %s", v.size(), str(*k)));
  }
  const Value* patterns = s.patternMap;
  // Without these keywords no member has anything to be checked against, so the walk is left out.
  if (!s.hasProperties && !patterns && !kw[Keywords::AdditionalProperties]) return;
  // A member that both a property and a pattern, or two patterns, check is met twice.
  FlagGuard sharing(shared_, shared_ || (patterns && (s.hasProperties || patterns->size() > 1)));
  size_t i = 0;
  for (const auto& [name, m] : members) {
    bool covered = false;
    // Borrows the name from the key in the map and the parent from the caller, and is turned into
    // text only if a problem is found.
    const Path at{&path, &name, 0};
    int p = keep ? kept[i] : s.propertyOf(name);
    ++i;
    if (p >= 0) {
      const auto& prop = s.properties[size_t(p)];
      covered = true;
      if (prop.writeOnly) {
        // Only a warning, placed at the object and not at the member. The member is still checked
        // against its schema afterwards.
        add(path, i18n::Tf("поле %s только для записи (writeOnly) и не должно быть в ответе", name), true);
      }
      validate(*prop.schema, m, at);
    }
    // Patterns apply in addition to a property of the same name, and several may match one member,
    // so the loop does not stop at the first. An entry without a compiled pattern covers nothing.
    for (const auto& pp : s.patternProperties) {
      if (pp.re && re2::RE2::PartialMatch(name, *pp.re)) {
        covered = true;
        validate(*pp.schema, m, at);
      }
    }
    // additionalProperties concerns only members that neither a property nor a pattern has
    // covered. An unwanted one is reported at the object, with its name in the message.
    if (!covered) {
      if (s.noAdditional) {
        add(path, i18n::Tf("лишнее поле %s", name));
      } else if (s.additional) {
        validate(*s.additional, m, at);
      }
    }
    if (full) break;
  }
}

const schemaNode* checker::discriminated(const node& s, const std::vector<const node*>& variants,
                                         const Value& v) {
  // A null result means that the discriminator decides nothing and the caller tries the variants
  // one by one. That is also the outcome when the member is missing, empty or not a text.
  if (s.discriminator.empty() || !v.is_object()) return nullptr;
  auto m = v.find(s.discriminator);
  if (m == v.end() || !m->is_string() || m->get_ref<const std::string&>().empty()) return nullptr;
  const std::string& val = m->get_ref<const std::string&>();
  // The variant whose reference ends in the mapped target, or else in "/" and the value.
  std::string written;
  std::string_view target;
  if (s.mapping) {
    if (auto t = s.mapping->find(val); t != s.mapping->end()) {
      // target only looks at a text, so a printed value is kept in written, which lives until the
      // function returns.
      target = t->is_string() ? std::string_view(t->get_ref<const std::string&>()) : (written = str(*t));
    }
  }
  std::string_view suffix = target.empty() ? std::string_view(val) : target;
  for (const node* var : variants) {
    // A variant is recognised by the text of its reference, so one written in place cannot be
    // picked.
    if (!var->hasRefMember) continue;
    std::string_view r = var->refText;
    if (!r.ends_with(suffix)) continue;
    // An unmapped value must be the whole last part of the reference: Cat picks
    // #/components/schemas/Cat but not #/components/schemas/BigCat. A mapped target is compared as
    // an ending only.
    if (target.empty() && (r.size() == suffix.size() || r[r.size() - suffix.size() - 1] != '/')) continue;
    return var;
  }
  return nullptr;
}

void checker::choice(const node& s, const std::vector<const node*>& variants, const node* chosen, const Value& v,
                     const Path& path, const char* kind) {
  // With a picked variant its problems are reported directly, which says more than the message
  // that no variant fits.
  if (chosen) {
    validate(*chosen, v, path);
    return;
  }
  size_t matches = 0;
  std::optional<checker> closest;
  // The loop goes on after a match because oneOf has to know how many variants fit.
  for (const node* var : variants) {
    checker nested = sub();
    nested.validate(*var, v, path);
    size_t errs = nested.errors();
    if (errs == 0) ++matches;
    // The strict comparison keeps the earlier variant when two have equally few errors, so the
    // report does not change between runs.
    if (!closest || errs < closest->errors()) closest.emplace(std::move(nested));
  }
  if (matches > 0) {
    const Value* d = s.kw[Keywords::Discriminator];
    // A schema with a discriminator may fit several variants of oneOf without a problem; only
    // without one is more than one match reported.
    if (std::string_view(kind) == "oneOf" && matches > 1 && (!d || d->is_null())) {
      add(path, i18n::Tf("подходит под несколько вариантов oneOf (%d)", matches));
    }
    return;
  }
  add(path, i18n::Tf("не подходит ни под один вариант %s", kind));
  // closest holds a checker here, because combinators passes on only lists that are not empty. Its
  // problems follow the general message to show what the nearest variant lacked.
  for (auto& p : closest->probs) add(std::move(p.Path), std::move(p.Message), p.Warning);
}

// Each call has a checker of its own, so problems and remembered outcomes do not carry over to the
// next. The empty Path has no parent and is written as $.
std::vector<Problem> Spec::Validate(const Value& schema, const Value& value) const {
  checker c(*this);
  c.validate(schema, value, Path{});
  return std::move(c.probs);
}

}  // namespace corvane::contract
