// The line reader of event streams, its bound on lines and events set by the first byte so
// that inputs of fuzzing size reach it. Beyond "no crash": the events, and whether reading
// stops, are the same whether the body arrives whole or in pieces of one to seven bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/stream/internal.h"
#include "fuzz/support.h"

namespace {

using namespace corvane;

struct Outcome {
  std::vector<std::string> events;
  bool tooLong = false;
  bool operator==(const Outcome&) const = default;
};

Outcome read(std::string_view body, size_t bound, bool whole) {
  Outcome out;
  stream::Emit emit = [&](const stream::Event& e) {
    out.events.push_back(e.Kind + "|" + e.Name + "|" + e.ID + "|" + e.Data);
  };
  stream::internal::LineReader lines(emit, bound);
  bool going = true;
  if (whole) {
    going = lines.Feed(body);
  } else {
    // Piece sizes from the body itself, so the same input always cuts the same way.
    uint32_t state = 2166136261u;
    for (size_t pos = 0; going && pos < body.size();) {
      state = (state ^ static_cast<unsigned char>(body[pos])) * 16777619u;
      size_t n = 1 + (state >> 24) % 7;
      going = lines.Feed(body.substr(pos, n));
      pos += n;
    }
  }
  if (going) lines.Finish();
  out.tooLong = lines.TooLong();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t bound = 1 + data[0];
  std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  Outcome whole = read(body, bound, true), pieces = read(body, bound, false);
  if (!(whole == pieces)) {
    fuzz::Fail("the events depend on how the body is cut",
               std::to_string(whole.events.size()) + " events whole, " +
                   std::to_string(pieces.events.size()) + " in pieces");
  }
  return 0;
}
