// A stand-alone agent server on this process's standard streams, for the protocol tests.
#include <iostream>
#include <string>
#include <vector>

#include "core/mcpserver/mcpserver.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return corvane::mcpserver::Main(args, "test", std::cin, std::cout, std::cerr);
}
