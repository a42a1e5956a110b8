#pragma once
// Sibling order: entries with a non-zero seq first (smaller first), then the rest; equal seq
// by name in byte order; equal names keep their listing order.

#include <algorithm>
#include <memory>
#include <vector>

namespace corvane::collection {

template <class A, class B>
bool SeqBefore(const A& a, const B& b) {
  if (a.Seq != b.Seq) return a.Seq != 0 && (b.Seq == 0 || a.Seq < b.Seq);
  return false;
}

template <class T>
void SortSiblings(std::vector<std::shared_ptr<const T>>& v) {
  std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
    if (a->Seq != b->Seq) return SeqBefore(*a, *b);
    return a->Name < b->Name;
  });
}

}  // namespace corvane::collection
