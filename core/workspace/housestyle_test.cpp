/*
 * Tests that format or check a collection on disk by the style block of its corvane.yaml. They
 * write the files first and open the workspace after that, so requests and style are loaded from
 * disk. The raw JSON body is the probe: it counts as formatted when it equals what style::JSON
 * gives for an indent of two spaces. Where files must stay as they were, their text is read back.
 */
#include <gtest/gtest.h>

#include "core/workspace/testutil.h"
#include "core/workspace/workspace.h"

namespace corvane::workspace {
namespace {

using test::Fixture;
namespace fs = std::filesystem;

constexpr const char* kRaw = "type: http\nname: %s\nbody:\n  type: json\n  json: '{\"a\":1}'\n";

std::string RequestWithRawBody(std::string name) {
  std::string s = kRaw;
  // The 2 is the length of the "%s" that the name replaces.
  return s.replace(s.find("%s"), 2, name);
}

std::string Formatted() { return style::JSON("{\"a\":1}", "  ").first; }

TEST(HouseStyle, FormatAllWritesOnlyWhatChanges) {
  Fixture f;
  f.coll.Write("corvane.yaml", "version: 1\nname: c\nstyle:\n  indent: 2\n");
  f.coll.Write("a.yaml", RequestWithRawBody("A"));
  f.coll.Write("d/b.yaml", RequestWithRawBody("B"));
  f.coll.Write("broken.yaml", "name: [\n");
  // Has no body to lay out, so its path must be missing from the result.
  f.coll.Write("plain.yaml", "type: http\nname: P\n");
  auto ws = f.Open();
  auto [paths, err] = ws->FormatAll();
  ASSERT_TRUE(err);
  EXPECT_EQ(paths, (std::vector<std::string>{"a.yaml", "d/b.yaml"}));
  EXPECT_EQ(ws->Request("a.yaml")->Body->JSON, Formatted());
  EXPECT_EQ(f.coll.Read("broken.yaml"), "name: [\n");

  // Nothing left to change: nothing written, no re-read.
  f.coll.Write("late.yaml", "type: http\nname: L\n");
  auto again = ws->FormatAll();
  EXPECT_TRUE(again.first.empty());
  // late.yaml is on disk but unknown to the workspace, which shows that Reload was skipped.
  EXPECT_FALSE(ws->Request("late.yaml"));
  EXPECT_FALSE(test::HasTemporaries(f.coll.path()));
}

TEST(HouseStyle, FormattingOffWritesNothing) {
  for (std::string root : {"version: 1\nname: c\n", "version: 1\nname: c\nstyle:\n  indent: 0\n"}) {
    Fixture f;
    f.coll.Write("corvane.yaml", root);
    f.coll.Write("a.yaml", RequestWithRawBody("A"));
    auto ws = f.Open();
    auto [paths, err] = ws->FormatAll();
    EXPECT_TRUE(err && paths.empty());
    EXPECT_EQ(f.coll.Read("a.yaml"), RequestWithRawBody("A"));
  }
}

TEST(HouseStyle, CheckStyleListsIssuesInTreeOrder) {
  Fixture f;
  f.coll.Write("corvane.yaml", "version: 1\nname: c\nstyle:\n  fileNames: slug\n");
  f.coll.Write("getuser.yaml", "type: http\nname: Get user\n");
  f.coll.Write("d/listall.yaml", "type: http\nname: List all\n");
  // Accepted although the slug of the name is list-all: a numeric suffix is no issue.
  f.coll.Write("d/list-all-2.yaml", "type: http\nname: List all\n");
  auto ws = f.Open();
  auto issues = ws->CheckStyle();
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_EQ(issues[0].Path, "getuser.yaml");
  EXPECT_EQ(issues[1].Path, "d/listall.yaml");
}

TEST(HouseStyle, SaveAndRenameFormatOnlyWhenTheFileStays) {
  Fixture f;
  f.coll.Write("corvane.yaml", "version: 1\nname: c\nstyle:\n  indent: 2\n");
  f.coll.Write("users/list.yaml", RequestWithRawBody("Old"));
  f.coll.Write("users/other.yaml", RequestWithRawBody("Other"));
  auto ws = f.Open();
  // The slug of "List" is already the file's stem, so the file stays and its body is formatted.
  ASSERT_TRUE(ws->Rename("users/list.yaml", "List"));
  EXPECT_EQ(ws->Request("users/list.yaml")->Body->JSON, Formatted());
  // This name gives another stem, so the file moves and its body keeps the raw text.
  auto moved = ws->Rename("users/other.yaml", "All users");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved.Path, "users/all-users.yaml");
  EXPECT_EQ(ws->Request("users/all-users.yaml")->Body->JSON, "{\"a\":1}");
}

}  // namespace
}  // namespace corvane::workspace
