// Body encodings.

#include <gtest/gtest.h>

#include "core/runner/body.h"

namespace corvane::runner {
namespace {

TEST(Body, FormGroupsByNameInByteOrder) {
  EXPECT_EQ(EncodeForm({{"b", "2"}, {"a", "1"}, {"b", "3"}}), "a=1&b=2&b=3");
  // Upper-case Z (0x5A) sorts before q (0x71), and é is escaped as its two UTF-8 bytes.
  EXPECT_EQ(EncodeForm({{"q", "a b&c"}, {"Z", "é"}}), "Z=%C3%A9&q=a+b%26c");
  EXPECT_EQ(EncodeForm({}), "");
}

TEST(Body, MimeByLowerCasedExtension) {
  EXPECT_EQ(MimeOf("/x/photo.PNG"), "image/png");
  EXPECT_EQ(MimeOf("/x/README"), "application/octet-stream");
  EXPECT_EQ(MimeOf("/x.d/file"), "application/octet-stream");
  EXPECT_EQ(MimeOf("/x/data.unknownext"), "application/octet-stream");
}

TEST(Body, MultipartWireForm) {
  // A fixed boundary makes the whole output predictable enough to compare byte for byte.
  MultipartWriter w(std::string(60, 'b'));
  ASSERT_TRUE(w.Field("na\"me", "v1"));
  // The file name is a\"b.txt; its backslash and its quote each gain a backslash of their own.
  ASSERT_TRUE(w.File("up", "a\\\"b.txt", "text/plain", "DATA"));
  std::string B(60, 'b');
  EXPECT_EQ(w.Finish(), "--" + B + "\r\nContent-Disposition: form-data; name=\"na\\\"me\"\r\n\r\nv1\r\n--" + B +
                            "\r\nContent-Disposition: form-data; name=\"up\"; filename=\"a\\\\\\\"b.txt\"\r\n"
                            "Content-Type: text/plain\r\n\r\nDATA\r\n--" + B + "--\r\n");
  MultipartWriter empty(B);
  // With no parts written, the output is just the closing delimiter, including its leading CRLF.
  EXPECT_EQ(empty.Finish(), "\r\n--" + B + "--\r\n");
  MultipartWriter fresh;
  EXPECT_EQ(fresh.Boundary().size(), 60u);
  EXPECT_EQ(fresh.Boundary().find_first_not_of("0123456789abcdef"), std::string::npos);
  // Two writers must not share a boundary.
  EXPECT_NE(fresh.Boundary(), MultipartWriter().Boundary());
}

TEST(Body, MultipartRefusesLineBreaksInNames) {
  MultipartWriter w;
  EXPECT_FALSE(w.Field("a\r\nX-Injected: 1", "v"));
  EXPECT_FALSE(w.File("f", "x\n.txt", "text/plain", ""));
  // The length 2 keeps the NUL in the name; without it the string would be just "f".
  EXPECT_FALSE(w.File(std::string("f\0", 2), "x.txt", "text/plain", ""));
}

}  // namespace
}  // namespace corvane::runner
