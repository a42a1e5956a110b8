// The merge table end to end: the other person pushes one side, we commit the other, the
// pull stops in a conflict, and the file is resolved with the field-level merge.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "core/base/context.h"
#include "core/gitx/gitx.h"
#include "core/merge/merge.h"
#include "core/merge/testutil.h"
#include "testing/gitkit.h"

namespace corvane::merge {
namespace {

using testutil::chomp;
using testutil::kRequest;
using testutil::replace;
using testing::MustSh;
using testing::Sh;

// All rows use this one path. It has the kind "request", which the test asserts before merging.
constexpr std::string_view kPath = "api/get.yaml";

// A version of the file; none means the file is deleted (or never added).
using Version = std::optional<std::string>;

// The stage of the conflicted file, empty when that stage is missing.
std::string stage(const std::string& dir, int n) {
  // Git keeps a conflicted file in the index as stage 1 for base, 2 for ours and 3 for theirs. A
  // missing stage makes the command fail, and the empty text returned is how File is told that a
  // version is missing.
  auto r = Sh(dir, "git show :" + std::to_string(n) + ":" + std::string(kPath));
  return r.code == 0 ? r.out : std::string();
}

// Changes the file in the working tree and leaves the commit to the caller. Passing no version
// needs a tracked file, because git rm fails on one that git does not know.
void commitVersion(const testing::GitKit& kit, const std::string& dir, const Version& v) {
  if (v) {
    kit.Write(dir, std::string(kPath), *v);
  } else {
    MustSh(dir, "git rm -q -- " + std::string(kPath));
  }
}

TEST(Pull, MergeTable) {
  const std::string urlTheirs = replace(kRequest, "users/1", "users/2");
  const std::string methodPost = replace(kRequest, "GET", "POST");
  const std::string both = replace(methodPost, "users/1", "users/2");
  const std::string noAccept = replace(kRequest, "  - name: Accept\n    value: application/json\n", "");
  const std::string acceptXML = replace(kRequest, "application/json", "application/xml");
  // Accept moves from before X-Trace to the end of the list. Together with an edit of its value on
  // the other side this conflicts for git, which compares lines, but not for the merge by name.
  const std::string reordered = noAccept + "  - name: Accept\n    value: application/json\n";
  const std::string commented = replace(urlTheirs, "users/2\n", "users/2 # staging\n");
  const std::string noted = std::string(kRequest) + "x-note: keep me\n";
  const std::string added = "type: http\nname: New\nmethod: GET\nurl: /new\n";
  const std::string addedTheirs = "type: http\nname: New\nmethod: POST\nurl: /new\nheaders:\n  - name: A\n    value: a\n";

  struct Row {
    std::string name;
    Version base, ours, theirs;
    std::vector<Conflict> conflicts;
    std::string content;                    // with no sides chosen
    std::map<std::string, Side> sides;      // chosen for the resolution, may be empty
    std::string resolved;                   // with them; empty content removes the file
  };
  // In the reordered row Accept is found by name, takes the new value from theirs and stays at the
  // end, where ours put it. In the deletion row ours has no file, so the whole file is the
  // conflict and the kept side is empty. Where no sides are given, content and resolved are the
  // same text.
  const Row rows[] = {
      {"different fields of one request", std::string(kRequest), methodPost, urlTheirs, {}, both, {}, both},
      {"both change url", std::string(kRequest), replace(kRequest, "users/1", "users/3"), urlTheirs,
       {{"url", "https://api.example.com/users/1", "https://api.example.com/users/3",
         "https://api.example.com/users/2"}},
       replace(kRequest, "users/1", "users/3"), {{"url", "theirs"}}, urlTheirs},
      {"one deletes the file, one edits it", std::string(kRequest), std::nullopt, urlTheirs,
       {{"(файл целиком)", chomp(kRequest), "", chomp(urlTheirs)}}, "", {}, ""},
      {"header deleted against edited", std::string(kRequest), noAccept, acceptXML,
       {{"headers[Accept]", "name: Accept\nvalue: application/json", "", "name: Accept\nvalue: application/xml"}},
       noAccept, {}, noAccept},
      {"headers reordered against one edited", std::string(kRequest), reordered, acceptXML, {},
       replace(reordered, "application/json", "application/xml"), {},
       replace(reordered, "application/json", "application/xml")},
      // The canonical writer has no place for comments.
      {"comment beside an edit", std::string(kRequest), commented, methodPost, {}, both, {}, both},
      // A key the record lacks keeps the generic encoding, comment and all.
      {"comment beside an edit, key the record lacks", noted,
       replace(noted, "users/1\n", "users/2 # staging\n"), replace(noted, "GET", "POST"), {},
       replace(replace(noted, "GET", "POST"), "users/1\n", "users/2 # staging\n"), {},
       replace(replace(noted, "GET", "POST"), "users/1\n", "users/2 # staging\n")},
      {"added on both sides with different methods", std::nullopt, added, addedTheirs,
       {{"method", "", "GET", "POST"}}, "type: http\nname: New\nmethod: GET\nurl: /new\nheaders:\n  - name: A\n    value: a\n",
       {{"method", "theirs"}}, addedTheirs},
  };

  auto ctx = base::Context::Background();
  auto git = gitx::Find();
  ASSERT_TRUE(git) << "git is not on the search path";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::GitKit kit;
    const std::string o = kit.Ours(), t = kit.Theirs();
    if (row.base) {
      kit.Write(o, std::string(kPath), *row.base);
      MustSh(o, "git add -A && git commit -qm base && git push -q");
      // The second clone needs the base commit before it changes the file; otherwise the two sides
      // would have no common version of it.
      MustSh(t, "git pull -q");
    }
    commitVersion(kit, t, row.theirs);
    // Theirs must be pushed before ours pulls, so that the histories have parted and the pull has
    // something to merge.
    MustSh(t, "git add -A && git commit -qm theirs && git push -q");

    auto repo = git->Open(ctx, o);
    ASSERT_TRUE(repo) << repo.error().message();
    commitVersion(kit, o, row.ours);
    ASSERT_TRUE(repo->Commit(ctx, "ours"));
    auto pulled = repo->Pull(ctx);
    // A pull that stops in a conflict is still a successful result. The conflict itself shows in
    // the list of unmerged paths.
    ASSERT_TRUE(pulled) << pulled.error().message();
    ASSERT_EQ(repo->unmerged(ctx), std::vector<std::string>{std::string(kPath)}) << "the pull stops in conflict";

    // The stages have to be read now, because git add or git rm on the path below replaces or
    // removes them.
    const std::string b = stage(o, 1), ours = stage(o, 2), theirs = stage(o, 3);
    EXPECT_EQ(b, row.base.value_or(""));
    EXPECT_EQ(ours, row.ours.value_or(""));
    EXPECT_EQ(theirs, row.theirs.value_or(""));
    ASSERT_EQ(Kind(kPath), "request");

    // First without choices, as a user would see the conflicts before deciding, then again with
    // the sides of the row. The second call starts from the same three texts, since File keeps
    // nothing between calls.
    auto view = File(kPath, b, ours, theirs);
    ASSERT_TRUE(view) << view.error().message();
    EXPECT_EQ(view->Conflicts, row.conflicts);
    EXPECT_EQ(view->Content, row.content);

    auto chosen = File(kPath, b, ours, theirs, row.sides);
    ASSERT_TRUE(chosen) << chosen.error().message();
    EXPECT_EQ(chosen->Conflicts, row.conflicts) << "conflicts are listed whatever side was chosen";
    EXPECT_EQ(chosen->Content, row.resolved);

    if (chosen->Content.empty()) {
      // Empty content stands for a deleted file, so it is removed instead of written with no
      // bytes. The -f lets git drop it although the copy in the tree does not match the last
      // commit.
      MustSh(o, "git rm -q -f -- " + std::string(kPath));
    } else {
      kit.Write(o, std::string(kPath), chosen->Content);
      MustSh(o, "git add -- " + std::string(kPath));
    }
    auto done = repo->ContinueMerge(ctx);
    ASSERT_TRUE(done) << done.error().message();
    // Empty output means that the merge was committed with nothing left staged, changed or
    // untracked.
    EXPECT_TRUE(MustSh(o, "git status --porcelain").empty());
    auto committed = Sh(o, "git show HEAD:" + std::string(kPath));
    if (row.resolved.empty()) {
      EXPECT_NE(committed.code, 0) << "the file is removed";
    } else {
      EXPECT_EQ(committed.out, row.resolved);
    }
    // Two parent lines prove that the result is a real merge commit joining both histories, not a
    // plain commit on top of ours.
    EXPECT_EQ(MustSh(o, "git cat-file -p HEAD | grep -c '^parent '"), "2\n");
  }
}

}  // namespace
}  // namespace corvane::merge
