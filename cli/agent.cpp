// The agent commands hand over to the agent server.
#include <iostream>

#include "cli/cli.h"
#include "core/mcpserver/catalogue.h"
#include "core/mcpserver/mcpserver.h"

namespace corvane::cli {

int mcpCmd(const std::vector<std::string>& args) {
  return mcpserver::Main(args, kVersion, std::cin, std::cout, std::cerr);
}

const std::string& guide() { return mcpserver::guideText(); }

}  // namespace corvane::cli
