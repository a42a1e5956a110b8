/*
 * Checks how the variable layers are built from the files, the stored secret and the current
 * values, and what a script's changes leave behind. The tests about persisting take layers from
 * NewVars, edit them as a script would and hand them to PersistVars. An edit alone stores nothing:
 * the layer's Changed flag has to be set too. Results are read from Current, from a second
 * workspace on the same folders, or from the current values file itself.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/workspace/testutil.h"

namespace corvane::workspace {
namespace {

using test::Fixture;

// Gives the layers something to override: x is set in both a and a/b, and token has no value in
// its file, only in the secret store.
struct LayerFixture : Fixture {
  std::shared_ptr<Workspace> ws;

  LayerFixture() {
    coll.Write("corvane.yaml",
               "version: 1\nname: Shop\nvariables:\n  - name: base\n    value: file\n  - name: keep\n    value: \"1\"\n");
    coll.Write("a/folder.yaml", "name: A\nvariables:\n  - name: x\n    value: outer\n  - name: y\n    value: a\n");
    coll.Write("a/b/folder.yaml", "name: B\nvariables:\n  - name: x\n    value: inner\n  - name: \"\"\n    value: no\n");
    coll.Write("a/b/get.yaml", "name: Get\nmethod: GET\nurl: http://x.test\n");
    coll.Write("environments/dev.yaml",
               "name: Dev\nvariables:\n  - name: host\n    value: file.test\n  - name: token\n    secret: true\n");
    ws = Open();
    // The scope is built from ws->Dir, so the secret can be stored only once the workspace is
    // open.
    auto store = secrets::NewFileStore(state.path() / "secrets.json");
    EXPECT_TRUE(store->Set(secrets::Scope(ws->Dir, "dev.yaml"), "token", "s3"));
  }
  // Text of the current values file, or "" while its folder doesn't exist.
  std::string CurrentFile() const {
    return std::filesystem::exists(state.path() / "current") ? state.Read("current/" + StateKey(ws->Dir) + ".json") : "";
  }
};

TEST(Layers, BuiltFromFilesSecretsAndCurrentValues) {
  LayerFixture f;
  ASSERT_TRUE(f.ws->Current->Set("env:dev.yaml", {{"host", "over.test"}}));
  ASSERT_TRUE(f.ws->Current->Set("collection", {{"base", "current"}}));
  ASSERT_TRUE(f.ws->Current->Set("globals", {{"g", "1"}}));

  script::Vars v = f.ws->NewVars("dev.yaml");
  EXPECT_EQ(v.Environment.Values, (vars::Map{{"host", "over.test"}, {"token", "s3"}}));
  EXPECT_EQ(v.Collection.Values, (vars::Map{{"base", "current"}, {"keep", "1"}}));
  EXPECT_EQ(v.Globals.Values, (vars::Map{{"g", "1"}}));
  // NewVars is given no request path, so it leaves the folder layer unset; VarsFor adds it.
  EXPECT_FALSE(v.Folder);
  EXPECT_FALSE(v.Environment.Changed || v.Collection.Changed || v.Globals.Changed);

  // No environment, or one that matches no file: only its current values.
  script::Vars none = f.ws->NewVars("");
  EXPECT_TRUE(none.Environment.Values.empty());
  EXPECT_EQ(none.Collection.Values.at("base"), "current");
  ASSERT_TRUE(f.ws->Current->Set("env:gone.yaml", {{"left", "over"}}));
  EXPECT_EQ(f.ws->NewVars("gone.yaml").Environment.Values, (vars::Map{{"left", "over"}}));

  // Folders: the nearer wins, nameless entries and the root's own entry give nothing.
  script::Vars deep = f.ws->VarsFor("dev.yaml", "a/b/get.yaml");
  ASSERT_TRUE(deep.Folder);
  EXPECT_EQ(*deep.Folder, (vars::Map{{"x", "inner"}, {"y", "a"}}));
  EXPECT_EQ(deep.Scope().Resolve("{{x}}-{{y}}-{{host}}-{{base}}-{{g}}"), "inner-a-over.test-current-1");
  EXPECT_FALSE(f.ws->VarsFor("", "top.yaml").Folder);
  EXPECT_FALSE(f.ws->VarsFor("", "").Folder);
}

// Each case gets a fresh fixture with stale current values for collection and globals, so a layer
// that is wrongly rewritten or left alone shows up when the scopes are compared as a whole.
TEST(Layers, PersistWritesOnlyDifferencesOfChangedLayers) {
  struct Case {
    const char* name;
    std::string env;
    std::function<void(script::Vars&)> script;
    std::map<std::string, Values> want;  // current values afterwards, by scope
  };
  const std::vector<Case> cases = {
      {"env write without an environment is ignored", "",
       [](script::Vars& v) {
         v.Environment.Values["host"] = "x";
         v.Environment.Changed = true;
       },
       {{"collection", {{"base", "stale"}}}, {"globals", {{"g", "0"}}}}},
      {"env set back to its file value leaves no scope", "dev.yaml",
       [](script::Vars& v) {
         // host equals the file again and token equals the stored secret, so the difference is
         // empty and Current keeps no scope for it.
         v.Environment.Values["host"] = "file.test";
         v.Environment.Changed = true;
       },
       {{"collection", {{"base", "stale"}}}, {"globals", {{"g", "0"}}}}},
      {"env difference stored", "dev.yaml",
       [](script::Vars& v) {
         v.Environment.Values["host"] = "new.test";
         // The file has no such variable, which counts as a difference just like the changed host.
         v.Environment.Values["extra"] = "e";
         v.Environment.Changed = true;
       },
       {{"collection", {{"base", "stale"}}}, {"env:dev.yaml", {{"extra", "e"}, {"host", "new.test"}}}, {"globals", {{"g", "0"}}}}},
      {"collection variable deleted by a script", "",
       [](script::Vars& v) {
         // The difference lists only what the layer still holds: base is gone and keep is "1" as
         // in the file, so nothing is left and the stale value goes away.
         v.Collection.Values.erase("base");
         v.Collection.Changed = true;
       },
       {{"globals", {{"g", "0"}}}}},
      {"collection difference stored", "",
       [](script::Vars& v) {
         // base is "stale" against "file" and keep is "2" against "1", so both are stored: the new
         // set replaces the scope and must repeat the older override.
         v.Collection.Values["keep"] = "2";
         v.Collection.Changed = true;
       },
       {{"collection", {{"base", "stale"}, {"keep", "2"}}}, {"globals", {{"g", "0"}}}}},
      {"globals cleared", "",
       [](script::Vars& v) {
         // Globals have no file below them, so the layer is stored whole and an empty one removes
         // the scope.
         v.Globals.Values.clear();
         v.Globals.Changed = true;
       },
       {{"collection", {{"base", "stale"}}}}},
      {"unchanged layers are not rewritten", "dev.yaml",
       [](script::Vars& v) {
         // Changed stays false in both layers, so PersistVars passes over these edits.
         v.Environment.Values["host"] = "ignored.test";
         v.Globals.Values["g"] = "ignored";
       },
       {{"collection", {{"base", "stale"}}}, {"globals", {{"g", "0"}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerFixture f;
    ASSERT_TRUE(f.ws->Current->Set("collection", {{"base", "stale"}}));
    ASSERT_TRUE(f.ws->Current->Set("globals", {{"g", "0"}}));
    script::Vars v = f.ws->NewVars(c.env);
    c.script(v);
    ASSERT_TRUE(f.ws->PersistVars(c.env, v));
    EXPECT_EQ(f.ws->Current->All(), c.want);
  }
}

TEST(Layers, PersistedValuesSurviveReopeningAndSecretsStayOutOfTheFile) {
  LayerFixture f;
  script::Vars v = f.ws->NewVars("dev.yaml");
  v.Environment.Values["host"] = "persisted.test";
  v.Collection.Values.erase("base");
  v.Globals.Values["g"] = "kept";
  v.Environment.Changed = v.Collection.Changed = v.Globals.Changed = true;
  ASSERT_TRUE(f.ws->PersistVars("dev.yaml", v));
  // The unchanged secret equals its stored value: no current value for it.
  EXPECT_EQ(f.ws->Current->Get("env:dev.yaml"), (Values{{"host", "persisted.test"}}));

  auto reopened = f.Open();
  script::Vars again = reopened->NewVars("dev.yaml");
  EXPECT_EQ(again.Environment.Values.at("host"), "persisted.test");
  // The script's erase doesn't hide the variable: without a current value the one from
  // corvane.yaml shows again.
  EXPECT_EQ(again.Collection.Values.at("base"), "file");
  EXPECT_EQ(again.Globals.Values.at("g"), "kept");

  // A changed secret is a current value in memory only.
  again.Environment.Values["token"] = "rotated";
  again.Environment.Changed = true;
  ASSERT_TRUE(reopened->PersistVars("dev.yaml", again));
  EXPECT_EQ(reopened->Current->Get("env:dev.yaml").at("token"), "rotated");
  EXPECT_EQ(reopened->NewVars("dev.yaml").Environment.Values.at("token"), "rotated");
  EXPECT_EQ(f.CurrentFile().find("rotated"), std::string::npos) << f.CurrentFile();
  EXPECT_NE(f.CurrentFile().find("persisted.test"), std::string::npos);

  // fileValues leaves the current values out: host is still file.test although persisted.test is
  // stored.
  auto [env, coll] = TestPeer::fileValues(*reopened, "dev.yaml");
  EXPECT_EQ(env, (vars::Map{{"host", "file.test"}, {"token", "s3"}}));
  EXPECT_EQ(coll, (vars::Map{{"base", "file"}, {"keep", "1"}}));
}

}  // namespace
}  // namespace corvane::workspace
