// The load command: the built program against a loopback server, and its report pieces.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/cli.h"
#include "cli/testutil.h"
#include "core/i18n/i18n.h"

namespace corvane::cli {
namespace {

using test::Cli;
using test::Coll;
namespace fs = std::filesystem;

// Checks the load command from both ends: the Load fixture runs the program against a local server
// and reads its exit code, streams and JSON file, while the LoadPieces tests call the formatting
// and parsing functions directly. Each fixture test gets its own server and collection, and the
// server's request log shows how much load really arrived. Exit code 2 stands for a command that
// failed, and 1 for a missed threshold.
std::string readFile(const fs::path& p) { return test::ReadAll(p.string()); }

class Load : public ::testing::Test {
 protected:
  void SetUp() override {
    // The method is saved in lower case, so the expected "GET" in the output and the JSON also
    // checks the label's upper-casing. The websocket request's address is never contacted, since
    // its type is refused first.
    coll.Write("users/get.yaml", "name: Get\nseq: 1\nmethod: get\nurl: " + srv.URL("/users") + "\n");
    coll.Write("ws.yaml", "name: Socket\nseq: 2\ntype: websocket\nurl: ws://127.0.0.1:1/\n");
  }
  testing::TestServer srv;
  Coll coll;
};

TEST_F(Load, FindsTheRequestHoweverThePathIsWritten) {
  // The four spellings cover the added extension, the exact file name, backslashes and a leading
  // "./".
  for (std::string path : {"users/get", "users/get.yaml", ".\\users\\get", "./users/get"}) {
    // Empties the request log, so that the count of 3 belongs to this spelling alone.
    srv.Clear();
    auto r = Cli({"load", coll.path(), path, "-n", "3", "-c", "1"});
    EXPECT_EQ(r.code, 0) << path << ": " << r.err;
    EXPECT_EQ(srv.Requests().size(), 3u) << path;
    EXPECT_TRUE(r.out.starts_with("Load test  GET " + srv.URL("/users") + "\nworkers: 1, requests: 3\n")) << r.out;
  }
  // "ws" is found through the added extension and only then refused for its type, which gives a
  // different message from a missing request.
  auto r = Cli({"load", coll.path(), "ws"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "load tests are available only for HTTP and GraphQL requests\n");
  r = Cli({"load", coll.path(), "users/none"});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.starts_with("request \"users/none\" not found: ")) << r.err;
  r = Cli({"load", coll.path()});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.starts_with("usage: corvane-cli load <collection-folder> <request-path> [flags]\n\n")) << r.err;
}

TEST_F(Load, OptionsAreCheckedBeforeTheCollectionIsOpened) {
  struct Case {
    std::vector<std::string> flags;
    std::string err;
  } cases[] = {
      {{"-n", "5", "-d", "1s"}, "error: set either the number of requests or the duration, not both\n"},
      {{"-c", "0"}, "error: the number of workers must be between 1 and 500\n"},
      {{"-c", "501"}, "error: the number of workers must be between 1 and 500\n"},
      {{"-n", "1000001"}, "error: the number of requests must be at most 1000000\n"},
      // Beyond what a duration holds: saturated, so the bound refuses it instead of a wrap.
      {{"-d", "999999999999h"}, "error: duration must be at most 1 hour\n"},
      // Long as well (16 KB): its syntax is checked without recursion, so the stack holds.
      {{"--duration=99999999999999999999h" + [] {
          std::string more;
          for (int i = 0; i < 8000; ++i) more += "1s";
          return more;
        }()},
       "error: duration must be at most 1 hour\n"},
      {{"--ramp", "-1s"}, "error: ramp-up must be between 0 and 1 hour\n"},
      {{"--rate", "-1"}, "error: the RPS limit cannot be negative\n"},
      {{"--rate", "NaN"}, "error: the RPS limit cannot be negative\n"},
      {{"--max-errors", "101"}, "--max-errors expects a percentage, e.g. 1%, got \"101\"\n"},
      {{"--max-errors", "1%%"}, "--max-errors expects a percentage, e.g. 1%, got \"1%%\"\n"},
  };
  for (const auto& c : cases) {
    // The folder does not exist, so getting the flag's own message, with nothing else on stderr,
    // shows that the check came before the opening.
    std::vector<std::string> args{"load", "/nonexistent/collection", "r"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto r = Cli(args);
    EXPECT_EQ(r.code, 2) << c.flags[0];
    EXPECT_EQ(r.err, c.err) << c.flags[0];
  }
  // A rate beyond a double saturates and passes the checks; only then is the folder opened.
  auto r = Cli({"load", "/nonexistent/collection", "r", "--rate", "1e400"});
  // An infinite or huge rate is not an error in itself, so the message is now about the folder.
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.starts_with("could not open collection /nonexistent/collection: ")) << r.err;
  r = Cli({"load", coll.path(), "users/get", "-d", "x"});
  EXPECT_EQ(r.code, 2);
  // Errors in flag syntax are followed by a blank line and the usage text, so only the beginning
  // is compared.
  EXPECT_TRUE(r.err.starts_with("error: invalid value \"x\" for flag -d: parse error\n\n")) << r.err;
}

TEST_F(Load, ReportKeysCountAndDuration) {
  fs::path json = coll.dir.path() / "out" / "load.json";
  // The command does not create missing folders for the report, as the last case of this test
  // shows.
  fs::create_directories(json.parent_path());
  // Neither -n nor -d: 100 requests.
  auto r = Cli({"load", "--json", json.string(), coll.path(), "-c", "4", "users/get", "--max-p95", "10s"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(srv.Requests().size(), 100u);
  std::string text = readFile(json);
  EXPECT_FALSE(text.ends_with("\n"));
  struct stat st {};
  ASSERT_EQ(stat(json.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  auto doc = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  // The ordered type keeps the keys as they stand in the file, so this compares their order as
  // well. durationMs is missing because the run was limited by count.
  for (const auto& [k, _] : doc.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"request", "method", "url", "workers", "count", "stats", "thresholds",
                                            "passed"}));
  EXPECT_EQ(doc["request"], "users/get.yaml");
  EXPECT_EQ(doc["method"], "GET");
  EXPECT_EQ(doc["url"], srv.URL("/users"));
  EXPECT_EQ(doc["workers"], 4);
  EXPECT_EQ(doc["count"], 100);
  EXPECT_EQ(doc["stats"]["total"], 100);
  EXPECT_EQ(doc["stats"]["statuses"][0]["code"], 200);
  EXPECT_EQ(doc["thresholds"][0]["name"], "p95");
  // Limits are reported in milliseconds, so 10s becomes 10000.
  EXPECT_EQ(doc["thresholds"][0]["limit"], 10000);
  EXPECT_EQ(doc["thresholds"][0]["passed"], true);
  EXPECT_EQ(doc["passed"], true);
  EXPECT_NE(r.out.find("  Status codes   200: 100\n"), std::string::npos) << r.out;

  r = Cli({"load", coll.path(), "users/get", "-d", "1s", "-c", "1", "--json", json.string(), "--rate", "20"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("workers: 1, duration: 1s\n"), std::string::npos) << r.out;
  doc = nlohmann::ordered_json::parse(readFile(json));
  // A run limited by time has durationMs in place of count, and with no threshold flags the list
  // is present but empty.
  EXPECT_FALSE(doc.contains("count"));
  EXPECT_EQ(doc["durationMs"], 1000);
  EXPECT_EQ(doc["thresholds"], nlohmann::ordered_json::array());

  // The test itself succeeds, yet the unwritable report turns the exit code into 2.
  r = Cli({"load", coll.path(), "users/get", "-n", "1", "--json", (coll.dir.path() / "no" / "dir" / "x.json").string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.starts_with("json: ")) << r.err;
}

TEST_F(Load, P95ThresholdInMicroseconds) {
  fs::path json = coll.dir.path() / "load.json";
  // Microseconds are accepted as "us" and with either Unicode micro sign. 1500 µs must read 1.5,
  // so the fraction of a millisecond may not be lost.
  for (auto [flag, limit] : {std::pair{"500us", 0.5}, {"250µs", 0.25}, {"1500μs", 1.5}, {"10000000us", 10000.0}}) {
    auto r = Cli({"load", coll.path(), "users/get", "-n", "5", "-c", "1", "--max-p95", flag, "--json", json.string()});
    // Such tight limits may be met or missed depending on the machine, so 0 and 1 are both fine.
    // The report is written either way.
    EXPECT_NE(r.code, 2) << flag << r.err;
    auto doc = nlohmann::ordered_json::parse(readFile(json));
    EXPECT_EQ(doc["thresholds"][0]["limit"], limit) << flag;
  }
}

TEST_F(Load, ErrorThresholdJudgesTheFailedShare) {
  // Atomic because two workers send at once and the handler may run on more than one thread.
  std::atomic<int> n{0};
  // 2 of 200 fail: an error rate of exactly 1 %.
  srv.SetHandler([&](const testing::Request&) {
    testing::Response resp;
    if (++n <= 2) resp.status = 500;
    return resp;
  });
  // 2 of 200 is 1 %, which meets a limit of 1 because the limit is inclusive, and misses 0.5.
  for (auto [limit, code] : {std::pair{"1%", 0}, {" 1% ", 0}, {"1", 0}, {"0.5", 1}}) {
    // Restarts the count, so that each limit sees the same two failures among its 200 requests.
    n = 0;
    auto r = Cli({"load", coll.path(), "users/get", "-n", "200", "-c", "2", "--max-errors", limit});
    EXPECT_EQ(r.code, code) << limit << r.err;
    std::string mark = code == 0 ? "✓" : "✗";
    // The limit is printed from its parsed value, so spaces are gone and the percent sign appears
    // even where the flag had none.
    std::string shown = std::string(limit) == "0.5" ? "0.5%" : "1%";
    EXPECT_NE(r.out.find("  " + mark + " errors 1.00% ≤ " + shown + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Requests       200  ok: 198, errors: 2 (1.0%)\n"), std::string::npos) << r.out;
  }
}

TEST_F(Load, ProgressOnlyOnATerminal) {
  // 1500 ms is longer than the one-second interval between snapshots, leaving time for a progress
  // line before the end.
  std::vector<std::string> args{"load", coll.path(), "users/get", "-d", "1500ms", "-c", "1", "--rate", "10"};
  auto r = Cli(args, {.errPty = true});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("\r\033[K"), std::string::npos);
  EXPECT_NE(r.err.find(" rps  errors: 0"), std::string::npos) << r.err;
  // The last thing on the terminal is the erase sequence, so no stale progress line is left
  // behind.
  EXPECT_TRUE(r.err.ends_with("\r\033[K")) << r.err;
  // NO_COLOR silences progress even on a terminal, because the escape sequences would be unwelcome
  // there too.
  r = Cli(args, {.env = {{"NO_COLOR", "1"}}, .errPty = true});
  EXPECT_EQ(r.err, "");
  r = Cli(args);
  EXPECT_EQ(r.err, "");
}

TEST_F(Load, InterruptReportsThePartialTest) {
  // The hour-long limit cannot end the test by itself. The interrupt waits for the heading and for
  // five requests, so there are results to report.
  auto r = Cli({"load", coll.path(), "users/get", "-d", "1h", "-c", "2", "--rate", "50", "--max-errors", "0"},
               {.interruptWhen = [&](const std::string& out) {
                  return out.find("duration: 1h0m0s") != std::string::npos && srv.Requests().size() >= 5;
                }});
  EXPECT_FALSE(r.timedOut);
  // Requests cut off by the interrupt must not count as errors, or the limit of 0 would fail and
  // the code would be 1.
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\nThe test was stopped early\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  ✓ errors 0.00% ≤ 0%\n"), std::string::npos) << r.out;
}

TEST(LoadPieces, PrintLoad) {
  i18n::SetLanguage("en");
  load::Stats s;
  s.Total = 10;
  s.OK = 9;
  s.Failed = 1;
  s.RPS = 12.34;
  s.ElapsedMs = 1500;
  s.Bytes = 2048;
  s.Latency = {.Min = 1, .Avg = 2, .P50 = 3, .P90 = 4, .P95 = 500, .P99 = 600, .Max = 700};
  s.Statuses = {{200, "", 9}, {503, "", 1}};
  s.Errors = {{0, "boom", 1}};
  s.Stopped = true;
  // Both edges of the verdict are shown: p95 equals its limit and passes, the error share exceeds
  // its limit and fails. The verdicts are given here, as printLoad only displays them.
  std::vector<threshold> ths{{"p95", 500, 500, true}, {"errors", 0.5, 10, false}};
  // Captures the statistics and thresholds by reference, so the later changes to them show up in
  // the next call.
  auto print = [&](const Palette& p) {
    std::FILE* f = std::tmpfile();
    printLoad(f, s, ths, 10, p);
    // Needed between writing and reading the same stream; it also moves back to the start.
    std::rewind(f);
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
    return out;
  };
  EXPECT_EQ(print(colors(false)),
            "\n"
            "  Requests       10  ok: 9, errors: 1 (10.0%)\n"
            "  RPS            12.3\n"
            "  Time           1.50 s\n"
            "  Received       2.0 KB\n"
            "  Latency        min 1 ms  avg 2 ms  p50 3 ms  p90 4 ms\n"
            "                 p95 500 ms  p99 600 ms  max 700 ms\n"
            "  Status codes   200: 9  503: 1\n"
            "  Top errors\n"
            "         1  boom\n"
            "The test was stopped early\n"
            "\n"
            "Thresholds\n"
            "  ✓ p95 500 ms ≤ 500 ms\n"
            "  ✗ errors 10.00% ≤ 0.5%\n");
  // Only the error count is wrapped in red, and only because Failed is above zero.
  EXPECT_NE(print(colors(true)).find("\033[31merrors: 1 (10.0%)\033[0m"), std::string::npos);
  // Below a millisecond the figures keep their fraction, so that such thresholds read.
  s.Latency = {.Min = 0.052, .Avg = 0.2, .P50 = 0.21, .P90 = 0.994, .P95 = 0.996, .P99 = 1.4, .Max = 2.6};
  ths = {{"p95", 0.5, 0.996, false}};
  // The format is picked before rounding: 0.996 stays below 1 and prints as 1.00 ms, while 1.4
  // prints as 1 ms and 2.6 as 3 ms.
  std::string sub = print(colors(false));
  EXPECT_NE(sub.find("  Latency        min 0.05 ms  avg 0.20 ms  p50 0.21 ms  p90 0.99 ms\n"
                     "                 p95 1.00 ms  p99 1 ms  max 3 ms\n"),
            std::string::npos)
      << sub;
  EXPECT_NE(sub.find("  ✗ p95 1.00 ms ≤ 0.50 ms\n"), std::string::npos) << sub;
  // Labels are padded by characters: the Cyrillic ones line up with the Latin ones.
  i18n::SetLanguage("ru");
  std::string ru = print(colors(false));
  // The language outlives this test, so it is set back for those that follow.
  i18n::SetLanguage("en");
  EXPECT_NE(ru.find("  Запросов       10  "), std::string::npos) << ru;
  EXPECT_NE(ru.find("  RPS            12.3\n"), std::string::npos) << ru;
}

TEST(LoadPieces, PercentAndBytes) {
  for (auto [text, want] : {std::pair{"1%", 1.0}, {"1", 1.0}, {" 1% ", 1.0}, {"0", 0.0}, {"100%", 100.0}, {"2.5", 2.5}}) {
    auto v = parsePercent(text);
    ASSERT_TRUE(v) << text;
    EXPECT_EQ(*v, want) << text;
  }
  // These fail at different steps: "" and "%" are empty after trimming, "abc", "nan", "inf" and
  // "0x10" hold refused characters, "101" and "-1" are out of range, and "1e400" looks plain but
  // is too large for a double.
  for (const char* bad : {"101", "1%%", "", "%", "-1", "abc", "nan", "inf", "0x10", "1e400"})
    EXPECT_FALSE(parsePercent(bad)) << bad;
  // Pins both sides of the unit changes. The last value, 1572864 bytes, is exactly one and a half
  // times 1048576.
  EXPECT_EQ(fmtBytes(1023), "1023 B");
  EXPECT_EQ(fmtBytes(1024), "1.0 KB");
  EXPECT_EQ(fmtBytes(1048575), "1024.0 KB");
  EXPECT_EQ(fmtBytes(3 * 1048576 / 2), "1.5 MB");
}

}  // namespace
}  // namespace corvane::cli
