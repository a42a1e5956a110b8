// Cost of one script run: a small test script, and one that loads crypto-js.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "core/script/script.h"

using namespace corvane;

namespace {

// Mean microseconds per Run; with a pause, runs are spaced as sends space them and only the
// Run calls are timed.
double perRun(const char* code, int runs, std::chrono::microseconds pause = {}) {
  script::Vars vars = script::NewVars();
  vars.Environment.Values = {{"token", "abc"}};
  script::Request req{"GET", "http://api.example.test/users/1", {{"Accept", "application/json", false}}, ""};
  script::Response resp{200, "OK", {{"Content-Type", "application/json", false}}, R"({"id":1,"name":"Ann"})", 12.0, 21};
  script::Info info{"test", "dev", "Get user", "users/get.yaml", 0, 1};
  auto ctx = base::Context::Background();
  // The thread's first run pays for the engine and the programs; it is not counted.
  script::Run(ctx, "bench", code, vars, req, &resp, info, std::chrono::seconds(10));
  std::chrono::duration<double, std::micro> took{};
  for (int i = 0; i < runs; ++i) {
    if (pause.count()) std::this_thread::sleep_for(pause);
    auto start = std::chrono::steady_clock::now();
    auto r = script::Run(ctx, "bench", code, vars, req, &resp, info, std::chrono::seconds(10));
    took += std::chrono::steady_clock::now() - start;
    if (!r.Errors.empty()) {
      std::fprintf(stderr, "bench script failed: %s\n", r.Errors[0].c_str());
      return -1;
    }
  }
  return took.count() / runs;
}

}  // namespace

int main() {
  const char* small =
      "pm.test('status', function () { pm.response.to.have.status(200); });"
      "pm.test('body', function () { pm.expect(pm.response.json().name).to.equal('Ann'); });"
      "pm.environment.set('seen', pm.response.json().id);";
  const char* crypto =
      "pm.test('hmac', function () {"
      " pm.expect(CryptoJS.HmacSHA256('msg', pm.environment.get('token')).toString()).to.have.lengthOf(64); });";
  using std::chrono::milliseconds;
  std::printf("script_run small test script, back to back: %.1f us/run\n", perRun(small, 2000));
  std::printf("script_run small test script, 5 ms apart:   %.1f us/run\n", perRun(small, 500, milliseconds(5)));
  std::printf("script_run with crypto-js, back to back:    %.1f us/run\n", perRun(crypto, 200));
  std::printf("script_run with crypto-js, 5 ms apart:      %.1f us/run\n", perRun(crypto, 200, milliseconds(5)));
  return 0;
}
