// The example launcher behind `make run`: serves the bundled collection's saved examples on
// 127.0.0.1 through the mock server, runs corvane-cli on it (the collection with both
// reports, then its scenario) and stops the server.
//
//   corvane-example <corvane-cli> <collection-folder> <report-folder>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/i18n/i18n.h"
#include "core/mock/mock.h"
#include "core/workspace/workspace.h"

// Runs a mock server inside this process and the command-line program as a child, up to twice,
// with the server's address passed in as a variable. The scenario run starts only if the
// collection run returned 0, and the exit code of the last child started becomes the launcher's
// own. The children inherit this process's environment.
extern char** environ;

namespace {

// Returns the child's exit code, or 2 if it could not be started or ended by a signal. The program
// is taken as a path, without a PATH search.
int spawnWait(const std::vector<std::string>& argv) {
  std::vector<char*> a;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  // The list must end in a null pointer. The other entries point into argv's strings, which
  // outlive the call.
  a.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, a[0], nullptr, nullptr, a.data(), environ) != 0) {
    std::perror(a[0]);
    return 2;
  }
  int status = 0;
  // Tries again when a signal interrupts the wait.
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace corvane;
  i18n::SetLanguage(cli::cliLanguage());
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <corvane-cli> <collection-folder> <report-folder>\n", argv[0]);
    return 2;
  }
  std::string cli = argv[1], dir = argv[2], reports = argv[3];
  auto ws = workspace::Workspace::Open(dir, std::make_shared<cli::envSecrets>(), "");
  if (!ws) {
    std::fprintf(stderr, "%s: %s\n", dir.c_str(), ws.error().Message().c_str());
    return 2;
  }
  // Port 0 lets the system pick a free port, so the real address has to be read back from the
  // server.
  auto srv = mock::Server::Start("127.0.0.1:0", (*ws)->MockRoutes("local.yaml"));
  if (!srv) {
    std::fprintf(stderr, "mock: %s\n", srv.error().Message().c_str());
    return 2;
  }
  std::string url = (*srv)->URL();
  std::fprintf(stderr, "%s\n", i18n::Tf("мок-сервер: %s", url).c_str());
  std::fflush(stderr);
  int code = spawnWait({cli, "run", dir, "--env", "local", "--var", "baseUrl=" + url, "--junit",
                        reports + "/example-junit.xml", "--json", reports + "/example-report.json"});
  if (code == 0) {
    std::fputs("\n", stdout);
    // Flushed before the child starts, or the blank line could land after the child's output on
    // the same stream.
    std::fflush(stdout);
    code = spawnWait({cli, "run", dir, "--env", "local", "--var", "baseUrl=" + url, "--scenario", "Checkout"});
  }
  (void)(*srv)->Close();
  if (code == 0)
    std::fprintf(stderr, "%s\n",
                 i18n::Tf("отчёты: %s, %s", reports + "/example-junit.xml", reports + "/example-report.json").c_str());
  return code;
}
