// JSON bodies re-indented for the program snippets, with numbers in their shortest form.

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core/base/json.h"
#include "core/base/text.h"
#include "core/codegen/internal.h"

namespace corvane::codegen {
namespace {

// A decimal number as digits without leading or trailing zeros and the power of ten of the
// first digit's place, so two texts of one value compare equal (1.50 and 15e-1).
struct Decimal {
  bool neg = false;
  std::string digits;
  int64_t exp = 0;
  bool operator==(const Decimal&) const = default;
};

Decimal decimal(std::string_view s) {
  Decimal d;
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) d.neg = s[i++] == '-';
  int64_t point = -1;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
    if (s[i] == '.') {
      point = int64_t(d.digits.size());
    } else {
      d.digits += s[i];
    }
  }
  if (point < 0) point = int64_t(d.digits.size());
  int64_t e = 0;
  if (i < s.size()) {
    ++i;
    bool eneg = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    for (; i < s.size(); ++i) e = std::min<int64_t>(e * 10 + (s[i] - '0'), int64_t(1) << 40);
    if (eneg) e = -e;
  }
  size_t lead = d.digits.find_first_not_of('0');
  if (lead == std::string::npos) return Decimal{};  // zero, whatever its sign
  d.digits.erase(0, lead);
  d.digits.erase(d.digits.find_last_not_of('0') + 1);
  d.exp = point - int64_t(lead) + e;
  return d;
}

class Writer {
 public:
  Writer(std::string_view prefix, bool python) : w_(2, std::string(prefix)), python_(python) {}

  // False when a number is beyond the double range.
  bool Value(const nlohmann::json& v) {
    using T = nlohmann::json::value_t;
    switch (v.type()) {
      case T::object:
        w_.BeginObject();
        for (auto it = v.begin(); it != v.end(); ++it) {
          w_.Key(it.key());
          if (!Value(it.value())) return false;
        }
        w_.EndObject();
        return true;
      case T::array:
        w_.BeginArray();
        for (const auto& e : v) {
          if (!Value(e)) return false;
        }
        w_.EndArray();
        return true;
      case T::string:
        w_.String(v.get_ref<const std::string&>());
        return true;
      case T::boolean:
        w_.Raw(v.get<bool>() ? (python_ ? "True" : "true") : (python_ ? "False" : "false"));
        return true;
      case T::binary:
        return number(base::NumberLiteral(v));
      default:
        w_.Raw(python_ ? "None" : "null");
        return true;
    }
  }

  std::string Take() { return w_.Take(); }

 private:
  bool number(const std::string& literal) {
    errno = 0;
    double d = std::strtod(literal.c_str(), nullptr);
    if (!std::isfinite(d)) return false;
    std::string shortest = base::JSONNumber(d);
    // A literal that no double holds (12345678901234567890) stays as written, so the
    // snippet sends the value the request sends.
    w_.Raw(decimal(shortest) == decimal(literal) ? shortest : literal);
    return true;
  }

  base::JSONWriter w_;
  bool python_;
};

}  // namespace

std::string indentJSON(std::string_view body, std::string_view prefix, bool python) {
  auto doc = base::ParseJSON(body, {.keepNumbers = true});
  if (!doc) return std::string(body);
  Writer w(prefix, python);
  if (!w.Value(*doc)) return std::string(body);
  return w.Take();
}

bool isJSON(const HeaderRows& headers, std::string_view body) {
  return base::ToLower(header(headers, "Content-Type")).find("json") != std::string::npos && base::ParseJSON(body, {.keepNumbers = true}).has_value();
}

}  // namespace corvane::codegen
