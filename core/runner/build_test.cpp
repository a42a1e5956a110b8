// Query list rules, body encodings and the files permission.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/i18n/i18n.h"
#include "core/runner/body.h"
#include "core/runner/files.h"
#include "core/runner/query.h"
#include "testing/tempdir.h"

namespace corvane::runner {
namespace {

TEST(Query, ParseKeepsCleanPiecesAndReencodesTheRest) {
  struct Case {
    const char* raw;
    const char* want;
  } cases[] = {
      {"a=1&&b=2", "a=1&b=2"},
      {"q=a b", "q=a+b"},
      {"q=%zz", "q=%25zz"},
      {"q=%2", "q=%252"},
      {"flag", "flag"},
      {"x=%2F&list=a,b", "x=%2F&list=a,b"},
      {"name=\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd", "name=%D0%98%D0%B2%D0%B0%D0%BD"},
      {"a+b=c+d&t={x}", "a+b=c+d&t=%7Bx%7D"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(QueryList::Parse(c.raw).Encode(), c.want) << c.raw;
  EXPECT_EQ(QueryList::Parse("a+b=1").Pairs()[0].key, "a b");
}

TEST(Query, AddAndSet) {
  auto q = QueryList::Parse("k=1&x=2&k=3");
  q.Add("empty", "");
  q.Add("a b", "c&d");
  EXPECT_EQ(q.Encode(), "k=1&x=2&k=3&empty=&a+b=c%26d");
  q.Set("k", "new");
  EXPECT_EQ(q.Encode(), "k=new&x=2&empty=&a+b=c%26d");
  q.Set("K", "v");  // case-sensitive: appended
  EXPECT_EQ(q.Pairs().back().raw, "K=v");
}

TEST(Query, NeedsEscapeAndLooseUnescape) {
  EXPECT_FALSE(NeedsEscape("a=%41-_.~!$'()*,;:@/?"));
  for (const char* s : {"a b", "a\"", "<", "\\", "^", "`", "{", "|", "}", "#", "%4", "%", "\x7f", "\xc3\xa9"}) {
    EXPECT_TRUE(NeedsEscape(s)) << s;
  }
}

TEST(Body, FormGroupsByNameInByteOrder) {
  EXPECT_EQ(EncodeForm({{"b", "2"}, {"a", "1"}, {"b", "3"}}), "a=1&b=2&b=3");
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
  MultipartWriter w(std::string(60, 'b'));
  ASSERT_TRUE(w.Field("na\"me", "v1"));
  ASSERT_TRUE(w.File("up", "a\\\"b.txt", "text/plain", "DATA"));
  std::string B(60, 'b');
  EXPECT_EQ(w.Finish(), "--" + B + "\r\nContent-Disposition: form-data; name=\"na\\\"me\"\r\n\r\nv1\r\n--" + B +
                            "\r\nContent-Disposition: form-data; name=\"up\"; filename=\"a\\\\\\\"b.txt\"\r\n"
                            "Content-Type: text/plain\r\n\r\nDATA\r\n--" + B + "--\r\n");
  MultipartWriter empty(B);
  EXPECT_EQ(empty.Finish(), "\r\n--" + B + "--\r\n");
  MultipartWriter fresh;
  EXPECT_EQ(fresh.Boundary().size(), 60u);
  EXPECT_EQ(fresh.Boundary().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(fresh.Boundary(), MultipartWriter().Boundary());
}

TEST(Body, MultipartRefusesLineBreaksInNames) {
  MultipartWriter w;
  EXPECT_FALSE(w.Field("a\r\nX-Injected: 1", "v"));
  EXPECT_FALSE(w.File("f", "x\n.txt", "text/plain", ""));
  EXPECT_FALSE(w.File(std::string("f\0", 2), "x.txt", "text/plain", ""));
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::SetLanguage("en");
    ::mkdir((dir.str() + "/col").c_str(), 0755);
    std::ofstream(dir.str() + "/col/in.txt") << "in";
    std::ofstream(dir.str() + "/secret.txt") << "secret";
  }
  std::string col() const { return dir.str() + "/col"; }
  testing::TempDir dir;
};

TEST_F(Files, ResolveFileRules) {
  base::Context bg;
  auto inCol = WithFiles(bg, col(), false);
  auto outside = WithFiles(bg, "", true);

  EXPECT_EQ(ResolveFile(inCol, "  ").error().message(), "no file selected");
  EXPECT_EQ(ResolveFile(inCol, "../secret.txt").error().message(),
            "file \"../secret.txt\" is outside the collection folder — allow this in Settings (“Files outside the "
            "collection”)");
  EXPECT_EQ(*ResolveFile(inCol, col() + "/sub/../in.txt"), col() + "/in.txt");
  EXPECT_EQ(*ResolveFile(inCol, " in.txt "), col() + "/in.txt");
  EXPECT_EQ(*ResolveFile(outside, dir.str() + "/secret.txt"), dir.str() + "/secret.txt");
  EXPECT_EQ(ResolveFile(outside, "in.txt").error().message(),
            "relative file path \"in.txt\" without a collection folder");
  EXPECT_EQ(ResolveFile(bg, "/etc/hosts").error().message(), "file \"/etc/hosts\": reading files is not allowed");
  EXPECT_EQ(*ResolveFile(WithFiles(bg, col(), true), "../secret.txt"), dir.str() + "/secret.txt");
}

TEST_F(Files, LinkOutOfTheCollectionIsRefused) {
  ASSERT_EQ(::symlink((dir.str() + "/secret.txt").c_str(), (col() + "/link.txt").c_str()), 0);
  ASSERT_EQ(::symlink(dir.str().c_str(), (col() + "/up").c_str()), 0);
  auto ctx = WithFiles(base::Context{}, col(), false);
  EXPECT_FALSE(ResolveFile(ctx, "link.txt"));
  EXPECT_FALSE(ResolveFile(ctx, "up/secret.txt"));
  EXPECT_FALSE(ResolveRealFile(ctx, "up/secret.txt"));
  EXPECT_EQ(*ResolveRealFile(ctx, "in.txt"), *ResolveFile(ctx, "in.txt"));
  // With the permission the link is followed.
  EXPECT_EQ(*ResolveRealFile(WithFiles(base::Context{}, col(), true), "link.txt"), dir.str() + "/secret.txt");
}

}  // namespace
}  // namespace corvane::runner
