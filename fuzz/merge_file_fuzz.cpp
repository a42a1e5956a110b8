// The field-level merge. The first byte picks the kind of file; the rest holds base, ours and
// theirs separated by NUL bytes (YAML holds none). Beyond "no crash": identical versions, and
// ours equal to theirs, give no conflict; choosing a side for every conflict neither fails nor
// changes the conflict list.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "core/merge/merge.h"
#include "fuzz/support.h"

namespace {

using namespace corvane;

std::string_view next(std::string_view& rest) {
  size_t nul = rest.find('\0');
  std::string_view part = rest.substr(0, nul);
  rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  return part;
}

void noConflict(std::string_view path, std::string_view base, std::string_view side) {
  auto r = merge::File(path, base, side, side);
  if (r && !r->Conflicts.empty()) fuzz::Fail("equal sides give a conflict", r->Conflicts[0].Path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr std::string_view kPaths[] = {"corvane.yaml", "users/folder.yaml",
                                                "users/get.yaml", "environments/dev.yaml"};
  std::string_view path = kPaths[data[0] % 4];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string_view base = next(rest), ours = next(rest), theirs = next(rest);

  for (std::string_view v : {base, ours, theirs}) noConflict(path, v, v);
  noConflict(path, base, ours);

  auto r = merge::File(path, base, ours, theirs);
  if (!r) return 0;
  (void)merge::ToJSON(*r);
  for (std::string_view side : {"theirs", "ours"}) {
    std::map<std::string, merge::Side> sides;
    for (const auto& c : r->Conflicts) sides[c.Path] = std::string(side);
    auto chosen = merge::File(path, base, ours, theirs, sides);
    if (!chosen) fuzz::Fail("choosing a side fails", chosen.error().message());
    if (chosen->Conflicts != r->Conflicts)
      fuzz::Fail("choosing a side changes the conflicts", merge::ToJSON(*chosen));
  }
  return 0;
}
