#pragma once
// {{name}} placeholders resolved through an ordered stack of name-to-value maps, with the
// dynamic $ names (fresh UUIDs, times, random values) behind all of them.

#include <cstddef>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::vars {

using Map = std::map<std::string, std::string>;

// Resolution stops substituting once a text would grow past this many bytes: values may come
// from responses, and self-multiplying definitions would otherwise grow without bound.
inline constexpr std::size_t kMaxResolvedSize = std::size_t{16} << 20;

// Reads the maps it is given and never changes them; a null position knows no name. The
// maps must outlive the scope and must not change while it resolves.
class Scope {
 public:
  Scope() = default;
  Scope(std::initializer_list<const Map*> maps) : maps_(maps) {}
  explicit Scope(std::vector<const Map*> maps) : maps_(std::move(maps)) {}

  // Appends a map behind those already there.
  void Push(const Map* m) { maps_.push_back(m); }
  const std::vector<const Map*>& Maps() const { return maps_; }

  // The first map that holds the name wins, even with an empty value; else a $ name is
  // looked up among the dynamic values.
  std::optional<std::string> Get(std::string_view name) const;
  // The text with its placeholders replaced, up to ten passes.
  std::string Resolve(std::string_view text) const;
  // Names of the placeholders that stay after Resolve, in order of first appearance.
  std::vector<std::string> Missing(std::string_view text) const;

 private:
  std::vector<const Map*> maps_;
};

// The value of a dynamic name given without its $ (letter case counts).
std::optional<std::string> Dynamic(std::string_view name);

// A new random version 4 UUID in lower-case hexadecimal, 36 characters.
std::string UUID();

}  // namespace corvane::vars
