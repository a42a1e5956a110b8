// The agent server: one message line (even first byte) or a whole input stream (odd) against
// a small collection made afresh for every input. Sending and Git are off. Beyond "no crash":
// nothing is written outside the collection and the state folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

#include "core/base/atomicfile.h"
#include "core/mcpserver/mcpserver.h"
#include "fuzz/support.h"

namespace {

using namespace corvane;
namespace fs = std::filesystem;

void write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  if (!base::WriteFileAtomic(p.string(), text, 0644)) fuzz::Fail("cannot write", p.string());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const fs::path& top = fuzz::Scratch();
  fs::remove_all(top);
  fs::path api = top / "api", state = top / "state";
  write(
      api / "corvane.yaml",
      "version: 1\nname: Fuzz API\nvariables:\n  - name: baseUrl\n    value: http://127.0.0.1:9\n");
  write(api / "users" / "folder.yaml", "name: Users\nseq: 1\n");
  write(api / "users" / "get.yaml",
        "type: http\nname: Get user\nseq: 1\nmethod: GET\nurl: '{{baseUrl}}/users/1'\n");
  write(api / "environments" / "dev.yaml",
        "name: dev\nvariables:\n  - name: token\n    value: x\n");
  fs::create_directories(state);

  mcpserver::Server s;
  s.Version = "0.0.0";
  s.AllowSend = false;
  s.App = false;
  s.Paths = {api.string()};
  s.Project = api.string();
  s.StateDir = state.string();

  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    (void)s.handleLine(base::Context::Background(), text);
  } else {
    std::istringstream in{std::string(text)};
    std::ostringstream out;
    (void)s.Serve(base::Context::Background(), in, out);
  }
  for (const auto& e : fs::directory_iterator(top)) {
    if (e.path() != api && e.path() != state)
      fuzz::Fail("the agent server wrote outside its folders", e.path().string());
  }
  return 0;
}
