// The server as a process on its standard streams: bad input, the interrupt, flags, and the
// official TypeScript MCP client.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/mcpserver/catalogue.h"
#include "testing/command.h"
#include "testing/server.h"
#include "testing/tempdir.h"

namespace corvane::mcpserver {
namespace {

// A started server and the test's ends of its three pipes. Nothing here closes them: a test closes
// in to signal the end of input, and out to play a client that has gone away.
struct proc {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;
};

// Starts the driver with its state folder in stateHome and env ("NAME=value") added.
proc spawn(const std::vector<std::string>& args, const std::string& stateHome,
           const std::vector<std::string>& env = {}) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps the extra pipe ends out of the new program; the copies dup2 makes on 0, 1
  // and 2 do not carry the flag. Otherwise the server would hold the write end of its own input
  // and never see it end.
  EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
  pid_t pid = ::fork();
  // The child never returns from this branch: it becomes the driver, or leaves with 127 when execv
  // fails, a status waitExit then reports.
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // As an agent starts it, whatever this test process ignores or blocks.
    ::signal(SIGPIPE, SIG_DFL);
    // Ignored signals and the signal mask both survive execv, and writeAll ignores SIGPIPE in this
    // process. Without the reset the server would inherit that and ClosedOutput would prove
    // nothing.
    sigset_t pipeSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    ::sigprocmask(SIG_UNBLOCK, &pipeSet, nullptr);
    ::setenv("XDG_CONFIG_HOME", stateHome.c_str(), 1);
    // putenv keeps the pointer instead of copying. The strings in env outlive this loop and last
    // until execv builds the new environment.
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv = {const_cast<char*>(CORVANE_MCP_DRIVER)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The child's ends were closed above: while this process held a write end of out or err, readAll
  // on it would never return.
  return {pid, in[1], out[0], err[0]};
}

// Writes to a server that may have ended: a closed pipe fails the write instead of ending
// this test process.
void writeAll(int fd, std::string_view data) {
  // Done once, on the first call, and in force for the whole process from then on.
  static const bool ignored = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  (void)ignored;
  while (!data.empty()) {
    // A pipe may take just part of a large text, so the loop carries on from where the last write
    // stopped.
    ssize_t n = ::write(fd, data.data(), data.size());
    // The rest is dropped silently; a test notices through the answers it does not get.
    if (n <= 0) return;
    data.remove_prefix(size_t(n));
  }
}

// Returns when the last write end is closed, which normally means the server has exited. Tests
// read out before err, so this relies on the server writing less to err than the pipe holds.
std::string readAll(int fd) {
  std::string out;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  return out;
}

// One line from fd, waiting at most a few seconds.
std::string readLine(int fd, int waitMs = 10000) {
  std::string line;
  // Reads byte by byte so that nothing beyond the line is consumed: a later readLine or readAll on
  // the same pipe continues exactly there.
  char c;
  while (true) {
    pollfd p{fd, POLLIN, 0};
    // The limit restarts with each byte. The marker makes a comparison fail visibly and cannot be
    // taken for a complete answer.
    if (::poll(&p, 1, waitMs) <= 0) return line + "<timeout>";
    // At the end of the stream the text so far is returned without a marker, so an empty result
    // can also mean a closed pipe.
    if (::read(fd, &c, 1) != 1 || c == '\n') return line;
    line.push_back(c);
  }
}

// The exit status, or -1 when the process does not end within ten seconds.
int waitExit(pid_t pid) {
  // 1000 rounds of 10 ms make the ten seconds.
  for (int i = 0; i < 1000; ++i) {
    int status = 0;
    // Death by a signal is reported as 128 plus its number, as shells do: SIGINT, number 2, gives
    // 130 and cannot pass for a normal end with 0.
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

// The id is null because a line that cannot be parsed has no id to answer. The tests compare raw
// text, so the order of the members counts too.
const std::string kParseError = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error"}})";

std::string pingAnswer(int id) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":{}})"; }

TEST(Stdio, BadInputThenPing) {
  testing::TempDir home;
  proc p = spawn({"--no-app"}, home.str());
  // Each line is followed by a ping, to show that the server recovers at the next line break. The
  // inputs include JSON that stops early, invalid UTF-8, nesting 100000 levels deep and a line of
  // over 64 MiB. The 10 MiB ping is valid and must be answered, with its string id returned as it
  // came.
  struct Case {
    std::string line;
    std::string answer;
  } cases[] = {
      {R"({"id":1,"method":)", kParseError},
      {"{\"id\":2,\"method\":\"ping\",\"x\":\"\xff\xfe\"}", kParseError},
      {std::string("{\"id\":3,\0\"method\":\"ping\"}", 24), kParseError},
      {std::string(100000, '[') + std::string(100000, ']'), kParseError},
      {std::string(100000, '{') , kParseError},
      {R"({"id":"big","method":"ping","params":{"pad":")" + std::string(10 << 20, 'x') + "\"}}",
       R"({"jsonrpc":"2.0","id":"big","result":{}})"},
      {std::string((64 << 20) + 10, 'x'), kParseError},
  };
  // Writing needs its own thread: pipes hold little, so if the test wrote everything before
  // reading, the server could block on its output and the test on its input.
  std::thread writer([&] {
    int id = 100;
    for (const auto& c : cases) {
      writeAll(p.in, c.line + "\n");
      writeAll(p.in, R"({"jsonrpc":"2.0","id":)" + std::to_string(id++) + R"(,"method":"ping"})" "\n");
    }
    ::close(p.in);
  });
  // Ends once the writer has closed the input and the server has exited, so a missing answer shows
  // up as a difference and not as a wait for more.
  std::string out = readAll(p.out);
  writer.join();
  std::string want;
  int id = 100;
  // Seven cases give fourteen lines in strict order, with ping ids from 100 to 106, counted just
  // as in the writer.
  for (const auto& c : cases) want += c.answer + "\n" + pingAnswer(id++) + "\n";
  EXPECT_EQ(out, want);
  EXPECT_EQ(waitExit(p.pid), 0) << "end of input";
  EXPECT_EQ(readAll(p.err), "");
}

TEST(Stdio, InterruptWhileIdle) {
  testing::TempDir home;
  proc p = spawn({}, home.str());
  writeAll(p.in, R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n");
  // The answer proves that the server is up and back to waiting; a signal sent straight after
  // spawn could arrive before it had set up its handling.
  EXPECT_EQ(readLine(p.out), pingAnswer(1));
  ::kill(p.pid, SIGINT);  // the server waits for input: the interrupt ends the wait
  // The input is still open, so the end can come from the interrupt alone, and 0 rather than 130
  // shows that it was handled.
  EXPECT_EQ(waitExit(p.pid), 0);
  EXPECT_EQ(readAll(p.err), "");
  ::close(p.in);
}

// An interrupt cancels a send in flight: the call still answers with a report, then the
// server ends normally.
TEST(Stdio, InterruptDuringSend) {
  testing::TestServer srv([](const testing::Request&) {
    return testing::Response{.body = "late", .delay = std::chrono::milliseconds(4000)};
  });
  testing::TempDir home, col;
  col.Write("corvane.yaml", "version: 1\nname: c\n");
  col.Write("slow.yaml", "name: slow\nmethod: GET\nurl: " + srv.URL("/slow") + "\n");
  proc p = spawn({"--no-app", col.str()}, home.str());
  writeAll(p.in, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"send_request","arguments":{"path":"slow.yaml"}}})" "\n");
  // Waits up to five seconds for the request to reach the peer, as the interrupt has to arrive
  // while the send is in flight.
  for (int i = 0; i < 500 && srv.Requests().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(srv.Requests().size(), 1u);
  ::kill(p.pid, SIGINT);
  // Parsing without exceptions: a timeout marker or a broken line gives a discarded value, which
  // the next check reports.
  auto answer = nlohmann::json::parse(readLine(p.out), nullptr, false);
  ASSERT_FALSE(answer.is_discarded());
  // The tool call itself succeeded. The cancelled request is described inside the report, which
  // travels as JSON in a text item and so has to be parsed again.
  EXPECT_EQ(answer["result"]["isError"], false) << answer;
  auto report = nlohmann::json::parse(answer["result"]["content"][0]["text"].get<std::string>());
  EXPECT_TRUE(report.contains("error")) << report;
  EXPECT_FALSE(report.contains("status"));
  EXPECT_EQ(waitExit(p.pid), 0);
  ::close(p.in);
}

// A client that stops reading answers does not end the server: the answers are dropped and
// the server ends normally at the end of its input.
TEST(Stdio, ClosedOutput) {
  testing::TempDir home;
  proc p = spawn({"--no-app"}, home.str());
  writeAll(p.in, R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n");
  EXPECT_EQ(readLine(p.out), pingAnswer(1));
  ::close(p.out);
  // The pauses let the server try to write each answer separately, so that it also goes on after a
  // write has already failed.
  for (int id = 2; id < 5; ++id) {
    writeAll(p.in, R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})" "\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::close(p.in);
  // spawn restored the default action for SIGPIPE, so a server that did not deal with it would end
  // with 128 + 13 = 141.
  EXPECT_EQ(waitExit(p.pid), 0);
  EXPECT_EQ(readAll(p.err), "");
}

// A peer that holds each request until released (or a minute has passed).
struct holdingPeer {
  // srv is declared last because its handler uses the three members above it: they exist before it
  // starts, and it is destroyed before them.
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  testing::TestServer srv{[this](const testing::Request&) {
    std::unique_lock lock(mu);
    // The predicate covers spurious wakeups and a release that came before the wait. The limit
    // keeps a failed test from hanging for good.
    cv.wait_for(lock, std::chrono::seconds(60), [this] { return released; });
    return testing::Response{.status = 500, .body = "late"};
  }};
  // Waits up to ten seconds. The ASSERT leaves just this function, so the calling test runs on
  // after a failure.
  void waitForRequest() {
    for (int i = 0; i < 1000 && srv.Requests().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(srv.Requests().empty());
  }
  ~holdingPeer() {
    {
      // Set under the lock: otherwise a handler could check released, miss the change and the
      // notification, and then sleep out its full minute.
      std::lock_guard lock(mu);
      released = true;
    }
    cv.notify_all();
  }
};

// While a send is in flight the server answers other messages; a cancelled send stops and is
// never answered.
TEST(Stdio, CancelledSend) {
  holdingPeer peer;
  testing::TempDir home, col;
  col.Write("corvane.yaml", "version: 1\nname: c\n");
  col.Write("slow.yaml", "name: slow\nmethod: GET\nurl: " + peer.srv.URL("/slow") + "\n");
  proc p = spawn({"--no-app", col.str()}, home.str());
  // The timeout of 60 seconds is well above the ten allowed below, so a quick end cannot come from
  // the send's own deadline.
  writeAll(p.in, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"send_request","arguments":{"path":"slow.yaml","timeout_sec":60}}})" "\n");
  peer.waitForRequest();
  writeAll(p.in, R"({"jsonrpc":"2.0","id":2,"method":"ping"})" "\n");
  // The answer to 2 arrives while 1 is still held by the peer, so the send does not block the
  // reading of messages.
  EXPECT_EQ(readLine(p.out, 1000), pingAnswer(2));
  auto t0 = std::chrono::steady_clock::now();
  writeAll(p.in, R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1,"reason":"no longer needed"}})" "\n");
  writeAll(p.in, R"({"jsonrpc":"2.0","id":3,"method":"ping"})" "\n");
  // The cancellation is a notification without an id, so the next line must already be the answer
  // to 3.
  EXPECT_EQ(readLine(p.out, 1000), pingAnswer(3));
  ::close(p.in);
  // Reads up to the server's end, so a late answer to call 1 would show up here.
  EXPECT_EQ(readAll(p.out), "") << "the cancelled call was answered";
  EXPECT_EQ(waitExit(p.pid), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10)) << "the send went on";
  EXPECT_EQ(readAll(p.err), "");
}

// A Git server that takes the connection and never answers: the clone fails on Git's own
// low-speed limit (shortened here through Git's environment variable), and pings are answered
// meanwhile.
TEST(Stdio, StalledGitServer) {
  holdingPeer peer;
  testing::TempDir home;
  // The variable is set for the server, and the Git process it starts inherits it.
  proc p = spawn({"--no-app"}, home.str(), {"GIT_HTTP_LOW_SPEED_TIME=2"});
  auto t0 = std::chrono::steady_clock::now();
  writeAll(p.in, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"open_collection","arguments":{"url":")" +
                     peer.srv.URL("/team.git") + R"("}}})" "\n");
  peer.waitForRequest();
  writeAll(p.in, R"({"jsonrpc":"2.0","id":2,"method":"ping"})" "\n");
  EXPECT_EQ(readLine(p.out, 1000), pingAnswer(2));
  // The clone's answer comes after the ping's although it was asked for first: answers follow
  // completion, and the client matches them by id.
  auto answer = nlohmann::json::parse(readLine(p.out, 60000), nullptr, false);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60));
  ASSERT_TRUE(answer.is_object());
  EXPECT_EQ(answer["id"], 1);
  // Unlike a failed send, which is a report, a failed clone makes the tool call itself an error.
  EXPECT_EQ(answer["result"]["isError"], true);
  std::string text = answer["result"]["content"][0]["text"];
  EXPECT_TRUE(text.starts_with("git clone: ")) << text;
  EXPECT_NE(text.find("too slow"), std::string::npos) << text;
  // Git's progress line must not end up in the message; the reason for the failure is what the
  // agent needs.
  EXPECT_EQ(text.find("Cloning into"), std::string::npos) << text;
  ::close(p.in);
  EXPECT_EQ(waitExit(p.pid), 0);
}

TEST(Stdio, Flags) {
  testing::TempDir home;
  // Flags are handled in order and the first one decides: -h ends with 0 before --bogus is looked
  // at, and the other way round the unknown flag ends with 2.
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {{{"-h", "--bogus"}, 0}, {{"--bogus", "-h"}, 2}};
  for (const auto& c : cases) {
    proc p = spawn(c.args, home.str());
    ::close(p.in);
    // Standard output belongs to the protocol, so even the requested help goes to the error
    // stream.
    EXPECT_EQ(readAll(p.out), "");
    std::string err = readAll(p.err);
    EXPECT_EQ(waitExit(p.pid), c.status) << c.args[0];
    EXPECT_NE(err.find("usage: mcp [collection-folder ...]"), std::string::npos) << err;
    // Comparing two conditions checks both directions: the message is there with status 2 and
    // absent with status 0.
    EXPECT_EQ(err.starts_with("unknown flag \"--bogus\"\n\n"), c.status == 2) << err;
  }
}

TEST(Stdio, ReadError) {
  // A folder as standard input: reading it fails, which is no end of input.
  testing::TempDir home;
  std::string out = testing::CommandOutput("XDG_CONFIG_HOME=" + home.str() + " " CORVANE_MCP_DRIVER
                                           " < / 2>&1; echo \" status $?\"");
  // Status 1 sets a failed read apart from a normal end of input, which gives 0.
  EXPECT_TRUE(out.ends_with("Is a directory\n status 1\n")) << out;
}

TEST(Stdio, OfficialClient) {
  std::string modules = CORVANE_MCP_NODE_MODULES;
  if (!std::filesystem::exists(modules + "/@modelcontextprotocol/sdk")) {
    // Fails instead of skipping, so that an incomplete setup does not pass for a tested client.
    GTEST_FAIL() << "the MCP SDK is missing: run scripts/setup (" << modules << ")";
  }
  testing::TempDir project, home;
  // The collection lies one level below the folder given to the server, which has to find it
  // there.
  project.Write("api/corvane.yaml", "version: 1\nname: Shop API\n");
  // timeout ends a client that hangs after 120 seconds; CommandOutput would otherwise have to wait
  // for it.
  std::string out = testing::CommandOutput(
      "cd " + project.str() + " && XDG_CONFIG_HOME=" + home.str() + " NODE_PATH=" + modules +
      " timeout 120 node " CORVANE_MCP_TESTJS "/client.cjs " CORVANE_MCP_DRIVER " " + project.str());
  auto doc = nlohmann::json::parse(out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << out;
  ASSERT_FALSE(doc.contains("failure")) << doc["failure"];
  EXPECT_EQ(doc["serverVersion"]["name"], "corvane");
  EXPECT_EQ(doc["serverVersion"]["version"], "test");
  EXPECT_TRUE(doc["instructions"].get<std::string>().starts_with("Corvane stores API documentation"));
  EXPECT_EQ(doc["ping"], nlohmann::json::object());
  // Comparing arrays also fixes the order of the tools, so a new or moved tool has to be entered
  // here.
  EXPECT_EQ(doc["tools"], nlohmann::json::parse(R"([{"name":"get_guide","readOnly":true},
    {"name":"list_collections","readOnly":true}, {"name":"open_collection","readOnly":false},
    {"name":"get_api_reference","readOnly":true}, {"name":"list_collection","readOnly":true}, {"name":"read_file","readOnly":true},
    {"name":"write_request","readOnly":false}, {"name":"write_folder","readOnly":false},
    {"name":"write_collection","readOnly":false}, {"name":"write_environment","readOnly":false},
    {"name":"write_scenario","readOnly":false}, {"name":"delete","readOnly":false},
    {"name":"validate","readOnly":true}, {"name":"send_request","readOnly":false}])"));
  // The server reports resolved paths, while the temporary folder may be reached through a
  // symbolic link.
  std::string api = std::filesystem::canonical(project.path() / "api").string();
  EXPECT_EQ(doc["list"]["isError"], false);
  EXPECT_EQ(doc["list"]["collections"]["default"], api);
  EXPECT_EQ(doc["list"]["collections"]["collections"][0]["id"], "shop-api");
  EXPECT_EQ(doc["open"]["isError"], false);
  EXPECT_EQ(doc["open"]["result"]["opened"][0]["path"], api);
  EXPECT_EQ(doc["failing"]["isError"], true);
  EXPECT_EQ(doc["failing"]["text"], "pass path (a local folder) or url (a Git repository, optionally with branch)");
  // The whole schema is compared, descriptions included, so rewording one in the catalogue means
  // changing it here.
  EXPECT_EQ(doc["schemas"]["write_request"],
            nlohmann::json::parse(R"j({"type":"object","additionalProperties":false,"required":["yaml"],
      "properties":{
        "folder":{"type":"string","description":"Folder to put a new request in, relative to the collection root (e.g. users or admin/users); empty = the collection root. The file name is made from the request name. Ignored when path is given."},
        "path":{"type":"string","description":"Exact file path to create or replace, e.g. users/get-user.yaml (use it to update an existing request)"},
        "yaml":{"type":"string","description":"The request in Corvane YAML (see get_guide)"},
        "keep_examples":{"type":"boolean","description":"Keep existing examples when yaml has none (default true)"},
        "collection":{"type":"string","description":"Collection id from list_collections, or its path. Optional when only one collection applies."}}})j"));
  EXPECT_EQ(doc["schemas"]["send_request"]["properties"]["timeout_sec"]["type"], "integer");
  EXPECT_EQ(doc["session"]["guide"], guideText().size());
  EXPECT_EQ(doc["session"]["collection"]["isError"], false) << doc["session"];
  EXPECT_TRUE(doc["session"]["request"]["text"].get<std::string>().starts_with(
      "created users/get-user.yaml\n\nSaved file:\ntype: http\nname: Get user\n"))
      << doc["session"]["request"];
  EXPECT_EQ(doc["session"]["misspelt"]["isError"], true);
  EXPECT_TRUE(doc["session"]["misspelt"]["text"].get<std::string>().starts_with("YAML: "));
  EXPECT_EQ(nlohmann::json::parse(doc["session"]["validate"]["text"].get<std::string>())["ok"], true);
  EXPECT_EQ(doc["session"]["read"]["text"], "users:\nget-user.yaml");
  // One fewer than the fourteen tools listed above.
  EXPECT_EQ(doc["noSend"].size(), 13u);
  // The JSON-RPC code for invalid parameters: an unknown tool is a protocol error, not a tool
  // result with isError set.
  EXPECT_EQ(doc["unknown"]["code"], -32602);
  EXPECT_NE(doc["unknown"]["message"].get<std::string>().find("unknown tool \"no_such_tool\""), std::string::npos)
      << doc["unknown"];
}

}  // namespace
}  // namespace corvane::mcpserver
