#include "core/base/path.h"

#include <gtest/gtest.h>

namespace corvane::base {
namespace {

TEST(Path, Clean) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"a/b/", "a/b"},
      {"/a/b/", "/a/b"},
      {"a//b", "a/b"},
      {"a/./b", "a/b"},
      {"a/../b", "b"},
      {"/../a", "/a"},
      {"../../a", "../../a"},
      {"a/../..", ".."},
      {"a/b/../../..", ".."},
      {"/a/b/c/../../d/", "/a/d"},
      {"abc/def/../../..", ".."},
      {"./", "."},
      {"..a/b", "..a/b"},
      {"a/.b/..", "a"},
      {"//a//", "/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Clean(c.in), c.want) << c.in;
}

TEST(Path, JoinBaseDirExt) {
  EXPECT_EQ(Join({"a", "b/c", "../d"}), "a/b/d");
  EXPECT_EQ(Join({"", "", "a"}), "a");
  EXPECT_EQ(Join({"/root", "x/"}), "/root/x");
  EXPECT_EQ(Join({"a", ""}), "a");
  EXPECT_EQ(Join({"", ""}), "");

  struct Case {
    std::string in, base, dir, ext;
  } cases[] = {
      {"", ".", ".", ""},
      {"/", "/", "/", ""},
      {"a/b.yaml", "b.yaml", "a", ".yaml"},
      {"/x/y/", "y", "/x/y", ""},
      {"dir.d/file", "file", "dir.d", ""},
      {"a.scenario.yaml", "a.scenario.yaml", ".", ".yaml"},
      {"/top", "top", "/", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base(c.in), c.base) << c.in;
    EXPECT_EQ(Dir(c.in), c.dir) << c.in;
    EXPECT_EQ(Ext(c.in), c.ext) << c.in;
  }
}

TEST(Path, Rel) {
  struct Case {
    std::string base, target, want;
  } cases[] = {
      {"/a/b", "/a/b", "."},    {"/a/b", "/a/b/c/d", "c/d"},
      {"/a/b", "/a/x", "../x"}, {"/a/b/c", "/a", "../.."},
      {"a", "a/b/", "b"},       {".", "a/b", "a/b"},
      {"a/b", "c", "../../c"},  {"/", "/x", "x"},
      {"../a", "../b", "../b"}, {"/a/b/", "/a//b/./c", "c"},
  };
  for (const auto& c : cases) {
    auto r = Rel(c.base, c.target);
    ASSERT_TRUE(r.has_value()) << c.base << " " << c.target << ": " << r.error().message();
    EXPECT_EQ(*r, c.want) << c.base << " " << c.target;
  }
  for (auto [b, t] : {std::pair{"/a", "b"}, {"a", "/b"}, {"../a", "b"}, {"..", "x"}}) {
    auto r = Rel(b, t);
    ASSERT_FALSE(r.has_value()) << b << " " << t << " gave " << *r;
    EXPECT_TRUE(r.error().Is(ErrorKind::InvalidInput));
  }
}

TEST(Path, NulAndAbs) {
  EXPECT_TRUE(HasNul(std::string("a\0b", 3)));
  EXPECT_FALSE(HasNul("a/b"));
  EXPECT_TRUE(IsAbs("/a"));
  EXPECT_FALSE(IsAbs("a/b"));
  EXPECT_FALSE(IsAbs(""));
}

}  // namespace
}  // namespace corvane::base
