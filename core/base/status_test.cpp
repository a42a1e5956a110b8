/*
 * Checks StatusText against a few standard codes, and expects an empty phrase for 299 and -1,
 * which have none.
 */
#include "core/base/status.h"

#include <gtest/gtest.h>

namespace corvane::base {
namespace {

TEST(HTTP, StatusText) {
  EXPECT_EQ(StatusText(418), "I'm a teapot");
  EXPECT_EQ(StatusText(425), "Too Early");
  EXPECT_EQ(StatusText(404), "Not Found");
  EXPECT_EQ(StatusText(200), "OK");
  EXPECT_EQ(StatusText(511), "Network Authentication Required");
  EXPECT_EQ(StatusText(299), "");
  EXPECT_EQ(StatusText(-1), "");
}

}  // namespace
}  // namespace corvane::base
