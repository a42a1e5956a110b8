// The collection registry on temporary trees.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/base/fsutil.h"
#include "core/mcpserver/mcpserver.h"
#include "testing/tempdir.h"

namespace corvane::mcpserver {
namespace {

// Writes the smallest root file. An empty name becomes x, but a name of blanks is passed on so
// that the fallback to the folder's name can be tested.
void root(const testing::TempDir& t, const std::string& rel, const std::string& name = "") {
  t.Write(rel + "/corvane.yaml", "version: 1\nname: " + (name.empty() ? "x" : name) + "\n");
}

// Each path must begin with base, because only the length is cut off; a shorter path would make
// substr throw.
std::vector<std::string> relAll(const std::vector<std::string>& paths, const std::string& base) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.substr(base.size()));
  return out;
}

TEST(Registry, Discover) {
  testing::TempDir t;
  // The temporary folder may itself lie behind a link, so the resolved spelling is used for
  // comparing.
  std::string p = canon(t.str());
  root(t, "api");
  root(t, "api/inner");  // inside a collection: not offered
  root(t, "a/b/c");      // three levels
  root(t, "a/b/c2/d");   // four levels
  root(t, "node_modules/x");
  root(t, ".hidden/x");
  root(t, "build/x");
  root(t, "docs/api");
  t.Write("file.txt", "x");
  testing::TempDir elsewhere;
  root(elsewhere, "secret");
  // The link leads to a folder that does hold a collection, so its absence below shows that links
  // are not followed.
  std::filesystem::create_directory_symlink(elsewhere.str(), t.path() / "link");
  // Three of the trees survive. The others fall to nesting, depth, a skipped name or the link.
  EXPECT_EQ(relAll(Discover(p), p), (std::vector<std::string>{"/a/b/c", "/api", "/docs/api"}));
  // A start that is a collection returns only itself, although inner lies below it.
  EXPECT_EQ(Discover(p + "/api"), std::vector<std::string>{p + "/api"});
  EXPECT_TRUE(Discover(p + "/missing").empty());
}

TEST(Registry, CollectionsAndIds) {
  testing::TempDir t, other, state;
  std::string p = canon(t.str());
  std::string o = canon(other.str());
  root(t, "api", "API");
  root(t, "docs/api", "API");
  root(other, "recent1", "  ");  // a blank name: the folder's name
  // The three recent entries cover a new folder, one the project already offers, and one that does
  // not exist; only the first adds to the list.
  state.Write("config.json", "{\"recent\": [\"" + o + "/recent1\", \"" + p + "/api\", \"/no/such\"]}");

  Server s;
  s.Project = p;
  s.StateDir = state.str();
  auto list = s.collections();
  // Two from the project and one from the recent list.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, "api");
  EXPECT_EQ(list[0].source, "project");
  // Both collections are named API. The one sorted first gets the plain slug, and docs/api gets
  // the next number.
  EXPECT_EQ(list[1].id, "api-2");
  EXPECT_EQ(list[1].path, p + "/docs/api");
  EXPECT_EQ(list[2].id, "recent1");
  EXPECT_EQ(list[2].source, "app");
  EXPECT_TRUE(list[2].exists);

  std::string text = *s.listCollections(base::Context::Background(), "{}");
  auto doc = nlohmann::json::parse(text);
  // With several candidates and no argument there is no default to report, so the text is empty.
  EXPECT_EQ(doc["default"], "");
  EXPECT_EQ(doc["note"], "pass collection (id) to the other tools");
  EXPECT_EQ(doc["collections"].size(), 3u);

  s.App = false;
  // Switching the app off removes the recent entry and leaves the two project folders.
  EXPECT_EQ(s.collections().size(), 2u);

  // An argument wins over the same folder in recent; an argument without a root file is kept.
  s.App = true;
  // Setting Paths also ends the project search: docs/api disappears, and api is now found through
  // the recent list instead.
  s.Paths = {o + "/recent1", p + "/new"};
  list = s.collections();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].source, "argument");
  EXPECT_EQ(list[1].path, p + "/new");
  EXPECT_FALSE(list[1].exists);
  EXPECT_EQ(list[2].path, p + "/api");
  EXPECT_EQ(list[2].source, "app");

  Server none;
  auto empty = nlohmann::json::parse(*none.listCollections(base::Context::Background(), "{}"));
  // No collections are reported as JSON null, not as an empty array.
  EXPECT_TRUE(empty["collections"].is_null());
  EXPECT_EQ(ids({}), "(none: open_collection adds one)");
}

TEST(Registry, Resolve) {
  testing::TempDir t, outside;
  std::string p = canon(t.str());
  std::string o = canon(outside.str());
  root(t, "api", "API");
  root(t, "docs/api", "API");
  root(outside, "lone");
  Server s;
  s.Project = p;
  // Expected in both errors that list the choices, ids in order and paths in full.
  std::string avail = "api (" + p + "/api), api-2 (" + p + "/docs/api)";
  struct Case {
    std::string arg;
    // The rows follow the order of resolve: id, name, path of a listed folder, new folder in the
    // project, then the failures.
    std::string want;  // path, or "!" and the error
  } cases[] = {
      {"API", p + "/api"},
      {"  api-2 ", p + "/docs/api"},
      {"docs/api", p + "/docs/api"},
      {p + "/docs/../api", p + "/api"},
      {"new/folder", p + "/new/folder"},
      {o + "/lone", "!" + o + "/lone is not connected yet: call open_collection with this path first"},
      {o + "/elsewhere", "!unknown collection \"" + o + "/elsewhere\"; available: " + avail},
      {"", "!several collections are available, pass collection (id or path): " + avail},
  };
  for (const auto& c : cases) {
    // The exclamation mark lets one column hold both outcomes, so a path that came back where an
    // error was wanted also fails the comparison.
    auto got = s.resolve(c.arg);
    std::string text = got ? *got : "!" + got.error().message();
    EXPECT_EQ(text, c.want) << c.arg;
  }

  // Empty argument: one argument wins even without a root file; else one project entry;
  // else the default folder when no collection exists.
  Server one;
  one.Project = p;
  one.Paths = {o + "/fresh"};
  // The fresh folder has no root file, yet it is chosen over the project's two collections because
  // it is the single argument.
  EXPECT_EQ(*one.resolve(""), o + "/fresh");
  Server proj;
  proj.Project = p + "/docs";
  // Below docs lies just one collection, so it needs no argument.
  EXPECT_EQ(*proj.resolve(""), p + "/docs/api");
  Server blank;
  blank.Project = o + "/none";
  // The project folder does not exist, so the list is empty and the default is what remains.
  blank.Default = o + "/none/api";
  EXPECT_EQ(*blank.resolve(""), o + "/none/api");
  blank.Paths = {o + "/x", o + "/y"};
  // Two arguments rule out the single-argument choice, and neither has a root file, so the default
  // still applies.
  EXPECT_EQ(*blank.resolve(""), o + "/none/api");
}

// An id, once given, keeps naming its collection: a newer collection of the same name gets
// the next free id, also in a later process and also after the first one stops being offered.
TEST(Registry, IdsStay) {
  testing::TempDir t, state;
  std::string p = canon(t.str());
  root(t, "one", "API");
  root(t, "two", "API");
  root(t, "three", "API");
  // Keyed by path, so the comparisons check which folder has which id and not the order of the
  // list.
  auto ids = [](const Server& s) {
    std::map<std::string, std::string> out;
    for (const auto& e : s.collections()) out[e.path] = e.id;
    return out;
  };
  auto open = [](Server& s, const std::string& path) {
    auto r = s.openCollection(base::Context::Background(), R"({"path":")" + path + R"("})");
    ASSERT_TRUE(r) << r.error().message();
  };
  // Runs once with ids in memory and once with a state folder that does not exist yet, which the
  // server has to create.
  for (std::string dir : {std::string(), state.str() + "/st"}) {
    Server s;
    s.StateDir = dir;
    open(s, p + "/one");
    EXPECT_EQ(ids(s)[p + "/one"], "api") << dir;
    open(s, p + "/two");  // the newest is listed first
    // With the state folder, two is listed before one but still gets api-2, because the id of one
    // was stored by the earlier listing.
    EXPECT_EQ(ids(s), (std::map<std::string, std::string>{{p + "/one", "api"}, {p + "/two", "api-2"}})) << dir;
    // Both collections are named API, so this holds only because ids are matched before names.
    EXPECT_EQ(*s.resolve("api"), p + "/one");
    // Ids in memory end with their server, so the later servers below make sense only with a state
    // folder.
    if (dir.empty()) continue;
    Server later;
    later.StateDir = dir;
    later.Paths = {p + "/three"};  // listed before the remembered ones
    // Being listed first does not help three: api and api-2 are both held by the stored ids, so it
    // gets api-3.
    EXPECT_EQ(ids(later), (std::map<std::string, std::string>{
                              {p + "/one", "api"}, {p + "/two", "api-2"}, {p + "/three", "api-3"}}));
    // Without its root file, one is no longer offered, but two must not move up to the
    // free-looking api.
    std::filesystem::remove(p + "/one/corvane.yaml");
    Server after;
    after.StateDir = dir;
    EXPECT_EQ(ids(after), (std::map<std::string, std::string>{{p + "/two", "api-2"}}));
    EXPECT_EQ(std::filesystem::status(dir + "/agent-ids.json").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
}

// Checks the stored list of opened folders: its order, exact text and file permissions, then the
// variant kept in memory and the failures of opening.
TEST(Registry, RememberedCollections) {
  testing::TempDir t, state;
  std::string p = canon(t.str());
  root(t, "one");
  root(t, "two");
  Server s;
  // The folder st is not created here, so that the permissions checked later are those the server
  // gave it.
  s.StateDir = state.str() + "/st";
  auto open = [&](const std::string& path) {
    return s.openCollection(base::Context::Background(), R"({"path":")" + path + R"("})");
  };
  ASSERT_TRUE(open(p + "/one"));
  auto second = open(p + "/two");
  ASSERT_TRUE(second) << second.error().message();
  auto doc = nlohmann::json::parse(*second);
  EXPECT_TRUE(doc["notes"].is_null());
  // The answer names just the folder opened by this call, although one is remembered too.
  ASSERT_EQ(doc["opened"].size(), 1u);
  EXPECT_EQ(doc["opened"][0]["source"], "opened");
  EXPECT_EQ(doc["opened"][0]["path"], p + "/two");
  // Opening one again must move it to the front without leaving a second record, as the file text
  // below shows.
  ASSERT_TRUE(open(p + "/one"));
  std::string file = *base::ReadFile(s.StateDir + "/agent-collections.json");
  // Folders opened by path have no url or branch, and empty values are left out of the record.
  EXPECT_EQ(file, "[\n  {\n    \"path\": \"" + p + "/one\"\n  },\n  {\n    \"path\": \"" + p + "/two\"\n  }\n]");
  EXPECT_EQ(std::filesystem::status(s.StateDir).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_EQ(std::filesystem::status(s.StateDir + "/agent-collections.json").permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  auto list = s.collections();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].path, p + "/one");

  // Without a state folder the records live in memory only.
  Server mem;
  // The folder p is no collection itself, so opening it takes in the two found below it, each with
  // its own record.
  ASSERT_TRUE(mem.openCollection(base::Context::Background(), R"({"path":")" + p + R"("})"));
  EXPECT_EQ(mem.loadOpened().size(), 2u);
  EXPECT_EQ(mem.collections().size(), 2u);

  struct Case {
    std::string args;
    std::string err;
  } failures[] = {
      {"{}", "pass path (a local folder) or url (a Git repository, optionally with branch)"},
      {R"({"path":")" + p + R"(/one/corvane.yaml"})", p + "/one/corvane.yaml is not a folder"},
      {R"({"path":")" + canon(state.str()) + R"("})",
       "no Corvane collection (corvane.yaml) in " + canon(state.str())},
      {R"({"url":"https://example.invalid/r.git"})", "cloning is not available in this mode"},
      {"[1]", "invalid arguments: the arguments must be a JSON object"},
  };
  for (const auto& c : failures) {
    auto got = mem.openCollection(base::Context::Background(), c.args);
    // An assertion, because reading the error of a successful result in the next line would not be
    // valid.
    ASSERT_FALSE(got) << c.args;
    EXPECT_EQ(got.error().message(), c.err);
  }
}

}  // namespace
}  // namespace corvane::mcpserver
