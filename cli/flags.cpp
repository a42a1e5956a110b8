/*
 * Maps flag names to typed targets and fills those targets from an argument list. The typed
 * registration methods record a kind next to an untyped pointer, and Parse uses that kind to pick
 * the value parser and to cast the pointer back. Registration must therefore come before Parse,
 * and the targets must outlive it. Flags are applied one by one, so those ahead of a faulty
 * argument have already been written when the error text is returned. The value parsers write
 * their output only on success.
 */
#include "cli/flags.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/base/format.h"
#include "core/base/timeutil.h"

namespace corvane::cli {

void FlagSet::add(Kind k, void* target, std::initializer_list<std::string_view> names) {
  // Each alias gets its own entry with the same target. emplace keeps the existing entry when a
  // name is registered twice, so the first registration wins.
  for (auto n : names) flags_.emplace(std::string(n), Flag{k, target});
}
void FlagSet::Bool(bool* v, std::initializer_list<std::string_view> names) { add(Kind::Bool, v, names); }
void FlagSet::Int(int64_t* v, std::initializer_list<std::string_view> names) { add(Kind::Int, v, names); }
void FlagSet::String(std::string* v, std::initializer_list<std::string_view> names) {
  add(Kind::String, v, names);
}
void FlagSet::Multi(multi* v, std::initializer_list<std::string_view> names) { add(Kind::Multi, v, names); }
void FlagSet::Float(double* v, std::initializer_list<std::string_view> names) { add(Kind::Float, v, names); }
void FlagSet::Duration(std::chrono::nanoseconds* v, std::initializer_list<std::string_view> names) {
  add(Kind::Duration, v, names);
}

std::string parseFloat(std::string_view s, double& out) {
  std::string t(s);
  // strtod would skip leading blanks by itself, so they are refused before the call.
  if (t.empty() || t.front() == ' ' || t.front() == '\t' || t.front() == '\n') return "parse error";
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(t.c_str(), &end);
  // The whole text must be consumed: "1.5x" stops at the x and fails.
  if (end != t.c_str() + t.size()) return "parse error";
  // Only overflow is clamped, so 1e999 becomes the largest double and -1e999 its negative. ERANGE
  // is also possible for tiny values, which keep what strtod returned.
  if (errno == ERANGE && std::isinf(v)) v = std::copysign(std::numeric_limits<double>::max(), v);
  out = v;
  return {};
}

namespace {

// The unit notation of durations, read by a plain scan: a sign, then one or more numbers
// (digits with an optional fraction, or a fraction alone) each with its unit.
bool wellFormedDuration(std::string_view s) {
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  if (s.empty()) return false;
  auto digits = [&] {
    size_t n = 0;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
    s.remove_prefix(n);
    return n;
  };
  while (!s.empty()) {
    size_t whole = digits(), fraction = 0;
    bool dot = !s.empty() && s.front() == '.';
    if (dot) {
      s.remove_prefix(1);
      fraction = digits();
    }
    // Digits on one side of the point are enough: "1.s" and ".5s" pass, ".s" does not.
    if (whole == 0 && fraction == 0) return false;
    // The longest unit first: "ms" before "m", "µs" before nothing.
    bool unit = false;
    for (std::string_view u : {"ns", "us", "µs", "μs", "ms", "s", "m", "h"}) {
      if (s.starts_with(u)) {
        s.remove_prefix(u.size());
        unit = true;
        break;
      }
    }
    // Every number needs a unit, so "1h30" fails at the end of the text after 30.
    if (!unit) return false;
  }
  return true;
}

}  // namespace

std::string parseDuration(std::string_view s, std::chrono::nanoseconds& out) {
  if (auto d = base::ParseDuration(s)) {
    out = *d;
    return {};
  }
  // Well-formed but beyond the range: saturate rather than refuse or wrap.
  if (!wellFormedDuration(s)) return "parse error";
  // front() is valid here because wellFormedDuration refuses empty text.
  out = s.front() == '-' ? std::chrono::nanoseconds::min() : std::chrono::nanoseconds::max();
  return {};
}

bool parseBool(std::string_view s, bool& out) {
  for (auto t : {"1", "t", "T", "true", "TRUE", "True"})
    if (s == t) {
      out = true;
      return true;
    }
  for (auto f : {"0", "f", "F", "false", "FALSE", "False"})
    if (s == f) {
      out = false;
      return true;
    }
  return false;
}

std::string parseInt(std::string_view s, int64_t& out) {
  std::string_view d = s;
  bool neg = false;
  if (!d.empty() && (d[0] == '+' || d[0] == '-')) {
    neg = d[0] == '-';
    d.remove_prefix(1);
  }
  int base = 10;
  bool prefixed = false;
  if (d.size() >= 2 && d[0] == '0') {
    // Setting bit 0x20 lowers ASCII letters, so 0X, 0O and 0B work too. Any other second character
    // means plain octal: "010" is 8 and "08" fails on its digit. A lone "0" is too short for this
    // branch and stays decimal.
    char c = char(d[1] | 0x20);
    if (c == 'x') base = 16, prefixed = true, d.remove_prefix(2);
    else if (c == 'o') base = 8, prefixed = true, d.remove_prefix(2);
    else if (c == 'b') base = 2, prefixed = true, d.remove_prefix(2);
    else base = 8, prefixed = true, d.remove_prefix(1);
  }
  if (d.empty()) return "parse error";
  // The negative range reaches one further than the positive one, so the magnitude is collected
  // unsigned against a limit that depends on the sign.
  uint64_t limit = neg ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                       : uint64_t(std::numeric_limits<int64_t>::max());
  uint64_t v = 0;
  // lastUnderscore starts out true so that an underscore before the first digit is refused, and so
  // that text without digits fails after the loop.
  bool range = false, lastUnderscore = true;
  for (char c : d) {
    if (c == '_') {
      if (!prefixed || lastUnderscore) return "parse error";
      lastUnderscore = true;
      continue;
    }
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') digit = (c | 0x20) - 'a' + 10;
    else return "parse error";
    if (digit >= base) return "parse error";
    lastUnderscore = false;
    // Tests for overflow before multiplying. In decimal, after 922337203685477580 a 7 still fits,
    // while an 8 lowers the bound to ...579 and sets range. The loop goes on, so a bad character
    // later in the text is still reported as a parse error.
    if (v > (limit - uint64_t(digit)) / uint64_t(base)) range = true;
    else v = v * uint64_t(base) + uint64_t(digit);
  }
  if (lastUnderscore) return "parse error";
  if (range) return "value out of range";
  // Unsigned negation also covers 2^63, which has no positive int64_t counterpart and becomes the
  // minimum.
  out = neg ? int64_t(0 - v) : int64_t(v);
  return {};
}

std::string FlagSet::Parse(const std::vector<std::string>& args, size_t& pos) {
  while (pos < args.size()) {
    const std::string& a = args[pos];
    // An empty argument or a lone "-" counts as a positional and stops the parsing without being
    // consumed.
    if (a.size() < 2 || a[0] != '-') return {};
    std::string_view name(a);
    name.remove_prefix(1);
    if (name[0] == '-') {
      name.remove_prefix(1);
      if (name.empty()) {  // "--" ends the flags
        ++pos;
        return {};
      }
    }
    if (name.empty() || name[0] == '-' || name[0] == '=') return base::Format("bad flag syntax: %s", a);
    ++pos;
    std::string_view value;
    bool hasValue = false;
    // Splitting at the first "=" leaves later ones in the value: "--var=A=1" gives var the value
    // "A=1". hasValue keeps "--proxy=" apart from a missing value.
    if (auto eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    auto it = flags_.find(name);
    if (it == flags_.end()) {
      // Help is recognised only after the lookup, so a registered "h" or "help" takes precedence.
      if (name == "help" || name == "h") return "flag: help requested";
      return base::Format("flag provided but not defined: -%s", name);
    }
    const Flag& f = it->second;
    if (f.kind == Kind::Bool) {
      // A switch never takes the next argument: in "--insecure false" it is set to true, and
      // "false" ends the flags as the first positional.
      bool b = true;
      if (hasValue && !parseBool(value, b))
        return base::Format("invalid boolean value %q for -%s: %v", value, name, "parse error");
      *static_cast<bool*>(f.target) = b;
      continue;
    }
    if (!hasValue) {
      if (pos >= args.size()) return base::Format("flag needs an argument: -%s", name);
      // The next argument is taken whatever it looks like, even with a leading dash, which lets
      // "--timeout -1" work.
      value = args[pos++];
    }
    switch (f.kind) {
      case Kind::Int: {
        int64_t n = 0;
        if (auto err = parseInt(value, n); !err.empty())
          return base::Format("invalid value %q for flag -%s: %v", value, name, err);
        *static_cast<int64_t*>(f.target) = n;
        break;
      }
      case Kind::String: *static_cast<std::string*>(f.target) = std::string(value); break;
      case Kind::Multi: static_cast<multi*>(f.target)->Set(value); break;
      case Kind::Float: {
        double d = 0;
        if (auto err = parseFloat(value, d); !err.empty())
          return base::Format("invalid value %q for flag -%s: %v", value, name, err);
        *static_cast<double*>(f.target) = d;
        break;
      }
      case Kind::Duration: {
        std::chrono::nanoseconds d{0};
        if (auto err = parseDuration(value, d); !err.empty())
          return base::Format("invalid value %q for flag -%s: %v", value, name, err);
        *static_cast<std::chrono::nanoseconds*>(f.target) = d;
        break;
      }
      // Not reached, since switches are handled before this point.
      case Kind::Bool: break;
    }
  }
  return {};
}

}  // namespace corvane::cli
