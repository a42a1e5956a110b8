// Cost of one script run: a small test script, and one that loads crypto-js.
#include <chrono>
#include <cstdio>
#include <string>

#include "core/script/script.h"

using namespace corvane;

namespace {

double perRun(const char* code, int runs) {
  script::Vars vars = script::NewVars();
  vars.Environment.Values = {{"token", "abc"}};
  script::Request req{"GET", "http://api.example.test/users/1", {{"Accept", "application/json", false}}, ""};
  script::Response resp{200, "OK", {{"Content-Type", "application/json", false}}, R"({"id":1,"name":"Ann"})", 12.0, 21};
  script::Info info{"test", "dev", "Get user", "users/get.yaml", 0, 1};
  auto ctx = base::Context::Background();
  // The thread's first run pays for the engine and the programs; it is not counted.
  script::Run(ctx, "bench", code, vars, req, &resp, info, std::chrono::seconds(10));
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) {
    auto r = script::Run(ctx, "bench", code, vars, req, &resp, info, std::chrono::seconds(10));
    if (!r.Errors.empty()) {
      std::fprintf(stderr, "bench script failed: %s\n", r.Errors[0].c_str());
      return -1;
    }
  }
  std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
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
  std::printf("script_run small test script: %.1f us/run\n", perRun(small, 2000));
  std::printf("script_run with crypto-js:    %.1f us/run\n", perRun(crypto, 200));
  return 0;
}
