// The collection tools on temporary folders, called through the tool table.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/base/fsutil.h"
#include "core/collection/collection.h"
#include "core/mcpserver/mcpserver.h"
#include "testing/tempdir.h"

namespace corvane::mcpserver {
namespace {

namespace fs = std::filesystem;

// A temporary folder with a server on it. The members are declared in the order they are needed,
// since dir is built from t. The api folder exists but holds no corvane.yaml, so a test starts
// without a collection unless it writes one.
struct session {
  testing::TempDir t;
  // The path goes through canon because the full listing is compared with this string, and a
  // temporary folder can be reached through a link on some systems.
  std::string dir = canon(t.str()) + "/api";
  Server s;
  session() {
    fs::create_directories(dir);
    s.Paths = {dir};
    s.App = false;
  }
  // Finds the handler by its tool name, as a client would, and passes the arguments as JSON text.
  // Calls written with {} build a null value, so the handler gets the text null there; an unknown
  // name comes back as an error.
  base::Result<std::string> call(const std::string& name, const nlohmann::json& args) {
    for (auto& row : s.tools()) {
      if (row.name == name) return row.handler(base::Context::Background(), args.dump());
    }
    return base::Fail("no tool " + name);
  }
  // For calls that must succeed. It returns a string, so it can't use ASSERT: a failed call is
  // reported and the test goes on with an empty text.
  std::string ok(const std::string& name, const nlohmann::json& args) {
    auto r = call(name, args);
    EXPECT_TRUE(r.has_value()) << name << ": " << (r ? "" : r.error().message());
    return r ? *r : "";
  }
  // The marker makes a comparison with a missing file fail with a readable difference instead of a
  // crash.
  std::string read(const std::string& rel) {
    auto r = base::ReadFile(dir + "/" + rel);
    return r ? *r : "<missing>";
  }
};

// A snapshot of every file below dir, to show that a refusal changed nothing.
std::map<std::string, std::string> files(const std::string& dir) {
  std::map<std::string, std::string> out;
  // The iterator doesn't enter linked folders, so what lies behind a link needs its own snapshot.
  // Folders and links to folders aren't recorded either.
  for (auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) out[e.path().string()] = *base::ReadFile(e.path().string());
  }
  return out;
}

// One long session in which each step works on the files left by the steps before it. Moving or
// removing a write changes the numbers, names and listings expected further down.
TEST(Files, AgentSession) {
  session a;
  auto listed = nlohmann::json::parse(a.ok("list_collection", {}));
  EXPECT_EQ(listed["exists"], false);

  std::string root = a.ok("write_collection", {{"yaml", "name: Users API\nvariables:\n  - {name: baseUrl, value: http://localhost:8080}\n"}});
  // The saved text follows after a blank line, so the comparison stops at the first one and covers
  // just the report's head.
  EXPECT_EQ(root.substr(0, root.find("\n\n")),
            "saved corvane.yaml\n(created the collection: corvane.yaml, .gitignore, .gitattributes)");
  // version and the indent of 2 were not sent: a new collection gets them by default. The variable
  // sent in braces is written in block form.
  EXPECT_EQ(a.read("corvane.yaml"),
            "version: 1\nname: Users API\nvariables:\n  - name: baseUrl\n    value: http://localhost:8080\nstyle:\n  indent: 2\n");

  // Covers three defaults at once: the folder prefix is cut off, .yaml is added, and the missing
  // name becomes local.
  std::string env = a.ok("write_environment", {{"file", "environments/local"},
                                               {"yaml", "variables:\n  - {name: token, value: s3cret, secret: true}\n"}});
  EXPECT_NE(env.find("variable \"token\" is secret: its value was not written (environment files are stored in Git)"), std::string::npos) << env;
  // The note alone would not prove it: the value must also be absent from the file.
  EXPECT_EQ(a.read("environments/local.yaml").find("s3cret"), std::string::npos);
  EXPECT_NE(a.read("environments/local.yaml").find("name: local"), std::string::npos);

  // The example is there for the next write, which leaves the examples key out.
  const std::string get = "name: Get user\nmethod: get\nurl: '{{baseUrl}}/users/:id'\npathVars: [{name: id, value: '1'}]\n"
                          "docs: Returns one user.\nexamples:\n  - {name: 200 OK, status: 200, body: '{}'}\n";
  std::string w = a.ok("write_request", {{"folder", "users"}, {"yaml", get}});
  EXPECT_EQ(w.substr(0, w.find('\n')), "created users/get-user.yaml");
  // The same name in any case replaces the file; without an examples key the examples stay.
  w = a.ok("write_request", {{"folder", "users"}, {"yaml", "name: GET USER\nmethod: GET\nurl: '{{baseUrl}}/users/:id'\npathVars: [{name: id, value: '2'}]\n"}});
  // keep_examples isn't sent and counts as true, so the one stored example is carried over.
  EXPECT_EQ(w.substr(0, w.find('\n')), "updated (kept 1 examples) users/get-user.yaml");
  // A different file already taken by another name: the next free slug.
  a.t.Write("api/users/other.yaml", "name: Other\n");
  // With keep_examples false the examples go, although the YAML doesn't mention them.
  w = a.ok("write_request", {{"path", "users/get-user.yaml"}, {"keep_examples", false},
                             {"yaml", "name: Get user\nseq: 3\nmethod: GET\nurl: '{{baseUrl}}/users'\n"}});
  EXPECT_EQ(w.substr(0, w.find('\n')), "updated users/get-user.yaml");
  EXPECT_EQ(a.read("users/get-user.yaml").find("examples"), std::string::npos);
  // These three files are written past the tools to set the scene: seq 1 to 3 are taken, and
  // get-user.yaml now belongs to another request.
  a.t.Write("api/users/one.yaml", "name: Get User \nseq: 1\n");
  a.t.Write("api/users/two.yaml", "name: Two\nseq: 2\n");
  a.t.Write("api/users/get-user.yaml", "name: Someone else\nseq: 3\n");
  w = a.ok("write_request", {{"folder", "users"}, {"yaml", "name: Get user\nmethod: GET\nurl: '{{baseUrl}}/users'\n"}});
  // get-user.yaml holds "Someone else", so it must not be overwritten. one.yaml has the same name
  // apart from case, yet it isn't reused; the validation below warns about the pair.
  EXPECT_EQ(w.substr(0, w.find('\n')), "created users/get-user-2.yaml");
  collection::Request saved;
  ASSERT_TRUE(collection::Unmarshal(a.read("users/get-user-2.yaml"), saved));
  // The folder's highest seq is 3 and other.yaml has none, so the new request gets 4.
  EXPECT_EQ(saved.Seq, 4);
  EXPECT_EQ(saved.Method, "GET");

  // The folder has no folder.yaml yet, the path ends with a slash and no name is sent, so the name
  // comes from the path.
  w = a.ok("write_folder", {{"path", "users/"}, {"yaml", "seq: 1\nvariables: [{name: key, value: v, secret: true}]\n"}});
  EXPECT_NE(w.find("variable \"key\": folder variables are stored in Git, secret dropped"), std::string::npos);
  // Both the value and the secret flag are gone, and what is left is the bare declaration.
  EXPECT_EQ(a.read("users/folder.yaml"), "name: users\nseq: 1\nvariables:\n  - name: key\n");

  // Without path or folder the request lands at the top level as login.yaml. It has to exist
  // before the scenario whose step names it.
  a.ok("write_request", {{"yaml", "name: Login\nmethod: POST\nurl: '{{baseUrl}}/login'\n"}});
  w = a.ok("write_scenario", {{"yaml", "name: Checkout flow\nsteps:\n  - request: login.yaml\n"}});
  EXPECT_EQ(w.substr(0, w.find('\n')), "saved scenarios/checkout-flow.scenario.yaml");

  // The whole listing and check, as the agent sees them.
  std::string golden =
      R"j({)j" "\n"
      R"j(  "auth": "",)j" "\n"
      R"j(  "dir": "@DIR@",)j" "\n"
      R"j(  "environments": [)j" "\n"
      R"j(    {)j" "\n"
      R"j(      "file": "local.yaml",)j" "\n"
      R"j(      "name": "local",)j" "\n"
      R"j(      "variables": [)j" "\n"
      R"j(        {)j" "\n"
      R"j(          "name": "token",)j" "\n"
      R"j(          "secret": true)j" "\n"
      R"j(        })j" "\n"
      R"j(      ])j" "\n"
      R"j(    })j" "\n"
      R"j(  ],)j" "\n"
      R"j(  "exists": true,)j" "\n"
      R"j(  "name": "Users API",)j" "\n"
      R"j(  "scenarios": [)j" "\n"
      R"j(    {)j" "\n"
      R"j(      "name": "Checkout flow",)j" "\n"
      R"j(      "path": "scenarios/checkout-flow.scenario.yaml",)j" "\n"
      R"j(      "steps": [)j" "\n"
      R"j(        "login.yaml")j" "\n"
      R"j(      ])j" "\n"
      R"j(    })j" "\n"
      R"j(  ],)j" "\n"
      R"j(  "style": {)j" "\n"
      R"j(    "indent": 2,)j" "\n"
      R"j(    "tabs": false,)j" "\n"
      R"j(    "language": "",)j" "\n"
      R"j(    "requestNames": "",)j" "\n"
      R"j(    "exampleNames": "",)j" "\n"
      R"j(    "fileNames": "",)j" "\n"
      R"j(    "docs": "")j" "\n"
      R"j(  },)j" "\n"
      R"j(  "styleNote": "Follow the collection style: language, requestNames, exampleNames, fileNames and the docs template (its headings are required). Bodies are formatted on write.",)j" "\n"
      R"j(  "tree": [)j" "\n"
      R"j(    {)j" "\n"
      R"j(      "path": "users",)j" "\n"
      R"j(      "name": "users",)j" "\n"
      R"j(      "kind": "folder",)j" "\n"
      R"j(      "variables": [)j" "\n"
      R"j(        {)j" "\n"
      R"j(          "name": "key")j" "\n"
      R"j(        })j" "\n"
      R"j(      ],)j" "\n"
      R"j(      "children": [)j" "\n"
      R"j(        {)j" "\n"
      R"j(          "path": "users/one.yaml",)j" "\n"
      R"j(          "name": "Get User",)j" "\n"
      R"j(          "kind": "request",)j" "\n"
      R"j(          "type": "http")j" "\n"
      R"j(        },)j" "\n"
      R"j(        {)j" "\n"
      R"j(          "path": "users/two.yaml",)j" "\n"
      R"j(          "name": "Two",)j" "\n"
      R"j(          "kind": "request",)j" "\n"
      R"j(          "type": "http")j" "\n"
      R"j(        },)j" "\n"
      R"j(        {)j" "\n"
      R"j(          "path": "users/get-user.yaml",)j" "\n"
      R"j(          "name": "Someone else",)j" "\n"
      R"j(          "kind": "request",)j" "\n"
      R"j(          "type": "http")j" "\n"
      R"j(        },)j" "\n"
      R"j(        {)j" "\n"
      R"j(          "path": "users/get-user-2.yaml",)j" "\n"
      R"j(          "name": "Get user",)j" "\n"
      R"j(          "kind": "request",)j" "\n"
      R"j(          "type": "http",)j" "\n"
      R"j(          "method": "GET",)j" "\n"
      R"j(          "url": "{{baseUrl}}/users")j" "\n"
      R"j(        },)j" "\n"
      R"j(        {)j" "\n"
      R"j(          "path": "users/other.yaml",)j" "\n"
      R"j(          "name": "Other",)j" "\n"
      R"j(          "kind": "request",)j" "\n"
      R"j(          "type": "http")j" "\n"
      R"j(        })j" "\n"
      R"j(      ])j" "\n"
      R"j(    },)j" "\n"
      R"j(    {)j" "\n"
      R"j(      "path": "login.yaml",)j" "\n"
      R"j(      "name": "Login",)j" "\n"
      R"j(      "kind": "request",)j" "\n"
      R"j(      "type": "http",)j" "\n"
      R"j(      "method": "POST",)j" "\n"
      R"j(      "url": "{{baseUrl}}/login")j" "\n"
      R"j(    })j" "\n"
      R"j(  ],)j" "\n"
      R"j(  "variables": [)j" "\n"
      R"j(    {)j" "\n"
      R"j(      "name": "baseUrl",)j" "\n"
      R"j(      "value": "http://localhost:8080")j" "\n"
      R"j(    })j" "\n"
      R"j(  ])j" "\n"
      R"j(})j";
  // The temporary path differs from run to run, so it is filled in here; 5 is the length of the
  // marker.
  golden.replace(golden.find("@DIR@"), 5, a.dir);
  // Compared as text, which also fixes the order of the keys and the indent. In the tree the
  // folder comes before login.yaml, and within users the order is seq 1 to 4, with other.yaml,
  // which has no seq, at the end.
  EXPECT_EQ(a.ok("list_collection", {}), golden);
  // The four errors belong to the files the test wrote directly, which have no url; the tools
  // would have refused them. They make ok false, while the duplicate name of one.yaml and
  // get-user-2.yaml is just a warning.
  EXPECT_EQ(a.ok("validate", {}),
      R"j({)j" "\n"
      R"j(  "errors": [)j" "\n"
      R"j(    "users/one.yaml: url is required",)j" "\n"
      R"j(    "users/two.yaml: url is required",)j" "\n"
      R"j(    "users/get-user.yaml: url is required",)j" "\n"
      R"j(    "users/other.yaml: url is required")j" "\n"
      R"j(  ],)j" "\n"
      R"j(  "hints": [)j" "\n"
      R"j(    "6 request(s) without docs: login.yaml, users/one.yaml, users/two.yaml, users/get-user.yaml, users/get-user-2.yaml, users/other.yaml",)j" "\n"
      R"j(    "6 request(s) without examples: login.yaml, users/one.yaml, users/two.yaml, users/get-user.yaml, users/get-user-2.yaml, users/other.yaml")j" "\n"
      R"j(  ],)j" "\n"
      R"j(  "ok": false,)j" "\n"
      R"j(  "stats": {)j" "\n"
      R"j(    "environments": 1,)j" "\n"
      R"j(    "folders": 1,)j" "\n"
      R"j(    "requests": 6)j" "\n"
      R"j(  },)j" "\n"
      R"j(  "warnings": [)j" "\n"
      R"j(    "users/one.yaml: method is empty (GET is used)",)j" "\n"
      R"j(    "users/two.yaml: method is empty (GET is used)",)j" "\n"
      R"j(    "users/get-user.yaml: method is empty (GET is used)",)j" "\n"
      R"j(    "users/get-user-2.yaml: same name as users/one.yaml in this folder",)j" "\n"
      R"j(    "users/other.yaml: method is empty (GET is used)")j" "\n"
      R"j(  ])j" "\n"
      R"j(})j");
  // Unlike the folder variable above, the environment variable keeps its secret flag and loses
  // only the value.
  EXPECT_EQ(a.read("environments/local.yaml"), "name: local\nvariables:\n  - name: token\n    secret: true\n");
  EXPECT_EQ(a.read("scenarios/checkout-flow.scenario.yaml"), "name: Checkout flow\nsteps:\n  - request: login.yaml\n");
  // The type was not sent and is filled in as http, and seq 4 is the number given on creation.
  EXPECT_EQ(a.read("users/get-user-2.yaml"), "type: http\nname: Get user\nseq: 4\nmethod: GET\nurl: '{{baseUrl}}/users'\n");
  // Every file written reads back through the collection loader.
  auto loaded = collection::Load(a.dir);
  // ASSERT, because the next line reads the loaded value.
  ASSERT_TRUE(loaded.has_value());
  EXPECT_TRUE(loaded->Problems.empty());
  // A root file name deeper down is an ordinary request file.
  EXPECT_EQ(a.ok("write_request", {{"path", "x/corvane.yaml"}, {"yaml", "name: X\nurl: /x\n"}}).substr(0, 22), "created x/corvane.yaml");
  // Listed again with x/corvane.yaml in place: the collection's name is still that of the root
  // file, so the nested file was not taken for it.
  auto tree = nlohmann::json::parse(a.ok("list_collection", {}));
  EXPECT_EQ(tree["name"], "Users API");
  EXPECT_EQ(tree["environments"][0]["variables"][0], (nlohmann::json{{"name", "token"}, {"secret", true}}));
  EXPECT_EQ(tree["scenarios"][0]["steps"][0], "login.yaml");
  EXPECT_EQ(tree["tree"][0]["path"], "users");
  EXPECT_EQ(tree["tree"][0]["variables"][0]["name"], "key");
  EXPECT_EQ(tree["style"]["indent"], 2);

  // Looks at the shape of the result only, because the new request has changed the findings since
  // the full comparison above.
  auto v = nlohmann::json::parse(a.ok("validate", {}));
  EXPECT_TRUE(v.contains("errors") && v.contains("warnings") && v.contains("stats"));
  EXPECT_EQ(v["stats"]["environments"], 1);

  // Deletes the folder with everything in it. The slash that was sent doesn't show in the answer.
  EXPECT_EQ(a.ok("delete", {{"path", "users/"}}), "deleted folder users");
  EXPECT_FALSE(fs::exists(a.dir + "/users"));
  EXPECT_EQ(a.ok("delete", {{"path", "login.yaml"}}), "deleted login.yaml");
}

// The files are written past the tools, so that sizes, bytes and hidden names which no write tool
// would produce can be tried.
TEST(Files, ReadFile) {
  session a;
  a.t.Write("api/corvane.yaml", "name: x\n");
  // One file at the limit and one a byte above it, to pin down that the limit itself is allowed.
  a.t.Write("api/exact.txt", std::string(524288, 'a'));
  a.t.Write("api/big.txt", std::string(524289, 'a'));
  // The length is given because the text contains a NUL, at which a plain literal would end after
  // two bytes.
  a.t.Write("api/bin.dat", std::string("\xff\xfe\x00", 3));
  a.t.Write("api/sub/x.yaml", "name: x\n");
  a.t.Write("api/.hidden", "x");
  EXPECT_EQ(a.ok("read_file", {{"path", "exact.txt"}}).size(), 524288u);
  EXPECT_EQ(a.call("read_file", {{"path", "big.txt"}}).error().message(), "big.txt is too large (524289 bytes)");
  // The message repeats the path as it was sent, with the leading "./".
  EXPECT_EQ(a.call("read_file", {{"path", "./bin.dat"}}).error().message(), "./bin.dat is a binary file (3 bytes)");
  // An empty path lists the collection folder under the heading ".". Entries are sorted, sub is
  // marked as a folder, its own file isn't shown, and .hidden is left out.
  EXPECT_EQ(a.ok("read_file", {{"path", ""}}), ".:\nbig.txt\nbin.dat\ncorvane.yaml\nexact.txt\nsub/");
  EXPECT_EQ(a.ok("read_file", {{"path", "sub"}}), "sub:\nx.yaml");
  EXPECT_EQ(a.call("read_file", {{"path", "nope.yaml"}}).error().message(), "nope.yaml: not found");
}

// Every refusal names its reason and leaves the files as they were.
TEST(Files, Refusals) {
  // Starts with a valid collection and one valid request, so that a row fails for its own reason
  // and there is something that could be damaged.
  session a;
  a.t.Write("api/corvane.yaml", "version: 1\nname: x\n");
  a.t.Write("api/users/a.yaml", "name: A\nmethod: GET\nurl: /a\n");
  // Stands for files the tools must not reach. The link below leads from the collection into this
  // folder.
  testing::TempDir outside;
  outside.Write("keep.yaml", "name: keep\n");
  fs::create_directory_symlink(outside.str(), a.dir + "/link");
  // An empty message accepts any error, since every string starts with an empty one. Those rows
  // ask only that the call is refused.
  struct row {
    std::string tool;
    nlohmann::json args;
    std::string message;  // the start of the error
  };
  // A valid request, so that in the rows using it the path is what gets refused.
  const std::string req = "name: R\nmethod: GET\nurl: /r\n";
  // Some rows also fix the order of the checks: "../x.yaml" with empty YAML must be refused for
  // its file name, not for the YAML. Texts with a NUL are given a length, because a plain literal
  // would end there: in the first one, 15 counts the six characters of "name: ", the NUL and the
  // eight after it.
  std::vector<row> rows = {
      {"write_request", {{"path", "users/folder.yaml"}, {"yaml", req}}, "folder.yaml holds folder settings: use write_folder"},
      {"write_request", {{"path", "corvane.yaml"}, {"yaml", req}}, "corvane.yaml is the collection file: use write_collection"},
      {"write_request", {{"path", "environments/dev.yaml"}, {"yaml", req}}, "environments/ holds environments: use write_environment"},
      {"write_request", {{"path", "users/get.json"}, {"yaml", req}}, "path must be a .yaml file inside the collection"},
      {"write_request", {{"path", ".github/x.yaml"}, {"yaml", req}}, ".github/x.yaml: hidden files and .corvane/ are not part of the collection"},
      {"write_request", {{"path", "../x.yaml"}, {"yaml", req}}, ""},
      {"write_request", {{"path", "/etc/x.yaml"}, {"yaml", req}}, ""},
      {"write_request", {{"path", "users/a.yaml"}, {"yaml", "name: A\nhedaers: []\n"}}, "YAML: "},
      {"write_request", {{"path", "users/a.yaml"}, {"yaml", "  \n"}}, "yaml is empty"},
      {"write_request", {{"yaml", "method: GET\n"}}, "the request has no name"},
      {"write_request", {{"path", 5}}, "invalid arguments: "},
      {"write_request", {{"path", "link/keep.yaml"}, {"yaml", req}}, ""},
      {"write_collection", {{"yaml", "name: x\nauth: {type: inherit}\n"}}, "not saved:\n- corvane.yaml: auth: inherit is only valid on folders and requests"},
      {"write_collection", {{"yaml", "version: 2\n"}}, "version 2 is not supported (max 1)"},
      // A NUL ends the reader's text early; a second document would be dropped unseen.
      {"write_collection", {{"yaml", std::string("name: \0x\nurl: y", 15)}}, "YAML: "},
      {"write_request", {{"path", "users/a.yaml"}, {"yaml", std::string("name: A\0B\nurl: /a\n", 19)}}, "YAML: "},
      {"write_request", {{"path", "users/a.yaml"}, {"yaml", "name: A\nurl: /a\n---\nname: B\n"}}, "YAML: "},
      {"write_folder", {{"path", "users"}, {"yaml", "seq: 1\n...\n---\nseq: 2\n"}}, "YAML: "},
      // The YAML these tools need is never optional: nothing is replaced by an empty record.
      {"write_collection", nlohmann::json::object(), "yaml is empty"},
      {"write_collection", {{"yaml", " \n"}}, "yaml is empty"},
      {"write_environment", {{"file", "dev.yaml"}}, "yaml is empty"},
      {"write_scenario", {{"path", "scenarios/a.scenario.yaml"}, {"yaml", ""}}, "yaml is empty"},
      {"write_environment", {{"file", "../x.yaml"}, {"yaml", ""}}, "file must be a plain file name like local.yaml"},
      {"write_environment", {{"file", ".hidden.yaml"}, {"yaml", ""}}, "file must be a plain file name like local.yaml"},
      {"write_folder", {{"path", "environments"}}, "path must be a folder inside the collection, e.g. users"},
      {"write_folder", {{"path", "link"}}, ""},
      {"write_scenario", {{"path", "scenarios/checkout.yaml"}, {"yaml", "name: c\n"}}, "a scenario file name ends with .scenario.yaml"},
      {"write_scenario", {{"yaml", "steps: []\n"}}, "name is required"},
      {"delete", {{"path", "./"}}, "\"./\" cannot be deleted with this tool"},
      {"delete", {{"path", "corvane.yaml"}}, "\"corvane.yaml\" cannot be deleted with this tool"},
      {"delete", {{"path", "link"}}, ""},
      {"delete", {{"path", "link/keep.yaml"}}, ""},
      {"read_file", {{"path", "link/keep.yaml"}}, ""},
  };
  // Taken once before the whole table and compared once after it, so a difference shows that some
  // row changed a file, but not which one.
  auto before = files(a.dir);
  auto outsideBefore = files(outside.str());
  for (const auto& r : rows) {
    auto got = a.call(r.tool, r.args);
    // Stops the test, because the next check reads the error, which a successful call doesn't
    // have. The output names the tool and its arguments to identify the row.
    ASSERT_FALSE(got.has_value()) << r.tool << " " << r.args.dump() << " gave " << *got;
    EXPECT_TRUE(got.error().message().starts_with(r.message))
        << r.tool << " " << r.args.dump() << ": " << got.error().message();
  }
  EXPECT_EQ(files(a.dir), before);
  EXPECT_EQ(files(outside.str()), outsideBefore);
  // The snapshots hold regular files alone, so a deleted link wouldn't show in them and is checked
  // separately.
  EXPECT_TRUE(fs::is_symlink(a.dir + "/link"));

  // A second session without a root file, for the tools that need a collection. list_collection
  // answers the same state without an error.
  session empty;
  // The YAML is valid and has a name, so the missing collection is the one reason left to refuse
  // it.
  EXPECT_EQ(empty.call("write_scenario", {{"yaml", "name: c\n"}}).error().message(),
            "the collection doesn't exist yet: write corvane.yaml and the requests first");
  EXPECT_TRUE(empty.call("validate", {}).error().message().starts_with("no collection in "));
}

// An update that does not mention seq keeps the file's place in its folder.
TEST(Files, UpdatesKeepSeq) {
  session a;
  // The files start with seq 2 and 3, values that a default or a fresh numbering of this small
  // folder would not give by chance.
  a.t.Write("api/corvane.yaml", "version: 1\nname: x\n");
  a.t.Write("api/users/folder.yaml", "name: Users\nseq: 2\n");
  a.t.Write("api/users/a.yaml", "name: A\nseq: 3\nmethod: GET\nurl: /a\n");
  a.ok("write_request", {{"path", "users/a.yaml"}, {"yaml", "name: A\nmethod: POST\nurl: /a\n"}});
  a.ok("write_folder", {{"path", "users"}, {"yaml", "name: People\n"}});
  // The method changes and seq stays. The type line is new, since a request without a type is
  // saved as http.
  EXPECT_EQ(a.read("users/a.yaml"), "type: http\nname: A\nseq: 3\nmethod: POST\nurl: /a\n");
  // The name is replaced by the one sent, and seq comes from the old folder.yaml.
  EXPECT_EQ(a.read("users/folder.yaml"), "name: People\nseq: 2\n");
  // A seq the agent sends wins, 0 included.
  a.ok("write_request", {{"path", "users/a.yaml"}, {"yaml", "name: A\nseq: 0\nurl: /a\n"}});
  // A seq of 0 is written as no seq line at all. The method is gone too: apart from seq and the
  // examples, an update doesn't bring back fields that the YAML leaves out.
  EXPECT_EQ(a.read("users/a.yaml"), "type: http\nname: A\nurl: /a\n");
}

// A link that stays inside is removed itself, never its target.
TEST(Files, DeleteRemovesTheLink) {
  session a;
  a.t.Write("api/corvane.yaml", "name: x\n");
  a.t.Write("api/real/x.yaml", "name: x\n");
  // This link points to a folder inside the collection, so its path is accepted, unlike the link
  // to an outside folder in Refusals.
  fs::create_directory_symlink(a.dir + "/real", a.dir + "/alias");
  // The answer says "deleted alias" and not "deleted folder alias", which shows that the link was
  // handled as a link.
  EXPECT_EQ(a.ok("delete", {{"path", "alias"}}), "deleted alias");
  // The file behind the link must survive; following the link would have removed the real folder
  // with its contents.
  EXPECT_TRUE(fs::exists(a.dir + "/real/x.yaml"));
}

}  // namespace
}  // namespace corvane::mcpserver
