// The records' JSON form (what the interface and the agents exchange), both ways, driven by
// the same field table as the YAML files.

#include <nlohmann/json.hpp>

#include <cmath>

#include "core/base/json.h"
#include "core/collection/fields.h"
#include "core/collection/jsonform.h"
#include "core/i18n/i18n.h"

namespace corvane::collection {
namespace {

// Visitor that streams a record straight to the writer, which it borrows and which must outlive
// it. Nested records recurse through Record, so braces open and close in pairs.
class JSONEncoder {
 public:
  explicit JSONEncoder(base::JSONWriter& w) : w_(w) {}

  template <class R>
  void Record(const R& r) {
    w_.BeginObject();
    Describe(*this, r);
    w_.EndObject();
  }

  // Chooses the JSON form by the field's type. A type that is not a string, int64_t, bool or
  // optional is treated as a list, so a plain int row would not compile.
  template <class T>
  void operator()(const T& field, const char*, const char* jsonKey, unsigned flags) {
    if (!jsonKey) return;
    bool omit = flags & kOmitJson;
    if constexpr (std::is_same_v<T, std::string>) {
      if (omit && field.empty()) return;
      w_.Key(jsonKey).String(field);
    } else if constexpr (std::is_same_v<T, int64_t>) {
      if (omit && field == 0) return;
      w_.Key(jsonKey).Int(field);
    } else if constexpr (std::is_same_v<T, bool>) {
      if (omit && !field) return;
      w_.Key(jsonKey).Bool(field);
    } else if constexpr (requires { field.has_value(); }) {
      if (!field) {
        // An absent optional is written as null, unless its row asks for omission; then the key is
        // dropped.
        if (!omit) w_.Key(jsonKey).Null();
        return;
      }
      w_.Key(jsonKey);
      if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        w_.String(*field);
      } else {
        Record(*field);
      }
    } else {
      if (omit && field.empty()) return;
      w_.Key(jsonKey).BeginArray();
      for (const auto& item : field) {
        if constexpr (std::is_same_v<std::decay_t<decltype(item)>, std::string>) {
          w_.String(item);
        } else {
          Record(item);
        }
      }
      w_.EndArray();
    }
  }

 private:
  base::JSONWriter& w_;
};

// Visitor that fills an existing record from parsed JSON. It walks the field table, not the
// document, so unknown keys go unnoticed.
class JSONDecoder {
 public:
  template <class R>
  void Record(const nlohmann::json& v, R& r, const char* key) {
    // Null leaves the record as it is; for a list item that means its defaults.
    if (v.is_null()) return;
    if (!v.is_object()) return Mismatch(key, "object", v);
    // Nested records move obj_ to their own object. Without putting it back, the outer rows after
    // "auth" would be looked up inside the auth object.
    const nlohmann::json* saved = obj_;
    obj_ = &v;
    Describe(*this, r);
    obj_ = saved;
  }

  template <class T>
  void operator()(T& field, const char*, const char* jsonKey, unsigned) {
    // After the first error the remaining rows are skipped, but fields already read keep their new
    // values.
    if (!jsonKey || error_) return;
    auto it = obj_->find(jsonKey);
    if (it != obj_->end()) Value(*it, field, jsonKey);
  }

  std::optional<base::Error> error_;

 private:
  void Mismatch(const char* key, const char* want, const nlohmann::json& got) {
    // The first mismatch wins, so the message names the earliest bad field in table order.
    if (!error_) {
      error_ = i18n::Errorf("поле %q: ожидается %s, получено %s", key ? key : "", want, base::JSONTypeName(got));
    }
  }

  void Value(const nlohmann::json& v, std::string& out, const char* key) {
    if (v.is_null()) return out.clear();
    if (!v.is_string()) return Mismatch(key, "string", v);
    out = v.get<std::string>();
  }
  void Value(const nlohmann::json& v, int64_t& out, const char* key) {
    if (v.is_null()) {
      out = 0;
      return;
    }
    if (v.is_number_integer()) {
      out = v.get<int64_t>();
    } else if (v.is_number_float() && std::trunc(v.get<double>()) == v.get<double>() &&
               std::fabs(v.get<double>()) < 9.2e18) {
      out = static_cast<int64_t>(v.get<double>());
    } else {
      Mismatch(key, "integer", v);
    }
  }
  void Value(const nlohmann::json& v, bool& out, const char* key) {
    if (v.is_null()) {
      out = false;
      return;
    }
    if (!v.is_boolean()) return Mismatch(key, "boolean", v);
    out = v.get<bool>();
  }
  template <class T>
  void Value(const nlohmann::json& v, std::optional<T>& out, const char* key) {
    if (v.is_null()) return out.reset();
    // An existing value is updated in place, so keys missing from the JSON keep their old content.
    if (!out) out.emplace();
    if constexpr (std::is_same_v<T, std::string>) {
      Value(v, *out, key);
    } else {
      Record(v, *out, key);
    }
  }
  template <class T>
  void Value(const nlohmann::json& v, std::vector<T>& out, const char* key) {
    if (v.is_null()) return out.clear();
    if (!v.is_array()) return Mismatch(key, "array", v);
    // Lists are replaced, not merged: old items go, and each new one starts from defaults.
    out.assign(v.size(), T{});
    for (size_t i = 0; i < v.size(); ++i) {
      if constexpr (std::is_same_v<T, std::string>) {
        Value(v[i], out[i], key);
      } else {
        Record(v[i], out[i], key);
      }
    }
  }

  const nlohmann::json* obj_ = nullptr;
};

template <class R>
void Encode(base::JSONWriter& w, const R& r) {
  JSONEncoder(w).Record(r);
}

template <class R>
std::string EncodeText(const R& r, int indent) {
  base::JSONWriter w(indent);
  Encode(w, r);
  return w.Take();
}

// On failure r may be partly filled, so decode into a copy if the old state matters.
template <class R>
base::Status Decode(const nlohmann::json& doc, R& r) {
  JSONDecoder d;
  d.Record(doc, r, "");
  if (d.error_) return base::Fail(*d.error_);
  return base::Ok();
}

template <class R>
base::Status Decode(std::string_view text, R& r) {
  auto doc = base::ParseJSON(text);
  // A syntax error returns before r is touched.
  if (!doc) return base::Fail(doc.error());
  return Decode(*doc, r);
}

}  // namespace

// Generates the four public functions for a type as thin wrappers over the templates above, which
// stay private to this file.
#define CORVANE_COLLECTION_DEFINE_JSON(T)                                        \
  void WriteJSON(base::JSONWriter& w, const T& r) { Encode(w, r); }              \
  std::string ToJSON(const T& r, int indent) { return EncodeText(r, indent); }   \
  base::Status FromJSON(std::string_view json, T& r) { return Decode(json, r); } \
  base::Status FromJSONValue(const nlohmann::json& json, T& r) { return Decode(json, r); }
// The same list drives the declarations, so adding a record there also defines it here.
CORVANE_COLLECTION_JSON_RECORDS(CORVANE_COLLECTION_DEFINE_JSON)
#undef CORVANE_COLLECTION_DEFINE_JSON

}  // namespace corvane::collection
