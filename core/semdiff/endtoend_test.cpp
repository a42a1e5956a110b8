// A conflict settled end to end: the other person's push, our pull stopping in conflict, the
// field-level merge with a chosen side, the resolution and the merge commit, then the change
// described in words.

#include <gtest/gtest.h>

#include "core/gitx/gitx.h"
#include "core/i18n/i18n.h"
#include "core/merge/merge.h"
#include "core/semdiff/semdiff.h"
#include "testing/gitkit.h"

namespace corvane::semdiff {
namespace {

using testing::MustSh;

TEST(EndToEnd, PullConflictMergeResolveContinueDescribe) {
  testing::GitKit kit;
  auto git = gitx::Find();
  ASSERT_TRUE(git);
  auto ctx = base::Context::Background();
  std::string o = kit.Ours();
  const std::string base =
      "name: Get user\nmethod: GET\nurl: /users/1\nheaders:\n  - name: Accept\n    value: application/json\n";
  kit.Write(o, "api/get-user.yaml", base);
  MustSh(o, "git add -A && git commit -qm base && git push -q");
  MustSh(kit.Theirs(), "git pull -q");
  // They change the address and the header; we change the address too.
  kit.Write(kit.Theirs(), "api/get-user.yaml",
            "name: Get user\nmethod: GET\nurl: /users/2\nheaders:\n  - name: Accept\n    value: text/plain\n");
  MustSh(kit.Theirs(), "git commit -qam theirs && git push -q");
  kit.Write(o, "api/get-user.yaml",
            "name: Get user\nmethod: GET\nurl: /v2/users/1\nheaders:\n  - name: Accept\n    value: application/json\n");
  MustSh(o, "git commit -qam ours");

  auto repo = git->Open(ctx, o + "/api");
  ASSERT_TRUE(repo) << repo.error().message();
  ASSERT_TRUE(repo->Pull(ctx));
  auto st = repo->Status(ctx);
  ASSERT_TRUE(st->merging);
  ASSERT_EQ(st->conflicts.size(), 1u);

  auto cf = repo->Conflict(ctx, "api/get-user.yaml");
  ASSERT_TRUE(cf);
  ASSERT_TRUE(cf->hasBase && cf->hasOurs && cf->hasTheirs);
  auto merged = merge::File(cf->relPath, cf->base, cf->ours, cf->theirs, {{"url", "theirs"}});
  ASSERT_TRUE(merged) << merged.error().message();
  ASSERT_EQ(merged->Conflicts.size(), 1u);
  EXPECT_EQ(merged->Conflicts[0].Path, "url");
  EXPECT_FALSE(gitx::HasConflictMarkers(merged->Content));

  ASSERT_TRUE(repo->Resolve(ctx, "api/get-user.yaml", merged->Content, false));
  ASSERT_TRUE(repo->ContinueMerge(ctx));
  EXPECT_FALSE(repo->Status(ctx)->merging);
  EXPECT_EQ(MustSh(o, "git show HEAD:api/get-user.yaml"),
            "name: Get user\nmethod: GET\nurl: /users/2\nheaders:\n  - name: Accept\n    value: text/plain\n");

  // The merge commit against its first parent: what the other person brought in, in words.
  auto d = repo->CommitDiff(ctx, "HEAD", "api/get-user.yaml");
  ASSERT_TRUE(d);
  i18n::SetLanguage("en");
  File f = Describe("get-user.yaml", d->old, d->new_);
  i18n::SetLanguage("ru");
  std::vector<std::string> texts;
  for (const auto& c : f.changes) texts.push_back(c.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"URL: /v2/users/1 → /users/2", "header Accept changed"}));
}

}  // namespace
}  // namespace corvane::semdiff
