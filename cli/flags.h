#pragma once
// A flag parser with the usual single-dash convention: one or two dashes, a value after "="
// or as the next argument, switches only as "=true"/"=false", integers with base prefixes.
// Its messages are the conventional English ones.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"

namespace corvane::cli {

class FlagSet {
 public:
  void Bool(bool* v, std::initializer_list<std::string_view> names);
  void Int(int64_t* v, std::initializer_list<std::string_view> names);
  void String(std::string* v, std::initializer_list<std::string_view> names);
  void Multi(multi* v, std::initializer_list<std::string_view> names);
  void Float(double* v, std::initializer_list<std::string_view> names);
  void Duration(std::chrono::nanoseconds* v, std::initializer_list<std::string_view> names);

  // Parses flags from args[pos] on until the first argument that is not a flag (a lone "--"
  // is consumed and ends the flags). pos ends on the first remaining argument. An error text
  // on failure, empty on success.
  std::string Parse(const std::vector<std::string>& args, size_t& pos);

 private:
  enum class Kind { Bool, Int, String, Multi, Float, Duration };
  struct Flag {
    Kind kind;
    void* target;
  };
  void add(Kind k, void* target, std::initializer_list<std::string_view> names);
  std::map<std::string, Flag, std::less<>> flags_;
};

// The integer syntax of the flags: optional sign, 0x/0o/0b prefixes, a leading 0 for octal,
// underscores between digits after a prefix. Empty on success, else the reason.
std::string parseInt(std::string_view s, int64_t& out);
bool parseBool(std::string_view s, bool& out);
// A decimal number; one too large for a double saturates at the largest finite value.
std::string parseFloat(std::string_view s, double& out);
// A duration in unit notation (300ms, 1h30m); one too long for a duration saturates at the
// longest there is, in its direction.
std::string parseDuration(std::string_view s, std::chrono::nanoseconds& out);

}  // namespace corvane::cli
