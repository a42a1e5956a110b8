/*
 * Tests for moving, reordering and duplicating items of a collection on disk. They compare the
 * tree the workspace reports after its reload and the bytes of files that must or must not be
 * rewritten. Order flattens one folder into path@seq strings, so a single comparison covers both
 * the sequence and the stored numbers. The moves within the renumbering test build on each other:
 * one starts from the order the previous one left.
 */
#include <gtest/gtest.h>

#include "core/workspace/testutil.h"
#include "core/workspace/workspace.h"

namespace corvane::workspace {
namespace {

using test::Fixture;
namespace fs = std::filesystem;

std::vector<std::string> Order(const Workspace& ws, std::string_view folder) {
  // A std::function, because the lambda calls itself by name.
  std::function<const Node*(const Node&)> find = [&](const Node& n) -> const Node* {
    if (n.Kind == "folder" && n.RelPath == folder) return &n;
    for (const Node& c : n.Children) {
      if (auto* hit = find(c)) return hit;
    }
    return nullptr;
  };
  // find returns a pointer into this tree, so the tree has to outlive it.
  Node tree = ws.Tree();
  std::vector<std::string> out;
  if (const Node* f = find(tree)) {
    for (const Node& c : f->Children) out.push_back(c.RelPath + "@" + std::to_string(c.Seq));
  }
  return out;
}

TEST(Move, Refusals) {
  Fixture f;
  ASSERT_TRUE(Init(f.coll.str(), "c"));
  f.coll.Write("a/sub/folder.yaml", "name: Sub\n");
  f.coll.Write("a/x.yaml", "type: http\nname: X\n");
  // ab begins with the same letter as a but isn't inside it, so the last move below must pass.
  f.coll.Write("ab/folder.yaml", "name: AB\n");
  f.coll.Write("environments/dev.yaml", "name: dev\n");
  auto ws = f.Open();
  struct Case {
    const char* item;
    const char* folder;
    const char* message;
  };
  for (const Case& c : {Case{"environments/dev.yaml", "", "этот элемент нельзя переместить"},
                        Case{"corvane.yaml", "a", "этот элемент нельзя переместить"},
                        Case{"environments", "a", "этот элемент нельзя переместить"},
                        Case{"", "a", "этот элемент нельзя переместить"},
                        Case{"a", "a/sub", "нельзя переместить папку внутрь самой себя"},
                        Case{"a", "a", "нельзя переместить папку внутрь самой себя"},
                        Case{"a/x.yaml", "nope", "папка \"nope\" не найдена"},
                        Case{"a/y.yaml", "ab", "запрос \"a/y.yaml\" не найден"},
                        Case{"../x.yaml", "ab", "путь \"../x.yaml\" ведёт за пределы коллекции"}}) {
    auto r = ws->MoveItem(c.item, c.folder, -1);
    ASSERT_FALSE(r) << c.item;
    EXPECT_EQ(r.Err.error().message(), c.message) << c.item;
    // None of these refusals gets as far as the rename, so no path comes back.
    EXPECT_EQ(r.Path, "") << c.item;
  }
  auto ok = ws->MoveItem("a", "ab", -1);
  ASSERT_TRUE(ok) << ok.Err.error().message();
  EXPECT_EQ(ok.Path, "ab/a");
  EXPECT_TRUE(fs::exists(f.coll.path() / "ab/a/sub/folder.yaml"));
  EXPECT_EQ(ws->Request("ab/a/x.yaml")->Name, "X");
}

TEST(Move, RenumbersTheTargetFolder) {
  Fixture f;
  ASSERT_TRUE(Init(f.coll.str(), "c"));
  for (std::string n : {"a", "b", "c", "d"}) {
    f.coll.Write("f/" + n + ".yaml", "type: http\nname: " + n + "\nseq: " + std::to_string(n[0] - 'a' + 1) + "\n");
  }
  auto ws = f.Open();
  // 3 is the Seq of c, so a lands before c and not in third place.
  ASSERT_TRUE(ws->MoveItem("f/a.yaml", "f", 3));
  EXPECT_EQ(Order(*ws, "f"), (std::vector<std::string>{"f/b.yaml@1", "f/a.yaml@2", "f/c.yaml@3", "f/d.yaml@4"}));
  ASSERT_TRUE(ws->MoveItemBefore("f/c.yaml", "f", "f/c.yaml"));  // before itself: last
  EXPECT_EQ(Order(*ws, "f"), (std::vector<std::string>{"f/b.yaml@1", "f/a.yaml@2", "f/d.yaml@3", "f/c.yaml@4"}));
  ASSERT_TRUE(ws->MoveItemBefore("f/c.yaml", "f", "f/b.yaml"));
  EXPECT_EQ(Order(*ws, "f"), (std::vector<std::string>{"f/c.yaml@1", "f/b.yaml@2", "f/a.yaml@3", "f/d.yaml@4"}));

  // Into another folder holding a damaged file and a folder without folder.yaml: the damaged
  // file keeps its bytes, the folder gets a folder.yaml with its new position, and the source
  // folder keeps its gap.
  f.coll.Write("g/broken.yaml", "name: [\n");
  f.coll.Write("g/sub/s.yaml", "type: http\nname: S\n");
  f.coll.Write("g/z.yaml", "type: http\nname: Z\nseq: 1\n");
  ASSERT_TRUE(ws->Reload());
  // Index 0 matches the first item with Seq 0, which is sub, once b itself is out of the list.
  auto r = ws->MoveItem("f/b.yaml", "g", 0);
  ASSERT_TRUE(r) << r.Err.error().message();
  EXPECT_EQ(r.Path, "g/b.yaml");
  // z and b already hold 1 and 2, sub goes from 0 to 3, and the damaged file comes fourth but
  // keeps its 0.
  EXPECT_EQ(Order(*ws, "g"), (std::vector<std::string>{"g/z.yaml@1", "g/b.yaml@2", "g/sub@3", "g/broken.yaml@0"}));
  EXPECT_EQ(f.coll.Read("g/broken.yaml"), "name: [\n");
  EXPECT_EQ(f.coll.Read("g/sub/folder.yaml"), "name: sub\nseq: 3\n");
  // b held 2 here, and only the target folder is renumbered.
  EXPECT_EQ(Order(*ws, "f"), (std::vector<std::string>{"f/c.yaml@1", "f/a.yaml@3", "f/d.yaml@4"}));
  EXPECT_FALSE(test::HasTemporaries(f.coll.path()));
}

TEST(Move, DuplicateKeepsTheExtension) {
  Fixture f;
  ASSERT_TRUE(Init(f.coll.str(), "c"));
  f.coll.Write("users/get.yml", "type: http\nname: Get user\nseq: 2\nurl: /u/:id\npathVars:\n  - name: id\n    value: \"7\"\n");
  f.coll.Write("users/other.yaml", "type: http\nname: O\nseq: 5\n");
  f.coll.Write("broken.yaml", "x: [\n");
  auto ws = f.Open();
  auto copy = ws->DuplicateRequest("users/get.yml");
  ASSERT_TRUE(copy);
  // The stem is the slug of the new name, not the old file name with a suffix; .yml is kept from
  // the source.
  EXPECT_EQ(copy->RelPath, "users/get-user-копия.yml");
  EXPECT_EQ(copy->Name, "Get user (копия)");
  // One above the highest Seq in users, the 5 of other.yaml, and not next to the source's 2.
  EXPECT_EQ(copy->Seq, 6);
  EXPECT_EQ(copy->PathVars, ws->Request("users/get.yml")->PathVars);
  EXPECT_TRUE(ws->DuplicateRequest("broken.yaml").error().message().starts_with("файл broken.yaml повреждён"));
  EXPECT_FALSE(ws->DuplicateRequest("missing.yaml"));
}

}  // namespace
}  // namespace corvane::workspace
