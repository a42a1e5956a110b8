/*
 * Checks how environments are split between their YAML files and the secret store. Each test works
 * through EnvFixture, which opens a workspace over a file-backed store, and then looks at the
 * collection folder and at the store directly, without going through the workspace. RefusingStore
 * wraps the same store to make a save fail at a chosen secret. The last test creates environments
 * from several threads at once to check that each gets a file of its own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "core/collection/jsonform.h"
#include "core/i18n/i18n.h"
#include "core/workspace/testutil.h"

namespace corvane::workspace {
namespace {

using collection::Environment;
using collection::Variable;
using test::Fixture;
namespace fs = std::filesystem;

// A file-backed store that refuses one chosen Set call (counted from 1).
class RefusingStore : public secrets::Store {
 public:
  RefusingStore(std::shared_ptr<const secrets::Store> inner, int refuse) : inner_(std::move(inner)), refuse_(refuse) {}
  base::Status Delete(std::string_view scope, std::string_view name) const override { return inner_->Delete(scope, name); }
  std::optional<std::string> Get(std::string_view scope, std::string_view name) const override {
    return inner_->Get(scope, name);
  }
  base::Status Set(std::string_view scope, std::string_view name, std::string_view value) const override {
    // The refused call never reaches the inner store, and later calls pass again because the count
    // moves on. The counter is atomic and mutable since Set is const and a store may be shared
    // between threads.
    if (++calls_ == refuse_) return base::Fail("keyring locked");
    return inner_->Set(scope, name, value);
  }

 private:
  std::shared_ptr<const secrets::Store> inner_;
  int refuse_;
  mutable std::atomic<int> calls_{0};
};

// Writes corvane.yaml by hand instead of calling Init, so a test can tell whether an environments
// folder was created by the code it checks. The store is kept at hand to read it past the
// workspace.
struct EnvFixture : Fixture {
  std::shared_ptr<const secrets::Store> store;
  std::shared_ptr<Workspace> ws;

  EnvFixture() {
    coll.Write("corvane.yaml", "version: 1\nname: Shop\n");
    store = secrets::NewFileStore(state.path() / "secrets.json");
    ws = *Workspace::Open(coll.str(), store, state.str());
  }
  // Uses the workspace's own Dir, the value it builds its scopes from; another spelling of the
  // same folder could give another scope.
  std::string Scope(std::string_view file) const { return secrets::Scope(ws->Dir, file); }
};

TEST(Environments, SecretGoesToTheStoreAndMovesBackWhenUnmarked) {
  EnvFixture f;
  auto saved = f.ws->SaveEnvironment(Environment{"", "  Dev ", "", {{"token", "s3cret", true}, {" host ", "api.test", false}, {"  ", "dropped", false}}});
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(saved->FileName, "dev.yaml");
  EXPECT_EQ(saved->Name, "Dev");
  // The caller gets the secret's value back even though the file does not hold it. The name " host
  // " is trimmed, and the variable with a blank name is gone.
  EXPECT_EQ(saved->Variables, (std::vector<Variable>{{"token", "s3cret", true}, {"host", "api.test", false}}));
  EXPECT_EQ(collection::ToJSON(*saved),
            R"({"fileName":"dev.yaml","name":"Dev","variables":[{"name":"token","value":"s3cret","secret":true},)"
            R"({"name":"host","value":"api.test","secret":false}]})");
  // The file lists the secret's name but not its value.
  std::string file = f.coll.Read("environments/dev.yaml");
  EXPECT_NE(file.find("token"), std::string::npos);
  EXPECT_EQ(file.find("s3cret"), std::string::npos) << file;
  EXPECT_EQ(f.store->Get(f.Scope("dev.yaml"), "token"), "s3cret");
  // The secrets file is the store's, not the collection's.
  EXPECT_EQ(f.state.Read("secrets.json").find("api.test"), std::string::npos);

  auto envs = f.ws->Environments();
  ASSERT_EQ(envs.size(), 1u);
  EXPECT_EQ(envs[0].Variables[0], (Variable{"token", "s3cret", true}));

  // Unmarked: the value is written into the file and the store forgets it.
  auto again = f.ws->SaveEnvironment(Environment{"dev.yaml", "Dev", "", {{"token", "s3cret", false}, {"host", "api.test", false}}});
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_NE(f.coll.Read("environments/dev.yaml").find("s3cret"), std::string::npos);
  EXPECT_EQ(f.store->Get(f.Scope("dev.yaml"), "token"), std::nullopt);

  // A second new Dev gets a file of its own; a secret without a stored value reads empty.
  auto second = f.ws->SaveEnvironment(Environment{"", "Dev", "", {{"key", "v", true}}});
  ASSERT_TRUE(second);
  // dev.yaml is taken, so the new environment must not overwrite it.
  EXPECT_EQ(second->FileName, "dev-2.yaml");
  // Removed past the workspace, so the file still marks key as secret while the store has nothing
  // for it.
  ASSERT_TRUE(f.store->Delete(f.Scope("dev-2.yaml"), "key"));
  envs = f.ws->Environments();
  ASSERT_EQ(envs.size(), 2u);
  // Searches by file name, so the order of the listing does not matter.
  for (const Environment& e : envs) {
    if (e.FileName == "dev-2.yaml") {
      EXPECT_EQ(e.Variables[0].Value, "");
    }
  }
  test::ExpectClean(*f.ws);
}

TEST(Environments, DeleteRemovesFileSecretsAndCurrentValues) {
  EnvFixture f;
  ASSERT_TRUE(f.ws->SaveEnvironment(Environment{"", "Dev", "", {{"token", "s3cret", true}}}));
  ASSERT_TRUE(f.ws->Current->Set("env:dev.yaml", {{"token", "changed"}}));
  // A second environment's values, which must survive: only the deleted file's key is cleared.
  ASSERT_TRUE(f.ws->Current->Set("env:other.yaml", {{"x", "1"}}));

  ASSERT_TRUE(f.ws->DeleteEnvironment("dev.yaml"));
  EXPECT_FALSE(fs::exists(f.coll.path() / "environments/dev.yaml"));
  EXPECT_EQ(f.store->Get(f.Scope("dev.yaml"), "token"), std::nullopt);
  EXPECT_TRUE(f.ws->Current->Get("env:dev.yaml").empty());
  EXPECT_FALSE(f.ws->Current->Get("env:other.yaml").empty());
  EXPECT_TRUE(f.ws->Environments().empty());
  // Its file already gone: still no failure.
  EXPECT_TRUE(f.ws->DeleteEnvironment("dev.yaml"));
}

TEST(Environments, RefusedSecretStopsTheSave) {
  EnvFixture f;
  // With 2, the secret a is stored, b is refused and c is never tried.
  auto refusing = std::make_shared<RefusingStore>(f.store, 2);
  // A second workspace over the same folders, so the failures stay out of f.ws and f.store shows
  // what really arrived.
  auto ws = *Workspace::Open(f.coll.str(), refusing, f.state.str());
  auto saved = ws->SaveEnvironment(Environment{"", "Dev", "", {{"a", "1", true}, {"b", "2", true}, {"c", "3", true}}});
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().message().find("\"b\""), std::string::npos) << saved.error().message();
  EXPECT_NE(saved.error().message().find("keyring locked"), std::string::npos);
  // Secrets stored before the refusal are not taken back.
  EXPECT_EQ(f.store->Get(f.Scope("dev.yaml"), "a"), "1");
  EXPECT_EQ(f.store->Get(f.Scope("dev.yaml"), "c"), std::nullopt);
  EXPECT_FALSE(fs::exists(f.coll.path() / "environments/dev.yaml"));

  // Over an existing file: the file stays as it was.
  ASSERT_TRUE(f.ws->SaveEnvironment(Environment{"prod.yaml", "Prod", "", {{"x", "plain", false}}}));
  std::string before = f.coll.Read("environments/prod.yaml");
  // A new RefusingStore starts counting at 1, so again the second secret is the one that fails.
  auto ws2 = *Workspace::Open(f.coll.str(), std::make_shared<RefusingStore>(f.store, 2), f.state.str());
  EXPECT_FALSE(ws2->SaveEnvironment(Environment{"prod.yaml", "Prod", "", {{"a", "1", true}, {"b", "2", true}}}));
  EXPECT_EQ(f.coll.Read("environments/prod.yaml"), before);
}

TEST(Environments, RefusedNamesAndDefaultName) {
  EnvFixture f;
  struct Case {
    std::string file, name, want;
  };
  const std::string badFile = "некорректное имя файла окружения";
  // The NUL case passes its length, 9, explicitly; without it the string would end after "de". The
  // last case has a valid file but a blank name, which is an error for an existing environment and
  // not a reason to use the default.
  for (const Case& c : {Case{"dev.yml", "Dev", badFile}, Case{"sub/dev.yaml", "Dev", badFile},
                        Case{"sub\\dev.yaml", "Dev", badFile}, Case{std::string("de\0v.yaml", 9), "Dev", badFile},
                        Case{"dev.yaml", "  ", "имя не может быть пустым"}}) {
    auto r = f.ws->SaveEnvironment(Environment{c.file, c.name, "", {{"s", "v", true}}});
    ASSERT_FALSE(r) << c.file;
    EXPECT_EQ(r.error().message(), c.want) << c.file;
  }
  // All checks come before the first write, so the refused saves left neither a folder nor a
  // stored secret.
  EXPECT_FALSE(fs::exists(f.coll.path() / "environments"));
  EXPECT_EQ(f.store->Get(f.Scope("dev.yaml"), "s"), std::nullopt);
  for (std::string bad : {std::string(), std::string("a/b.yaml"), std::string("a\\b"), std::string("x\0.yaml", 7)}) {
    auto st = f.ws->DeleteEnvironment(bad);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), badFile);
  }

  // Set by hand around the one call that picks the default name, and set back before the
  // assertion, which could otherwise leave the test with English still on.
  i18n::SetLanguage("en");
  auto r = f.ws->SaveEnvironment(Environment{"", " ", "#f00", {}});
  i18n::SetLanguage("ru");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->Name, "New Environment");
  EXPECT_EQ(r->FileName, "new-environment.yaml");
  EXPECT_EQ(r->Color, "#f00");
}

TEST(Environments, ConcurrentNewEnvironmentsGetDistinctFiles) {
  EnvFixture f;
  // One slot per thread, so the results need no lock.
  std::vector<std::string> names(6);
  {
    // The inner block ends by joining the threads, so names is complete before it is read.
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < names.size(); ++i) {
      // The index is captured by value because the loop goes on changing its own.
      threads.emplace_back([&, i] {
        auto r = f.ws->SaveEnvironment(Environment{"", "Dev", "", {{"k", std::to_string(i), true}}});
        if (r) names[i] = r->FileName;
      });
    }
  }
  std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(distinct.size(), names.size());
  // A single failed save would leave one empty name, which still counts as distinct, so the size
  // check alone would miss it.
  EXPECT_FALSE(distinct.contains(""));
  EXPECT_EQ(f.ws->Environments().size(), names.size());
}

}  // namespace
}  // namespace corvane::workspace
