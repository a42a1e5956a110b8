/*
 * Checks Describe, Message and ToJSON on small YAML snippets by comparing whole phrases, so
 * rewording a phrase or reordering the checks in the describers breaks these tests. Tests that
 * expect Russian text rely on it being the current language when they start; the one that reads
 * English switches for its own duration and puts Russian back on leaving. Message is fed with
 * results of Describe rather than hand-made records, so its tests cover both steps together.
 */
#include <gtest/gtest.h>

#include "core/i18n/i18n.h"
#include "core/semdiff/semdiff.h"

namespace corvane::semdiff {
namespace {

// Sets the language for one scope. The destructor restores ru, which the other tests expect,
// however the scope is left; it does not remember the earlier language, so an inner guard would
// end an outer one's effect.
struct Lang {
  explicit Lang(const char* l) { i18n::SetLanguage(l); }
  ~Lang() { i18n::SetLanguage("ru"); }
};

// Joins kind and text so that one comparison checks both, along with the order of the changes.
std::vector<std::string> texts(const File& f) {
  std::vector<std::string> out;
  for (const auto& c : f.changes) out.push_back(c.kind + ": " + c.text);
  return out;
}

TEST(Describe, Classification) {
  struct Case {
    std::string_view path, kind, title;
  } cases[] = {
      {"corvane.yaml", "collection", ""},
      {"users/folder.yaml", "folder", "users"},
      {"environments/dev.yaml", "environment", "dev"},
      {"environments/sub/x.yml", "environment", "x"},
      {"flows/Login.Scenario.yaml", "scenario", "Login.Scenario.yaml"},
      {"flows/login.scenario.yaml", "scenario", "login"},
      {".corvane/state.yaml", "other", ".corvane/state.yaml"},
      {"users\\get.yaml", "request", "get"},
      {"./users/../README.md", "other", "README.md"},
  };
  for (auto& c : cases) {
    File f = Describe(c.path, "", "");
    EXPECT_EQ(f.kind, c.kind) << c.path;
    EXPECT_EQ(f.title, c.title) << c.path;
    EXPECT_EQ(f.status, "changed");
  }
  EXPECT_EQ(Describe("a.yaml", "", "name: A\n").status, "added");
  EXPECT_EQ(Describe("a.yaml", "name: A\n", "").status, "removed");
  File added = Describe("a.yaml", "", "name: Get user\nmethod: GET\n");
  EXPECT_EQ(added.title, "Get user");
  // An added file carries its title but no list of fields.
  EXPECT_TRUE(added.changes.empty());
  // A version that does not decode: title from the other, no changes.
  File broken = Describe("a.yaml", "name: [unclosed\n", "name: New\nurl: /x\n");
  EXPECT_EQ(broken.title, "New");
  EXPECT_TRUE(broken.changes.empty());
}

// Expected lines stand in the order describeRequest reports them. In the headers row, ACCEPT
// matches Accept yet counts as changed for its spelling, X-Off differs just in the flag, X-Both in
// flag and value, and Gone with gone yields one removal. The two examples named 200 are paired by
// position, so each gives its own line.
TEST(Describe, RequestFields) {
  struct Case {
    std::string_view name, oldYAML, newYAML;
    std::vector<std::string> want;
  } cases[] = {
      {"reordered keys only", "name: A\nmethod: GET\nurl: /a\n", "url: /a\nmethod: GET\nname: A\n", {}},
      {"method case", "method: get\n", "method: GET\n", {}},
      {"name, type, method, url",
       "name: A\nmethod: GET\nurl: /a\n", "name: B\ntype: graphql\nmethod: POST\nurl: /b\n",
       {"changed: переименован: «A» → «B»", "changed: тип: http → graphql",
        "changed: метод: GET → POST", "changed: URL: /a → /b"}},
      {"headers",
       "headers:\n  - name: Accept\n    value: a\n  - name: X-Off\n    value: v\n  - name: X-Both\n    value: v\n  - name: Gone\n    value: g\n  - name: gone\n    value: g2\n",
       "headers:\n  - name: ACCEPT\n    value: a\n  - name: X-Off\n    value: v\n    disabled: true\n  - name: X-Both\n    value: w\n    disabled: true\n  - name: New\n    value: n\n",
       {"changed: изменён заголовок ACCEPT", "changed: выключен заголовок X-Off",
        "changed: изменён заголовок X-Both", "added: добавлен заголовок New",
        "removed: удалён заголовок Gone"}},
      {"auth and body",
       "auth:\n  type: bearer\n  bearer:\n    token: a\nbody:\n  type: json\n  json: '{}'\n",
       "auth:\n  type: bearer\n  bearer:\n    token: b\nbody:\n  type: text\n  text: x\n",
       {"changed: настройки авторизации (bearer)", "changed: тип тела: json → text"}},
      {"auth type and body added", "name: A\n",
       "name: A\nauth:\n  type: basic\nbody:\n  type: json\n  json: '{}'\n",
       {"changed: авторизация: inherit → basic", "added: тело (json)"}},
      {"scripts and docs", "scripts:\n  pre: a\ndocs: d\n", "scripts:\n  post: b\n",
       {"removed: скрипт перед запросом", "added: скрипт после ответа (тесты)", "removed: описание"}},
      {"graphql", "type: graphql\ngraphql:\n  query: '{a}'\n",
       "type: graphql\ngraphql:\n  query: '{b}'\n  variables: '{}'\n  operationName: Op\n",
       {"changed: запрос GraphQL", "changed: переменные GraphQL", "changed: операция GraphQL: — → Op"}},
      {"grpc", "type: grpc\ngrpc:\n  method: a.B/C\n",
       "type: grpc\ngrpc:\n  method: a.B/D\n  message: '{}'\n  tls: true\n  metadata:\n    - name: k\n      value: v\n",
       {"changed: метод gRPC: a.B/C → a.B/D", "changed: сообщение gRPC", "added: добавлены метаданные k",
        "changed: настройки gRPC"}},
      {"examples of one name", "examples:\n  - name: '200'\n    status: 200\n  - name: '200'\n    status: 200\n",
       "examples:\n  - name: '200'\n    status: 201\n  - name: '200'\n    status: 202\n  - name: x\n",
       {"changed: изменён пример «200»", "changed: изменён пример «200»", "added: добавлен пример «x»"}},
      {"seq alone", "seq: 1\n", "seq: 2\n", {"changed: порядок в папке"}},
      {"seq with url", "seq: 1\nurl: /a\n", "seq: 2\nurl: /b\n", {"changed: URL: /a → /b"}},
  };
  for (auto& c : cases) {
    EXPECT_EQ(texts(Describe("r.yaml", c.oldYAML, c.newYAML)), c.want) << c.name;
  }
}

TEST(Describe, OtherRecords) {
  // The rename suppresses the order line although seq differs too. Replacing variable a by b is an
  // addition and then a removal, even with equal values.
  EXPECT_EQ(texts(Describe("f/folder.yaml", "name: F\nseq: 1\nvariables:\n  - name: a\n    value: '1'\n",
                           "name: G\nseq: 2\nvariables:\n  - name: b\n    value: '1'\n")),
            (std::vector<std::string>{"changed: переименована: «F» → «G»",
                                      "added: добавлена переменная b", "removed: удалена переменная a"}));
  // With nothing else changed, the new position is reported.
  EXPECT_EQ(texts(Describe("f/folder.yaml", "seq: 1\n", "seq: 2\n")),
            std::vector<std::string>{"changed: порядок"});
  // The added openapi field gives no line of its own.
  EXPECT_EQ(texts(Describe("corvane.yaml", "name: C\nversion: 1\n",
                           "name: D\nversion: 1\nopenapi: x.yaml\nstyle:\n  indent: 2\n")),
            (std::vector<std::string>{"changed: название коллекции: «C» → «D»",
                                      "changed: стиль коллекции"}));
  // The colour differs as well and is left out of the changes.
  EXPECT_EQ(texts(Describe("environments/dev.yaml", "name: Dev\ncolor: red\nvariables:\n  - name: k\n    value: a\n",
                           "name: Dev2\ncolor: blue\nvariables:\n  - name: k\n    value: b\n")),
            (std::vector<std::string>{"changed: переименовано: «Dev» → «Dev2»",
                                      "changed: изменена переменная k"}));
  // The second step differs, the added fourth shows in the count alone, and continueOnFail gives
  // the settings line.
  EXPECT_EQ(texts(Describe("s.scenario.yaml",
                           "name: S\nsteps:\n  - request: a.yaml\n  - request: b.yaml\n  - request: c.yaml\n",
                           "name: S\ncontinueOnFail: true\nsteps:\n  - request: a.yaml\n  - request: x.yaml\n  - request: c.yaml\n  - request: d.yaml\n")),
            (std::vector<std::string>{"changed: шагов: 3 → 4", "changed: изменён шаг 2",
                                      "changed: настройки сценария"}));
}

TEST(Message, Lines) {
  Lang en("en");
  // The example: a changed request and a new folder.
  File req = Describe("users/get.yaml", "name: Get user\nurl: /a\n",
                      "name: Get user\nurl: /b\nheaders:\n  - name: Accept\n    value: '*/*'\n");
  File folder = Describe("users/folder.yaml", "", "name: Users\n");
  EXPECT_EQ(Message({req, folder}),
            "Update «Get user», «Users»\n\n- «Get user»: URL: /a → /b, header Accept added\n"
            "- Add folder “Users”");

  EXPECT_EQ(Message({Describe("a.yaml", "", "name: A\n")}), "Add request “A”");
  EXPECT_EQ(Message({Describe("a.yaml", "name: A\n", "")}), "Remove request “A”");
  // The same fields in another order describe as no change, and README.md is of kind other, so
  // Message drops both.
  File reformatted = Describe("a.yaml", "name: A\nurl: /a\n", "url: /a\nname: A\n");
  File other = Describe("README.md", "x", "y");
  EXPECT_EQ(Message({reformatted, other}), "");

  // Both examples change and yield the same text, which is folded into one part with a count.
  File examples = Describe("e.yaml", "name: E\nexamples:\n  - name: '200'\n  - name: '200'\n",
                           "name: E\nexamples:\n  - name: '200'\n    status: 1\n  - name: '200'\n    status: 2\n");
  EXPECT_EQ(Message({examples}), "«E»: example “200” changed ×2");
  // Name, method, URL and docs differ, giving four texts; three are shown and the docs become "1
  // more".
  File four = Describe("f.yaml", "name: F\nurl: /a\nmethod: GET\ndocs: x\n",
                       "name: G\nurl: /b\nmethod: PUT\n");
  EXPECT_EQ(Message({four}), "«G»: renamed: “F” → “G”, method: GET → PUT, URL: /a → /b, 1 more");

  std::vector<File> five;
  for (int i = 0; i < 5; ++i) {
    five.push_back(Describe("r" + std::to_string(i) + ".yaml", "", "name: R" + std::to_string(i) + "\n"));
  }
  // Three of the five titles go into the subject, and the rest become a count of 2.
  std::string m = Message(five);
  EXPECT_TRUE(m.starts_with("Update «R0», «R1», «R2» and 2 more\n\n- Add request “R0”\n")) << m;
  EXPECT_FALSE(m.ends_with("\n"));

  // corvane.yaml has no fallback title, so without a name in either version the quotes stay empty.
  File noName = Describe("corvane.yaml", "version: 1\n", "version: 1\nvariables:\n  - name: v\n");
  EXPECT_EQ(Message({noName}), "«»: variable v added");
}

// Runs without a Lang guard and so needs Russian to be current, as the guard in the test above
// leaves it.
TEST(Message, Russian) {
  File req = Describe("users/get.yaml", "name: Get user\nurl: /a\n",
                      "name: Get user\nurl: /b\nheaders:\n  - name: Accept\n    value: '*/*'\n");
  File folder = Describe("users/folder.yaml", "", "name: Users\n");
  EXPECT_EQ(Message({req, folder}),
            "Обновлены «Get user», «Users»\n\n- «Get user»: URL: /a → /b, добавлен заголовок Accept\n"
            "- Новая папка «Users»");
  // Indent 0 puts the JSON on one line, and an empty list of changes is still written as an array.
  EXPECT_EQ(ToJSON(folder, 0), R"({"kind":"folder","title":"Users","status":"added","changes":[]})");
}

}  // namespace
}  // namespace corvane::semdiff
