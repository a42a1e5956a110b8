#include "core/base/fsutil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace corvane::base {
namespace {

struct Tmp {
  std::string path;
  Tmp() {
    std::string t = (std::filesystem::temp_directory_path() / "fsutil-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~Tmp() { std::filesystem::remove_all(path); }
};

TEST(FsUtil, MakeDirsAndReadFile) {
  Tmp t;
  std::string deep = t.path + "/a/b/c";
  ASSERT_TRUE(MakeDirs(deep, 0700));
  ASSERT_TRUE(MakeDirs(deep + "/", 0700));  // existing folder, trailing slash
  struct stat st{};
  ASSERT_EQ(stat((t.path + "/a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);

  std::ofstream(deep + "/f") << "data";
  EXPECT_EQ(ReadFile(deep + "/f").value(), "data");
  auto missing = ReadFile(deep + "/nope");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(ErrorKind::NotFound));

  // A file where a folder should be.
  auto blocked = MakeDirs(deep + "/f/x", 0700);
  ASSERT_FALSE(blocked);
  EXPECT_NE(blocked.error().message().find(deep + "/f"), std::string::npos);
}

}  // namespace
}  // namespace corvane::base
