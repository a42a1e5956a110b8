/*
 * Saves records into temporary folders and reads the files back, comparing exact YAML text and
 * permission bits. Further tests cover saves that must fail: a target taken by a folder, a path
 * with a NUL byte, and a link that leads out of the collection. These check the disk as well as
 * the returned status, since a refused save must leave nothing behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/collection/collection.h"
#include "testing/tempdir.h"

namespace corvane::collection {
namespace {

namespace fs = std::filesystem;

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky, so an
// unexpected special bit fails the comparison too.
unsigned Mode(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Searches sub-folders as well, because a temporary file may lie beside a target deep in the tree.
bool HasTemporaries(const fs::path& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.path().filename().string().starts_with(".tmp-")) return true;
  }
  return false;
}

TEST(Save, FilesFoldersAndModes) {
  testing::TempDir tmp;
  std::string dir = tmp.str();
  Collection c;
  c.Name = "c";
  ASSERT_TRUE(SaveRoot(dir, c).has_value());
  EXPECT_EQ(c.Version, 1);
  EXPECT_EQ(tmp.Read("corvane.yaml"), "version: 1\nname: c\n");

  Request r;
  // Neither folder exists yet, so the save has to create both.
  r.RelPath = "new/deeper/get.yaml";
  r.Type = "http";
  r.Name = "Get";
  r.URL = "{{baseUrl}}/x";
  // The value must come out quoted; a bare 123 would read as a number in YAML.
  r.Headers.push_back({"X-Count", "123", false, ""});
  ASSERT_TRUE(SaveRequest(dir, r).has_value());
  EXPECT_EQ(Mode(tmp.path() / "new"), 0755u);
  EXPECT_EQ(Mode(tmp.path() / "new/deeper"), 0755u);
  EXPECT_EQ(Mode(tmp.path() / r.RelPath), 0600u);
  EXPECT_EQ(tmp.Read(r.RelPath),
            "type: http\nname: Get\nurl: '{{baseUrl}}/x'\nheaders:\n  - name: X-Count\n    value: \"123\"\n");

  Folder f;
  f.Name = "Deeper";
  f.Seq = 2;
  // The target comes from the argument: f.RelPath is empty here.
  ASSERT_TRUE(SaveFolder(dir, "new/deeper", f).has_value());
  EXPECT_EQ(tmp.Read("new/deeper/folder.yaml"), "name: Deeper\nseq: 2\n");

  std::vector<Variable> vars = {{"url", "http://x", false}, {"pass", "hunter2", true}};
  ASSERT_TRUE(SaveEnvironment(dir, "dev.yaml", "Dev", "red", vars).has_value());
  EXPECT_EQ(tmp.Read("environments/dev.yaml"),
            "name: Dev\ncolor: red\nvariables:\n  - name: url\n    value: http://x\n  - name: pass\n    secret: true\n");
  EXPECT_EQ(vars[1].Value, "hunter2");  // the caller's list is untouched

  Scenario s;
  s.RelPath = "flows/a.scenario.yaml";
  s.Name = "A";
  ASSERT_TRUE(SaveScenario(dir, s).has_value());
  // An empty list of steps is still written, while the empty docs field is left out.
  EXPECT_EQ(tmp.Read(s.RelPath), "name: A\nsteps: []\n");
  EXPECT_FALSE(HasTemporaries(tmp.path()));

  // An existing file takes the writer's mode.
  fs::permissions(tmp.path() / r.RelPath, fs::perms(0644));
  ASSERT_TRUE(SaveRequest(dir, r).has_value());
  EXPECT_EQ(Mode(tmp.path() / r.RelPath), 0600u);
}

TEST(Save, FailedRenameLeavesNothingBehind) {
  testing::TempDir tmp;
  // A folder with content stands where the file should go, so the final rename cannot succeed.
  fs::create_directories(tmp.path() / "taken.yaml" / "child");
  Request r;
  r.RelPath = "taken.yaml";
  r.Name = "x";
  auto st = SaveRequest(tmp.str(), r);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(fs::is_directory(tmp.path() / "taken.yaml" / "child"));
  EXPECT_FALSE(HasTemporaries(tmp.path()));

  // A NUL byte would cut the path short: refused, nothing written.
  r.RelPath = std::string("cut.yaml\0.other", 16);
  // The explicit length above keeps the bytes after the NUL, so the whole path reaches the check.
  ASSERT_FALSE(SaveRequest(tmp.str(), r).has_value());
  EXPECT_FALSE(fs::exists(tmp.path() / "cut.yaml"));
  EXPECT_FALSE(Load(tmp.str() + std::string("\0x", 2)).has_value());
}

TEST(Save, NoFileThroughALinkLeavingTheCollection) {
  testing::TempDir outside;
  testing::TempDir tmp;
  fs::create_symlink(outside.path(), tmp.path() / "out");
  fs::create_directories(tmp.path() / "in");
  fs::create_symlink(tmp.path() / "in", tmp.path() / "inner-link");

  Request r;
  r.Name = "x";
  // The second path also needs a new folder beyond the link, so the refusal has to come before
  // folders are created.
  for (std::string rel : {"out/r.yaml", "out/new/r.yaml"}) {
    r.RelPath = rel;
    auto st = SaveRequest(tmp.str(), r);
    ASSERT_FALSE(st.has_value()) << rel;
    EXPECT_EQ(st.error().message(), "путь \"" + rel + "\" ведёт за пределы коллекции");
  }
  EXPECT_TRUE(fs::is_empty(outside.path()));
  r.RelPath = "inner-link/r.yaml";
  EXPECT_TRUE(SaveRequest(tmp.str(), r).has_value());
  // Links as such are allowed: this one ends inside the collection, and the file appears in the
  // folder it points to.
  EXPECT_TRUE(fs::exists(tmp.path() / "in" / "r.yaml"));
}

}  // namespace
}  // namespace corvane::collection
