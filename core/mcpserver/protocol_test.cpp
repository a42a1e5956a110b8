// The message loop and dispatch on memory streams.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/base/fsutil.h"
#include "core/mcpserver/mcpserver.h"
#include "testing/tempdir.h"

namespace corvane::mcpserver {
namespace {

// Runs JSON-RPC text through the MCP server in memory and checks the answers, mostly byte for
// byte. The helper here plays one session: the input string is read to its end, Serve joins its
// tool thread before it returns, and so the collected output already holds the tool answers too.
// Most tests go through this helper, while the odd-argument test calls handleLine directly and the
// last two start from Main to cover flags and the default folder. A server keeps its settings
// between sessions, so the order in which a test changes them matters.
std::string serve(Server& s, const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  auto st = s.Serve(base::Context::Background(), in, out);
  EXPECT_TRUE(st) << st.error().message();
  return out.str();
}

TEST(Protocol, Messages) {
  testing::TempDir project;
  Server s;
  s.Version = "1.2.3";
  s.Project = project.str();
  s.App = false;
  // The id is null here because an id that validId rejects, such as true or [1], is never echoed.
  // Rows with a usable id, such as 5, spell out their own answer with that id.
  const char* kInvalidRequest = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"invalid request"}})";
  // The table stores only this string's c_str() pointer, so the string has to outlive the table
  // and stay unmodified.
  const std::string unknownTool = R"({"jsonrpc":"2.0","id":9,"error":{"code":-32602,"message":"unknown tool \"nope\""}})";
  struct Case {
    const char* in;
    const char* out;  // "" for no answer
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", R"({"jsonrpc":"2.0","id":7,"result":{}})"},
      {R"({"jsonrpc":"2.0","method":"ping"})", ""},
      {R"({"id":null,"method":"ping"})", R"({"jsonrpc":"2.0","id":null,"result":{}})"},
      {R"({"id":"7","method":"ping"})", R"({"jsonrpc":"2.0","id":"7","result":{}})"},
      {R"({"id":1.50,"method":"ping"})", R"({"jsonrpc":"2.0","id":1.50,"result":{}})"},
      {R"({"id":123456789012345678901234567890,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":123456789012345678901234567890,"result":{}})"},
      {R"({"id":"a\u0062","method":"ping"})", R"({"jsonrpc":"2.0","id":"a\u0062","result":{}})"},
      {R"({"id":5,"result":{}})", ""},  // an answer from the client
      {R"({"id":true,"result":{}})", ""},
      // Ids other than strings, numbers and null, and messages that are neither requests nor
      // answers, are invalid requests.
      {R"({"id":true,"method":"ping"})", kInvalidRequest},
      {R"({"id":{"a":1},"method":"ping"})", kInvalidRequest},
      {R"({"id":[1],"method":"ping"})", kInvalidRequest},
      {R"({"id":false})", kInvalidRequest},
      {R"({"id":5})", R"({"jsonrpc":"2.0","id":5,"error":{"code":-32600,"message":"invalid request"}})"},
      {R"({"jsonrpc":"2.0"})", kInvalidRequest},
      {R"({"id":5,"method":null})", R"({"jsonrpc":"2.0","id":5,"error":{"code":-32600,"message":"invalid request"}})"},
      {R"([{"id":true,"method":"ping"},{"id":2,"method":"ping"}])",
       R"([{"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"invalid request"}},{"jsonrpc":"2.0","id":2,"result":{}}])"},
      {R"({"id":5,"method":""})", ""},
      {"[]", ""},
      {R"([{"id":1,"method":"ping"},{"method":"notifications/initialized"}])",
       R"([{"jsonrpc":"2.0","id":1,"result":{}}])"},
      {R"([{"method":"a"},{"method":"b"}])", ""},
      {"[1,", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error"}})"},
      {"[1]", R"([{"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error"}}])"},
      {"{not json", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error"}})"},
      {"42", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error"}})"},
      {R"({"id":1,"method":5})", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error"}})"},
      {"   ", ""},
      {"", ""},
      {R"({"id":2,"method":"nope/x"})",
       R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"method not found: nope/x"}})"},
      {R"({"id":9,"method":"tools/call","params":{"name":"nope"}})", unknownTool.c_str()},
      {R"({"id":9,"method":"tools/call","params":{"name":"send_request","arguments":{}}})",
       R"({"jsonrpc":"2.0","id":9,"error":{"code":-32602,"message":"unknown tool \"send_request\""}})"},
      {R"({"id":3,"method":"tools/call","params":{"name":7}})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"invalid params"}})"},
      {R"({"id":3,"method":"tools/call","params":"x"})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"invalid params"}})"},
      {R"({"id":3,"method":"tools/call"})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"invalid params"}})"},
      {R"({"id":4,"method":"tools/call","params":{"name":"open_collection","arguments":null}})",
       R"j({"jsonrpc":"2.0","id":4,"result":{"content":[{"type":"text","text":"pass path (a local folder) or url (a Git repository, optionally with branch)"}],"isError":true}})j"},
      {R"({"id":4,"method":"tools/call","params":{"name":"open_collection","arguments":{"path":3}}})",
       R"({"jsonrpc":"2.0","id":4,"result":{"content":[{"type":"text","text":"invalid arguments: path must be a string"}],"isError":true}})"},
      {R"({"id":6,"method":"prompts/get","params":{"name":"nope"}})",
       R"({"jsonrpc":"2.0","id":6,"error":{"code":-32602,"message":"unknown prompt \"nope\""}})"},
      {R"({"id":6,"method":"prompts/get","params":[1]})",
       R"({"jsonrpc":"2.0","id":6,"error":{"code":-32602,"message":"unknown prompt \"\""}})"},
      // Arguments that are not all strings do not parse: the name then matches no prompt.
      {R"({"id":6,"method":"prompts/get","params":{"name":"use_api","arguments":{"task":5}}})",
       R"({"jsonrpc":"2.0","id":6,"error":{"code":-32602,"message":"unknown prompt \"\""}})"},
      {R"({"id":6,"method":"prompts/get","params":{"name":"use_api","arguments":["x"]}})",
       R"({"jsonrpc":"2.0","id":6,"error":{"code":-32602,"message":"unknown prompt \"\""}})"},
      {R"({"id":6,"method":"prompts/get","params":{"name":5}})",
       R"({"jsonrpc":"2.0","id":6,"error":{"code":-32602,"message":"unknown prompt \"\""}})"},
      {R"({"id":8,"method":"resources/read","params":{"uri":"corvane://guidex"}})",
       R"({"jsonrpc":"2.0","id":8,"error":{"code":-32002,"message":"resource not found"}})"},
      {R"({"id":8,"method":"resources/templates/list"})",
       R"({"jsonrpc":"2.0","id":8,"result":{"resourceTemplates":[]}})"},
      {R"({"id":8,"method":"resources/list"})",
       R"({"jsonrpc":"2.0","id":8,"result":{"resources":[{"uri":"corvane://guide","name":"guide","title":"Corvane collection format","mimeType":"text/markdown","description":"How to write Corvane collections: layout, request fields, examples, rules."}]}})"},
  };
  // With sending off, tools() leaves out send_request, so the row that calls it expects the same
  // "unknown tool" error as a name that does not exist. Dispatch asks for the table on each call,
  // so setting this before the loop is early enough.
  s.AllowSend = false;
  for (const auto& c : cases) {
    // An answer ends in exactly one line break, added by send. An empty expectation means no bytes
    // at all, not an empty line.
    std::string want = *c.out ? std::string(c.out) + "\n" : "";
    // The row's text gets its line break here, so the "" row reaches the server as a blank line,
    // which is trimmed and skipped.
    EXPECT_EQ(serve(s, std::string(c.in) + "\n"), want) << c.in;
  }
  // A last line without a line break is still answered; blank lines between are skipped.
  EXPECT_EQ(serve(s, "\n  \t\r\n{\"id\":1,\"method\":\"ping\"}"), "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n");
}

// A version the server knows is echoed; everything else falls back to 2025-06-18, which is not the
// newest in the list. The fallback is reached in two ways: {} yields an empty string that equals
// no version, while 5 and "garbage" make stringParam return nullopt.
TEST(Protocol, InitializeVersions) {
  Server s;
  s.Version = "1.2.3";
  struct Case {
    const char* params;
    const char* want;
  } cases[] = {
      {R"({"protocolVersion":"2025-11-25"})", "2025-11-25"},
      {R"({"protocolVersion":"2025-06-18"})", "2025-06-18"},
      {R"({"protocolVersion":"2025-03-26"})", "2025-03-26"},
      {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
      {R"({"protocolVersion":"2099-01-01"})", "2025-06-18"},
      {R"({})", "2025-06-18"},
      {R"({"protocolVersion":5})", "2025-06-18"},
      {R"("garbage")", "2025-06-18"},
  };
  for (const auto& c : cases) {
    // params is pasted in as raw JSON, so a row can hold something other than an object.
    std::string out = serve(s, std::string(R"({"id":1,"method":"initialize","params":)") + c.params + "}\n");
    // The result also carries the instructions text, so only fragments of the answer are compared.
    EXPECT_NE(out.find(std::string("\"protocolVersion\":\"") + c.want + "\""), std::string::npos)
        << c.params << " -> " << out;
    // This fragment depends on member order: the answer is built with ordered_json, which writes
    // members in the order they were inserted.
    EXPECT_NE(out.find(R"("capabilities":{"prompts":{},"resources":{},"tools":{}})"), std::string::npos);
    EXPECT_NE(out.find(R"("serverInfo":{"name":"corvane","title":"Corvane","version":"1.2.3"})"),
              std::string::npos);
  }
  // Without a params member the text handed to stringParam is empty and does not parse, which
  // leads to the same fallback.
  std::string none = serve(s, R"({"id":1,"method":"initialize"})" "\n");
  EXPECT_NE(none.find(R"("protocolVersion":"2025-06-18")"), std::string::npos) << none;
}

TEST(Protocol, ToolTable) {
  Server s;
  // The lambda captures the server by reference and asks for the table anew each time, so it sees
  // later changes of AllowSend.
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& t : s.tools()) out.push_back(t.name);
    return out;
  };
  // Order is part of the check. send_request has to stay last, because the checks below drop the
  // last name when sending is off and read its description through back().
  const std::vector<std::string> table = {
      "get_guide",       "list_collections", "open_collection",   "get_api_reference",
      "list_collection", "read_file",        "write_request",     "write_folder",
      "write_collection", "write_environment", "write_scenario",  "delete",
      "validate",        "send_request"};
  EXPECT_EQ(names(), table);
  s.AllowSend = false;
  EXPECT_EQ(names(), std::vector<std::string>(table.begin(), table.end() - 1));
  // Sending is switched on again so that the loop covers all fourteen tools and back() is
  // send_request.
  s.AllowSend = true;
  // The collection tools share one description of the collection property; the first three
  // do not take it.
  for (const auto& t : s.tools()) {
    // Counting, rather than stopping at the first match, also catches a tool that lists the
    // property twice. Three tools must have none and the other eleven exactly one.
    int count = 0;
    for (const auto& p : t.properties) {
      if (p.name != "collection") continue;
      ++count;
      EXPECT_EQ(p.description,
                "Collection id from list_collections, or its path. Optional when only one "
                "collection applies.");
    }
    bool registry = t.name == "get_guide" || t.name == "list_collections" || t.name == "open_collection";
    EXPECT_EQ(count, registry ? 0 : 1) << t.name;
  }
  std::string out = serve(s, R"({"id":1,"method":"tools/list"})" "\n");
  // toolJSON sorts properties by name, so a schema that has branch, path and url opens with
  // branch, whatever order the table gives them in.
  EXPECT_NE(out.find(R"("inputSchema":{"additionalProperties":false,"properties":{"branch":)"),
            std::string::npos)
      << out;
  EXPECT_TRUE(s.tools().back().description.ends_with(
      "the problems of the response against the spec."));
}

// Odd arguments for every tool: each call is answered with a tool result, never a crash, a
// protocol error or silence.
TEST(Protocol, EveryToolAnswersOddArguments) {
  testing::TempDir t;
  // The last check of this test compares the file with this same text, so the two must be changed
  // together.
  t.Write("corvane.yaml", "version: 1\nname: c\n");
  // send_request is on by default and is among the tools called, so the URL points at the loopback
  // address: a request to it does not leave the machine.
  t.Write("r.yaml", "name: r\nmethod: GET\nurl: http://127.0.0.1:1/\n");
  Server s;
  s.Paths = {t.str()};
  s.App = false;
  // The first six are whole values in place of an arguments object; dispatch turns null into {}
  // and hands the others to the tool as they are. The objects mix wrong types, paths that climb
  // out of the folder, NUL characters, broken and self-referencing YAML, extreme timeouts and
  // member names in another case.
  const std::vector<std::string> arguments = {
      "null", "{}", "[]", "\"x\"", "5", "true",
      R"({"path":5,"yaml":[],"folder":{},"keep_examples":"no","timeout_sec":"x"})",
      R"({"path":"../../etc/passwd","file":"../x","url":"::"})",
      R"({"path":"a\u0000b","yaml":"name: \u0000x\nurl: y","collection":"\u0000"})",
      R"({"path":"r.yaml","yaml":"name: [\n","timeout_sec":1e300,"environment":"nope"})",
      R"({"path":"r.yaml","yaml":"&a [*a]","save_example":"x","timeout_sec":-5})",
      R"({"collection":"nope","path":"."})",
      R"({"PATH":"corvane.yaml","Yaml":"version: 99\n"})",
  };
  // Every call gets a new id, so an answer can be matched to its own call.
  int id = 0;
  for (const auto& row : s.tools()) {
    for (const auto& args : arguments) {
      std::string line = R"({"jsonrpc":"2.0","id":)" + std::to_string(++id) +
                         R"(,"method":"tools/call","params":{"name":")" + row.name +
                         R"(","arguments":)" + args + "}}";
      // handleLine runs the tool on this thread and returns the answer directly. The last argument
      // turns off parse exceptions: silence or broken JSON gives a discarded value, which the next
      // check reports.
      auto answer = nlohmann::json::parse(s.handleLine(base::Context::Background(), line), nullptr, false);
      // This has to stop the test, since indexing a value that is not an object by name would
      // throw.
      ASSERT_TRUE(answer.is_object()) << row.name << " " << args;
      EXPECT_EQ(answer["id"], id);
      // A protocol error has no result member; indexing then creates nulls along the way, so the
      // check fails instead of throwing. Results with isError true or false both pass.
      EXPECT_TRUE(answer["result"]["content"][0]["text"].is_string()) << row.name << " " << args << ": " << answer;
    }
  }
  // Nothing outside the collection was made, and the root file is as it was.
  EXPECT_EQ(*base::ReadFile(t.str() + "/corvane.yaml"), "version: 1\nname: c\n");
}

TEST(Protocol, LineBound) {
  Server s;
  // Past the bound a line is skipped to its line break and answered once; the next is served.
  std::string big(size_t(65) << 20, ' ');
  // A non-space character keeps the line from being blank, as blank lines within the bound get no
  // answer.
  big[0] = '{';
  // The order of the two answers is fixed because neither line is a tool call: the reading thread
  // writes both.
  std::string out = serve(s, big + "\n" + R"({"id":2,"method":"ping"})" "\n");
  EXPECT_EQ(out, "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"parse error\"}}\n"
                 "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}\n");
  // Nesting past the reader's depth cap is a parse error, not a crash.
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The line starts with '[', so it is tried as a batch, but since the whole array fails to parse
  // the error comes back alone and not inside an array.
  out = serve(s, deep + "\n");
  EXPECT_EQ(out, "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"parse error\"}}\n");
}

// Flags are judged from left to right and the first decisive one wins: -h before --bogus gives
// help and status 0, while --bogus before -h gives status 2. Folders and known flags ahead of a
// bad one do not change that.
TEST(Protocol, MainFlags) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errStart;
  } cases[] = {
      {{"-h", "--bogus"}, 0, "usage: mcp [collection-folder ...] [--no-send] [--no-app]\n\n"},
      {{"--help"}, 0, "usage: mcp"},
      {{"--bogus", "-h"}, 2, "unknown flag \"--bogus\"\n\nusage: mcp"},
      {{"a", "--no-send", "-x"}, 2, "unknown flag \"-x\"\n\n"},
  };
  for (const auto& c : cases) {
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(Main(c.args, "v", in, out, err), c.status);
    EXPECT_TRUE(err.str().starts_with(c.errStart)) << err.str();
    EXPECT_TRUE(err.str().ends_with("do not offer the collections opened in the Corvane app\n"));
    // Standard output carries protocol messages, so even requested help goes to the error stream.
    EXPECT_EQ(out.str(), "");
  }
  // With valid flags Main serves until the input ends, then returns 0 and leaves the error stream
  // empty.
  std::istringstream in(R"({"id":1,"method":"ping"})" "\n");
  std::ostringstream out, err;
  EXPECT_EQ(Main(std::vector<std::string>{"--no-app"}, "v", in, out, err), 0);
  EXPECT_EQ(out.str(), "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n");
  EXPECT_EQ(err.str(), "");
}

TEST(Protocol, MainDefaultFolder) {
  testing::TempDir home;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // The value is copied before setenv, which may invalidate the pointer from getenv. After that
  // the pointer is only tested for null, to tell an unset variable from an empty one.
  std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", home.str().c_str(), 1);
  std::string wd = std::filesystem::current_path().string();
  auto defaultOf = [&](std::vector<std::string> args) {
    args.push_back("--no-app");
    std::istringstream in(R"({"id":1,"method":"tools/call","params":{"name":"list_collections"}})" "\n");
    std::ostringstream out, err;
    EXPECT_EQ(Main(args, "v", in, out, err), 0);
    auto answer = nlohmann::json::parse(out.str());
    // The tool's text is itself a JSON document inside a JSON string, hence the second parse.
    return nlohmann::json::parse(answer["result"]["content"][0]["text"].get<std::string>())["default"];
  };
  // Relative folders come back as absolute paths under the working directory. The test creates
  // neither one/x nor two/y.
  EXPECT_EQ(defaultOf({"one/x"}), wd + "/one/x") << "one folder argument is the default";
  // With two folders neither is taken as the default, which becomes api under the working
  // directory.
  EXPECT_EQ(defaultOf({"one/x", "two/y"}), wd + "/api");
  // The environment belongs to the whole process, so later tests would otherwise see the temporary
  // folder. A failed EXPECT does not end the test, so this line is still reached.
  old ? ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace corvane::mcpserver
