// The JSON reader against nlohmann's own parser: for every text and option set both must
// accept or refuse it alike, build the same document type by type and value by value (-0.0
// is not 0.0, members keep their order), and refuse with the same message.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/base/json.h"
#include "core/base/json_library.h"
#include "fuzz/support.h"

namespace {

using namespace corvane;

template <class J>
void agree(const base::Result<J>& ours, const base::Result<J>& library) {
  if (ours.has_value() != library.has_value()) {
    fuzz::Fail(ours ? "accepted what the library refuses" : "refused what the library accepts",
               ours ? library.error().message() : ours.error().message());
  }
  if (!ours) {
    if (ours.error().message() != library.error().message() ||
        ours.error().kind() != library.error().kind()) {
      fuzz::Fail("refused with another message",
                 ours.error().message() + "\nvs\n" + library.error().message());
    }
    return;
  }
  if (std::string d = base::FirstDifference(*ours, *library); !d.empty())
    fuzz::Fail("a different document", d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const base::JSONParseOptions options[] = {
      {},
      {.keepNumbers = true},
      {.firstValue = true},
      {.keepNumbers = true, .firstValue = true},
      {.maxDepth = 2},
      {.keepNumbers = true, .maxDepth = 0},
  };
  const base::JSONParseOptions& o = options[data[0] % std::size(options)];
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  agree(base::ParseJSON(text, o), base::ParseJSONByLibrary(text, o));
  agree(base::ParseOrderedJSON(text, o), base::ParseOrderedJSONByLibrary(text, o));
  return 0;
}
