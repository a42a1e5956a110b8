#pragma once
// The records of import (imports.cpp): the preview the page shows before writing, and the
// pending import that the next ImportNew or ImportInto writes.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/importer/importer.h"
#include "desktop/fields.h"

namespace corvane::desktop {

struct ImportPreview {
  std::string Format{};
  std::string Name{};
  int64_t Requests = 0;
  int64_t Folders = 0;
  std::vector<std::string> Environments{};
  std::vector<std::string> Warnings{};
};

template <>
struct Fields<ImportPreview> {
  template <class V, class R>
  static void Describe(V& v, R& r) {
    v(r.Format, "format");
    v(r.Name, "name");
    v(r.Requests, "requests");
    v(r.Folders, "folders");
    v(r.Environments, "environments");
    v(r.Warnings, "warnings");
  }
};

// The last result a preview produced (its own lock). Every preview replaces it and nothing
// clears it, so writing it twice writes the same import twice.
struct PendingImport {
  std::mutex mu;
  std::optional<importer::Result> result;
};

}  // namespace corvane::desktop
