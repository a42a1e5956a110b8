/*
 * Runs Git::run against small shell scripts put in place of git, and against the real program
 * where fetch, clone and lookup are concerned. The scripts print their environment, echo their
 * input, fail in a chosen way or hang, so each test sees exactly what the child received and how
 * its end was reported. The hanging ones check elapsed time and then search the process list for
 * survivors. Environment variables and the trusted list belong to the whole process, so tests
 * restore what would harm others and tolerate folders that others have added.
 */
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <thread>

#include "core/base/base64.h"
#include "core/gitx/gitx.h"
#include "core/gitx/testutil.h"
#include "testing/tempdir.h"

namespace corvane::gitx {
namespace {

using testing::MustSh;
using testing::TempDir;

// A stand-in for git that prints its environment, NUL-separated.
std::string envPrinter(const TempDir& dir) {
  // The script ignores its arguments, so "status" and "fetch" below only stand in for a command.
  // NUL separation keeps a value that holds a line break in one piece.
  auto p = dir.Write("fake-git", "#!/bin/sh\nexec env -0\n");
  ::chmod(p.c_str(), 0755);
  return p.string();
}

// A multimap keeps repeated names apart, which lets the test see a variable that was passed twice.
std::multimap<std::string, std::string> parseEnv(const std::string& out) {
  std::multimap<std::string, std::string> m;
  size_t start = 0;
  while (start < out.size()) {
    size_t z = out.find('\0', start);
    // Without a closing NUL, z is npos and the oversized length is clamped by substr, so the rest
    // becomes the last entry. For "A=1" and "B=2", each ended by a NUL, start reaches the size
    // after the second and the loop stops.
    std::string e = out.substr(start, z - start);
    auto eq = e.find('=');
    m.emplace(e.substr(0, eq), eq == std::string::npos ? "" : e.substr(eq + 1));
    if (z == std::string::npos) break;
    start = z + 1;
  }
  return m;
}

TEST(Run, ChildEnvironment) {
  TempDir dir;
  Git g;
  g.Bin = envPrinter(dir);
  ::setenv("GIT_DIR", "/elsewhere", 1);
  ::setenv("LC_ALL", "ru_RU.UTF-8", 1);
  // childEnv reads the environment during this call, so GIT_DIR has to be set only until it
  // returns.
  auto r = g.run(base::Context::Background(), dir.str(), std::nullopt, false, {"status"});
  ::unsetenv("GIT_DIR");
  ASSERT_FALSE(r.err) << r.err->message();
  auto env = parseEnv(r.out);
  for (auto name : {"LC_ALL", "LANG", "GIT_TERMINAL_PROMPT", "GIT_LITERAL_PATHSPECS"}) {
    // LC_ALL comes both from the setenv above and from the fixed entries; a count of 1 shows that
    // the two were merged.
    EXPECT_EQ(env.count(name), 1u) << name;
  }
  EXPECT_EQ(env.find("LC_ALL")->second, "C");
  EXPECT_EQ(env.count("GIT_DIR"), 0u);
  // The trusted list is process-wide and other tests add to it: without any pair, no count.
  if (env.count("GIT_CONFIG_KEY_0") == 0) {
    EXPECT_EQ(env.count("GIT_CONFIG_COUNT"), 0u);
  }

  // Credentials: only network commands carry them; an empty user is sent as oauth2; empty
  // hosts and secrets are skipped. Extra Env wins over the fixed entries.
  g.Env = {"HTTPS_PROXY=http://proxy:1", "GIT_TERMINAL_PROMPT=1"};
  // Only the first entry is complete: the second lacks a host and the third a secret.
  g.Creds = [] {
    return std::vector<HostCred>{{"Git.Example:8443", "", "tok"}, {"", "u", "s"}, {"h", "u", ""}};
  };
  r = g.run(base::Context::Background(), dir.str(), std::nullopt, false, {"status"});
  env = parseEnv(r.out);
  for (const auto& [k, v] : env) {
    if (k.starts_with("GIT_CONFIG_VALUE_")) {
      EXPECT_EQ(v.find("AUTHORIZATION"), std::string::npos);
    }
  }
  EXPECT_EQ(env.find("GIT_TERMINAL_PROMPT")->second, "1");
  EXPECT_EQ(env.find("HTTPS_PROXY")->second, "http://proxy:1");

  // Three calls leave one entry: the first is trimmed, the second repeats it and the third is
  // blank. The blank inside the path stays.
  Trust("  /some/trusted dir  ");
  Trust("/some/trusted dir");
  Trust("   ");
  r = g.run(base::Context::Background(), dir.str(), std::nullopt, true, {"fetch"});
  env = parseEnv(r.out);
  std::string value = "AUTHORIZATION: basic " + base::Base64Encode("oauth2:tok");
  ASSERT_EQ(env.count("GIT_CONFIG_COUNT"), 1u);
  int n = std::stoi(env.find("GIT_CONFIG_COUNT")->second);
  std::vector<std::pair<std::string, std::string>> pairs;
  // Each index below the count must exist, since find()->second has nothing to read for a missing
  // key.
  for (int i = 0; i < n; ++i) {
    pairs.emplace_back(env.find("GIT_CONFIG_KEY_" + std::to_string(i))->second,
                       env.find("GIT_CONFIG_VALUE_" + std::to_string(i))->second);
  }
  // The stall limit and the trusted folders (the blank-trimmed one once), then both
  // credential headers.
  ASSERT_GE(pairs.size(), 3u);
  EXPECT_EQ(std::count(pairs.begin(), pairs.end(),
                       std::pair<std::string, std::string>{"safe.directory", "/some/trusted dir"}),
            1);
  // Credentials are appended after the trusted folders, so the last two pairs are theirs however
  // many folders other tests have added. The host keeps its spelling and port.
  std::vector<std::pair<std::string, std::string>> tail(pairs.end() - 2, pairs.end());
  std::vector<std::pair<std::string, std::string>> want = {
      {"http.https://Git.Example:8443/.extraheader", value},
      {"http.http://Git.Example:8443/.extraheader", value},
  };
  EXPECT_EQ(tail, want);
}

TEST(Run, FailureTexts) {
  TempDir dir;
  Git g;
  auto write = [&](const char* name, const char* body) {
    auto p = dir.Write(name, body);
    ::chmod(p.c_str(), 0755);
    return p.string();
  };
  auto ctx = base::Context::Background();
  // Empty error output: the standard output is the message.
  g.Bin = write("out-only", "#!/bin/sh\necho only on stdout\nexit 3\n");
  auto r = g.run(ctx, "", std::nullopt, false, {"x"});
  ASSERT_TRUE(r.err);
  EXPECT_EQ(r.err->message(), "only on stdout");
  // The message is trimmed but the output is handed back as it was, with its line break.
  EXPECT_EQ(r.out, "only on stdout\n");
  ASSERT_NE(r.err->As<Error>(), nullptr);
  EXPECT_EQ(r.err->As<Error>()->Args, std::vector<std::string>{"x"});
  // Nothing written at all: the exit itself.
  g.Bin = write("silent", "#!/bin/sh\nexit 4\n");
  EXPECT_EQ(g.run(ctx, "", std::nullopt, false, {}).err->message(), "exit status 4");
  // Standard input is fed while the output is read.
  g.Bin = write("cat", "#!/bin/sh\nexec cat\n");
  // 3 << 20 is 3145728 bytes, far more than a pipe holds. If all input were written before any
  // output was read, cat would block on its output and run on its input.
  std::string big(3 << 20, 'x');
  r = g.run(ctx, "", big, false, {});
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.out.size(), big.size());
  // Without input the child reads /dev/null and does not wait.
  r = g.run(ctx, "", std::nullopt, false, {});
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.out, "");
}

// The deadline of 700 ms replaces the network default of five minutes, and the whole process group
// has to end with it.
TEST(Run, ExistingDeadlineIsKeptAndGroupIsKilled) {
  TempDir dir;
  Git g;
  // The child starts a grandchild that would outlive a plain kill of the child.
  auto p = dir.Write("slow", "#!/bin/sh\nsleep 37.5 &\nsleep 37.5\n");
  ::chmod(p.c_str(), 0755);
  g.Bin = p.string();
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), std::chrono::milliseconds(700));
  auto t0 = std::chrono::steady_clock::now();
  auto r = g.run(ctx, "", std::nullopt, true, {});
  auto took = std::chrono::steady_clock::now() - t0;
  ASSERT_TRUE(r.err);
  EXPECT_TRUE(Is(*r.err, errTimeout));
  // Far below the 37.5 seconds of either sleep, so run cannot have waited for the grandchild that
  // still holds the output pipe.
  EXPECT_LT(took, std::chrono::seconds(4));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The brackets keep pgrep from matching the shell that runs it: the pattern finds "sleep 37.5"
  // but not its own text. A nonzero code means no match. The tests use different durations so that
  // they do not find each other's processes.
  EXPECT_NE(testing::Sh("/", "pgrep -f 'slee[p] 37.5'").code, 0) << "a child of the group survived";
}

// A command cancelled by its caller fails as cancelled: what Git printed before it was stopped
// ("Cloning into ...") is no explanation.
TEST(Run, CancelledCommandReportsTheCancellation) {
  TempDir dir;
  Git g;
  auto p = dir.Write("slow", "#!/bin/sh\necho \"Cloning into 'x'...\" >&2\nsleep 38.5\n");
  ::chmod(p.c_str(), 0755);
  g.Bin = p.string();
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  // run blocks this thread, so the cancellation has to come from another one.
  std::thread stopper([cancel = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel();
  });
  auto r = g.run(ctx, "", std::nullopt, true, {"clone"});
  // Joined before the first ASSERT, which may leave the function; destroying a thread that is
  // still joinable ends the process.
  stopper.join();
  ASSERT_TRUE(r.err);
  EXPECT_TRUE(r.err->Is(base::ErrorKind::Cancelled)) << r.err->message();
  EXPECT_EQ(r.err->message().find("Cloning into"), std::string::npos) << r.err->message();
}

// The '#' at the end of the ssh command turns the host and arguments that Git appends into a shell
// comment, so sleep gets only its duration and no connection is tried.
TEST(Run, HangingFetchTimesOutAndCloneLeavesNoFolder) {
  testing::GitKit kit;
  Git g = testutil::MustFind();
  // An ssh that never answers.
  g.Env = {"GIT_SSH_COMMAND=sleep 41.5 #"};
  auto ctx = base::Context::Background();
  Repo repo = testutil::MustOpen(g, kit.Ours());
  MustSh(kit.Ours(), "git remote add hang ssh://git@example.invalid/x.git");
  auto [dctx, cancel] = base::WithTimeout(ctx, std::chrono::seconds(1));
  auto t0 = std::chrono::steady_clock::now();
  auto err = repo.FetchRemote(dctx, "hang");
  ASSERT_FALSE(err);
  EXPECT_TRUE(Is(err.error(), errTimeout));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));

  // A fresh context, because the first one has already expired and would fail the clone before it
  // began.
  auto [cctx, cancel2] = base::WithTimeout(ctx, std::chrono::seconds(1));
  std::string target = kit.Root() + "/cloned";
  auto c = g.Clone(cctx, "ssh://git@example.invalid/x.git", target);
  ASSERT_FALSE(c);
  EXPECT_TRUE(Is(c.error(), errTimeout));
  // Gives the killed processes a moment to disappear before the folder and the process list are
  // checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(std::filesystem::exists(target)) << "a killed clone left its folder";
  EXPECT_NE(testing::Sh("/", "pgrep -f 'slee[p] 41.5'").code, 0);
}

TEST(Run, FindAndVersion) {
  Git g = testutil::MustFind();
  EXPECT_TRUE(g.Bin.starts_with("/"));
  auto v = g.Version(base::Context::Background());
  ASSERT_TRUE(v) << v.error().message();
  EXPECT_TRUE(v->starts_with("git version")) << *v;

  // Copied into a string because setenv may invalidate what getenv returned. PATH is restored
  // before the assertions, so a failing one does not leave later tests without Git.
  std::string saved = std::getenv("PATH");
  ::setenv("PATH", "/nonexistent", 1);
  auto none = Find();
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_FALSE(none);
  EXPECT_TRUE(Is(none.error(), ErrGitNotFound));
  EXPECT_EQ(none.error().message(), "GIT_NOT_FOUND");
}

}  // namespace
}  // namespace corvane::gitx
