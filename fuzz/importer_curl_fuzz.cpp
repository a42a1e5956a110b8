// cURL command lines: the shell word splitter and the command reader. Beyond "no crash": the
// words of a text, each quoted back in single quotes, split into the same words again.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/importer/importer.h"
#include "core/importer/internal.h"
#include "fuzz/support.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)importer::Curl(text);
  auto words = importer::shellSplit(text);
  if (!words) return 0;
  std::string quoted;
  for (const auto& w : *words) {
    if (!quoted.empty()) quoted += ' ';
    quoted += '\'';
    for (char c : w) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += '\'';
  }
  auto again = importer::shellSplit(quoted);
  if (!again) fuzz::Fail("quoted words do not split", again.error().message());
  if (*again != *words) fuzz::Fail("quoted words split differently", quoted);
  return 0;
}
