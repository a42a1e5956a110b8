// The cost of Execute over a bare runner Send on a loopback keep-alive server: the same GET
// sent in a loop, one thread, without scripts and with a small pre-request and test script.
//
//   build/bench/workspace_execute_bench [requests]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "core/runner/runner.h"
#include "core/workspace/workspace.h"
#include "testing/server.h"
#include "testing/tempdir.h"

using namespace corvane;

namespace {

double perCallUs(int n, const std::function<bool()>& call) {
  int failed = 0;
  auto start = std::chrono::steady_clock::now();
  // A failed call is counted but its time stays in the mean, so the message on stderr is the sign
  // that a figure cannot be used.
  for (int i = 0; i < n; ++i) failed += call() ? 0 : 1;
  double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / n;
  if (failed) std::fprintf(stderr, "%d of %d failed\n", failed, n);
  return us;
}

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 2000;
  testing::TestServer srv([](const testing::Request&) { return testing::Response{.body = "{\"ok\":true}"}; });
  testing::TempDir coll, state;
  // Execute finds {{base}} in this file, while the bare loop gets the same address from the scope
  // below, so both send to one URL.
  coll.Write("corvane.yaml", "version: 1\nname: Bench\nvariables:\n  - name: base\n    value: " + srv.URL("") + "\n");
  auto ws = workspace::Workspace::Open(coll.str(), secrets::NewFileStore(state.path() / "secrets.json"), "");
  if (!ws) {
    std::fprintf(stderr, "open: %s\n", ws.error().message().c_str());
    return 1;
  }

  collection::Request r;
  // No get.yaml is written to the folder: the request exists only in memory and is handed to
  // Execute directly.
  r.RelPath = "get.yaml";
  r.Type = "http";
  r.Method = "GET";
  r.URL = "{{base}}/items";
  runner::Options opts;
  // The options are copied into eo later, but the pool is a shared pointer, so all three loops
  // draw on the same one.
  opts.Pool = std::make_shared<runner::Pool>();
  base::Context ctx;

  vars::Map values{{"base", srv.URL("")}};
  // The scope takes the address of values, so values has to outlive the loop that uses it.
  vars::Scope scope{&values};
  double bare = perCallUs(n, [&] {
    auto built = runner::Build(ctx, r, nullptr, scope);
    // The check on built comes first, as a failed Build has nothing to move from. Moving is fine
    // because each call builds its own request.
    return built && runner::Send(ctx, std::move(*built), opts).Status == 200;
  });

  workspace::ExecOptions eo{.Runner = opts, .SkipHistory = true, .NoCookies = true};
  double plain = perCallUs(n, [&] { return (*ws)->Execute(ctx, r, "", eo).Status == 200; });

  // A copy carries the scripts, so r stays as it was measured in the two loops before.
  collection::Request scripted = r;
  scripted.Scripts = collection::Scripts{"pm.request.headers.upsert({key: 'X-N', value: '1'})",
                                         "pm.test('ok', () => pm.response.to.have.status(200))"};
  double withScripts = perCallUs(n, [&] { return (*ws)->Execute(ctx, scripted, "", eo).Status == 200; });
  opts.Pool->Close();

  std::printf("workspace_execute_bench: %d requests each, one thread, keep-alive loopback\n", n);
  std::printf("  bare Build+Send:        %8.1f µs/request\n", bare);
  std::printf("  Execute, no scripts:    %8.1f µs/request (+%.1f µs)\n", plain, plain - bare);
  // Both differences are taken from the bare figure. With 50 bare, 60 plain and 90 scripted the
  // lines show +10 and +40, and the scripts themselves cost 30 of that.
  std::printf("  Execute, small scripts: %8.1f µs/request (+%.1f µs)\n", withScripts, withScripts - bare);
  return 0;
}
