// wrk against one mock route, next to wrk against nginx serving the same answer on loopback.
// Installs wrk and nginx through bench/mock_setup when they are missing.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "core/collection/collection.h"
#include "core/mock/mock.h"
#include "testing/command.h"
#include "testing/tempdir.h"

namespace {

using namespace corvane;
using namespace std::chrono_literals;

// The mock example and the nginx configuration both use this text, so the two servers send the
// same body.
constexpr const char* kBody = R"({"id":7,"name":"Alice","roles":["admin","dev"]})";
// Four threads share 64 connections, 16 each, for five seconds a run.
constexpr const char* kWrk = "wrk -t4 -c64 -d5s";

std::string run(const std::string& cmd) { return corvane::testing::CommandOutput(cmd); }

// Returns the rest of the first line that holds prefix, without leading blanks, or "?" when prefix
// is absent: "Requests/sec:  51234.10" gives "51234.10".
std::string line(const std::string& out, const std::string& prefix) {
  auto at = out.find(prefix);
  if (at == std::string::npos) return "?";
  auto end = out.find('\n', at);
  // If no newline follows, end is npos and the length stays huge, which substr cuts down to the
  // end of the text.
  std::string rest = out.substr(at + prefix.size(), end - at - prefix.size());
  return rest.substr(rest.find_first_not_of(' '));
}

// The Latency line of wrk has several columns, and cutting at the first blank leaves the average.
// For "?" there is no blank, so find gives npos and the mark is printed whole.
void report(const char* name, const std::string& out) {
  std::printf("%-7s requests/s %12s   latency avg %8s\n", name, line(out, "Requests/sec:").c_str(),
              line(out, "Latency").substr(0, line(out, "Latency").find(' ')).c_str());
}

// The route comes from a collection built in memory, with no files behind it. Its path, its
// content type and RelPath are repeated in the nginx configuration below, so a change here needs
// the same change there.
std::vector<mock::Route> oneRoute() {
  auto req = std::make_shared<collection::Request>();
  req->RelPath = "users/get.yaml";
  req->Name = "Get user";
  req->Type = "http";
  req->URL = "/users/7";
  collection::Example ex;
  ex.Name = "OK";
  ex.Status = 200;
  ex.Headers.push_back({"Content-Type", "application/json", false, ""});
  ex.Body = kBody;
  req->Examples.push_back(ex);
  auto root = std::make_shared<collection::Folder>();
  root->Requests.push_back(req);
  collection::Collection c;
  c.Root = root;
  return mock::RoutesWith(c, {});
}

}  // namespace

int main() {
  // nginx may sit in /usr/sbin outside PATH, so that place is tried as well, just as the child
  // process does below. wrk is looked up on PATH alone, since it is started by its bare name.
  if (run("command -v wrk; command -v nginx || ls /usr/sbin/nginx").find("nginx") == std::string::npos ||
      run("command -v wrk").empty()) {
    if (std::system(CORVANE_BENCH_DIR "/mock_setup") != 0) {
      std::fprintf(stderr, "mock_serve_bench: wrk and nginx are needed (bench/mock_setup)\n");
      return 1;
    }
  }

  // Port 0 lets the system choose a free port, so the address has to be asked from the running
  // server.
  auto srv = mock::Server::Start("127.0.0.1:0", oneRoute());
  if (!srv) {
    std::fprintf(stderr, "mock_serve_bench: %s\n", srv.error().message().c_str());
    return 1;
  }
  std::string mockURL = (*srv)->URL() + "/users/7";

  // nginx with the same answer and headers, one worker per core like its usual setting.
  corvane::testing::TempDir dir;
  // nginx needs its port in the configuration before it starts, so one is picked in advance.
  int port = corvane::testing::FreePort();
  std::string conf = dir.str() + "/nginx.conf";
  // "daemon off" keeps nginx as the forked process itself, so the pid from fork is the one to
  // signal and wait for. The body stands in single quotes and contains neither a single quote nor
  // a dollar sign, so nginx sends it unchanged. The temporary stream closes at the end of the
  // statement, which writes the file out before nginx reads it.
  std::ofstream(conf) << "daemon off;\nworker_processes auto;\nuser root;\npid " << dir.str() << "/nginx.pid;\n"
                      << "error_log " << dir.str() << "/error.log;\nevents { worker_connections 1024; }\n"
                      << "http {\n  access_log off;\n  server {\n    listen 127.0.0.1:" << port << ";\n"
                      << "    location = /users/7 {\n"
                      << "      add_header Access-Control-Allow-Origin *;\n"
                      << "      add_header Access-Control-Allow-Headers *;\n"
                      << "      add_header Access-Control-Allow-Methods 'GET, POST, PUT, PATCH, DELETE, OPTIONS, HEAD';\n"
                      << "      add_header X-Corvane-Mock users/get.yaml;\n"
                      << "      default_type application/json;\n"
                      << "      return 200 '" << kBody << "';\n    }\n  }\n}\n";
  pid_t nginx = ::fork();
  // An exec call returns only when it fails, so the second is tried when nginx is not on PATH. If
  // both fail, _exit ends the child without running the parent's exit handlers or flushing its
  // copied output buffers.
  if (nginx == 0) {
    ::execlp("nginx", "nginx", "-p", dir.str().c_str(), "-c", conf.c_str(), static_cast<char*>(nullptr));
    ::execl("/usr/sbin/nginx", "nginx", "-p", dir.str().c_str(), "-c", conf.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string nginxURL = "http://127.0.0.1:" + std::to_string(port) + "/users/7";
  // nginx needs a moment to start listening. The loop asks up to 100 times with 50 ms between
  // tries, about five seconds plus the time of curl, and ends early on the first 200.
  for (int i = 0; i < 100 && run("curl -s -o /dev/null -w '%{http_code}' " + nginxURL) != "200"; ++i) {
    std::this_thread::sleep_for(50ms);
  }

  std::printf("GET /users/7, %zu-byte JSON answer, %s on loopback\n", std::string(kBody).size(), kWrk);
  // The two loads run one after the other, so they do not compete for the processor.
  report("mock", run(std::string(kWrk) + " " + mockURL));
  report("nginx", run(std::string(kWrk) + " " + nginxURL));

  ::kill(nginx, SIGQUIT);
  // SIGQUIT asks nginx to finish gracefully. Waiting reaps the child, so nginx has ended before
  // dir, which holds its configuration and log, goes out of scope.
  int status = 0;
  ::waitpid(nginx, &status, 0);
  return 0;
}
