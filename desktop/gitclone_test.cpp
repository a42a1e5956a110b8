// Cloning with the real git program, the clone's folder name and the search for the
// collection inside it.

#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/testutil.h"
#include "testing/gitkit.h"

namespace corvane::desktop {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using testing::MustSh;

TEST(GitClone, FolderNames) {
  struct Case {
    const char* address;
    const char* name;
  } cases[] = {
      {"https://git.example/team/api.git/", "api"},
      {"https://git.example/team/api", "api"},
      {"git@git.example:api.git", "api"},
      {"git@git.example:team/api.git", "api"},
      {"/srv/git/shop.git", "shop"},
      {"git.example:", "repo"},
      {"https://git.example/team/.", "repo"},
      {"https://git.example/team/..", "repo"},
      {"https://git.example/.git", "repo"},
      {"..", "repo"},
  };
  for (const Case& c : cases) EXPECT_EQ(cloneName(c.address), c.name) << c.address;
}

TEST(GitClone, TheCollectionIsFoundThreeLevelsDownAndNotThroughLinks) {
  testing::TempDir d;
  std::string root = d.str();
  d.Write("outside/corvane.yaml", "name: outside\n");
  d.Write("clone/.git/corvane.yaml", "x");
  // Sorts before "z", so the search would stop here if the folder were entered.
  d.Write("clone/node_modules/pkg/corvane.yaml", "x");
  d.Write("clone/z/corvane.yaml", "name: z\n");
  fs::create_directory_symlink(root + "/outside", root + "/clone/a-link");
  fs::create_directories(root + "/clone/b");
  fs::create_symlink(root + "/outside/corvane.yaml", root + "/clone/b/corvane.yaml");
  // Both links are passed over, the one to a folder and the one to a file, which leaves z.
  EXPECT_EQ(findCollection(root + "/clone"), root + "/clone/z");
  d.Write("clone/b/c/corvane.yaml", "name: c\n");
  EXPECT_EQ(findCollection(root + "/clone"), root + "/clone/b/c") << "b comes before z, its link is no file";
  // The path "a/b/c" has 2 slashes and is entered; "a/b/c/d" in the next case has 3 and is not.
  d.Write("deep/a/b/c/corvane.yaml", "name: three\n");
  EXPECT_EQ(findCollection(root + "/deep"), root + "/deep/a/b/c");
  d.Write("deeper/a/b/c/d/corvane.yaml", "name: four\n");
  EXPECT_EQ(findCollection(root + "/deeper"), "");
  // A folder that cannot be read counts as empty, so the search finds nothing and does not fail.
  EXPECT_EQ(findCollection(root + "/missing"), "");
}

TEST(GitClone, ClonesIntoANewOrEmptyFolder) {
  testing::TempDir d;
  std::string root = d.str();
  // Two bare remotes: the collection three and four folders below the top.
  MustSh(root, "git init -q -b master seed && mkdir -p seed/a/b/c/d && "
               "printf 'version: 1\\nname: Three\\n' > seed/a/b/c/corvane.yaml && "
               "git -C seed add -A && git -C seed commit -qm three && git clone -q --bare seed three.git && "
               "git -C seed mv a/b/c/corvane.yaml a/b/c/d/corvane.yaml && git -C seed commit -qm four && "
               "git clone -q --bare seed four.git");
  AppTest t;
  std::string parent = t.Work().str();
  EXPECT_EQ(t.Err("GitClone", {"  ", parent}), "enter the URL and folder");
  EXPECT_EQ(t.Err("GitClone", {root + "/three.git", ""}), "enter the URL and folder");

  // The spaces are trimmed and the result is the collection's folder inside the clone, not the
  // clone's top.
  EXPECT_EQ(t.Ok("GitClone", {" " + root + "/three.git ", parent}), parent + "/three/a/b/c");
  fs::create_directory(parent + "/four");
  // The collection lies four folders down, out of the search's reach, so the clone's own folder is
  // returned although the file exists.
  EXPECT_EQ(t.Ok("GitClone", {root + "/four.git", parent}), parent + "/four") << "an empty folder is used";
  EXPECT_TRUE(fs::exists(parent + "/four/a/b/c/d/corvane.yaml"));

  t.Work().Write("busy/keep.txt", "mine");
  // The folder check comes before git is started, so the address need not lead to a repository for
  // this error.
  EXPECT_EQ(t.Err("GitClone", {root + "/busy", parent}), "folder " + parent + "/busy already exists and is not empty");
  EXPECT_EQ(t.Work().Read("busy/keep.txt"), "mine");
  std::string err = t.Err("GitClone", {root + "/missing.git", parent});
  // A failed clone must leave no folder behind, or a second try could meet its remains.
  EXPECT_FALSE(fs::exists(parent + "/missing")) << err;
}

}  // namespace
}  // namespace corvane::desktop
