#pragma once
// A type-safe printf with the verbs %s %d %q %v %w %f (with width and precision) and %%.
// A missing, extra or mistyped argument prints a visible marker such as %!d(MISSING).

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/base/error.h"

namespace corvane::base {

class FormatArg {
 public:
  enum class Type { Text, Int, Uint, Float, Bool, Err };

  FormatArg(std::string_view s) : type_(Type::Text), text_(s) {}
  FormatArg(const std::string& s) : type_(Type::Text), text_(s) {}
  FormatArg(const char* s) : type_(Type::Text), text_(s ? s : "(null)") {}
  FormatArg(char* s) : FormatArg(static_cast<const char*>(s)) {}
  FormatArg(bool b) : type_(Type::Bool), b_(b) {}
  template <std::signed_integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  FormatArg(T v) : type_(Type::Int), i_(static_cast<int64_t>(v)) {}
  template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>)
  FormatArg(T v) : type_(Type::Uint), u_(static_cast<uint64_t>(v)) {}
  FormatArg(double v) : type_(Type::Float), f_(v) {}
  FormatArg(float v) : type_(Type::Float), f_(v) {}
  FormatArg(const Error& e) : type_(Type::Err), err_(&e) {}

  Type type() const { return type_; }
  std::string_view text() const { return text_; }
  int64_t intValue() const { return i_; }
  uint64_t uintValue() const { return u_; }
  double floatValue() const { return f_; }
  bool boolValue() const { return b_; }
  const Error* error() const { return err_; }

 private:
  Type type_;
  std::string_view text_;
  int64_t i_ = 0;
  uint64_t u_ = 0;
  double f_ = 0;
  bool b_ = false;
  const Error* err_ = nullptr;
};

// Formats `format` with `args`. When `wrapped` is given it receives the argument of the first
// %w (null when none or when that argument is not an error).
std::string FormatArgs(std::string_view format, std::span<const FormatArg> args,
                       const Error** wrapped = nullptr);

template <class... A>
std::string Format(std::string_view format, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return FormatArgs(format, {});
  } else {
    const FormatArg list[] = {FormatArg(args)...};
    return FormatArgs(format, list);
  }
}

// The %q form: double quotes with Go-style escapes; printable non-ASCII kept.
std::string Quote(std::string_view s);

// Shortest round-trip text of v, plain when 10^minExp <= |v| < 10^maxExp, else with an
// exponent of at least expDigits digits ("1e+21", "1e-07" for 2).
std::string ShortestFloat(double v, int minExp, int maxExp, int expDigits);

// The default (%v) text of a float: plain for 1e-4 <= |v| < 1e21, e.g. 1.5, 1e+21, 1e-05.
std::string FloatText(double v);

}  // namespace corvane::base
