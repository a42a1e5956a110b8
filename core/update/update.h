#pragma once
// The release manifest: a small JSON document published with every release, fetched through
// the context's network settings, and the version order that decides whether it is newer.
// Holds no state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/timeutil.h"

namespace corvane::update {

// One downloadable file of a release.
struct Asset {
  std::string Name{};
  std::string OS{};    // "linux"
  std::string Arch{};  // "amd64", or "universal" for every architecture
  std::string Kind{};  // packaging kind
  int64_t Size = 0;
  std::string SHA256{};
  std::string URL{};
};

struct Manifest {
  std::string Version{};  // "v0.12.0" or "0.12.0"; required
  base::Time Date{};
  std::string Notes{};
  std::vector<Asset> Assets{};

  // The first asset for exactly this system, architecture and kind; else the first of that
  // system and kind built for the "universal" architecture.
  std::optional<Asset> Pick(std::string_view os, std::string_view arch, std::string_view kind) const;
};

// Largest manifest read; a longer one fails to decode unless its JSON ends before the limit.
inline constexpr int64_t kMaxManifestBytes = 1 << 20;

// GET address with "Cache-Control: no-cache" under a 15-second limit, through the HTTP client
// of the context's network settings. Transport errors come back unchanged; a status other
// than 200, an undecodable body and an empty version fail with their own messages.
base::Result<Manifest> Fetch(const base::Context& ctx, std::string_view address);

// Whether latest is newer than current; never for a development build ("dev") or an empty
// current version.
bool Newer(std::string_view latest, std::string_view current);

// The parts of the version order, for their tests.
struct Version {
  int64_t Major = 0, Minor = 0, Patch = 0;
  std::string Pre{};  // the pre-release text, empty for a release
};
// Blanks and one leading "v" dropped, build metadata after "+" ignored, the pre-release text
// after the first "-"; up to three numbers, a part that is no integer counting as 0 and a
// number beyond 64 bits as the largest one.
Version parse(std::string_view version);
// -1, 0 or 1: the numbers first, then a release above its pre-releases, then comparePre.
int compare(std::string_view a, std::string_view b);
// -1, 0 or 1 over dot-separated identifiers: numbers by value, other texts by bytes, and at
// equal shared positions the longer list is newer.
int comparePre(std::string_view a, std::string_view b);

}  // namespace corvane::update
