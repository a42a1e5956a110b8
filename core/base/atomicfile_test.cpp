/*
 * Checks on the real file system that an atomic write either replaces its target whole or leaves
 * it as it was, and that no ".tmp-" file stays behind. The fixture gives each test an empty folder
 * of its own and removes it afterwards. The tests go from the one-call writer, through its
 * failures, to the object form, where pieces are written, one open file is appended to another,
 * and the target changes only at the commit.
 */
#include "core/base/atomicfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvane::base {
namespace {

namespace fs = std::filesystem;

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs in parallel processes out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("atomicfile-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool NoTemporaries() {
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      if (e.path().filename().string().starts_with(".tmp-")) return false;
    }
    return true;
  }
  fs::path dir_;
};

TEST_F(AtomicFile, ReplacesContentAndSetsMode) {
  fs::path p = dir_ / "a.yaml";
  { std::ofstream(p) << "old content that is longer"; }
  fs::permissions(p, fs::perms(0644));
  // The explicit length of 9 keeps the bytes after the embedded zero. Being shorter than the old
  // text, the new content also shows that no old tail remains.
  ASSERT_TRUE(WriteFileAtomic(p.string(), std::string("new\0bytes", 9)).has_value());
  EXPECT_EQ(Read(p), std::string("new\0bytes", 9));
  struct stat st{};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  // The file had 0644 before, so 0600 proves that the default mode is set rather than taken over
  // from the old file.
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  ASSERT_TRUE(WriteFileAtomic(p.string(), "x", 0640).has_value());
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(NoTemporaries());
}

TEST_F(AtomicFile, FailuresLeaveTargetAndNoTemporary) {
  // A folder in the target's place makes the rename fail.
  fs::path target = dir_ / "folder";
  fs::create_directories(target / "inside");
  auto r = WriteFileAtomic(target.string(), "data");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message().find("rename"), std::string::npos) << r.error().message();
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  EXPECT_TRUE(NoTemporaries());

  // A missing parent folder fails at once.
  auto missing = WriteFileAtomic((dir_ / "no" / "x.yaml").string(), "data");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().Is(ErrorKind::NotFound));
  // Both name the file asked for, not the temporary one beside it.
  EXPECT_EQ(missing.error().message(), "open " + (dir_ / "no" / "x.yaml").string() + ": No such file or directory");
  EXPECT_EQ(r.error().message(), "rename " + target.string() + ": Is a directory");
}

TEST_F(AtomicFile, PiecesAppendedAndDroppedFiles) {
  fs::path p = dir_ / "report.json", body = dir_ / "report.json.part";
  { std::ofstream(p) << "previous"; }
  std::string big(200000, 'b');
  {
    // Inside a test body the plain name AtomicFile means the fixture, so the class under test
    // needs the qualifier.
    auto part = base::AtomicFile::Create(body.string());
    ASSERT_TRUE(part.has_value());
    ASSERT_TRUE(part->Write("[1,").has_value());
    ASSERT_TRUE(part->Write(big).has_value());
    ASSERT_TRUE(part->Write("2]").has_value());
    auto out = base::AtomicFile::Create(p.string());
    ASSERT_TRUE(out.has_value());
    ASSERT_TRUE(out->Write("head ").has_value());
    // The part is appended while still open and uncommitted; its 200005 bytes must land between
    // "head " and " tail".
    ASSERT_TRUE(out->Append(*part).has_value());
    ASSERT_TRUE(out->Write(" tail").has_value());
    // Until the commit the old content stands.
    EXPECT_EQ(Read(p), "previous");
    ASSERT_TRUE(out->Commit(0644).has_value());
    // The part is never committed: it goes with its object.
  }
  EXPECT_EQ(Read(p), "head [1," + big + "2] tail");
  EXPECT_FALSE(fs::exists(body));
  EXPECT_TRUE(NoTemporaries());
}

}  // namespace
}  // namespace corvane::base
