// corvane-cli: picks the message language, sets the user agent and the auth flows, and
// dispatches on the first argument.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/httpauth/flow.h"
#include "core/i18n/i18n.h"
#include "core/runner/runner.h"

// Does the process-wide setup first, then maps the first argument to a handler and returns its
// result as the exit code. Help or version text that was asked for goes to stdout with code 0,
// while a missing or unknown command puts the usage on stderr with code 2, so a script can tell
// them apart.
int main(int argc, char** argv) {
  using namespace corvane;
  runner::SetUserAgent(runner::CLIUserAgent());
  httpauth::InstallFlows();
  i18n::SetLanguage(cli::cliLanguage());

  // With no arguments the offset is argc itself, which leaves the range empty instead of starting
  // past its end. For "corvane-cli run dir", argc is 3 and args holds just dir.
  std::vector<std::string> args(argv + (argc > 1 ? 2 : argc), argv + argc);
  auto printUsage = [](std::FILE* to) {
    std::string u = cli::usage();
    std::fwrite(u.data(), 1, u.size(), to);
  };
  if (argc < 2) {
    printUsage(stderr);
    return 2;
  }
  std::string cmd = argv[1];
  if (cmd == "-h" || cmd == "help" || cmd == "--help") {
    printUsage(stdout);
    return 0;
  }
  if (cmd == "-v" || cmd == "version" || cmd == "--version") {
    std::printf("corvane-cli %s\n", std::string(cli::kVersion).c_str());
    return 0;
  }
  if (cmd == "run") return cli::run(args, stdout);
  if (cmd == "load") return cli::loadCmd(args, stdout);
  if (cmd == "fmt") return cli::fmtCmd(args, stdout);
  if (cmd == "import") return cli::importCmd(args, stdout);
  if (cmd == "mcp") return cli::mcpCmd(args);
  if (cmd == "guide") {
    const std::string& g = cli::guide();
    std::fwrite(g.data(), 1, g.size(), stdout);
    return 0;
  }
  std::string msg = i18n::Tf("неизвестная команда %q", cmd) + "\n\n";
  std::fwrite(msg.data(), 1, msg.size(), stderr);
  printUsage(stderr);
  return 2;
}
