// Records to canonical YAML through the field table.

#include <string>

#include "core/collection/emit.h"
#include "core/collection/fields.h"

namespace corvane::collection {
namespace {

using emit::Out;

Out TextOut(std::string s) {
  Out o;
  o.kind = Out::Kind::Text;
  o.text = std::move(s);
  return o;
}
// Raw marks numbers and booleans, so the string "5" and the integer 5 reach the printer as
// different kinds.
Out RawOut(std::string s) {
  Out o;
  o.kind = Out::Kind::Raw;
  o.text = std::move(s);
  return o;
}

// Visitor that builds an Out tree in memory; printing happens afterwards, on the finished tree.
class Encoder {
 public:
  template <class R>
  static Out Record(const R& r) {
    // Each record gets its own Encoder, so a nested record's pairs cannot mix with its parent's.
    Encoder e;
    Describe(e, r);
    return std::move(e.out_);
  }

  template <class T>
  void operator()(const T& field, const char* yamlKey, const char*, unsigned flags) {
    // Rows such as relPath have no YAML key and are skipped.
    if (!yamlKey) return;
    bool omit = flags & kOmitYaml;
    if constexpr (std::is_same_v<T, std::string>) {
      if (!(omit && field.empty())) Add(yamlKey, TextOut(field));
    } else if constexpr (std::is_same_v<T, int64_t>) {
      if (!(omit && field == 0)) Add(yamlKey, RawOut(std::to_string(field)));
    } else if constexpr (std::is_same_v<T, bool>) {
      if (!(omit && !field)) Add(yamlKey, RawOut(field ? "true" : "false"));
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
      // Present but empty is kept: it differs from absent.
      if (field) Add(yamlKey, TextOut(*field));
    } else if constexpr (requires { field.has_value(); }) {
      // An absent record is skipped even under kAlways; YAML gets no null for it. A present one is
      // written even if it has no pairs.
      if (field) Add(yamlKey, Record(*field));
    } else {
      // Without the omit flag an empty list goes on and is added as an empty sequence, as for a
      // scenario's steps.
      if (omit && field.empty()) return;
      Out seq;
      seq.kind = Out::Kind::Seq;
      for (const auto& item : field) {
        if constexpr (std::is_same_v<std::decay_t<decltype(item)>, std::string>) {
          seq.items.push_back(TextOut(item));
        } else {
          seq.items.push_back(Record(item));
        }
      }
      Add(yamlKey, std::move(seq));
    }
  }

 private:
  void Add(const char* key, Out v) { out_.pairs.push_back({key, std::move(v)}); }
  Out out_;
};

// Shared by the overloads below; a printing failure reaches the caller through the Result.
template <class R>
base::Result<std::string> MarshalRecord(const R& r) {
  return emit::Print(Encoder::Record(r));
}

}  // namespace

base::Result<std::string> Marshal(const Collection& c) {
  if (c.Version != 0) return MarshalRecord(c);
  // The file always carries a format version.
  Collection copy = c;
  // The change is made on a copy, so the caller's record keeps its zero.
  copy.Version = 1;
  return MarshalRecord(copy);
}
base::Result<std::string> Marshal(const Folder& f) { return MarshalRecord(f); }
base::Result<std::string> Marshal(const Request& r) { return MarshalRecord(r); }
base::Result<std::string> Marshal(const Environment& e) { return MarshalRecord(e); }
base::Result<std::string> Marshal(const Scenario& s) { return MarshalRecord(s); }

}  // namespace corvane::collection
