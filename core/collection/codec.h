#pragma once
// Records to canonical YAML and back.

#include <string>
#include <string_view>

#include "core/base/error.h"
#include "core/collection/records.h"

namespace corvane::collection {

// Canonical YAML of any record.
base::Result<std::string> Marshal(const Collection& c);
base::Result<std::string> Marshal(const Folder& f);
base::Result<std::string> Marshal(const Request& r);
base::Result<std::string> Marshal(const Environment& e);
base::Result<std::string> Marshal(const Scenario& s);

struct DecodeOptions {
  // Refuse keys a record does not know, at every level, each error naming its line and key,
  // and a second YAML document after the first.
  bool Strict = false;
};

// Decoding of the first YAML document of one file's text into a record: by default keys the
// record lacks are ignored; missing keys leave fields as they are; a type error still fills
// the rest of the record.
base::Status Unmarshal(std::string_view yaml, Collection& c, DecodeOptions o = {});
base::Status Unmarshal(std::string_view yaml, Folder& f, DecodeOptions o = {});
base::Status Unmarshal(std::string_view yaml, Request& r, DecodeOptions o = {});
base::Status Unmarshal(std::string_view yaml, Environment& e, DecodeOptions o = {});
base::Status Unmarshal(std::string_view yaml, Scenario& s, DecodeOptions o = {});

}  // namespace corvane::collection
