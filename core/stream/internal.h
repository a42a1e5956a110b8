#pragma once
// Helpers shared by the package's sources; not for callers.

#include <string>
#include <string_view>

#include "core/stream/stream.h"

namespace corvane::stream::internal {

// "404 Not Found": the code and the reason as received, the standard text when none came.
std::string StatusLine(int status, std::string_view reason);

// An event of the kind made now.
Event Make(std::string_view kind, std::string data = {});

// The lines of an event stream, fed as the body arrives: a line ends at a line feed (a
// carriage return right before it is dropped), and each whole line is handled at once. How
// the body is cut into pieces changes nothing.
class LineReader {
 public:
  // The longest line, and the most data one event may gather; either one longer stops
  // reading, and the unfinished event is dropped.
  static constexpr size_t kMaxLine = 4 << 20;
  static constexpr size_t kFirstBuffer = 64 << 10;

  // maxLine replaces kMaxLine for tests that need a small bound.
  explicit LineReader(const Emit& emit, size_t maxLine = kMaxLine);
  // False once a line or an event grew past kMaxLine: reading must stop.
  bool Feed(std::string_view chunk);
  // The body ended: the last line without a line feed, then a final dispatch.
  void Finish();
  bool TooLong() const { return tooLong_; }

 private:
  // False when the line, or the event's data with it, is too long.
  bool line(std::string_view l);
  void dispatch();
  bool stop();

  const Emit& emit_;
  const size_t maxLine_;
  std::string buf_;
  std::string data_;
  bool hasData_ = false;
  std::string name_, id_;
  bool tooLong_ = false;
};

}  // namespace corvane::stream::internal
