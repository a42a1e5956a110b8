#pragma once
// Shared between the loader, the response check and the validator.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/contract/contract.h"

namespace corvane::contract {

inline constexpr size_t kProblemCap = 50;
inline constexpr int kMaxDepth = 64;

// A position in the body, kept as a chain on the stack and written out only for a problem.
struct Path {
  const Path* parent = nullptr;
  const std::string* name = nullptr;  // an object member, or else a list index
  size_t index = 0;
  std::string String() const;
};

// The state of one check: problems under the cap, and the schema nesting depth.
struct checker {
  explicit checker(const Spec& s, int d = 0) : spec(s), depth(d) {}
  const Spec& spec;
  std::vector<Problem> probs;
  bool full = false;
  int depth = 0;

  void add(std::string path, std::string message, bool warning = false);
  void add(const Path& path, std::string message, bool warning = false);
  size_t errors() const;
  void validate(const Value& schema, const Value& v, const Path& path);

 private:
  void number(const Value& s, double x, const Path& path);
  void text(const Value& s, const std::string& v, const Path& path);
  void array(const Value& s, const Value& v, const Path& path);
  void object(const Value& s, const Value& v, const Path& path);
  void choice(const Value& s, const Value& variants, const Value& v, const Path& path,
              const char* kind);
  const Value* discriminated(const Value& s, const Value& variants, const Value& v);
};

// The number as the shortest decimal text without exponent.
std::string numberText(double x);
// The path of an object member below path.
std::string child(const std::string& path, const std::string& name);
bool formatOK(std::string_view format, std::string_view s);
// A media type without parameters in lower case, or the trimmed value in lower case.
std::string mediaKey(std::string_view v);
std::string lower(std::string_view s);
// A URL whole, a file by its base name.
std::string shortLocation(const std::string& loc);
// Message text of an unresolvable reference.
base::Error refError(const std::string& shown);

}  // namespace corvane::contract
