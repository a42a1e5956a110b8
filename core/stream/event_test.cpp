/*
 * Pins the exact JSON of an event and the sorted header text that follows the status line.
 */
#include <gtest/gtest.h>

#include "core/stream/stream.h"

namespace corvane::stream {
namespace {

TEST(Event, JSONLeavesOutEmptyFields) {
  Event e;
  // A quarter second at three hours east prints as .25 and +03:00.
  e.Time = base::Time::Date(2026, 3, 1, 12, 30, 5, 250000000, 3 * 3600);
  e.Kind = "in";
  e.Data = "a<b";
  EXPECT_EQ(ToJSON(e), R"({"time":"2026-03-01T12:30:05.25+03:00","kind":"in","data":"a\u003cb"})");
  e.Name = "ping";
  e.ID = "7";
  e.Binary = true;
  EXPECT_EQ(ToJSON(e),
            R"({"time":"2026-03-01T12:30:05.25+03:00","kind":"in","data":"a\u003cb","name":"ping","id":"7","binary":true})");
}

TEST(Event, HeaderTextSortsCanonicalNames) {
  // x-b and X-B share one canonical name, so 2 stays before 1.
  base::HeaderList h{{"x-b", "2"}, {"Content-Type", "text/event-stream"}, {"X-B", "1"}, {"a-z", "q"}};
  EXPECT_EQ(headerText("200 OK", h), "200 OK\nA-Z: q\nContent-Type: text/event-stream\nX-B: 2\nX-B: 1");
  EXPECT_EQ(headerText("101 Switching Protocols", {}), "101 Switching Protocols");
}

}  // namespace
}  // namespace corvane::stream
