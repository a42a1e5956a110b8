#pragma once
// Code snippets: one request, prepared for sending, written as a command or program in one of
// ten client languages. Pure text work: nothing is read or sent.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/error.h"

namespace corvane::codegen {

// One row of the language table.
struct Lang {
  std::string ID;      // JSON "id": what Generate takes
  std::string Label;   // JSON "label": the name shown
  std::string Syntax;  // JSON "syntax": the editor's syntax mode for the snippet
};

// The ten languages, in the order the interface shows them.
const std::vector<Lang>& Langs();

// One field of a multipart form; Value is the file's path when File is set.
struct Field {
  std::string Name;
  std::string Value;
  bool File = false;
};

using HeaderRows = std::vector<std::pair<std::string, std::string>>;

// The snippet of a request in the language `lang`. An empty method means GET; headers hold one
// row per value; fields are a multipart form with files (then body is empty); bodyFile is a
// file sent as the whole body; a note becomes comment lines in front. Fails only for an unknown
// language id.
base::Result<std::string> Generate(std::string_view lang, std::string_view method, std::string_view url,
                                   HeaderRows headers, std::string_view body,
                                   const std::vector<Field>& fields, std::string_view bodyFile,
                                   std::string_view note);

}  // namespace corvane::codegen
