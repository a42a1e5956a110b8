#pragma once
// The JSON form of the values that cross the bridge, written from one field table per record.
//
// A record of the desktop gets its table by specialising Fields<T>:
//
//   template <> struct Fields<UIState> {
//     template <class V, class R> static void Describe(V& v, R& r) {
//       v(r.OpenTabs, "openTabs");
//       v(r.Active, "active");
//       v(r.SidebarWidth, "sidebarWidth", kOmitEmpty);
//     }
//   };
//
// The same table drives writing (here) and reading (decode.h): keys in table order, a field
// flagged kOmitEmpty left out when it is empty. Values the table can hold: bool, integers,
// double, std::string, base::Time (RFC 3339), RawJSON (written as it stands), std::optional
// (null when empty: a list or map "never set"), std::vector (an array), std::map with text
// keys (an object, keys in byte order), other described records, and the core's records that
// bring a JSON form of their own (WriteJSON(JSONWriter&, const T&) or ToJSON(const T&),
// found beside the record).

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/base/json.h"
#include "core/base/timeutil.h"

namespace corvane::desktop {

enum FieldFlags : unsigned {
  kAlways = 0,
  kOmitEmpty = 1,  // left out of the JSON when empty (text, 0, false, no list, empty list or map)
};

// The field table of T; the primary template marks a type without one.
template <class T>
struct Fields {
  static constexpr bool kNone = true;
};

template <class T>
concept Described = !requires { Fields<T>::kNone; };

// A JSON text that is passed through unchanged (a result that the core has already encoded).
struct RawJSON {
  std::string Text = "null";
};

namespace internal {

template <class T>
struct isOptional : std::false_type {};
template <class T>
struct isOptional<std::optional<T>> : std::true_type {};
template <class T>
struct isVector : std::false_type {};
template <class T, class A>
struct isVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct isTextMap : std::false_type {};
template <class T, class C, class A>
struct isTextMap<std::map<std::string, T, C, A>> : std::true_type {};

template <class>
inline constexpr bool noForm = false;

template <class T>
bool empty(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return !v;
  } else if constexpr (std::is_arithmetic_v<T>) {
    return v == 0;
  } else if constexpr (isOptional<T>::value) {
    if (!v) return true;
    if constexpr (isVector<typename T::value_type>::value || isTextMap<typename T::value_type>::value) {
      return v->empty();
    } else {
      return false;
    }
  } else if constexpr (std::is_same_v<T, base::Time>) {
    return v.IsZero();
  } else if constexpr (requires { v.empty(); }) {
    return v.empty();
  } else {
    return false;
  }
}

}  // namespace internal

template <class T>
void Write(base::JSONWriter& w, const T& v);

// Visits a table's fields and writes them as members.
class FieldWriter {
 public:
  explicit FieldWriter(base::JSONWriter& w) : w_(w) {}

  template <class T>
  void operator()(const T& field, const char* key, unsigned flags = kAlways) {
    if ((flags & kOmitEmpty) && internal::empty(field)) return;
    w_.Key(key);
    Write(w_, field);
  }

 private:
  base::JSONWriter& w_;
};

template <class T>
void Write(base::JSONWriter& w, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    w.Bool(v);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    w.Int(int64_t(v));
  } else if constexpr (std::is_integral_v<T>) {
    w.Uint(uint64_t(v));
  } else if constexpr (std::is_floating_point_v<T>) {
    w.Double(double(v));
  } else if constexpr (std::is_same_v<T, std::string>) {
    w.String(v);
  } else if constexpr (std::is_same_v<T, base::Time>) {
    w.String(base::FormatRFC3339Nano(v));
  } else if constexpr (std::is_same_v<T, RawJSON>) {
    w.Raw(v.Text);
  } else if constexpr (internal::isOptional<T>::value) {
    if (v) {
      Write(w, *v);
    } else {
      w.Null();
    }
  } else if constexpr (internal::isVector<T>::value) {
    w.BeginArray();
    for (const auto& item : v) Write(w, item);
    w.EndArray();
  } else if constexpr (internal::isTextMap<T>::value) {
    w.BeginObject();
    for (const auto& [key, item] : v) {
      w.Key(key);
      Write(w, item);
    }
    w.EndObject();
  } else if constexpr (Described<T>) {
    w.BeginObject();
    FieldWriter fw(w);
    Fields<T>::Describe(fw, v);
    w.EndObject();
  } else if constexpr (requires { WriteJSON(w, v); }) {
    WriteJSON(w, v);
  } else if constexpr (requires { ToJSON(v); }) {
    w.Raw(ToJSON(v));
  } else {
    static_assert(internal::noForm<T>, "this type has no JSON form: describe it with Fields<T>");
  }
}

// The compact JSON text of a value.
template <class T>
std::string Encode(const T& v) {
  base::JSONWriter w;
  Write(w, v);
  return w.Take();
}

// The same indented by two spaces (the settings file).
template <class T>
std::string EncodeIndented(const T& v) {
  base::JSONWriter w(2);
  Write(w, v);
  return w.Take();
}

}  // namespace corvane::desktop
