#pragma once
// Running the test build of the program (corvane_testhook) under Xvfb for one test: in a
// D-Bus session of its own, with a page script, and reading back what the script printed.

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "testing/process.h"

namespace corvane::desktop {

// The program with its arguments; env holds extra NAME=value entries (the configuration folder,
// the page script).
inline testing::Ran RunTestBuild(const std::vector<std::string>& env, const std::vector<std::string>& args,
                                 const std::string& cwd, const std::string& home) {
  std::vector<std::string> argv = {"dbus-run-session", "--", "env", "NO_AT_BRIDGE=1"};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.insert(argv.end(), {"xvfb-run", "-a", CORVANE_TESTHOOK});
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::Run(argv, cwd, home, std::chrono::seconds(90));
}

// What the page script printed: its JSON lines by their "step", the addresses handed to the
// system browser, and every other line.
struct Printed {
  std::map<std::string, nlohmann::json> steps;
  std::vector<std::string> opened;
  std::vector<std::string> lines;
};

inline Printed ParsePrinted(const std::string& out) {
  Printed p;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("open-url ")) {
      p.opened.push_back(line.substr(9));
      continue;
    }
    nlohmann::json j = line.starts_with("{") ? nlohmann::json::parse(line, nullptr, false) : nlohmann::json();
    if (j.is_object() && j.contains("step")) {
      p.steps[j["step"]] = j;
    } else {
      p.lines.push_back(line);
    }
  }
  return p;
}

}  // namespace corvane::desktop
