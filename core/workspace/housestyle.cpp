// Formatting and checking every request of the collection by its house style.

#include "core/workspace/workspace.h"

namespace corvane::workspace {

// Saves the requests that style::Format changes and returns their paths; a failed save ends the
// loop and returns the paths written so far. An empty indent means formatting is off.
std::pair<std::vector<std::string>, base::Status> Workspace::FormatAll() {
  auto snap = snapshot();
  std::vector<std::string> written;
  if (style::IndentOf(snap->Style).empty()) return {written, base::Ok()};
  for (const collection::RequestPtr& r : snap->AllRequests()) {
    if (r->Type == "invalid") continue;
    // Format changes its argument, so it gets a copy and the snapshot stays as loaded.
    collection::Request copy = *r;
    if (!style::Format(&copy, snap->Style)) continue;
    if (auto s = collection::SaveRequest(Dir, copy); !s) return {written, s};
    written.push_back(copy.RelPath);
  }
  if (written.empty()) return {written, base::Ok()};
  return {written, Reload()};
}

// Damaged requests are handed to style::Check too, unlike in FormatAll.
std::vector<style::Issue> Workspace::CheckStyle() const {
  auto snap = snapshot();
  std::vector<style::Issue> issues;
  for (const collection::RequestPtr& r : snap->AllRequests()) {
    auto found = style::Check(r.get(), snap->Style);
    issues.insert(issues.end(), found.begin(), found.end());
  }
  return issues;
}

}  // namespace corvane::workspace
