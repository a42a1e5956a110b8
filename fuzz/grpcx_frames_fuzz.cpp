// The message frames of a gRPC stream. Beyond "no crash": the messages cut out, the failure and
// the bytes left over are the same whether the stream's bytes arrive whole or in pieces, and
// the frames cut out are exactly the bytes they were cut from.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "core/grpcx/h2.h"
#include "fuzz/support.h"

namespace {

using namespace corvane;

struct Outcome {
  std::deque<std::string> msgs;
  size_t queued = 0;
  std::string rest;
  std::string failure;
  bool operator==(const Outcome&) const = default;
};

Outcome cut(std::string_view bytes, bool whole) {
  Outcome o;
  base::Error err;
  uint32_t state = 2166136261u;
  for (size_t pos = 0; pos < bytes.size();) {
    size_t n = bytes.size() - pos;
    if (!whole) {
      state = (state ^ static_cast<unsigned char>(bytes[pos])) * 16777619u;
      n = std::min(n, size_t(1 + (state >> 24) % 64));
    }
    o.rest.append(bytes.substr(pos, n));
    pos += n;
    if (!grpcx::internal::CutMessages(o.rest, o.msgs, o.queued, &err)) {
      o.failure = err.message();
      o.rest.clear();  // a failed stream reads no further
      break;
    }
  }
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Outcome whole = cut(bytes, true), pieces = cut(bytes, false);
  if (!(whole == pieces)) fuzz::Fail("the messages depend on how the bytes arrive");
  std::string framed;
  size_t total = 0;
  for (const auto& m : whole.msgs) {
    framed += bytes.substr(framed.size(), 5);
    framed += m;
    total += m.size();
  }
  if (total != whole.queued || bytes.substr(0, framed.size()) != framed)
    fuzz::Fail("a message is not the bytes of its frame");
  if (whole.failure.empty() && framed.size() + whole.rest.size() != bytes.size())
    fuzz::Fail("bytes were lost");
  return 0;
}
