// The cost a collection run adds to each request: wall time per item minus the response's
// own total time, for a folder of small requests against a loopback server.
//
//   build/bench/workspace_run_bench [requests] [iterations]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/workspace/workspace.h"
#include "testing/server.h"
#include "testing/tempdir.h"

using namespace corvane;

int main(int argc, char** argv) {
  int requests = argc > 1 ? std::atoi(argv[1]) : 50;
  int iterations = argc > 2 ? std::atoi(argv[2]) : 20;
  testing::TestServer srv([](const testing::Request&) { return testing::Response{.body = R"({"ok":true})"}; });
  testing::TempDir coll;
  coll.Write("corvane.yaml", "version: 1\nname: bench\n");
  for (int i = 0; i < requests; ++i) {
    // Counting from 1000 keeps the file names equally long up to 9,000 requests, so r1009 sorts
    // before r1010 and name order is number order.
    coll.Write("r" + std::to_string(1000 + i) + ".yaml",
               "type: http\nname: R" + std::to_string(i) + "\nmethod: GET\nurl: " + srv.URL("/r") + "\n");
  }
  auto ws = workspace::Workspace::Open(coll.str(), nullptr, "");
  if (!ws) {
    std::fprintf(stderr, "open: %s\n", ws.error().message().c_str());
    return 1;
  }
  for (bool scripts : {false, true}) {
    workspace::ExecOptions exec;
    // None of the files has a script, so the second pass shows what the engine costs by merely
    // being on. Both passes use the same open workspace.
    exec.NoScripts = !scripts;
    workspace::RunOptions opts;
    opts.Iterations = iterations;
    auto out = (*ws)->Run(base::Context::Background(), opts, exec);
    // A run can end with neither a summary nor an error, which is why the message falls back to
    // "?".
    if (!out.Summary) {
      std::fprintf(stderr, "run: %s\n", out.Err ? out.Err->message().c_str() : "?");
      return 1;
    }
    const auto& s = *out.Summary;
    double sent = 0;
    for (const auto& it : s.Items) sent += it.DurationMs;
    // With the defaults, 50 requests run 20 times are 1,000 items.
    double n = double(s.Items.size());
    // A run of 1,500 ms over 1,000 items whose responses took 1,200 ms prints 1.5 ms per item, 1.2
    // ms of it the response, and 0.3 ms of overhead.
    std::printf("collection run%s: %d items, %d failed: %.3f ms per item, %.3f ms of it the response, "
                "overhead %.3f ms per item\n",
                scripts ? " (script engine on)" : "", s.Requests, s.FailedCount, s.DurationMs / n, sent / n,
                (s.DurationMs - sent) / n);
  }
  return 0;
}
