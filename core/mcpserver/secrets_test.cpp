/*
 * Checks how a variable name becomes its environment key, and in which order a secret is looked
 * up: the process environment first, then the store in the state folder, with the GitHub and Git
 * scopes answered from the store alone.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/mcpserver/mcpserver.h"
#include "core/secrets/secrets.h"
#include "testing/tempdir.h"

namespace corvane::mcpserver {
namespace {

TEST(AgentSecrets, EnvKey) {
  EXPECT_EQ(EnvKey("api-key"), "CORVANE_VAR_API_KEY");
  EXPECT_EQ(EnvKey("a..b"), "CORVANE_VAR_A_B");
  EXPECT_EQ(EnvKey("Token2"), "CORVANE_VAR_TOKEN2");
  EXPECT_EQ(EnvKey("-x-"), "CORVANE_VAR__X_");
  // Eight UTF-8 bytes, none an ASCII letter or digit, form one run and so add one underscore to
  // the one that ends the prefix.
  EXPECT_EQ(EnvKey("ключ"), "CORVANE_VAR__");
}

TEST(AgentSecrets, EnvironmentThenDesktopStore) {
  testing::TempDir state;
  auto file = secrets::NewFileStore(state.path() / "secrets.json");
  ASSERT_TRUE(file->Set("scopeA/local.yaml", "api-key", "from-store"));
  ASSERT_TRUE(file->Set("scopeA/local.yaml", "other", "stored"));
  ASSERT_TRUE(file->Set("github", "token", "ghp_stored"));
  ASSERT_TRUE(file->Set("git-cred", "token", "cred_stored"));
  ::setenv("CORVANE_VAR_API_KEY", "", 1);
  ::setenv("CORVANE_VAR_TOKEN", "from-env", 1);

  AgentSecrets s(state.str());
  // A variable that is set but empty still counts as found, so "from-store" must not come back.
  EXPECT_EQ(s.Get("scopeA/local.yaml", "api-key"), std::optional<std::string>(""));
  EXPECT_EQ(s.Get("any/other.yaml", "token"), std::optional<std::string>("from-env"));
  EXPECT_EQ(s.Get("scopeA/local.yaml", "other"), std::optional<std::string>("stored"));
  EXPECT_EQ(s.Get("github", "token"), std::optional<std::string>("ghp_stored"));
  EXPECT_EQ(s.Get("git-cred", "token"), std::optional<std::string>("cred_stored"));
  EXPECT_EQ(s.Get("scopeA/local.yaml", "absent"), std::nullopt);

  // Writes report success and change nothing, which the reads through file confirm.
  EXPECT_TRUE(s.Set("scopeA/local.yaml", "other", "changed"));
  EXPECT_TRUE(s.Delete("github", "token"));
  EXPECT_EQ(file->Get("scopeA/local.yaml", "other"), std::optional<std::string>("stored"));
  EXPECT_EQ(file->Get("github", "token"), std::optional<std::string>("ghp_stored"));
  ::unsetenv("CORVANE_VAR_API_KEY");
  ::unsetenv("CORVANE_VAR_TOKEN");
}

}  // namespace
}  // namespace corvane::mcpserver
