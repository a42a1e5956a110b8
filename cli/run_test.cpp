// The run command end to end: the built program against loopback servers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/testutil.h"
#include "testing/authpeers.h"
#include "testing/certs.h"
#include "testing/process.h"
#include "testing/proxy.h"

namespace corvane::cli {
namespace {

using test::Cli;
using test::Coll;
namespace fs = std::filesystem;

// Starts the real executable as a child process and checks what a user or a CI job would see: exit
// code, stdout, stderr, the report files and the requests that reached a local server. Each test
// writes a small collection to disk through coll, points its URLs at srv, and runs the command
// with Cli. Since srv keeps every request until Clear, tests that run the program several times
// either clear it between runs or count on the running total. Expected console text is in English,
// while the sources hold Russian message keys, so the translations are covered as well.
std::string readFile(const fs::path& p) { return test::ReadAll(p.string()); }

// Counts matches that do not overlap, since the search resumes behind the last hit: "aa" is found
// once in "aaa".
int count(const std::string& s, std::string_view what) {
  int n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + what.size())) ++n;
  return n;
}

// GoogleTest builds a new fixture for each test, so no test sees another's requests or files.
class Run : public ::testing::Test {
 protected:
  testing::TestServer srv;
  Coll coll;
};

TEST_F(Run, FlagsBeforeAndAfterTheFolder) {
  // The last arguments are the expected status and the place in the order. The server answers 200,
  // so expecting 500 makes the status test fail.
  coll.Get("a.yaml", "A", srv.URL("/a"), 500);
  coll.Get("b.yaml", "B", srv.URL("/b"), 500, 2);
  // Both fail; --bail stops after the first however it is written.
  for (std::vector<std::string> args : {std::vector<std::string>{"run", "--bail", coll.path()},
                                        {"run", coll.path(), "--bail"},
                                        {"run", "-bail", coll.path()},
                                        {"run", "-bail=true", "--", coll.path()}}) {
    srv.Clear();
    auto r = Cli(args);
    EXPECT_EQ(r.code, 1) << r.err;
    // One request means that B was never sent after A failed. With the bail flag ignored there
    // would be two.
    EXPECT_EQ(srv.Requests().size(), 1u) << args[1];
    EXPECT_NE(r.out.find("Run stopped early"), std::string::npos);
  }
  srv.Clear();
  // An explicit false switches the flag off again, and 0x2 is read as hexadecimal 2. Two
  // iterations of two requests make the four below.
  auto r = Cli({"run", "-bail=false", coll.path(), "--iterations=0x2"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(srv.Requests().size(), 4u);
  EXPECT_NE(r.out.find("\nIteration 2\n"), std::string::npos);

  // Values too large for a duration saturate: the run neither fails at once nor waits.
  coll.Get("b.yaml", "B", srv.URL("/b"), 200, 2);
  // Both requests are rewritten to pass, so a code other than 0 below would have to come from the
  // huge values.
  coll.Get("a.yaml", "A", srv.URL("/a"), 200);
  // The delay is clamped to 2147483647 ms, close to 25 days, so the program is still in the pause
  // after A when the interrupt comes. A single arrow in the output shows that B had not begun, and
  // exit 0 shows that the huge timeout did not fail A.
  r = Cli({"run", coll.path(), "--timeout", "9223372036854775807", "--delay", "99999999999999"},
          {.interruptWhen = [](const std::string& out) { return out.find("✓ status") != std::string::npos; },
           .timeout = std::chrono::seconds(20)});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(count(r.out, "→ "), 1) << r.out;

  struct Bad {
    std::vector<std::string> args;
    std::string err;
  };
  // All of these end with code 2. The messages are compared as prefixes, because flag errors are
  // followed by the usage text and others by system or parser details.
  const Bad bad[] = {
      {{"run", coll.path(), "extra"}, "unexpected argument \"extra\"\n"},
      {{"run", "-h", coll.path()}, "error: flag: help requested\n\n"},
      {{"run", coll.path(), "--timeout"}, "error: flag needs an argument: -timeout\n\n"},
      {{"run", "--nope", coll.path()}, "error: flag provided but not defined: -nope\n\n"},
      {{"run", "--var", "=x", coll.path()}, "--var expects KEY=VALUE, got \"=x\"\n"},
      {{"run", "--var", "token", coll.path()}, "--var expects KEY=VALUE, got \"token\"\n"},
      {{"run", "--env", "nope", coll.path()}, "environment \"nope\" not found\n"},
      {{"run", "--data", coll.path() + "/x.txt", coll.path()}, "data file: "},
      {{"run", "--folder", "nope", coll.path()}, "error: "},
      {{"run", coll.path() + "/missing"}, "could not open collection "},
      {{"run", "--proxy", "ftp://x", coll.path()}, "network settings: "},
  };
  for (const auto& b : bad) {
    auto r = Cli(b.args);
    EXPECT_EQ(r.code, 2) << b.err;
    EXPECT_TRUE(r.err.starts_with(b.err)) << r.err;
  }
}

TEST_F(Run, EnvironmentVariablesAndSecrets) {
  // The secret variable has no value in the file; it comes from CORVANE_VAR_TOKEN in the child's
  // environment.
  coll.Write("environments/dev.yaml",
             "name: Dev\nvariables:\n  - name: base\n    value: " + srv.URL("") +
                 "\n  - name: token\n    secret: true\n");
  coll.Write("a.yaml",
             "name: A\nmethod: GET\nurl: '{{base}}/a'\nheaders:\n  - name: X-Token\n    value: '{{token}}'\n"
             "  - name: X-V\n    value: '{{v}}'\n");
  // An environment can be named by its file stem, its file name or the name inside it.
  for (std::string env : {"dev", "dev.yaml", "Dev"}) {
    srv.Clear();
    // A later --var replaces an earlier one with the same key, and the split is at the first "=",
    // so the value sent is "a=b".
    auto r = Cli({"run", "--env", env, "--var", "v=1", "--var", "v=a=b", coll.path()},
                 {.env = {{"CORVANE_VAR_TOKEN", "s3cret"}}});
    EXPECT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(srv.Requests().size(), 1u) << env;
    EXPECT_EQ(srv.Requests()[0].Header("X-Token"), "s3cret");
    EXPECT_EQ(srv.Requests()[0].Header("X-V"), "a=b");
    // The header repeats the name as it was typed, not the environment's own name.
    EXPECT_TRUE(r.out.starts_with("Demo  environment: " + env + "\n")) << r.out;
  }
}

TEST_F(Run, IterationsDataAndHeaders) {
  coll.Write("a.yaml", "name: A\nmethod: GET\nurl: '" + srv.URL("/a") + "?n={{n}}'\n");
  // The file opens with a UTF-8 byte order mark, directly ahead of the column name that {{n}} has
  // to match.
  coll.Write("rows.csv", "\xEF\xBB\xBFn\n1\n2\n");
  coll.Write("rows.json", R"([{"n": "x"}, {"n": "y"}, {"n": "z"}])");
  coll.Write("one.csv", "n\n7\n");
  auto r = Cli({"run", coll.path(), "-d", coll.path() + "/rows.csv"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(count(r.out, "Iteration "), 2);
  r = Cli({"run", coll.path(), "--data", coll.path() + "/rows.json"});
  EXPECT_EQ(count(r.out, "Iteration "), 3);
  // Two rows from the CSV and three from the JSON make five requests, as srv is not cleared in
  // between; index 4 is the last JSON row.
  ASSERT_EQ(srv.Requests().size(), 5u);
  EXPECT_EQ(srv.Requests()[4].query, "n=z");
  // A single iteration gets no heading, whether it comes from a data file with one row or from -n
  // 1.
  r = Cli({"run", coll.path(), "--data", coll.path() + "/one.csv"});
  EXPECT_EQ(count(r.out, "Iteration "), 0);
  r = Cli({"run", coll.path(), "-n", "1"});
  EXPECT_EQ(count(r.out, "Iteration "), 0);
}

TEST_F(Run, Scenario) {
  coll.Get("login.yaml", "Login", srv.URL("/login"));
  coll.Write("flows/sign-in.scenario.yaml",
             "name: Sign in\nsteps:\n  - request: login.yaml\n    expect:\n      status: 200\n");
  // The scenario's name, its path in the collection and its file stem all select it.
  for (std::string name : {"Sign in", "flows/sign-in.scenario.yaml", "sign-in"}) {
    // --bail and -n are accepted along with --scenario but have no effect on it, so no iteration
    // heading comes between the header and the first item.
    auto r = Cli({"run", "--scenario", name, coll.path(), "--bail", "-n", "5"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Demo\nScenario: Sign in\n\n→ Login\n"), std::string::npos) << r.out;
  }
  auto r = Cli({"run", "--scenario", "nope", coll.path()});
  EXPECT_EQ(r.code, 2);
  // The collection's header is written before the scenario is looked up, so it is on stdout even
  // though the command fails.
  EXPECT_EQ(r.out, "Demo\n");
  EXPECT_EQ(r.err, "scenario \"nope\" not found\navailable: sign-in\n");
}

TEST_F(Run, ColoursOnlyOnATerminal) {
  coll.Get("a.yaml", "A", srv.URL("/a"));
  // The pseudo-terminal makes the child take its stdout for a terminal. The sequence with 32 is
  // green, the colour for a status below 300.
  auto r = Cli({"run", coll.path()}, {.pty = true});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("\033[32m200\033[0m"), std::string::npos) << r.out;
  // Colour goes away in three separate ways: NO_COLOR in the environment, the --no-color flag, and
  // output that is not a terminal.
  for (auto [opts, args] : {std::pair{test::ChildOptions{.env = {{"NO_COLOR", "1"}}, .pty = true},
                                      std::vector<std::string>{"run", coll.path()}},
                            std::pair{test::ChildOptions{.pty = true},
                                      std::vector<std::string>{"run", coll.path(), "--no-color"}},
                            std::pair{test::ChildOptions{}, std::vector<std::string>{"run", coll.path()}}}) {
    auto r2 = Cli(args, opts);
    EXPECT_EQ(r2.code, 0);
    EXPECT_EQ(r2.out.find('\033'), std::string::npos) << r2.out;
    // Without this check, empty output would pass as output without colours.
    EXPECT_NE(r2.out.find("200"), std::string::npos);
  }
}

TEST_F(Run, InterruptOrTerminateDuringAPauseAndInFlight) {
  coll.Get("a.yaml", "A", srv.URL("/a"));
  coll.Get("b.yaml", "B", srv.URL("/b"), 200, 2);
  std::string junit = coll.path() + "/r.xml", json = coll.path() + "/r.json";
  std::vector<std::string> args{"run", coll.path(), "--junit", junit, "--json", json};
  // Checks that an interrupted run still leaves both reports complete, with the one request
  // counted and the stop recorded.
  auto reportsWritten = [&](int requests) {
    EXPECT_NE(readFile(junit).find("<testsuite name=\"a.yaml\""), std::string::npos);
    auto doc = nlohmann::json::parse(readFile(json), nullptr, false);
    EXPECT_EQ(doc["requests"], requests);
    EXPECT_EQ(doc["stopped"], true);
    // Removed so that the next run cannot pass on the files of this one.
    fs::remove(junit);
    fs::remove(json);
  };
  // Ctrl-C and a CI job's cancel (SIGTERM) stop the run alike: summary, reports, exit code.
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    srv.Clear();
    // The previous round left a handler that refers to its own arrived, which is gone by now, so
    // it must be replaced before the next request.
    srv.SetHandler(testing::TestServer::Echo);
    // In the pause after the first request: the run stops without failures, exit 0.
    auto a = args;
    // The minute's delay holds the program in the pause after A; the passed test in its output is
    // the sign that A is done.
    a.insert(a.end(), {"--delay", "60000"});
    auto r = Cli(a, {.interruptWhen = [](const std::string& out) { return out.find("✓ status") != std::string::npos; },
                     .signal = sig});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Run stopped early"), std::string::npos);
    EXPECT_EQ(srv.Requests().size(), 1u);
    reportsWritten(1);

    // With the request in flight: that item fails as cancelled, exit 1.
    std::atomic<bool> arrived{false};
    // The handler sets arrived and interruptWhen polls it, so it is atomic. The signal goes out
    // once the server has the request, while the answer is held back for three seconds.
    srv.SetHandler([&](const testing::Request&) {
      arrived = true;
      return testing::Response{.delay = std::chrono::seconds(3)};
    });
    auto t0 = std::chrono::steady_clock::now();
    r = Cli(args, {.interruptWhen = [&](const std::string&) { return arrived.load(); }, .signal = sig});
    EXPECT_EQ(r.code, 1) << r.err;
    // Under 2.5 seconds for the whole child means that the cancel broke off the request; waiting
    // for the answer would take at least three.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));
    EXPECT_NE(r.out.find("Run stopped early"), std::string::npos);
    EXPECT_EQ(count(r.out, "→ "), 1);
    reportsWritten(1);
  }
}

// The authentication flows are installed in main, so this needs the built program rather than a
// call to run. Digest and NTLM both answer a first request with a challenge, and a final 200 shows
// that the exchange was completed.
TEST_F(Run, DigestAndNTLMThroughTheBuiltProgram) {
  testing::TestServer digest([](const testing::Request& q) { return testing::digestServer(q, "pw"); });
  testing::NTLMServer ntlm;
  testing::TestServer ntlmSrv([&](const testing::Request& q) { return ntlm.handle(q); });
  coll.Write("d.yaml", "name: D\nseq: 1\nmethod: GET\nurl: '" + digest.URL("/d") +
                           "'\nauth:\n  type: digest\n  digest:\n    username: Mufasa\n    password: pw\n");
  coll.Write("n.yaml", "name: N\nseq: 2\nmethod: GET\nurl: '" + ntlmSrv.URL("/n") +
                           "'\nauth:\n  type: ntlm\n  ntlm:\n    username: user\n    password: SecREt01\n"
                           "    domain: DOMAIN\n    workstation: WS\n");
  coll.Write("ua.yaml", "name: UA\nseq: 3\nmethod: GET\nurl: '" + srv.URL("/ua") + "'\n");
  auto r = Cli({"run", coll.path()});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  // The spaces tie the match to the status column as printItem lays it out, so a 200 elsewhere is
  // not counted.
  EXPECT_EQ(count(r.out, "  200  "), 3) << r.out;
  // The digest and NTLM requests went to servers of their own, which leaves srv with the user
  // agent request alone.
  ASSERT_EQ(srv.Requests().size(), 1u);
  EXPECT_EQ(srv.Requests()[0].Header("User-Agent"), "Corvane-CLI/0.12.0");
}

TEST_F(Run, NetworkFlags) {
  testing::TempDir certDir;
  testing::CertMaker certs(certDir.path());
  auto cert = certs.Server();
  auto tls = testing::TestServer::TLS(cert.certFile, cert.keyFile);
  testing::ConnectProxy proxy;
  coll.Get("a.yaml", "A", tls->URL("/a"));
  // An HTTPS request passes an HTTP proxy through a CONNECT tunnel, so one tunnel proves that the
  // proxy was used. The CA file lets the server's certificate verify.
  auto r = Cli({"run", coll.path(), "--proxy", proxy.URL(), "--cacert", certs.CAFile()});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(proxy.Tunnels(), 1);
  r = Cli({"run", coll.path(), "--insecure"});
  EXPECT_EQ(r.code, 0) << r.out;
  // With neither the CA file nor --insecure the certificate is refused. That is a failed request,
  // code 1, and not a faulty setting, code 2.
  r = Cli({"run", coll.path()});
  EXPECT_EQ(r.code, 1);
  r = Cli({"run", coll.path(), "--proxy", proxy.URL(), "--no-proxy-for", "127.0.0.1", "--insecure"});
  EXPECT_EQ(r.code, 0) << r.out;
  // Still the one tunnel from the first run: the host in --no-proxy-for was reached directly.
  EXPECT_EQ(proxy.Tunnels(), 1);
  // The missing certificate files are noticed while the network settings are built, before the run
  // starts, hence code 2.
  r = Cli({"run", coll.path(), "--cert", certDir.str() + "/none.pem", "--key", certDir.str() + "/none.key"});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.starts_with("network settings: ")) << r.err;
}

TEST_F(Run, UnreadableFilesFailTheRunAndAreReported) {
  coll.Get("a.yaml", "A", srv.URL("/a"));
  coll.Write("broken.yaml", "name: B\nmethod: GET\nurl: [unclosed\n");
  coll.Write("environments/dev.yaml", "name: Dev\nvariables: {\n");
  std::string junit = coll.path() + "/r.xml", json = coll.path() + "/r.json";
  auto r = Cli({"run", coll.path(), "--junit", junit, "--json", json});
  // The good request still runs; the job fails all the same.
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_EQ(srv.Requests().size(), 1u);
  // The fault lies where the text ends, on its last line, not on a line after it.
  EXPECT_TRUE(r.err.starts_with("warning: broken.yaml cannot be read: " + coll.path() +
                                "/broken.yaml: yaml: line 3, column 15: flow sequence without a closing bracket\n"))
      << r.err;
  EXPECT_NE(r.err.find("warning: environments/dev.yaml cannot be read: "), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Summary  requests: 1, files that do not read: 2  tests: 1 ✓"), std::string::npos) << r.out;

  std::string xml = readFile(junit);
  // Three tests are the one that ran plus one for each unreadable file. Those two also make up the
  // root's failures, although their own suites list them under errors.
  EXPECT_NE(xml.find("<testsuites name=\"Demo\" tests=\"3\" failures=\"2\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("<testsuite name=\"broken.yaml\" tests=\"1\" failures=\"0\" errors=\"1\" time=\"0.000\">\n"
                     "    <testcase name=\"broken.yaml\" classname=\"broken\" time=\"0\">\n"
                     "      <error message=\"broken.yaml cannot be read: "),
            std::string::npos)
      << xml;
  auto xsd = std::filesystem::absolute(testing::TestdataDir() / "junit" / "junit-10.xsd");
  // The report is checked against the JUnit schema when that file is present; otherwise the test
  // goes on without it.
  if (fs::exists(xsd)) {
    auto lint = testing::Run({"xmllint", "--noout", "--schema", xsd.string(), junit}, coll.path());
    EXPECT_EQ(lint.status, 0) << lint.err;
  }

  auto doc = nlohmann::json::parse(readFile(json));
  ASSERT_EQ(doc["unreadable"].size(), 2u) << doc.dump(2);
  EXPECT_EQ(doc["unreadable"][0]["relPath"], "broken.yaml");
  EXPECT_NE(doc["unreadable"][0]["error"].get<std::string>().find("line 3, column 15"), std::string::npos);
  EXPECT_EQ(doc["unreadable"][1]["relPath"], "environments/dev.yaml");
  EXPECT_EQ(doc["requests"], 1);
}

TEST_F(Run, Reports) {
  // The folder has seq 1 and Down has seq 2, which fixes the order of the items that the JSON
  // comparison relies on.
  coll.Write("users/folder.yaml", "name: users\nseq: 1\n");
  coll.Get("users/get-user.yaml", "Get user", srv.URL("/u"));
  // Nothing is expected to listen on port 1, so the connection fails and the item has an error but
  // no status.
  coll.Get("down.yaml", "Down", "http://127.0.0.1:1/", 200, 2);
  fs::path junit = coll.dir.path() / "out" / "r.xml", json = coll.dir.path() / "out" / "r.json";
  fs::create_directories(junit.parent_path());
  auto r = Cli({"run", coll.path(), "--junit", junit.string(), "--json", json.string()});
  EXPECT_EQ(r.code, 1);
  std::string xml = readFile(junit), js = readFile(json);
  ASSERT_FALSE(xml.empty());
  EXPECT_FALSE(xml.ends_with("\n"));
  EXPECT_FALSE(js.ends_with("\n"));
  for (const auto& p : {junit, json}) {
    struct stat st {};
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    // The mask drops the file type bits. The mode is the one given to Commit.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
  }
  EXPECT_NE(xml.find("<testsuite name=\"users/get-user.yaml\" tests=\"1\" failures=\"0\" errors=\"0\""),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("classname=\"users.get-user\""), std::string::npos);
  // The failed request itself becomes a test case, so the JUnit report shows it even apart from
  // the status test.
  EXPECT_NE(xml.find("<testcase name=\"Down (request)\" classname=\"down\""), std::string::npos) << xml;

  // The JSON report is the run summary; times and the failing connection's text vary.
  auto doc = nlohmann::json::parse(js);
  ASSERT_EQ(doc["items"].size(), 2u);
  for (auto& it : doc["items"]) it["durationMs"] = 0;
  std::string downError = doc["items"][1]["error"];
  EXPECT_FALSE(downError.empty());
  doc["durationMs"] = 0;
  // Size, error text and the failing item's tests are copied from the actual report, as they vary.
  // The other values are written out, so a missing, extra or renamed member makes the comparison
  // fail.
  auto want = nlohmann::json::parse(R"({
    "items": [
      {"iteration": 0, "relPath": "users/get-user.yaml", "name": "Get user", "method": "GET",
       "url": ")" + srv.URL("/u") + R"(", "status": 200, "durationMs": 0, "size": )" +
                                    std::to_string(doc["items"][0]["size"].get<int>()) + R"(,
       "tests": [{"name": "status", "passed": true}], "errors": [], "logs": []},
      {"iteration": 0, "relPath": "down.yaml", "name": "Down", "method": "GET", "url": "http://127.0.0.1:1/",
       "status": 0, "durationMs": 0, "size": 0, "error": ")" + downError + R"(",
       "tests": )" + doc["items"][1]["tests"].dump() + R"(, "errors": )" + doc["items"][1]["errors"].dump() + R"(, "logs": []}
    ],
    "requests": 2, "failed": 1, "testsPassed": 1, "testsFailed": )" + std::to_string(doc["testsFailed"].get<int>()) + R"(,
    "durationMs": 0, "stopped": false, "iterations": 1, "warnings": []})");
  EXPECT_EQ(doc, want) << doc.dump(2);
  // Key order is the record's.
  EXPECT_LT(js.find("\"requests\""), js.find("\"failed\""));
  // Comparing parsed objects ignores the order of their keys, so the order is checked by position
  // in the raw text.
  EXPECT_LT(js.find("\"failed\""), js.find("\"warnings\""));

  // An unwritable JUnit path ends the command before the JSON report.
  fs::remove(json);
  // The error arises when the report is opened, but it is kept and returned by FinishJUnit after
  // the run. run then returns before FinishJSON, so the JSON file is never put in place.
  r = Cli({"run", coll.path(), "--junit", (coll.dir.path() / "no" / "r.xml").string(), "--json", json.string()});
  EXPECT_EQ(r.code, 2);
  // The path asked for, not the temporary file beside it.
  EXPECT_EQ(r.err, "junit: open " + (coll.dir.path() / "no" / "r.xml").string() + ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(json));
  // Here the temporary file can be created next to the target, and the failure comes at the final
  // rename, because the target is a directory.
  r = Cli({"run", coll.path(), "--json", coll.dir.str()});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "json: rename " + coll.dir.str() + ": Is a directory\n");
}

TEST_F(Run, UnsetVariablesAreNamed) {
  coll.Write("a.yaml", "name: A\nseq: 1\nmethod: GET\nurl: 'http://{{host}}/x'\n");
  // n gets its value from the data rows, while a is set nowhere.
  coll.Write("b.yaml", "name: B\nseq: 2\nmethod: GET\nurl: '" + srv.URL("/b") + "?a={{a}}&n={{n}}'\n");
  coll.Write("rows.csv", "n\n1\n2\n");
  auto r = Cli({"run", coll.path(), "--data", coll.path() + "/rows.csv"});
  EXPECT_EQ(r.code, 1);
  // Not sent: the item's error names the variable.
  EXPECT_NE(r.out.find("→ A\n  GET http://{{host}}/x\n  variable host is not set: "), std::string::npos) << r.out;
  // Sent as written, since the data file has no such column: one warning for both rows.
  ASSERT_EQ(srv.Requests().size(), 2u);
  // A was never sent, so index 1 is B with the second row. The unset placeholder goes out
  // percent-encoded: each { as %7B and each } as %7D.
  EXPECT_EQ(srv.Requests()[1].query, "a=%7B%7Ba%7D%7D&n=2");
  EXPECT_EQ(count(r.out, "⚠ b.yaml: variable a is not set\n"), 1) << r.out;
}

TEST_F(Run, ABodyCutAtTheLimitSaysSo) {
  srv.SetHandler([](const testing::Request& q) {
    // 21 << 20 is 22020096 bytes, 1 MiB over the limit. The reported 20480.0 KB is 20 MiB, so the
    // size is that of the part kept, not of what the server sent.
    return testing::Response{.body = std::string(q.path == "/big" ? (21 << 20) : 10, 'x')};
  });
  coll.Write("big.yaml", "name: Big\nseq: 1\nmethod: GET\nurl: '" + srv.URL("/big") + "'\n");
  coll.Write("small.yaml", "name: Small\nseq: 2\nmethod: GET\nurl: '" + srv.URL("/small") + "'\n");
  std::string json = coll.path() + "/r.json";
  auto r = Cli({"run", coll.path(), "--json", json});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("  20480.0 KB (cut at 20 MiB)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  10 B\n"), std::string::npos) << r.out;
  auto doc = nlohmann::json::parse(readFile(json));
  EXPECT_EQ(doc["items"][0]["truncated"], true);
  // The member is left out when the body is complete, instead of being written as false.
  EXPECT_FALSE(doc["items"][1].contains("truncated"));
}

TEST_F(Run, NamesThatMatchNothingListWhatThereIs) {
  coll.Write("users/folder.yaml", "name: users\n");
  coll.Get("users/get.yaml", "Get", srv.URL("/u"));
  coll.Write("users/admin/folder.yaml", "name: admin\n");
  coll.Write("flows/sign-in.scenario.yaml", "name: Sign in\nsteps: []\n");
  // Twelve are enough to overflow the list: ten names are shown and an ellipsis stands for e8 and
  // e9. The order is by text, which puts e10 and e11 ahead of e2.
  for (int i = 0; i < 12; ++i)
    coll.Write("environments/e" + std::to_string(i) + ".yaml", "name: E" + std::to_string(i) + "\nvariables: []\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--env", "nope"}, "environment \"nope\" not found\navailable: e0, e1, e10, e11, e2, e3, e4, e5, e6, e7, …\n"},
      {{"--scenario", "nope"}, "scenario \"nope\" not found\navailable: sign-in\n"},
      {{"--folder", "nope"}, "error: folder \"nope\" not found\navailable: users, users/admin\n"},
  };
  for (const auto& c : cases) {
    auto args = c.args;
    args.insert(args.begin(), {"run", coll.path()});
    auto r = Cli(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, c.err);
  }
  // A folder written as a path, with a slash at the end or "./" before it, is that folder.
  for (std::string folder : {"users/", "./users", "users\\", "./users/admin/.."}) {
    srv.Clear();
    // All four spellings come down to users, the last one by stepping back out of admin. Exactly
    // one request shows that the folder was found and run.
    auto r = Cli({"run", coll.path(), "--folder", folder});
    EXPECT_EQ(r.code, 0) << folder << r.err;
    EXPECT_EQ(srv.Requests().size(), 1u) << folder;
  }
}

TEST_F(Run, AStepWhoseRequestIsMissingShowsItsPath) {
  // The step names a file that does not exist, so the item has no name, method or URL. The console
  // falls back to the path and leaves out the request line.
  coll.Write("flows/f.scenario.yaml", "name: Flow\nsteps:\n  - request: users/gone.yaml\n");
  std::string junit = coll.path() + "/r.xml";
  auto r = Cli({"run", coll.path(), "--scenario", "Flow", "--junit", junit});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("\n→ users/gone.yaml\n  step 1: request users/gone.yaml not found\n\n"), std::string::npos)
      << r.out;
  EXPECT_NE(readFile(junit).find("<testcase name=\"users/gone.yaml (request)\""), std::string::npos);
}

}  // namespace
}  // namespace corvane::cli
