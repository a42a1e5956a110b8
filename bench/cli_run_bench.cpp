// corvane-cli run of a 10-request collection (a test script each) for 1,000 iterations against
// a loopback server: iterations per second and the program's peak memory, beside Debian's
// curl sending the same 10,000 requests from one config file.
//
//   build/bench/cli_run_bench [iterations]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/peers.h"
#include "testing/server.h"
#include "testing/tempdir.h"

using namespace corvane;

// Runs the same GET requests through corvane-cli and then curl, and prints the rate and peak
// memory of each. An in-process server answers with a small fixed JSON body, which satisfies the
// test in each request file. The request files and the curl config are written first, because both
// take their URLs from the running server. A non-zero exit from either program ends the benchmark
// before its figures are printed.
int main(int argc, char** argv) {
  int iterations = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int requests = 10;
  testing::TestServer srv([](const testing::Request&) {
    return testing::Response{.headers = {{"Content-Type", "application/json"}}, .body = R"({"ok":true})"};
  });
  testing::TempDir dir;
  dir.Write("corvane.yaml", "version: 1\nname: Bench\n");
  std::string curlConfig;
  for (int i = 0; i < requests; ++i) {
    std::string url = srv.URL("/r" + std::to_string(i));
    dir.Write("r" + std::to_string(i) + ".yaml",
              "name: R" + std::to_string(i) + "\nseq: " + std::to_string(i + 1) + "\nmethod: GET\nurl: " + url +
                  "\nscripts:\n  post: pm.test(\"ok\", () => pm.expect(pm.response.json().ok).to.equal(true));\n");
  }
  // One process gets the whole load: 1,000 iterations of 10 requests make 10,000 url entries. curl
  // matches outputs to URLs one by one, so each url needs an output line of its own, or its body
  // would go to stdout.
  for (int it = 0; it < iterations; ++it)
    for (int i = 0; i < requests; ++i)
      curlConfig += "url = \"" + srv.URL("/r" + std::to_string(i)) + "\"\noutput = \"/dev/null\"\n";
  dir.Write("curl.cfg", curlConfig);

  bench::Ran cli = bench::spawn({CORVANE_CLI_PATH, "run", dir.str(), "-n", std::to_string(iterations)});
  if (cli.status != 0) {
    std::fprintf(stderr, "corvane-cli run exited with %d\n", cli.status);
    return 1;
  }
  // One iteration is ten requests, so 1,000 iterations in 4 s print as 250.0 iterations/s and 2500
  // requests/s.
  std::printf("corvane-cli run: %d iterations of %d requests in %.2f s: %.1f iterations/s (%.0f requests/s), "
              "peak memory %.1f MiB\n",
              iterations, requests, cli.seconds, iterations / cli.seconds, iterations * requests / cli.seconds,
              cli.maxRssKiB / 1024.0);
  bench::Ran curl = bench::spawn({"curl", "-s", "-K", dir.str() + "/curl.cfg"});
  if (curl.status != 0) {
    std::fprintf(stderr, "curl exited with %d\n", curl.status);
    return 1;
  }
  std::printf("curl -K (same %d requests, no scripts): %.2f s: %.1f iterations/s (%.0f requests/s), "
              "peak memory %.1f MiB\n",
              iterations * requests, curl.seconds, iterations / curl.seconds, iterations * requests / curl.seconds,
              curl.maxRssKiB / 1024.0);
  return 0;
}
