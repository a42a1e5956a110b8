// The files permission.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/i18n/i18n.h"
#include "core/runner/files.h"
#include "testing/tempdir.h"

namespace corvane::runner {
namespace {

// Each test starts with col/in.txt as the permitted file and secret.txt next to col, one level
// outside the collection.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // The messages are written in Russian in the code and compared in English here, so the
    // language is set before any call.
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
  // Permission without a base folder: absolute paths resolve, but a relative one has nothing to be
  // joined to.
  auto outside = WithFiles(bg, "", true);

  EXPECT_EQ(ResolveFile(inCol, "  ").error().message(), "no file selected");
  EXPECT_EQ(ResolveFile(inCol, "../secret.txt").error().message(),
            "file \"../secret.txt\" is outside the collection folder — allow this in Settings (“Files outside the "
            "collection”)");
  // The folder "sub" is never created; "sub/.." is folded away in the cleaned path.
  EXPECT_EQ(*ResolveFile(inCol, col() + "/sub/../in.txt"), col() + "/in.txt");
  EXPECT_EQ(*ResolveFile(inCol, " in.txt "), col() + "/in.txt");
  EXPECT_EQ(*ResolveFile(outside, dir.str() + "/secret.txt"), dir.str() + "/secret.txt");
  EXPECT_EQ(ResolveFile(outside, "in.txt").error().message(),
            "relative file path \"in.txt\" without a collection folder");
  // The bare context holds no permission value, so the refusal is "not allowed" and not "outside
  // the collection".
  EXPECT_EQ(ResolveFile(bg, "/etc/hosts").error().message(), "file \"/etc/hosts\": reading files is not allowed");
  EXPECT_EQ(*ResolveFile(WithFiles(bg, col(), true), "../secret.txt"), dir.str() + "/secret.txt");
}

TEST_F(Files, LinkOutOfTheCollectionIsRefused) {
  ASSERT_EQ(::symlink((dir.str() + "/secret.txt").c_str(), (col() + "/link.txt").c_str()), 0);
  // "up" links to the parent of col, so "up/secret.txt" reads as a path inside the collection and
  // only the check of the real path refuses it.
  ASSERT_EQ(::symlink(dir.str().c_str(), (col() + "/up").c_str()), 0);
  auto ctx = WithFiles(base::Context{}, col(), false);
  EXPECT_FALSE(ResolveFile(ctx, "link.txt"));
  EXPECT_FALSE(ResolveFile(ctx, "up/secret.txt"));
  EXPECT_FALSE(ResolveRealFile(ctx, "up/secret.txt"));
  // For a file reached without links the cleaned and the real path are the same text.
  EXPECT_EQ(*ResolveRealFile(ctx, "in.txt"), *ResolveFile(ctx, "in.txt"));
  // With the permission the link is followed.
  EXPECT_EQ(*ResolveRealFile(WithFiles(base::Context{}, col(), true), "link.txt"), dir.str() + "/secret.txt");
}

}  // namespace
}  // namespace corvane::runner
