/*
 * Exercises the file helpers on real files. Each test builds a small tree in a fresh temporary
 * folder, calls the helpers on it and compares contents, error kinds and error texts. The folder
 * is removed when the test's scope ends, also when a failed ASSERT returns early.
 */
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
    // mkdtemp overwrites the six X's in the buffer it is given, so it needs the writable t.data();
    // path copies the result before t goes away.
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
  // Looks at a, an ancestor made on the way, not just the last folder. The umask can only clear
  // bits, so the check holds under any umask.
  EXPECT_EQ(st.st_mode & 0077, 0u);

  std::ofstream(deep + "/f") << "data";
  EXPECT_EQ(ReadFile(deep + "/f").value(), "data");
  auto missing = ReadFile(deep + "/nope");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(ErrorKind::NotFound));

  // A file where a folder should be.
  auto blocked = MakeDirs(deep + "/f/x", 0700);
  ASSERT_FALSE(blocked);
  // The text has to contain the path up to f; one that names the longer f/x matches as well.
  EXPECT_NE(blocked.error().message().find(deep + "/f"), std::string::npos);
}

TEST(FsUtil, ReadFileNoFollowRefusesALinkAtThePathOnly) {
  Tmp t;
  std::ofstream(t.path + "/real") << "data";
  std::filesystem::create_symlink(t.path + "/real", t.path + "/link");
  // dirlink leads back to the temporary folder, so dirlink/real is the same file reached through a
  // linked parent.
  std::filesystem::create_directory_symlink(t.path, t.path + "/dirlink");
  EXPECT_EQ(ReadFileNoFollow(t.path + "/real").value(), "data");
  EXPECT_EQ(ReadFileNoFollow(t.path + "/dirlink/real").value(), "data");
  auto link = ReadFileNoFollow(t.path + "/link");
  ASSERT_FALSE(link);
  EXPECT_NE(link.error().message().find(t.path + "/link"), std::string::npos);
  EXPECT_TRUE(ReadFileNoFollow(t.path + "/nope").error().Is(ErrorKind::NotFound));
}

TEST(FsUtil, LookPathFindsExecutablesOnly) {
  Tmp t;
  std::filesystem::create_directories(t.path + "/a/tool");  // a folder of that name
  std::filesystem::create_directories(t.path + "/b");
  std::ofstream(t.path + "/b/tool") << "#!/bin/sh\n";       // not executable
  std::filesystem::create_directories(t.path + "/c");
  std::ofstream(t.path + "/c/tool") << "#!/bin/sh\n";
  std::filesystem::permissions(t.path + "/c/tool", std::filesystem::perms::owner_all);
  const char* old = std::getenv("PATH");
  // Copied at once, since the pointer from getenv may not survive the setenv below.
  std::string saved = old ? old : "";
  // Both decoys come before the real tool, so a search that stopped at the first matching name
  // would answer a/tool. The checks use EXPECT so that a failure still reaches the line that
  // restores PATH.
  setenv("PATH", (t.path + "/a:" + t.path + "/b:" + t.path + "/c").c_str(), 1);
  EXPECT_EQ(LookPath("tool"), t.path + "/c/tool");
  EXPECT_EQ(LookPath("missing"), "");
  setenv("PATH", saved.c_str(), 1);
}

}  // namespace
}  // namespace corvane::base
