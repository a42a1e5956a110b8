#pragma once
// Reading the bridge's JSON values into typed ones, driven by the same field tables as
// writing (fields.h).
//
// The rules of the page's arguments: records decode by JSON key; members the JSON lacks keep
// the value they had (zero for an argument), unknown members are ignored. null clears a list,
// a map or an optional value and leaves anything else as it was. A value of the wrong type,
// or a number that does not fit its field, ends the reading with an error naming the field.
//
// This header brings nlohmann/json, which is slow to compile: only files that bind methods
// or read documents include it.

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/i18n/i18n.h"
#include "desktop/fields.h"

namespace corvane::desktop {

namespace internal {

base::Error typeError(const std::string& where, const char* want, const nlohmann::json& got);
base::Error rangeError(const std::string& where);
std::string member(const std::string& where, std::string_view key);
std::string element(const std::string& where, size_t i);

}  // namespace internal

// Reads v into out; where names the place for messages ("" for a whole argument).
template <class T>
base::Status Read(const nlohmann::json& v, T& out, const std::string& where = {});

// Visits a table's fields and reads the members of one object into them.
class FieldReader {
 public:
  FieldReader(const nlohmann::json& obj, const std::string& where) : obj_(obj), where_(where) {}

  template <class T>
  void operator()(T& field, const char* key, unsigned = kAlways) {
    if (!status_) return;
    auto it = obj_.find(key);
    if (it != obj_.end()) status_ = Read(*it, field, internal::member(where_, key));
  }

  base::Status status() const { return status_; }

 private:
  const nlohmann::json& obj_;
  const std::string& where_;
  base::Status status_ = base::Ok();
};

template <class T>
base::Status Read(const nlohmann::json& v, T& out, const std::string& where) {
  using internal::typeError;
  if constexpr (std::is_same_v<T, bool>) {
    if (v.is_null()) return base::Ok();
    if (!v.is_boolean()) return base::Fail(typeError(where, "boolean", v));
    out = v.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    if (v.is_null()) return base::Ok();
    if (v.is_number_unsigned()) {
      uint64_t n = v.get<uint64_t>();
      if (n > uint64_t(std::numeric_limits<T>::max())) return base::Fail(internal::rangeError(where));
      out = T(n);
    } else if (v.is_number_integer()) {
      int64_t n = v.get<int64_t>();
      if constexpr (std::is_unsigned_v<T>) {
        if (n < 0 || uint64_t(n) > uint64_t(std::numeric_limits<T>::max())) {
          return base::Fail(internal::rangeError(where));
        }
      } else {
        if (n < int64_t(std::numeric_limits<T>::min()) || n > int64_t(std::numeric_limits<T>::max())) {
          return base::Fail(internal::rangeError(where));
        }
      }
      out = T(n);
    } else if (v.is_number_float()) {
      // 3.0 is an integer as JavaScript writes it; 3.5 and values past the type's range are not.
      double d = v.get<double>();
      if (std::trunc(d) != d) return base::Fail(typeError(where, "integer", v));
      if (!(d >= double(std::numeric_limits<T>::min()) && d < std::ldexp(1.0, std::numeric_limits<T>::digits))) {
        return base::Fail(internal::rangeError(where));
      }
      out = T(d);
    } else {
      return base::Fail(typeError(where, "integer", v));
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    if (v.is_null()) return base::Ok();
    if (!v.is_number()) return base::Fail(typeError(where, "number", v));
    out = T(v.get<double>());
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (v.is_null()) return base::Ok();
    if (!v.is_string()) return base::Fail(typeError(where, "string", v));
    out = v.get<std::string>();
  } else if constexpr (std::is_same_v<T, base::Time>) {
    if (v.is_null()) return base::Ok();
    if (!v.is_string()) return base::Fail(typeError(where, "string", v));
    auto t = base::ParseRFC3339(v.get<std::string>());
    if (!t) return base::Fail(t.error());
    out = *t;
  } else if constexpr (std::is_same_v<T, RawJSON>) {
    out.Text = base::WriteJSON(v);
  } else if constexpr (internal::isOptional<T>::value) {
    if (v.is_null()) {
      out.reset();
      return base::Ok();
    }
    if (!out) out.emplace();
    return Read(v, *out, where);
  } else if constexpr (internal::isVector<T>::value) {
    if (v.is_null()) {
      out.clear();
      return base::Ok();
    }
    if (!v.is_array()) return base::Fail(typeError(where, "array", v));
    T items(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      if (auto s = Read(v[i], items[i], internal::element(where, i)); !s) return s;
    }
    out = std::move(items);
  } else if constexpr (internal::isTextMap<T>::value) {
    if (v.is_null()) {
      out.clear();
      return base::Ok();
    }
    if (!v.is_object()) return base::Fail(typeError(where, "object", v));
    T items;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (auto s = Read(it.value(), items[it.key()], internal::member(where, it.key())); !s) return s;
    }
    out = std::move(items);
  } else if constexpr (Described<T>) {
    if (v.is_null()) return base::Ok();
    if (!v.is_object()) return base::Fail(typeError(where, "object", v));
    FieldReader fr(v, where);
    Fields<T>::Describe(fr, out);
    return fr.status();
  } else if constexpr (requires { FromJSONValue(v, out); }) {
    if (v.is_null()) return base::Ok();
    if (!v.is_object()) return base::Fail(typeError(where, "object", v));
    if (auto s = FromJSONValue(v, out); !s) {
      if (where.empty()) return s;
      return base::Fail(i18n::Errorf("поле %q: %w", where, s.error()));
    }
  } else {
    static_assert(internal::noForm<T>, "this type cannot be read from JSON: describe it with Fields<T>");
  }
  return base::Ok();
}

// Parses a JSON text and reads it into out.
template <class T>
base::Status Decode(std::string_view text, T& out) {
  auto doc = base::ParseJSON(text);
  if (!doc) return base::Fail(doc.error());
  return Read(*doc, out);
}

}  // namespace corvane::desktop
