/*
 * Turns the schema values of a description into linked nodes, so that finding keywords, following
 * references and compiling patterns is done once for a schema. Spec::compiled is the way in: under
 * graphMu_ it looks for an existing node, checks that the description owns the value, and calls
 * schemaGraph::of. That drains a work list, where make fills one node and queues the new ones it
 * points to. Property names go into a small hash table, which propertyOf later probes with the
 * same headOf and slotOf that built it.
 */
#include <re2/re2.h>

#include <cstring>

#include "core/contract/internal.h"

namespace corvane::contract {

namespace {

// The kinds one type name admits; a name the validator does not know admits all.
unsigned typeBits(std::string_view name) {
  using N = schemaNode;
  if (name == "null") return N::TNull;
  if (name == "boolean") return N::TBoolean;
  if (name == "number") return N::TNumber;
  if (name == "integer") return N::TInteger;
  if (name == "string") return N::TString;
  if (name == "array") return N::TArray;
  if (name == "object") return N::TObject;
  return N::TAny;
}

const Value* member(const Value& s, std::string_view key) {
  auto it = s.find(key);
  return it == s.end() ? nullptr : &*it;
}

// Up to eight bytes of a name that, with its length, tell a name of up to eight bytes whole:
// two overlapping words or three single bytes, read without a loop.
std::uint64_t headOf(std::string_view name) {
  const char* p = name.data();
  size_t n = name.size();
  auto word = [](const char* at) {
    std::uint32_t w;
    std::memcpy(&w, at, sizeof w);
    return std::uint64_t(w);
  };
  if (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  // For "items" the two words are "item" and "tems"; for a name of four bytes they are the same
  // word twice.
  if (n >= 4) return word(p) | word(p + n - 4) << 32;
  if (n == 0) return 0;
  auto byte = [&](size_t i) { return std::uint64_t(static_cast<unsigned char>(p[i])); };
  // With two bytes the indexes are 0, 1, 1 and with one byte 0, 0, 0, so no read passes the end.
  return byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
}

// Member names are short: their length and first bytes tell them apart well enough.
size_t slotOf(std::uint64_t head, size_t size, size_t mask) {
  // The product mixes best in its upper bits, so the slot is taken from bit 32 up. The mask works
  // only for a table size that is a power of two.
  std::uint64_t h = (head ^ size) * 0x9e3779b97f4a7c15ULL;
  return size_t(h >> 32) & mask;
}

}  // namespace

// Probes linearly from the slot of the name until it finds the name or an empty slot. The search
// ends because make leaves at least half of the table empty.
int schemaNode::propertyOf(std::string_view name) const {
  if (propertySlots.empty()) return -1;
  size_t mask = propertySlots.size() - 1;
  std::uint64_t head = headOf(name);
  for (size_t slot = slotOf(head, name.size(), mask);; slot = (slot + 1) & mask) {
    int p = propertySlots[slot];
    if (p < 0) return -1;
    const Property& prop = properties[size_t(p)];
    // Equal heads and lengths settle names of up to eight bytes. For longer ones the head already
    // covers bytes 0 to 7, so only the rest is compared.
    if (prop.head == head && prop.name->size() == name.size() &&
        (name.size() <= 8 || std::string_view(*prop.name).substr(8) == name.substr(8))) {
      return p;
    }
  }
}

// The node is registered before it is filled and queued only when new, so a schema that leads back
// to itself gets the same address instead of endless work. A deque does not move its elements on
// emplace_back, which keeps these pointers valid.
schemaNode* schemaGraph::node(const Value& schema, std::vector<schemaNode*>& todo) {
  auto [it, fresh] = bySchema.try_emplace(&schema, nullptr);
  if (fresh) {
    it->second = &nodes.emplace_back();
    it->second->self = &schema;
    todo.push_back(it->second);
  }
  return it->second;
}

// Made from a list of work rather than by recursion, so a deep or cyclic description costs
// no stack and each schema is made once.
const schemaNode* schemaGraph::of(const Spec& spec, const Value& schema) {
  // Each call empties its work list before returning, so a node found here is filled, and so is
  // what it leads to.
  if (auto it = bySchema.find(&schema); it != bySchema.end()) return it->second;
  std::vector<schemaNode*> todo;
  const schemaNode* root = node(schema, todo);
  while (!todo.empty()) {
    schemaNode* n = todo.back();
    todo.pop_back();
    make(spec, *n, todo);
  }
  return root;
}

// Nodes linked here may still be blank, so only their addresses are stored; anything needed from a
// linked schema now, such as writeOnly, must be read from its value.
void schemaGraph::make(const Spec& spec, schemaNode& n, std::vector<schemaNode*>& todo) {
  const Value& s = *n.self;
  if (s.is_boolean()) {
    n.kind = s.get<bool>() ? schemaNode::Kind::Accept : schemaNode::Kind::Reject;
    return;
  }
  if (!s.is_object()) return;
  n.kind = schemaNode::Kind::Object;
  n.kw = Keywords(s);
  const Keywords& kw = n.kw;
  auto link = [&](const Value* v) { return v ? node(*v, todo) : nullptr; };
  auto links = [&](const Value* list, std::vector<const schemaNode*>& out) {
    if (!list) return;
    out.reserve(list->size());
    for (const auto& e : *list) out.push_back(node(e, todo));
  };

  if (const Value* r = member(s, "$ref")) {
    n.hasRefMember = true;
    n.refText = str(*r);
  }
  if (const Value* r = kw[Keywords::Ref]; r && r->is_string()) {
    n.ref = true;
    auto target = spec.resolve(s);
    if (spec.Version != "3.1") {
      // Beside a reference nothing else applies here.
      if (target) n.target = link(*target);
      return;
    }
    // Only one step is linked: with A referring to B and B to C, A leads to B, whose own node
    // leads on to C, so the keywords beside the reference in B still apply.
    if (target) n.step = link(spec.resolveStep(s));
  }
  n.nullable = spec.Version != "3.1" && (kw.isTrue(Keywords::Nullable) || kw.isTrue(Keywords::XNullable));
  if (const Value* t = kw[Keywords::Type]; t && (t->is_string() || (t->is_array() && !t->empty()))) {
    if (t->is_string()) {
      n.types = typeBits(t->get_ref<const std::string&>());
    } else {
      // The bits add up: ["string", "null"] gives 16 | 1 = 17.
      for (const auto& name : *t) n.types |= typeBits(str(name));
    }
  }
  n.enumList = kw.list(Keywords::Enum, false);
  n.constant = kw[Keywords::Const];
  n.minLength = kw.number(Keywords::MinLength);
  n.maxLength = kw.number(Keywords::MaxLength);
  links(kw.list(Keywords::AllOf, false), n.all);
  links(kw.list(Keywords::AnyOf, true), n.any);
  links(kw.list(Keywords::OneOf, true), n.one);
  n.negated = link(kw[Keywords::Not]);
  n.combines = kw.list(Keywords::AllOf, false) || !n.any.empty() || !n.one.empty() || n.negated;

  auto bound = [&](Keywords::Id id) -> std::optional<double> {
    const Value* m = kw.number(id);
    return m ? std::optional<double>(m->get<double>()) : std::nullopt;
  };
  n.minimum = bound(Keywords::Minimum);
  n.maximum = bound(Keywords::Maximum);
  n.exclusiveMinimum = bound(Keywords::ExclusiveMinimum);
  n.exclusiveMaximum = bound(Keywords::ExclusiveMaximum);
  n.multipleOf = bound(Keywords::MultipleOf);
  // The exclusive keywords come in two forms. "minimum: 5, exclusiveMinimum: true" sets minimum to
  // 5 and this flag, while "exclusiveMinimum: 5" sets the bound of that name and leaves the flag
  // false.
  n.minimumExclusive = kw.isTrue(Keywords::ExclusiveMinimum);
  n.maximumExclusive = kw.isTrue(Keywords::ExclusiveMaximum);
  n.bounded = n.minimum || n.maximum || n.exclusiveMinimum || n.exclusiveMaximum || n.multipleOf;

  if (const Value* p = kw[Keywords::Pattern]; p && p->is_string()) n.pattern = spec.regexp(p->get_ref<const std::string&>());
  if (const Value* f = kw[Keywords::Format]; f && f->is_string()) n.format = formatFor(f->get_ref<const std::string&>());

  const Value* items = kw[Keywords::Items];
  const Value* positions = kw[Keywords::PrefixItems];
  if (positions && !positions->is_array()) positions = nullptr;
  // The list form of items takes the place of prefixItems, and then rest stays null.
  if (items && items->is_array()) positions = items;
  links(positions, n.positions);
  if (items && !items->is_array()) n.rest = link(items);

  if (const Value* props = kw[Keywords::Properties]; props && props->is_object()) {
    n.hasProperties = true;
    n.properties.reserve(props->size());
    for (const auto& [name, p] : props->get_ref<const Value::object_t&>()) {
      auto r = spec.resolve(p);
      bool writeOnly = r && (*r)->is_object() && Keywords(**r).isTrue(Keywords::WriteOnly);
      n.properties.push_back({&name, headOf(name), node(p, todo), writeOnly});
    }
    // Three properties need at least 6 slots, so the size goes 2, 4, 8. No properties still give
    // two empty slots.
    size_t size = 2;
    while (size < 2 * n.properties.size()) size *= 2;
    n.propertySlots.assign(size, -1);
    for (size_t i = 0; i < n.properties.size(); ++i) {
      size_t slot = slotOf(n.properties[i].head, n.properties[i].name->size(), size - 1);
      while (n.propertySlots[slot] >= 0) slot = (slot + 1) & (size - 1);
      n.propertySlots[slot] = int(i);
    }
  }
  // Must follow the building of the slots, which propertyOf reads. An entry is pushed for each
  // required name, -1 included, so indexes match the list in the schema.
  if (const Value* req = kw.list(Keywords::Required, false)) {
    for (const auto& r : *req) n.requiredProperty.push_back(r.is_string() ? n.propertyOf(r.get_ref<const std::string&>()) : -1);
  }
  if (const Value* pats = kw[Keywords::PatternProperties]; pats && pats->is_object()) {
    n.patternMap = pats;
    for (const auto& [pat, p] : pats->get_ref<const Value::object_t&>()) {
      n.patternProperties.push_back({spec.regexp(pat), node(p, todo)});
    }
  }
  if (const Value* a = kw[Keywords::AdditionalProperties]) {
    if (a->is_boolean() && !a->get<bool>()) {
      n.noAdditional = true;
    } else if (a->is_object()) {
      n.additional = link(a);
    }
  }
  if (const Value* d = kw[Keywords::Discriminator]; d && d->is_object()) {
    if (const Value* name = member(*d, "propertyName")) n.discriminator = str(*name);
    if (const Value* m = member(*d, "mapping"); m && m->is_object()) n.mapping = m;
  }
}

// Returns null for a value from outside the description. The lock is held while nodes are made, so
// no other caller of this method meets a half-filled one.
const schemaNode* Spec::compiled(const Value& schema) const {
  std::lock_guard lock(graphMu_);
  if (graph_) {
    if (auto it = graph_->bySchema.find(&schema); it != graph_->bySchema.end()) return it->second;
  }
  // Only a value the description owns lives as long as the description does.
  bool owned = false;
  // Ownership goes by address: an equal copy held elsewhere does not count. The walk may visit
  // every value of every document, so it runs only when the graph has no node yet.
  std::vector<const Value*> stack;
  for (const auto& [loc, doc] : docs_) stack.push_back(&doc);
  while (!owned && !stack.empty()) {
    const Value* v = stack.back();
    stack.pop_back();
    if (v == &schema) {
      owned = true;
    } else if (v->is_structured()) {
      for (const auto& e : *v) stack.push_back(&e);
    }
  }
  if (!owned) return nullptr;
  if (!graph_) graph_ = std::make_unique<schemaGraph>();
  return graph_->of(*this, schema);
}

}  // namespace corvane::contract
