#include "core/jsonpath/jsonpath.h"

#include <charconv>
#include <variant>
#include <vector>

#include "core/base/format.h"
#include "core/base/json.h"
#include "core/base/text.h"
#include "core/base/utf8.h"
#include "core/i18n/i18n.h"

namespace corvane::jsonpath {
namespace {

using Segment = std::variant<std::string, int64_t>;

base::Error pathError(std::string_view original) {
  return i18n::Errorf("непонятный путь %q: пишите как $.user.id или $.items[0].name",
                      original);
}

std::optional<std::vector<Segment>> parse(std::string_view path) {
  std::string_view p = base::TrimSpace(path);
  std::string dotted;
  if (p.starts_with('$')) {
    p.remove_prefix(1);
  } else if (!p.empty() && p.front() != '.' && p.front() != '[') {
    // A bare user.id means $.user.id.
    dotted = "." + std::string(p);
    p = dotted;
  }
  std::vector<Segment> segs;
  while (!p.empty()) {
    if (p.front() == '.') {
      p.remove_prefix(1);
      std::size_t end = p.find_first_of(".[");
      std::string_view key = p.substr(0, end);
      if (key.empty()) return std::nullopt;
      segs.emplace_back(std::string(key));
      p.remove_prefix(key.size());
    } else if (p.front() == '[') {
      std::size_t close = p.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      std::string_view inner = base::TrimSpace(p.substr(1, close - 1));
      p.remove_prefix(close + 1);
      if (inner.size() >= 2 && (inner.front() == '\'' || inner.front() == '"') &&
          inner.back() == inner.front()) {
        segs.emplace_back(std::string(inner.substr(1, inner.size() - 2)));
        continue;
      }
      if (inner.starts_with('+')) inner.remove_prefix(1);
      int64_t n = 0;
      auto [ptr, ec] = std::from_chars(inner.data(), inner.data() + inner.size(), n);
      if (inner.empty() || ec != std::errc{} || ptr != inner.data() + inner.size()) {
        return std::nullopt;
      }
      segs.emplace_back(n);
    } else {
      return std::nullopt;
    }
  }
  return segs;
}

// Integer literals are exact as written; other numbers read back as doubles.
std::string numberText(std::string_view lit) {
  std::string_view digits = lit.starts_with('-') ? lit.substr(1) : lit;
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
    return std::string(lit);
  }
  double v = 0;
  auto [ptr, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), v);
  if (ec != std::errc{} || ptr != lit.data() + lit.size()) return std::string(lit);
  return base::ShortestFloat(v, -400, 400, 1);
}

}  // namespace

base::Result<std::optional<nlohmann::json>> Get(const nlohmann::json& document,
                                                std::string_view path) {
  auto segs = parse(path);
  if (!segs) return base::Fail(pathError(path));
  const nlohmann::json* cur = &document;
  std::optional<nlohmann::json> synthetic;  // a length has no node of its own
  for (const Segment& seg : *segs) {
    if (synthetic) return std::optional<nlohmann::json>{};  // a length is a number: no members
    const std::string* key = std::get_if<std::string>(&seg);
    if (cur->is_object()) {
      if (!key) return std::optional<nlohmann::json>{};
      auto it = cur->find(*key);
      if (it == cur->end()) return std::optional<nlohmann::json>{};
      cur = &*it;
    } else if (cur->is_array()) {
      if (key) {
        if (*key != "length") return std::optional<nlohmann::json>{};
        synthetic = nlohmann::json(static_cast<uint64_t>(cur->size()));
        continue;
      }
      int64_t i = std::get<int64_t>(seg);
      const int64_t n = static_cast<int64_t>(cur->size());
      if (i < 0) i += n;
      if (i < 0 || i >= n) return std::optional<nlohmann::json>{};
      cur = &(*cur)[static_cast<std::size_t>(i)];
    } else if (cur->is_string()) {
      if (!key || *key != "length") return std::optional<nlohmann::json>{};
      synthetic = nlohmann::json(
          static_cast<uint64_t>(base::RuneCount(cur->get_ref<const std::string&>())));
    } else {
      // null, numbers and flags have no members.
      return std::optional<nlohmann::json>{};
    }
  }
  if (synthetic) return synthetic;
  return std::optional<nlohmann::json>(*cur);
}

std::string Text(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      return "null";
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_integer:
      return std::to_string(value.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return std::to_string(value.get<uint64_t>());
    case nlohmann::json::value_t::number_float:
      // Plain decimal at any magnitude: 1e21 is written out in full.
      return base::ShortestFloat(value.get<double>(), -400, 400, 1);
    case nlohmann::json::value_t::string:
      return value.get<std::string>();
    case nlohmann::json::value_t::binary:
      if (base::IsNumberLiteral(value)) return numberText(base::NumberLiteral(value));
      return base::WriteJSON(value);
    default:
      return base::WriteJSON(value);
  }
}

}  // namespace corvane::jsonpath
