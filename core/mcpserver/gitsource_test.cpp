// Git addresses, clone folders, and open_collection against a real git server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/appstate/appstate.h"
#include "core/base/fsutil.h"
#include "core/mcpserver/mcpserver.h"
#include "core/secrets/secrets.h"
#include "testing/gitkit.h"
#include "testing/tempdir.h"

namespace corvane::mcpserver {
namespace {

// Each row gives the three inputs and then the three expected parts. The rows cover both link
// styles, a bad escape that falls back to the root, explicit arguments that beat the link or the
// fragment, and addresses that must come back unchanged.
TEST(GitSource, ParseGitURL) {
  struct Case {
    std::string url, branch, folder;
    std::string repo, wantBranch, wantFolder;
  } cases[] = {
      {"https://github.com/o/r/tree/develop/collection", "", "", "https://github.com/o/r", "develop", "collection"},
      {"https://gitlab.com/g/sub/r/-/tree/main/docs/api/", "", "", "https://gitlab.com/g/sub/r", "main", "docs/api"},
      {"https://gitlab.com/g/r/-/tree/main", "", "", "https://gitlab.com/g/r", "main", ""},
      {"https://h/o/r/tree/dev/a%20b", "", "", "https://h/o/r", "dev", "a b"},
      {"https://h/o/r/tree/dev/a%zz", "", "", "https://h/o/r", "dev", ""},
      {"https://h/o/r/tree/dev/x", "mine", "/own/", "https://h/o/r", "mine", "own"},
      {"  https://h/o/r.git#feature ", "", "", "https://h/o/r.git", "feature", ""},
      {"https://h/o/r.git#feature", "explicit", "", "https://h/o/r.git", "explicit", ""},
      {"https://h/o/r/", "", "", "https://h/o/r/", "", ""},
      {"git@host:group/repo.git", "", "", "git@host:group/repo.git", "", ""},
  };
  for (const auto& c : cases) {
    auto t = parseGitURL(c.url, c.branch, c.folder);
    // The address is printed on failure because it is the only thing that tells the rows apart.
    EXPECT_EQ(t.repository, c.repo) << c.url;
    EXPECT_EQ(t.branch, c.wantBranch) << c.url;
    EXPECT_EQ(t.folder, c.wantFolder) << c.url;
  }
}

// The rows pin the folder names on disk: a change in the mapping would leave existing clones
// unused and fetch them again. They also show that a login is dropped, that dot elements can't
// climb and that a branch is a suffix of the last element.
TEST(GitSource, CloneDir) {
  struct Case {
    std::string repo, branch, want;
  } cases[] = {
      {"https://github.com/o/r.git", "", "/s/repos/github.com/o/r"},
      {"https://github.com/o/r", "develop", "/s/repos/github.com/o/r@develop"},
      {"http://127.0.0.1:8080/team/api.git/", "feat/x y", "/s/repos/127.0.0.1_8080/team/api@feat_x_y"},
      {"https://u:tok@h/o/r", "", "/s/repos/h/o/r"},
      {"git@host:group/repo.git", "", "/s/repos/host/group/repo"},
      {"https://h/../../etc/./x", "", "/s/repos/h/_/_/etc/x"},
      {"../../x", "..", "/s/repos/_/_/x@.."},
      {"plain", "", "/s/repos/plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(cloneDir("/s", c.repo, c.branch), c.want) << c.repo;
}

// The steps build on each other and share one state folder: the first call clones, later ones
// update that clone, and the listing and the link check need it to be there. Moving a step changes
// which path of openCollection it runs through.
TEST(GitSource, OpenCollectionOverHTTP) {
  auto git = gitx::Find();
  ASSERT_TRUE(git) << "git is needed";
  testing::TempDir srvRoot, work, state;
  testing::MustSh(srvRoot.str(), "git init -q --bare -b main team.git");
  // The collection exists only on develop, while main holds just a README. Finding it therefore
  // proves that the branch of the link was checked out.
  testing::MustSh(work.str(),
                  "git clone -q " + srvRoot.str() + "/team.git c && cd c && git checkout -q -b main && "
                  "echo hi > README.md && git add . && git commit -qm first && git push -q origin main && "
                  "git checkout -q -b develop && mkdir collection && "
                  "printf 'version: 1\\nname: Team API\\n' > collection/corvane.yaml && git add . && "
                  "git commit -qm api && git push -q origin develop");
  testing::GitHTTPServer srv(srvRoot.str(), {.user = "ann", .password = "s3cret"});

  // The login comes from the desktop program's settings and its secret store.
  state.Write("config.json", R"({"gitCreds": [{"host": ")" + srv.HostPort() + R"(", "user": "ann"}]})");
  // Stored under the server's host and port, the same key the settings entry above uses, so the
  // two halves of the login belong together.
  ASSERT_TRUE(secrets::NewFileStore(state.path() / "secrets.json")->Set("git-cred", srv.HostPort(), "s3cret"));
  auto agentSecrets = std::make_shared<AgentSecrets>(state.str());

  Server s;
  // Nothing creates this folder, so the only collection the test can find is the one it clones.
  s.Project = work.str() + "/empty";
  s.StateDir = state.str();
  s.App = false;
  // A function rather than a ready object: the tools call it each time they need Git.
  s.Git = [&] { return appstate::Git(state.str(), agentSecrets); };
  auto ctx = base::Context::Background();
  std::string base = srv.URL("team.git");
  std::string link = base + "/tree/develop/collection";
  auto first = s.openCollection(ctx, R"({"url":")" + link + R"("})");
  ASSERT_TRUE(first) << first.error().message();
  // Computed from the plain address and the branch, not from the link, because parseGitURL splits
  // the link into these two before the folder is chosen.
  std::string clone = cloneDir(state.str(), base, "develop");
  auto doc = nlohmann::json::parse(*first);
  EXPECT_EQ(doc["notes"], nlohmann::json::array({"cloned into " + clone}));
  ASSERT_EQ(doc["opened"].size(), 1u);
  EXPECT_EQ(doc["opened"][0]["id"], "team-api");
  // The entry holds the canonical path, so the expected one goes through canon too; a temporary
  // folder may itself be reached through a link.
  EXPECT_EQ(doc["opened"][0]["path"], canon(clone + "/collection"));
  EXPECT_TRUE(clone.ends_with("/team@develop")) << clone;

  // The same link again finds .git in the clone folder, so this call goes through fetch and pull.
  auto again = s.openCollection(ctx, R"({"url":")" + link + R"("})");
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(nlohmann::json::parse(*again)["notes"], nlohmann::json::array({"updated from the server"}));

  // Without a Git identity the update fails, told in words rather than as the desktop's code.
  Server noId;
  noId.StateDir = state.str();
  noId.App = false;
  noId.Git = [&] {
    auto g = appstate::Git(state.str(), agentSecrets);
    // With an empty global configuration and the system one switched off, Git has no user name or
    // e-mail address to find.
    if (g) g->Env = {"GIT_CONFIG_GLOBAL=/dev/null", "GIT_CONFIG_NOSYSTEM=1"};
    return g;
  };
  // The call still succeeds: the fetch works, the pull fails, and that failure becomes a note
  // beside the local copy.
  auto noIdentity = noId.openCollection(ctx, R"({"url":")" + link + R"("})");
  ASSERT_TRUE(noIdentity) << noIdentity.error().message();
  EXPECT_EQ(nlohmann::json::parse(*noIdentity)["notes"][0],
            "could not update the local copy: Git has no user name and e-mail address for commits: "
            "set them with git config --global user.name and user.email");

  auto listed = nlohmann::json::parse(*s.listCollections(ctx, "{}"));
  // Three calls opened the same folder, and it is still listed once.
  ASSERT_EQ(listed["collections"].size(), 1u);
  EXPECT_EQ(listed["collections"][0]["branch"], "develop");
  EXPECT_EQ(listed["collections"][0]["remote"], base);
  // With a single collection there is no choice to make, so it is the default.
  EXPECT_EQ(listed["default"], canon(clone + "/collection"));

  // A different branch means a different clone folder, so this is a fresh clone whose checkout
  // then fails.
  auto missing = s.openCollection(ctx, R"({"url":")" + base + R"(", "branch": "nope"})");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("branch \"nope\": ")) << missing.error().message();
  // The clone was made before the checkout failed, so this checks that it was removed again.
  EXPECT_FALSE(std::filesystem::exists(cloneDir(state.str(), base, "nope")));

  // The link sits inside the clone but leads to the work folder, so only the comparison of
  // resolved paths can reject it. The other name, "../x", already fails on its text.
  std::filesystem::create_directory_symlink(work.str(), clone + "/link");
  for (std::string folder : {"../x", "link"}) {
    auto outside = s.openCollection(
        ctx, R"({"url":")" + base + R"(", "branch": "develop", "folder": ")" + folder + R"("})");
    ASSERT_FALSE(outside) << folder;
    EXPECT_EQ(outside.error().message(), "folder must be inside the repository");
  }

  // Without the login the clone fails, and the address in the message carries no credentials.
  Server anon;
  anon.StateDir = state.str();
  anon.Git = [&] { return appstate::Git(state.str(), nullptr); };
  std::string withToken = "http://ann:tok3n@" + srv.HostPort() + "/team.git";
  // Branch main has no clone yet, so this call has to clone. With develop it would find the
  // existing folder, since the login is not part of its name, and the refusal would be only a
  // note.
  auto denied = anon.openCollection(ctx, R"({"url":")" + withToken + R"(", "branch": "main"})");
  ASSERT_FALSE(denied);
  // Only the start is compared, because a hint about adding a login in the app follows the
  // server's message.
  EXPECT_TRUE(denied.error().message().starts_with("git clone: the Git server " + srv.HostPort() +
                                                    " asks for a login: "))
      << denied.error().message();
  // The bare code is meant for the desktop program; an agent must get the sentence instead.
  EXPECT_EQ(denied.error().message().find("GIT_AUTH_REQUIRED"), std::string::npos);
  EXPECT_EQ(denied.error().message().find("tok3n"), std::string::npos) << denied.error().message();
}

}  // namespace
}  // namespace corvane::mcpserver
