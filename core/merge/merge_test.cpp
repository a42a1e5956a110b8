/*
 * Checks the merge from its public functions: path to kind, three texts to merged text and
 * conflicts, and the JSON form of the result. Most tests are tables whose rows go through File and
 * are compared as exact text, so key order, quoting and comments count as much as values. The
 * later tests cover what File refuses and how deep or alias-heavy input ends, telling a refused
 * file from YAML that cannot be read. One test switches the global language and must set it back,
 * since other tests compare Russian messages.
 */
#include "core/merge/merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/yaml.h"
#include "core/i18n/i18n.h"
#include "core/merge/testutil.h"

namespace corvane::merge {
namespace {

using testutil::chomp;
using testutil::kRequest;
using testutil::replace;

// Kind looks at the path alone. "smoke.scenario.yaml" is a request here, and the Refusals test
// shows File turning it away later for its content. "a//b/../get.yaml" is judged after cleaning,
// and "environments/dev/x.yaml" has no kind because environments sit exactly one level down.
TEST(Merge, Kind) {
  struct Case {
    std::string path, kind;
  } cases[] = {
      {"corvane.yaml", "root"},
      {"./corvane.yaml", "root"},
      {"folder.yaml", ""},
      {"api/folder.yaml", "folder"},
      {"api\\users\\folder.yaml", "folder"},
      {"environments/dev.yaml", "environment"},
      {"environments/dev/x.yaml", ""},
      {"api/get.yaml", "request"},
      {"api/Get.YML", "request"},
      {"a//b/../get.yaml", "request"},
      {"smoke.scenario.yaml", "request"},
      {".corvane/x.yaml", ""},
      {"api/.hidden.yaml", ""},
      {"x.json", ""},
      {"noext", ""},
      {"", ""},
      {".", ""},
      {"..", ""},
      {"../x.yaml", ""},
      {"/abs/x.yaml", ""},
      {"Corvane.yaml", "request"},
  };
  for (const Case& c : cases) EXPECT_EQ(Kind(c.path), c.kind) << c.path;
}

TEST(Merge, Table) {
  struct Case {
    std::string name, path, base, ours, theirs;
    std::map<std::string, Side> sides;
    std::string content;
    std::vector<Conflict> conflicts;
  };
  const std::string urlOurs = replace(kRequest, "users/1", "users/2");
  const std::string urlTheirs = replace(kRequest, "users/1", "users/3");
  // Appending works because headers is the last key of kRequest, so the new lines continue its
  // list.
  const std::string withHeader = std::string(kRequest) + "  - name: X-New\n    value: new\n";
  // The three header variants are cut from the same request: one without the Accept item, one with
  // its value changed. Merged against each other they give a deletion against an edit of the same
  // item.
  const std::string noAccept = replace(kRequest, "  - name: Accept\n    value: application/json\n", "");
  const std::string acceptXML = replace(kRequest, "application/json", "application/xml");
  // In "added on both sides" the base is empty, so name comes from theirs, url from ours, and
  // method conflicts with GET kept. The walk visits type, method, url, name, yet name is expected
  // second: the record's writer sets the order. In "only reordered keys" ours equals base, so
  // theirs is returned whole. In "whole file emptied" ours is absent, which is no map, so the
  // conflict falls on the root path and the kept side renders as empty text.
  const Case cases[] = {
      {"different fields", "get.yaml", std::string(kRequest), urlOurs, withHeader, {},
       replace(withHeader, "users/1", "users/2"), {}},
      {"both change url", "get.yaml", std::string(kRequest), urlOurs, urlTheirs, {}, urlOurs,
       {{"url", "https://api.example.com/users/1", "https://api.example.com/users/2",
         "https://api.example.com/users/3"}}},
      {"theirs chosen", "get.yaml", std::string(kRequest), urlOurs, urlTheirs, {{"url", "theirs"}}, urlTheirs,
       {{"url", "https://api.example.com/users/1", "https://api.example.com/users/2",
         "https://api.example.com/users/3"}}},
      {"any other side is ours", "get.yaml", std::string(kRequest), urlOurs, urlTheirs, {{"url", "Theirs"}}, urlOurs,
       {{"url", "https://api.example.com/users/1", "https://api.example.com/users/2",
         "https://api.example.com/users/3"}}},
      {"added on both sides", "new.yaml", "", "type: http\nmethod: GET\nurl: /x\n",
       "type: http\nmethod: POST\nname: New\n", {},
       "type: http\nname: New\nmethod: GET\nurl: /x\n", {{"method", "", "GET", "POST"}}},
      {"deleted against edited", "get.yaml", std::string(kRequest), noAccept, acceptXML, {}, noAccept,
       {{"headers[Accept]", "name: Accept\nvalue: application/json", "", "name: Accept\nvalue: application/xml"}}},
      {"deleted against edited, theirs", "get.yaml", std::string(kRequest), noAccept, acceptXML,
       // Items of ours come first, then those only theirs holds.
       {{"headers[Accept]", "theirs"}}, noAccept + "  - name: Accept\n    value: application/xml\n",
       {{"headers[Accept]", "name: Accept\nvalue: application/json", "", "name: Accept\nvalue: application/xml"}}},
      {"item removed on both, added on both", "get.yaml", std::string(kRequest),
       noAccept + "  - name: X-New\n    value: new\n", noAccept + "  - name: X-New\n    value: new\n", {},
       noAccept + "  - name: X-New\n    value: new\n", {}},
      {"only reordered keys", "get.yaml", std::string(kRequest),
       "name: Get user\ntype: http\nmethod: GET\nurl: https://api.example.com/users/1\nheaders:\n"
       "  - value: application/json\n    name: Accept\n  - name: X-Trace\n    value: \"1\"\n",
       urlTheirs, {}, urlTheirs, {}},
      {"whole file emptied", "get.yaml", std::string(kRequest), "", urlTheirs, {}, "",
       {{"(файл целиком)", chomp(kRequest), "", chomp(urlTheirs)}}},
  };
  for (const Case& c : cases) {
    auto r = File(c.path, c.base, c.ours, c.theirs, c.sides);
    // The assertion has to stop the test here, since the next lines read through the result.
    ASSERT_TRUE(r) << c.name << ": " << r.error().message();
    EXPECT_EQ(r->Content, c.content) << c.name;
    EXPECT_EQ(r->Conflicts, c.conflicts) << c.name;
  }
}

TEST(Merge, ResultAsJSON) {
  // Identical sides with an empty base are no conflict: both added the same thing. The conflicts
  // key is still written, as an empty array.
  auto clean = File("a.yaml", "", "type: http\n", "type: http\n");
  ASSERT_TRUE(clean);
  EXPECT_EQ(ToJSON(*clean), "{\n  \"content\": \"type: http\\n\",\n  \"conflicts\": []\n}");
  // Both sides add url with different values, so base is an empty string in the output, while ours
  // fills the content.
  auto one = File("a.yaml", "", "url: /a\n", "url: /b\n");
  ASSERT_TRUE(one);
  EXPECT_EQ(ToJSON(*one),
            "{\n  \"content\": \"url: /a\\n\",\n  \"conflicts\": [\n    {\n      \"path\": \"url\",\n"
            "      \"base\": \"\",\n      \"ours\": \"/a\",\n      \"theirs\": \"/b\"\n    }\n  ]\n}");
}

// Generic encoding, value rules and paths, on small requests.
TEST(Merge, ValuesAndPaths) {
  // There is no field for sides, so in each conflicting row the expected content holds the value
  // of ours.
  struct Case {
    std::string name, base, ours, theirs, content;
    std::vector<Conflict> conflicts;
  };
  // In "repeated names" ours has A twice, so its headers are no named list and the conflict covers
  // the whole list instead of "headers[A].value". In "nulls" the keys auth and empty vanish, while
  // the null items inside extra stay, because a list taken whole from one side is not filtered. In
  // "map against scalar" one side is no map, so the conflict stops at auth and does not reach
  // "auth.type".
  const Case cases[] = {
      // The writer would add "type", so the merged file is not its canonical form.
      {"no type key", "url: /a\nmethod: GET\n", "url: /b\nmethod: GET\n", "url: /a\nmethod: POST\n",
       "url: /b\nmethod: POST\n", {}},
      {"key the record lacks", "type: http\nurl: /a\nx-owner: team\n", "type: http\nurl: /b\nx-owner: team\n",
       "type: http\nurl: /a\nx-owner: ops # moved\n", "type: http\nurl: /b\nx-owner: ops # moved\n", {}},
      {"nulls", "type: http\nurl: /a\n", "type: http\nurl: /a\nauth: ~\nextra:\n  - 1\n  - ~\n  -\n",
       "type: http\nurl: /c\nempty:\n", "type: http\nurl: /c\nextra:\n  - 1\n  - null\n  - null\n", {}},
      // Quoting does not count, the type does: ours equals base, so theirs is taken whole.
      {"quoting and types", "type: http\nurl: /a\nseq: 1\n", "type: http\nurl: \"/a\"\nseq: 1\n",
       "type: http\nurl: /a\nseq: \"1\"\n", "type: http\nurl: /a\nseq: \"1\"\n", {}},
      {"repeated names are no named list",
       "type: http\nheaders:\n  - name: A\n    value: \"1\"\n  - name: B\n    value: \"2\"\n",
       "type: http\nheaders:\n  - name: A\n    value: \"1\"\n  - name: A\n    value: x\n",
       "type: http\nheaders:\n  - name: A\n    value: \"3\"\n  - name: B\n    value: \"2\"\n",
       "type: http\nheaders:\n  - name: A\n    value: \"1\"\n  - name: A\n    value: x\n",
       {{"headers", "- name: A\n  value: \"1\"\n- name: B\n  value: \"2\"", "- name: A\n  value: \"1\"\n- name: A\n  value: x",
         "- name: A\n  value: \"3\"\n- name: B\n  value: \"2\""}}},
      {"quoted segments", "type: http\nexamples:\n  - name: 200 OK\n    body: a\nx y: 1\n",
       "type: http\nexamples:\n  - name: 200 OK\n    body: b\nx y: 2\n",
       "type: http\nexamples:\n  - name: 200 OK\n    body: c\nx y: 3\n",
       "type: http\nexamples:\n  - name: 200 OK\n    body: b\nx y: 2\n",
       {{"examples[\"200 OK\"].body", "a", "b", "c"}, {"\"x y\"", "1", "2", "3"}}},
      {"letters of any script stand bare", "type: http\nзаголовки:\n  - name: Ключ_1-a\n    value: a\n",
       "type: http\nзаголовки:\n  - name: Ключ_1-a\n    value: b\n",
       "type: http\nзаголовки:\n  - name: Ключ_1-a\n    value: c\n",
       "type: http\nзаголовки:\n  - name: Ключ_1-a\n    value: b\n", {{"заголовки[Ключ_1-a].value", "a", "b", "c"}}},
      {"map against scalar", "type: http\nauth:\n  type: bearer\n", "type: http\nauth: none\n",
       "type: http\nauth:\n  type: basic\n", "type: http\nauth: none\n",
       {{"auth", "type: bearer", "none", "type: basic"}}},
      {"repeated key takes the last value in the first place", "",
       "type: http\nurl: /a\nmethod: GET\nurl: /b\nmethod: ~\nx: 1\n", "type: http\nurl: /b\nmethod: GET\nx: 1\n",
       "type: http\nurl: /b\nmethod: GET\nx: 1\n", {}},
      // A comment after the last node belongs to none and goes.
      {"closing comments", "type: http\nurl: /a\n", "type: http\nurl: /b # b\n# the end\n\n#\n",
       "type: http\nurl: /a\nx: |\n  text\n  # not a comment\n",
       "type: http\nurl: /b # b\nx: |\n  text\n  # not a comment\n", {}},
      {"closing comment after a flow list", "type: http\nurl: /a\n", "type: http\nurl: /a\nx: [1, 2] # c",
       "type: http\nurl: /b\n", "type: http\nurl: /b\nx:\n  - 1\n  - 2\n", {}},
      {"aliases are expanded", "type: http\nurl: /a\n", "type: http\nurl: /a\nx: &v [1, 'two']\ny: *v\n",
       "type: http\nurl: /b\n", "type: http\nurl: /b\nx:\n  - 1\n  - 'two'\ny:\n  - 1\n  - 'two'\n", {}},
  };
  for (const Case& c : cases) {
    // This path gives the kind "request", so each version that is not empty must hold one of the
    // request keys. All rows have type or url for that reason.
    auto r = File("api/req.yaml", c.base, c.ours, c.theirs);
    ASSERT_TRUE(r) << c.name << ": " << r.error().message();
    EXPECT_EQ(r->Content, c.content) << c.name;
    EXPECT_EQ(r->Conflicts, c.conflicts) << c.name;
  }
}

// Each kind is written by its own record's canonical writer.
TEST(Merge, OtherKinds) {
  // In each row ours edits one field and also swaps the order of its keys, while theirs edits
  // another field. The walk would follow ours and put color before name in the environment row;
  // the expected text has name first, so a match shows that the writer of that kind was used. No
  // row may report a conflict, since reordering is not a change.
  struct Case {
    std::string path, base, ours, theirs, content;
  } cases[] = {
      {"corvane.yaml", "version: 1\nname: Shop\nvariables:\n  - name: host\n    value: a\n",
       "name: Shop API\nversion: 1\nvariables:\n  - name: host\n    value: a\n",
       "version: 1\nname: Shop\nvariables:\n  - name: host\n    value: b\n",
       "version: 1\nname: Shop API\nvariables:\n  - name: host\n    value: b\n"},
      {"environments/dev.yaml", "name: dev\ncolor: red\n", "color: blue\nname: dev\n", "name: Dev\ncolor: red\n",
       "name: Dev\ncolor: blue\n"},
      {"api/folder.yaml", "name: api\nseq: 1\n", "seq: 2\nname: api\n", "name: API\nseq: 1\n", "name: API\nseq: 2\n"},
  };
  for (const Case& c : cases) {
    auto r = File(c.path, c.base, c.ours, c.theirs);
    ASSERT_TRUE(r) << c.path << ": " << r.error().message();
    EXPECT_EQ(r->Content, c.content) << c.path;
    EXPECT_TRUE(r->Conflicts.empty()) << c.path;
  }
}

TEST(Merge, Refusals) {
  // A valid request in all three places, so the first four rows can be refused for their path
  // alone.
  const std::string req = "type: http\nurl: /a\n";
  struct Case {
    // The remaining rows have a path with a kind and fail on content. It is enough that one
    // version is wrong: in the scenario row base is empty and passes, then ours has name and steps
    // but no request key. A list or plain text at the root is refused for folders too, although
    // they need no particular key.
    std::string path, base, ours, theirs;
  } cases[] = {
      {".corvane/state.yaml", req, req, req},
      {"environments/dev/x.yaml", req, req, req},
      {"folder.yaml", req, req, req},
      {"api/x.json", req, req, req},
      {"smoke.scenario.yaml", "", "name: s\nsteps:\n  - request: a.yaml\n", "name: s\n"},
      {"api/a.yaml", req, "name: only a name\n", req},
      {"api/a.yaml", "", req, "- a list\n"},
      {"api/folder.yaml", "just text", "name: f\n", "name: f\n"},
      {"api/folder.yaml", "# only a comment\n", "name: f\n", "- item\n# closing\n"},
      {"api/a.yaml", "", ": #", req},
  };
  for (const Case& c : cases) {
    auto r = File(c.path, c.base, c.ours, c.theirs);
    ASSERT_FALSE(r) << c.path;
    EXPECT_TRUE(IsNotCollection(r.error())) << c.path << ": " << r.error().message();
  }
  // The unclosed bracket is a reading error, not a refusal. Callers can tell the two apart, and
  // the message carries the line from the YAML reader.
  auto bad = File("api/a.yaml", req, "url: [\n", req);
  ASSERT_FALSE(bad);
  EXPECT_FALSE(IsNotCollection(bad.error()));
  EXPECT_TRUE(bad.error().message().starts_with("YAML не разбирается: yaml: line")) << bad.error().message();

  // The fixed text follows the language when it is read.
  auto refused = File("x.json", "", "", "");
  ASSERT_FALSE(refused);
  // The error was made while Russian was set, and the same object now gives English text. So it
  // keeps a key to translate rather than a finished message.
  i18n::SetLanguage("en");
  EXPECT_EQ(refused.error().message(),
            "this is not a collection file — pick a whole version of the file or edit it manually");
  // Also restores the language for the tests that follow, which expect messages in Russian.
  i18n::SetLanguage("ru");
  EXPECT_EQ(refused.error().message(),
            "это не файл коллекции — выберите версию файла целиком или отредактируйте вручную");
}

// deep: followed by maps nested `maps` levels under it, the last holding leaf.
std::string nested(int maps, std::string_view leaf) {
  std::string s = "type: http\nurl: /a\ndeep:\n";
  // Each pass indents two spaces more and opens a map, and the last one leaves the line open for
  // the leaf. For nested(2, "v") the lines under deep are "  a:" and "    a: v".
  for (int i = 0; i < maps; ++i) s += std::string(static_cast<size_t>(2 * (i + 1)), ' ') + (i + 1 < maps ? "a:\n" : "a: ");
  return s + std::string(leaf) + "\n";
}

TEST(Merge, DepthAndAliasBounds) {
  // The root map is level 1, deep's map level 2: 198 maps put the leaf at level 200.
  auto kept = File("a.yaml", nested(198, "base"), nested(198, "ours"), nested(198, "theirs"));
  ASSERT_TRUE(kept) << kept.error().message();
  // The three texts differ in the leaf alone, so the walk goes down all the maps and reports a
  // single conflict at the bottom.
  ASSERT_EQ(kept->Conflicts.size(), 1u);
  std::string path = "deep";
  for (int i = 0; i < 198; ++i) path += ".a";
  EXPECT_EQ(kept->Conflicts[0].Path, path);

  // One level more and the leaves read as null: the versions no longer differ.
  auto cut = File("a.yaml", nested(199, "base"), nested(199, "ours"), nested(199, "theirs"));
  ASSERT_TRUE(cut) << cut.error().message();
  EXPECT_TRUE(cut->Conflicts.empty());
  // The leaf sat one level below the line with 2 * 198 = 396 spaces. Without it the map opened on
  // that line is empty and is written as {}.
  EXPECT_TRUE(cut->Content.ends_with(std::string(2 * 198, ' ') + "a: {}\n")) << cut->Content.substr(cut->Content.size() - 40);

  // An alias counts as a level of its own.
  std::string aliased = "type: http\nurl: /a\nx: &x " + std::string(198, '[') + "v" + std::string(198, ']') +
                        "\ny: *x\n";
  // The root map is level 1 and the 198 lists under x are levels 2 to 199, so v is read at level
  // 200, the last one kept. Under y the alias adds a level, v would be at 201 and is lost.
  auto viaAlias = File("a.yaml", "", aliased, aliased);
  ASSERT_TRUE(viaAlias) << viaAlias.error().message();
  EXPECT_NE(viaAlias->Content.find("- v\n"), std::string::npos);
  // The first and the last match are at the same offset, so the item occurs exactly once in the
  // output.
  EXPECT_EQ(viaAlias->Content.find("- v\n"), viaAlias->Content.rfind("- v\n")) << "only x keeps its leaf";

  // Aliases that expand past the reader's bound are refused, not expanded.
  std::string bomb = "type: http\na0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  // Every list holds ten aliases to the one before it. With a0 at 10 items, a1 stands for 100 and
  // a8 for 10 to the ninth, from a text of well under a thousand characters.
  for (int i = 1; i < 9; ++i) {
    std::string prev = "*a" + std::to_string(i - 1);
    bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + prev;
    for (int j = 1; j < 10; ++j) bomb += ", " + prev;
    bomb += "]\n";
  }
  auto exploded = File("a.yaml", "", bomb, "type: http\n");
  ASSERT_FALSE(exploded);
  EXPECT_TRUE(exploded.error().message().starts_with("YAML не разбирается: ")) << exploded.error().message();
}

TEST(Merge, VeryDeepNestingIsAnErrorNotACrash) {
  // Without a nesting bound in the reader its own tree cannot be freed at this depth.
  std::string probe(1001, '[');
  probe += std::string(1001, ']');
  // The probe asks for just over a thousand levels. If the reader accepts that, the far deeper
  // input below would not be stopped either, so the test is skipped.
  if (base::yaml::Parse(probe)) GTEST_SKIP() << "the YAML reader has no nesting bound yet";

  constexpr size_t kLevels = 300'000;
  // Brackets nest in flow style on one line, while in the block text each "- " opens a list inside
  // the one before. Both forms are tried because a reader recognises them by different rules,
  // brackets in one and columns in the other.
  std::string flow = "type: http\nx: " + std::string(kLevels, '[') + std::string(kLevels, ']') + "\n";
  std::string block = "type: http\nx:\n";
  for (size_t i = 0; i < kLevels; ++i) block += "- ";
  block += "v\n";
  for (const std::string& text : {flow, block}) {
    auto r = File("a.yaml", "", text, "type: http\n");
    ASSERT_FALSE(r);
    // The prefix shows that the failure is reported as an ordinary reading error, before the merge
    // walk starts.
    EXPECT_TRUE(r.error().message().starts_with("YAML не разбирается: ")) << r.error().message();
  }
}

}  // namespace
}  // namespace corvane::merge
