// YAML reading and the decoding of collection records. Beyond "no crash": every record that
// decodes is written in canonical form, and that text must decode strictly into a record that
// is written the same again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/yaml.h"
#include "core/collection/codec.h"
#include "fuzz/support.h"

namespace {

using namespace corvane;

template <class R>
void roundTrip(std::string_view text) {
  R r;
  (void)collection::Unmarshal(text, r);
  auto once = collection::Marshal(r);
  if (!once) return;
  R again;
  if (auto st = collection::Unmarshal(*once, again, {.Strict = true}); !st) {
    fuzz::Fail("canonical text does not decode strictly: " + st.error().message(), *once);
  }
  auto twice = collection::Marshal(again);
  if (!twice)
    fuzz::Fail("decoded canonical text does not marshal: " + twice.error().message(), *once);
  if (*twice != *once)
    fuzz::Fail("canonical text changes when read and written again",
               *once + "--- again\n" + *twice);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)base::yaml::Parse(text);
  (void)base::yaml::Parse(text, {.keepComments = true, .allowDuplicateKeys = true});
  roundTrip<collection::Request>(text);
  roundTrip<collection::Folder>(text);
  roundTrip<collection::Collection>(text);
  roundTrip<collection::Environment>(text);
  roundTrip<collection::Scenario>(text);
  return 0;
}
