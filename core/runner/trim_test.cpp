// Dropping an incomplete UTF-8 tail.

#include <gtest/gtest.h>

#include "core/runner/response.h"

namespace corvane::runner {
namespace {

TEST(TrimPartialRune, DropsOnlyAValidIncompleteTail) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"a\xd0", "a"},                // 2-byte lead alone
      {"a\xd0\x98", "a\xd0\x98"},    // complete
      {"a\xe2\x82", "a"},            // 3-byte, one continuation
      {"a\xf0\x9f\x98", "a"},        // 4-byte, two continuations
      {"a\xf0\x9f\x98\x80", "a\xf0\x9f\x98\x80"},
      {"a\xe0\x80", "a\xe0\x80"},    // continuation outside the allowed range
      {"a\xff", "a\xff"},            // not a lead byte
      {"\x80\x80\x80\x80\x80", "\x80\x80\x80\x80\x80"},  // no lead among the last four
  };
  for (const auto& c : cases) EXPECT_EQ(TrimPartialRune(c.in), c.want);
}

}  // namespace
}  // namespace corvane::runner
