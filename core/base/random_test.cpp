#include "core/base/random.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "core/base/hex.h"

namespace corvane::base {
namespace {

TEST(Random, TextShapes) {
  EXPECT_EQ(RandomBytes(0), "");
  EXPECT_EQ(RandomBytes(30).size(), 30u);
  std::string h = RandomHex(16);
  EXPECT_EQ(h.size(), 32u);
  EXPECT_EQ(h.find_first_not_of("0123456789abcdef"), std::string::npos) << h;
  std::string d = RandomDigits(200);
  EXPECT_EQ(d.size(), 200u);
  EXPECT_EQ(d.find_first_not_of("0123456789"), std::string::npos) << d;
  // Two draws of 16 bytes being equal means the source is broken.
  EXPECT_NE(RandomHex(16), RandomHex(16));
}

TEST(Random, BelowStaysInRangeAndCoversIt) {
  EXPECT_EQ(RandomBelow(0), 0u);
  EXPECT_EQ(RandomBelow(1), 0u);
  std::array<int, 7> seen{};
  for (int i = 0; i < 7000; ++i) {
    uint64_t v = RandomBelow(7);
    ASSERT_LT(v, 7u);
    seen[v]++;
  }
  // Each bucket expects 1000; 700 is more than nine standard deviations away.
  for (int c : seen) EXPECT_GT(c, 700);
  // A bound just above 2^63 rejects almost half of all draws; it must still finish in range.
  uint64_t big = (uint64_t{1} << 63) + 1;
  for (int i = 0; i < 100; ++i) EXPECT_LT(RandomBelow(big), big);
}

TEST(Random, DigitsAreUniform) {
  std::array<int, 10> seen{};
  for (char c : RandomDigits(20000)) seen[c - '0']++;
  for (int c : seen) EXPECT_GT(c, 1600);
}

TEST(Hex, Encode) {
  EXPECT_EQ(HexEncode(std::string("\x00\x0f\xab\xff", 4)), "000fabff");
  EXPECT_EQ(HexEncode("\xab", true), "AB");
  EXPECT_EQ(HexEncode(""), "");
}

}  // namespace
}  // namespace corvane::base
