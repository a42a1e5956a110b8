/*
 * Replaces {{name}} placeholders by repeated passes over a text. eachPlaceholder finds the
 * matches, Resolve rebuilds the text from the parts between them and the values Get returns, and
 * Missing runs the same search over the resolved text to report what is left.
 */
#include "core/vars/vars.h"

#include <re2/re2.h>

#include <unordered_set>

namespace corvane::vars {
namespace {

constexpr int kMaxPasses = 10;

const RE2& placeholder() {
  static const RE2 re(R"(\{\{\s*([^{}\s]+)\s*\}\})");
  return re;
}

// Calls f(whole match, name) for every placeholder, left to right.
template <class F>
void eachPlaceholder(std::string_view text, F&& f) {
  const RE2& re = placeholder();
  re2::StringPiece groups[2];
  std::size_t pos = 0;
  while (pos < text.size() &&
         re.Match(re2::StringPiece(text.data(), text.size()), pos, text.size(), RE2::UNANCHORED,
                  groups, 2)) {
    std::string_view whole(groups[0].data(), groups[0].size());
    std::string_view name(groups[1].data(), groups[1].size());
    f(whole, name);
    pos = static_cast<std::size_t>(whole.data() - text.data()) + whole.size();
  }
}

}  // namespace

std::optional<std::string> Scope::Get(std::string_view name) const {
  for (const Map* m : maps_) {
    if (!m) continue;
    if (auto it = m->find(std::string(name)); it != m->end()) return it->second;
  }
  if (name.starts_with('$')) return Dynamic(name.substr(1));
  return std::nullopt;
}

std::string Scope::Resolve(std::string_view input) const {
  std::string text(input);
  for (int pass = 0; pass < kMaxPasses && text.find("{{") != std::string::npos; ++pass) {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    // Size of the finished text if every remaining byte were kept as it is.
    std::size_t projected = text.size();
    // whole points into text, so pointer subtraction gives its offset. For the same reason text
    // must not change during a pass, and the result grows in out.
    eachPlaceholder(text, [&](std::string_view whole, std::string_view name) {
      std::size_t at = static_cast<std::size_t>(whole.data() - text.data());
      out.append(text, copied, at - copied);
      copied = at + whole.size();
      auto v = Get(name);
      // A value that doesn't fit leaves its placeholder in place, while a later, shorter one may
      // still go in. projected still counts the bytes of this match, so the subtraction can't wrap
      // below zero.
      if (v && projected - whole.size() + v->size() <= kMaxResolvedSize) {
        projected = projected - whole.size() + v->size();
        out += *v;
      } else {
        out.append(whole);
      }
    });
    out.append(text, copied);
    // A pass without effect ends the loop early, as when a value is its own placeholder.
    if (out == text) break;
    text = std::move(out);
  }
  return text;
}

std::vector<std::string> Scope::Missing(std::string_view text) const {
  std::string resolved = Resolve(text);
  std::vector<std::string> names;
  // The views point into resolved, which is not changed after this.
  std::unordered_set<std::string_view> seen;
  eachPlaceholder(resolved, [&](std::string_view, std::string_view name) {
    if (seen.insert(name).second) names.emplace_back(name);
  });
  return names;
}

}  // namespace corvane::vars
