/*
 * Checks path rules, conflict reading and resolving, diffs, discards and history of Repo, mostly
 * on real repositories built with git commands. A typical test commits a base, brings the work
 * tree into the state it needs, and compares what Repo reports or leaves behind with the files on
 * disk and git status. The Repo is often opened on a subfolder such as api while paths handed to
 * it start at the repository's root. Resolving and discarding change the tree, so checks that need
 * the earlier state come before them.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/gitx/gitx.h"
#include "core/gitx/testutil.h"
#include "testing/tempdir.h"

namespace corvane::gitx {
namespace {

using testing::MustSh;
using testutil::bg;
namespace fs = std::filesystem;

TEST(WorkTree, CheckPathAndMarkers) {
  // checkPath reads nothing from the Repo, so an empty one will do.
  Repo r;
  // The NUL case gives its length, 3, because a plain literal would end at the NUL and test just
  // a.
  struct Case {
    std::string_view path;
    bool ok;
  } paths[] = {{"", false}, {"/abs", false}, {"a/../b", false}, {"..", false},
               {std::string_view("a\0b", 3), false}, {"..a/b", true}, {"a/b..", true}};
  for (auto& c : paths) EXPECT_EQ(bool(r.checkPath(c.path)), c.ok) << c.path;
  EXPECT_EQ(r.checkPath("/x").error().message(), "недопустимый путь \"/x\"");

  struct Marker {
    std::string_view text;
    bool has;
  } markers[] = {
      {"a\n<<<<<<< HEAD\nb", true}, {"<<<<<<<\n", true},     {"<<<<<<<\r\n", true},
      {">>>>>>> theirs", true},      {"||||||| base", true},  {"=======", true},
      {"x\n=======\r\ny", true},     {"========", false},     {"x <<<<<<< y", false},
      {"<<<<<<<< eight", false},     {"======= trailing", false},
  };
  for (auto& m : markers) EXPECT_EQ(HasConflictMarkers(m.text), m.has) << m.text;
}

TEST(WorkTree, ConflictAndResolve) {
  testing::GitKit kit;
  Git g = testutil::MustFind();
  auto ctx = bg();
  std::string o = kit.Ours();
  kit.Write(o, "api/a.yaml", "base\n");
  MustSh(o, "git add . && git commit -qm base && git push -q");
  // Theirs deletes the file that Ours edits, so the merge leaves stages 1 and 2 but no stage 3.
  MustSh(kit.Theirs(), "git pull -q && git rm -q api/a.yaml && git commit -qm gone && git push -q");
  kit.Write(o, "api/a.yaml", "ours\n");
  MustSh(o, "git commit -qam ours && git fetch -q && (git merge -q origin/master || true)");
  Repo r = testutil::MustOpen(g, o + "/api");
  auto c = r.Conflict(ctx, "api/a.yaml");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->relPath, "a.yaml");
  EXPECT_TRUE(c->hasBase);
  EXPECT_TRUE(c->hasOurs);
  EXPECT_FALSE(c->hasTheirs);
  EXPECT_EQ(c->theirs, "");
  EXPECT_EQ(c->ours, "ours\n");
  // Git leaves the edited text in the work tree for such a conflict, without markers.
  EXPECT_EQ(c->working, "ours\n");

  ASSERT_TRUE(r.Resolve(ctx, "api/a.yaml", "", true));
  // D in the first column is a staged deletion; the blank second one means nothing is left
  // unstaged.
  EXPECT_EQ(MustSh(o, "git status --porcelain -- api"), "D  api/a.yaml\n");
  ASSERT_TRUE(r.Resolve(ctx, "api/new/deep/b.yaml", "content\n", false));
  EXPECT_EQ(MustSh(o, "git diff --cached --name-status -- api/new"), "A\tapi/new/deep/b.yaml\n");
  EXPECT_EQ(fs::status(o + "/api/new/deep/b.yaml").permissions() & fs::perms::all, fs::perms(0644));
  EXPECT_EQ(fs::status(o + "/api/new").permissions() & fs::perms::all, fs::perms(0755));
}

TEST(WorkTree, DiffsAndDiscards) {
  testing::GitKit kit;
  Git g = testutil::MustFind();
  auto ctx = bg();
  std::string o = kit.Ours();
  kit.Write(o, "api/kept.yaml", "k\n");
  kit.Write(o, "api/gone.yaml", "g\n");
  kit.Write(o, "api/old.yaml", "o\n");
  MustSh(o, "git add . && git commit -qm base");
  kit.Write(o, "api/untracked.yaml", "u\n");
  kit.Write(o, "api/added.yaml", "a\n");
  // Three different states: added.yaml is staged, gone.yaml is deleted in the work tree but not in
  // the index, and old.yaml is renamed in both.
  MustSh(o, "git add api/added.yaml && rm api/gone.yaml && git mv api/old.yaml api/new.yaml");
  Repo r = testutil::MustOpen(g, o + "/api");

  auto untracked = r.Diff(ctx, "api/untracked.yaml");
  EXPECT_EQ(untracked->old, "");
  EXPECT_EQ(untracked->new_, "u\n");
  EXPECT_EQ(untracked->oldName, "HEAD");
  auto gone = r.Diff(ctx, "api/gone.yaml");
  EXPECT_EQ(gone->old, "g\n");
  EXPECT_EQ(gone->new_, "");
  auto renamed = r.Diff(ctx, "api/new.yaml");
  EXPECT_EQ(renamed->oldPath, "api/old.yaml");
  EXPECT_EQ(renamed->old, "o\n");
  EXPECT_EQ(ToJSON(*renamed, 0),
            R"({"path":"api/new.yaml","old":"o\n","new":"o\n","oldName":"HEAD","oldPath":"api/old.yaml"})");

  ASSERT_TRUE(r.Discard(ctx, "api/untracked.yaml"));
  EXPECT_FALSE(fs::exists(o + "/api/untracked.yaml"));
  ASSERT_TRUE(r.Discard(ctx, "api/added.yaml"));
  EXPECT_FALSE(fs::exists(o + "/api/added.yaml"));
  ASSERT_TRUE(r.Discard(ctx, "api/new.yaml"));
  EXPECT_TRUE(fs::exists(o + "/api/old.yaml"));
  EXPECT_FALSE(fs::exists(o + "/api/new.yaml"));
  // The deletion of gone.yaml was not discarded and must be the one change left.
  EXPECT_EQ(MustSh(o, "git status --porcelain -- api"), " D api/gone.yaml\n");
}

TEST(WorkTree, DiscardAllStaysInsideTheFolder) {
  testing::GitKit kit;
  Git g = testutil::MustFind();
  auto ctx = bg();
  std::string o = kit.Ours();
  kit.Write(o, "a*/x.yaml", "x\n");
  kit.Write(o, "ab/y.yaml", "y\n");
  MustSh(o, "git add . && git commit -qm base");
  kit.Write(o, "a*/x.yaml", "changed\n");
  kit.Write(o, "a*/new.yaml", "n\n");
  // A tracked edit and an untracked file in ab: if a* were taken as a glob, restore would reset
  // the first and clean would delete the second.
  kit.Write(o, "ab/y.yaml", "changed\n");
  kit.Write(o, "ab/untracked.yaml", "u\n");
  Repo r = testutil::MustOpen(g, o + "/a*");
  ASSERT_TRUE(r.DiscardAll(ctx));
  EXPECT_EQ(MustSh(o, "cat 'a*/x.yaml'"), "x\n");
  EXPECT_FALSE(fs::exists(o + "/a*/new.yaml"));
  EXPECT_EQ(MustSh(o, "cat ab/y.yaml"), "changed\n") << "ab's edits survive";
  EXPECT_TRUE(fs::exists(o + "/ab/untracked.yaml"));

  // No commit yet: everything under the folder is unstaged and untracked files go.
  testing::TempDir fresh;
  // c/a is staged and c/b untracked, so both the unstaging and the clean have work to do.
  MustSh(fresh.str(), "git init -q && mkdir c && echo 1 > c/a && echo 2 > c/b && git add c/a");
  Repo nr = testutil::MustOpen(g, fresh.str() + "/c");
  ASSERT_TRUE(nr.DiscardAll(ctx));
  EXPECT_FALSE(fs::exists(fresh.str() + "/c/a"));
  EXPECT_FALSE(fs::exists(fresh.str() + "/c/b"));
  EXPECT_EQ(MustSh(fresh.str(), "git status --porcelain"), "");

  // During a merge: refused.
  kit.Write(o, "m.txt", "base\n");
  MustSh(o, "git add . && git commit -qm m && git switch -qc side && echo s > m.txt && "
            "git commit -qam s && git switch -q master && echo t > m.txt && git commit -qam t && "
            "(git merge -q side || true)");
  // m.txt lies outside the opened folder, but a merge in progress concerns the whole repository.
  EXPECT_TRUE(Is(r.DiscardAll(ctx).error(), errMerging));
}

TEST(WorkTree, LogAndCommits) {
  testing::GitKit kit;
  Git g = testutil::MustFind();
  auto ctx = bg();
  std::string o = kit.Ours();
  kit.Write(o, "api/one.yaml", "1\n");
  // The second commit renames a file inside api and adds one outside, to show how each is listed.
  MustSh(o, "git add . && git commit -qm 'add one' && git mv api/one.yaml api/uno.yaml && "
            "echo out > outside.txt && git add . && git commit -qm 'rename it'");
  Repo r = testutil::MustOpen(g, o + "/api");
  // Zero and a negative number are accepted and still give the three commits, newest first.
  auto log = r.Log(ctx, 0, -3);
  ASSERT_TRUE(log);
  ASSERT_EQ(log->size(), 3u);
  EXPECT_EQ((*log)[0].subject, "rename it");
  EXPECT_EQ((*log)[0].author, "Test Person");
  EXPECT_EQ((*log)[2].subject, "first");
  EXPECT_GT((*log)[0].time, 1000000000);
  // With 1 and 1 the newest commit is skipped, so the second newest leads.
  EXPECT_EQ(r.Log(ctx, 1, 1)->at(0).subject, "add one");

  auto files = r.CommitFiles(ctx, "HEAD");
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 2u);
  // A file outside the folder has an empty relPath; origPath is written for the rename alone.
  EXPECT_EQ(ToJSON(*files, 0),
            R"([{"path":"api/uno.yaml","relPath":"uno.yaml","origPath":"api/one.yaml","status":"R"},)"
            R"({"path":"outside.txt","relPath":"","status":"A"}])");
  auto d = r.CommitDiff(ctx, "HEAD", "api/uno.yaml");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->oldPath, "api/one.yaml");
  EXPECT_EQ(d->old, "1\n");
  EXPECT_EQ(d->new_, "1\n");
  EXPECT_EQ(d->newName.size(), 8u);
  EXPECT_EQ(d->oldName.size(), 8u);

  std::string first = testing::MustSh(o, "git rev-list --max-parents=0 HEAD");
  // A root commit has no parent, so the old side has neither name nor text. The id still ends with
  // the line feed of the command's output, which CommitDiff accepts.
  auto fd = r.CommitDiff(ctx, first, "README.md");
  ASSERT_TRUE(fd);
  EXPECT_EQ(fd->oldName, "");
  EXPECT_EQ(fd->old, "");
  EXPECT_EQ(fd->new_, "hello\n");
  EXPECT_EQ(r.CommitFiles(ctx, first)->at(0).status, "A");

  // Git would read -x as an option rather than a revision, so it has to be refused like the
  // others.
  for (std::string_view bad : {"", "  ", "-x", "nosuchrev"}) {
    auto e = r.commitParent(ctx, bad);
    ASSERT_FALSE(e) << bad;
    EXPECT_TRUE(e.error().message().starts_with("коммит ")) << e.error().message();
  }
  testing::TempDir empty;
  MustSh(empty.str(), "git init -q");
  // A repository without commits has an empty log, not an error.
  EXPECT_TRUE(testutil::MustOpen(g, empty.str()).Log(ctx, 5, 0)->empty());
}

TEST(WorkTree, LinksOutOfTheRepositoryAreNotFollowed) {
  testing::GitKit kit;
  Git g = testutil::MustFind();
  auto ctx = bg();
  std::string o = kit.Ours();
  testing::TempDir outside;
  outside.Write("secret.txt", "do not read\n");
  kit.Write(o, "api/file.yaml", "f\n");
  MustSh(o, "git add . && git commit -qm base");
  // The file is replaced by a link to a file outside, and a folder by a link outside.
  fs::remove(o + "/api/file.yaml");
  fs::create_symlink(outside.str() + "/secret.txt", o + "/api/file.yaml");
  // linked is a folder on the way to secret.txt, so below it reads give nothing, while writes and
  // discards are refused.
  fs::create_symlink(outside.str(), o + "/api/linked");
  Repo r = testutil::MustOpen(g, o + "/api");
  auto d = r.Diff(ctx, "api/file.yaml");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->new_, outside.str() + "/secret.txt") << "the link's text, not the target";
  EXPECT_EQ(r.Conflict(ctx, "api/linked/secret.txt")->working, "");
  auto w = r.Resolve(ctx, "api/linked/secret.txt", "overwritten", false);
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().message(), "недопустимый путь \"api/linked/secret.txt\"");
  EXPECT_FALSE(r.Discard(ctx, "api/linked/secret.txt"));
  EXPECT_EQ(outside.Read("secret.txt"), "do not read\n");
  // Discarding the link restores the file and leaves the target alone.
  ASSERT_TRUE(r.Discard(ctx, "api/file.yaml"));
  // HEAD holds file.yaml as a regular file, so the restore puts that in place of the link.
  EXPECT_EQ(MustSh(o, "cat api/file.yaml"), "f\n");
  EXPECT_EQ(outside.Read("secret.txt"), "do not read\n");
}

}  // namespace
}  // namespace corvane::gitx
