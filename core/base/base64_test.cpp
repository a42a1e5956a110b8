/*
 * Pins the base64 functions to fixed vectors, to exact error positions and to round trips in all
 * four forms. Encoding and decoding are each compared with literal texts first, so a mistake made
 * the same way in both directions can't hide in the round trips at the end.
 */
#include "core/base/base64.h"

#include <gtest/gtest.h>

namespace corvane::base {
namespace {

TEST(Base64, EncodeForms) {
  // The inputs cover remainders of none, one and two bytes. The bytes fb ff yield the values 62,
  // 63 and 60, where the first two differ between the alphabets. The last row needs its explicit
  // length because it starts with a zero byte.
  struct Case {
    std::string in, std, url, rawStd, rawURL;
  } cases[] = {
      // RFC 4648 section 10.
      {"", "", "", "", ""},
      {"f", "Zg==", "Zg==", "Zg", "Zg"},
      {"fo", "Zm8=", "Zm8=", "Zm8", "Zm8"},
      {"foo", "Zm9v", "Zm9v", "Zm9v", "Zm9v"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xfb\xff", "+/8=", "-_8=", "+/8", "-_8"},
      {std::string("\x00\x01\x02", 3), "AAEC", "AAEC", "AAEC", "AAEC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.in), c.std);
    EXPECT_EQ(Base64Encode(c.in, Base64::URL), c.url);
    EXPECT_EQ(Base64Encode(c.in, Base64::RawStd), c.rawStd);
    EXPECT_EQ(Base64Encode(c.in, Base64::RawURL), c.rawURL);
    for (auto [enc, text] : {std::pair{Base64::Std, c.std},
                             {Base64::URL, c.url},
                             {Base64::RawStd, c.rawStd},
                             {Base64::RawURL, c.rawURL}}) {
      auto d = Base64Decode(text, enc);
      ASSERT_TRUE(d.has_value()) << text << ": " << d.error().message();
      EXPECT_EQ(*d, c.in) << text;
    }
  }
}

TEST(Base64, DecodeSkipsLineBreaks) {
  EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy\n").value(), "foobar");
  // Breaks may stand inside a group and before its padding, and in the next case between the two
  // padding characters.
  EXPECT_EQ(Base64Decode("Zm\n8\r=").value(), "fo");
  EXPECT_EQ(Base64Decode("Zg=\n=\n").value(), "f");
  // Text made of breaks alone decodes to nothing and is no error.
  EXPECT_EQ(Base64Decode("\r\n").value(), "");
  EXPECT_EQ(Base64Decode("Zm\n8", Base64::RawStd).value(), "fo");
}

TEST(Base64, DecodeIsStrict) {
  // A wrong character is reported at its own index, while input that ends too soon is reported at
  // the length of the text: "Zg=" fails at 3.
  struct Case {
    std::string in;
    Base64 enc;
    size_t pos;  // the byte the error names
  } cases[] = {
      {"Zg", Base64::Std, 2},                                      // padding missing
      {"Zg=", Base64::Std, 3},                                     // half the padding
      {"Zm8==", Base64::Std, 4},                                   // too much padding
      {"Z===", Base64::Std, 1},                                    // padding too early
      {"=", Base64::Std, 0},        {"Zg==Zg==", Base64::Std, 4},  // data after padding
      {"Zm 9v", Base64::Std, 2},                                   // blanks are not skipped
      {"Zm9v!", Base64::Std, 4},    {"-_8=", Base64::Std, 0},  // URL alphabet in the standard form
      {"+/8=", Base64::URL, 0},     {"Zg==", Base64::RawStd, 2},  // raw forms take no padding
      {"Zm9vY", Base64::RawURL, 5},  // one trailing character holds no byte
      {"Zm9vY", Base64::Std, 5},
  };
  for (const auto& c : cases) {
    auto d = Base64Decode(c.in, c.enc);
    // The value is read only when the assertion fails, which is just when there is one.
    ASSERT_FALSE(d.has_value()) << c.in << " gave " << *d;
    EXPECT_TRUE(d.error().Is(ErrorKind::InvalidInput));
    EXPECT_EQ(d.error().message(), "illegal base64 data at input byte " + std::to_string(c.pos))
        << c.in;
  }
}

TEST(Base64, RoundTripsAllByteValues) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // Lengths run from 30 to 37 bytes, so every remainder modulo 3 occurs, each time from a
  // different start in the byte sequence.
  for (size_t len = 0; len < 8; ++len) {
    std::string in = all.substr(len * 30, 30 + len);
    for (auto enc : {Base64::Std, Base64::URL, Base64::RawStd, Base64::RawURL})
      EXPECT_EQ(Base64Decode(Base64Encode(in, enc), enc).value(), in);
  }
}

}  // namespace
}  // namespace corvane::base
