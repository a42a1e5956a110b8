/*
 * Exercises the store against real files in temporary folders. A typical test changes values
 * through one store, then reads the raw file or opens a second store on the same path, which shows
 * what survives a restart as opposed to what lives only in memory. The failure test forks a child
 * so that a file size limit affects that process alone.
 */
#include "core/workspace/overrides.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "testing/filemode.h"
#include "testing/tempdir.h"

namespace corvane::workspace {
namespace {

namespace fs = std::filesystem;

TEST(Overrides, SavesSortedScopesAndDropsEmptyOnes) {
  testing::TempDir tmp;
  std::string path = (tmp.path() / "current" / "k.json").string();
  Overrides o(path);
  EXPECT_FALSE(fs::exists(path));  // nothing is written before a change
  ASSERT_TRUE(o.Set("globals", {{"b", "2"}, {"a", "1"}}));
  ASSERT_TRUE(o.Set("collection", {{"x", "y"}}));
  ASSERT_TRUE(o.Set("env:dev.yaml", {{"token", "t"}}));
  // The scopes were set in another order. Both levels are sorted maps, so the text is stable and
  // can be compared whole.
  EXPECT_EQ(tmp.Read("current/k.json"),
            "{\n  \"collection\": {\n    \"x\": \"y\"\n  },\n  \"env:dev.yaml\": {\n    \"token\": \"t\"\n  },\n"
            "  \"globals\": {\n    \"a\": \"1\",\n    \"b\": \"2\"\n  }\n}\n");
  EXPECT_EQ(testing::ModeOf(path), 0600u);
  EXPECT_EQ(testing::ModeOf(tmp.path() / "current"), 0700u);

  // An empty map removes only its scope.
  ASSERT_TRUE(o.Set("collection", {}));
  // A new store has only the file to go by, so this checks what was saved rather than what the
  // first store remembers.
  EXPECT_EQ(Overrides(path).All(),
            (std::map<std::string, Values>{{"env:dev.yaml", {{"token", "t"}}}, {"globals", {{"a", "1"}, {"b", "2"}}}}));

  ASSERT_TRUE(o.Clear("globals"));
  EXPECT_EQ(Overrides(path).All().size(), 1u);
  ASSERT_TRUE(o.Clear(""));
  EXPECT_TRUE(o.All().empty());
  EXPECT_EQ(tmp.Read("current/k.json"), "{}\n");
}

TEST(Overrides, MemoryOnlyValuesNeverReachTheFile) {
  testing::TempDir tmp;
  std::string path = tmp.str() + "/c.json";
  Overrides o(path);
  ASSERT_TRUE(o.Set("env:dev.yaml", {{"secret", "s3"}, {"plain", "p"}}, {"secret"}));
  EXPECT_EQ(o.Get("env:dev.yaml"), (Values{{"secret", "s3"}, {"plain", "p"}}));
  EXPECT_EQ(tmp.Read("c.json").find("s3"), std::string::npos);
  // The first store still returns both values; the second never sees the secret, because it was
  // left out of the file.
  EXPECT_EQ(Overrides(path).Get("env:dev.yaml"), (Values{{"plain", "p"}}));

  // A scope holding only memory-only values is not written at all.
  ASSERT_TRUE(o.Set("env:prod.yaml", {{"secret", "s4"}}, {"secret"}));
  EXPECT_EQ(tmp.Read("c.json").find("prod"), std::string::npos);
  // Another change elsewhere keeps the memory-only marks.
  ASSERT_TRUE(o.Set("globals", {{"g", "1"}}));
  // Each save rewrites all scopes, so changing "globals" writes "env:dev.yaml" again and would
  // expose its secret if the marks were lost.
  EXPECT_EQ(tmp.Read("c.json").find("s3"), std::string::npos);
  EXPECT_EQ(o.Get("env:prod.yaml"), (Values{{"secret", "s4"}}));
}

TEST(Overrides, BadFilesGiveAnEmptyStoreThatTheNextChangeOverwrites) {
  // The last text is a valid object, yet it yields nothing: "a" is not an object, and the only
  // value in "b" is a number.
  for (std::string_view content : {"null", "[1,2]", "{broken", "", "{\"a\": 1, \"b\": {\"x\": 2}}"}) {
    testing::TempDir tmp;
    tmp.Write("c.json", content);
    Overrides o(tmp.str() + "/c.json");
    EXPECT_TRUE(o.All().empty()) << content;
    ASSERT_TRUE(o.Set("globals", {{"a", "1"}}));
    EXPECT_EQ(tmp.Read("c.json"), "{\n  \"globals\": {\n    \"a\": \"1\"\n  }\n}\n") << content;
  }
}

TEST(Overrides, MemoryOnlyStoreKeepsValuesAndWritesNothing) {
  Overrides o("");
  ASSERT_TRUE(o.Set("globals", {{"a", "1"}}));
  EXPECT_EQ(o.Get("globals"), (Values{{"a", "1"}}));
  EXPECT_TRUE(o.Get("missing").empty());
  EXPECT_TRUE(o.Clear("globals"));
  EXPECT_TRUE(o.All().empty());
}

TEST(Overrides, FailedSaveKeepsTheChangeAndThePreviousFile) {
  testing::TempDir tmp;
  std::string path = tmp.str() + "/c.json";
  {
    // The inner block writes a good file first, so there is a previous version to compare with
    // after the failed save.
    Overrides o(path);
    ASSERT_TRUE(o.Set("globals", {{"a", "1"}}));
  }
  std::string before = tmp.Read("c.json");

  // A child whose file size limit is far below the new content: its write stops part way.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past 64 bytes returns an error instead of killing the child,
    // so Set can report the failure.
    rlimit lim{64, 64};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    Overrides o(path);
    // The child's outcome travels back in its exit status, because expectations recorded in the
    // child would not reach the parent.
    bool failed = !o.Set("globals", {{"a", std::string(4096, 'x')}});
    bool kept = o.Get("globals").at("a").size() == 4096;
    ::_exit(failed && kept ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(tmp.Read("c.json"), before);
  // A failed save must also clean up its temporary file.
  for (const auto& e : fs::directory_iterator(tmp.path())) {
    EXPECT_FALSE(e.path().filename().string().starts_with(".tmp-")) << e.path();
  }

  // A folder that cannot be made fails too; the value stays for the next save.
  tmp.Write("blocker", "");
  // "blocker" is a regular file, so no folder can be made under that path and save fails before it
  // writes anything.
  Overrides o(tmp.str() + "/blocker/c.json");
  EXPECT_FALSE(o.Set("globals", {{"a", "1"}}));
  EXPECT_EQ(o.Get("globals"), (Values{{"a", "1"}}));
}

}  // namespace
}  // namespace corvane::workspace
