/*
 * Keeps request headers in a map keyed by the canonical form of the name, so a name must be
 * canonicalised before any lookup, change or removal to reach its entry.
 */
#include "core/runner/request.h"

#include "core/base/http.h"

namespace corvane::runner {
void Headers::Add(std::string_view name, std::string value) {
  m_[base::CanonicalHeaderKey(name)].push_back(std::move(value));
}

void Headers::Set(std::string_view name, std::string value) {
  m_[base::CanonicalHeaderKey(name)] = {std::move(value)};
}

void Headers::Del(std::string_view name) { m_.erase(base::CanonicalHeaderKey(name)); }

std::string Headers::Get(std::string_view name) const {
  auto it = m_.find(base::CanonicalHeaderKey(name));
  // An absent name and a present but empty value both give an empty string; Has tells them apart.
  return it == m_.end() || it->second.empty() ? std::string{} : it->second.front();
}

bool Headers::Has(std::string_view name) const { return m_.contains(base::CanonicalHeaderKey(name)); }

base::HeaderList Headers::Rows() const {
  base::HeaderList out;
  for (const auto& [k, vs] : m_) {
    for (const auto& v : vs) out.emplace_back(k, v);
  }
  return out;
}

}  // namespace corvane::runner
