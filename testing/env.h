#pragma once
// Environment variables set for one test and put back as they were when the guard goes away.
//
//   testing::EnvGuard env;
//   env.Set("LANG", "de_DE.UTF-8");
//   env.Set("LC_ALL", std::nullopt);  // unset

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace corvane::testing {

class EnvGuard {
 public:
  EnvGuard() = default;
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  ~EnvGuard() {
    for (const auto& [name, value] : saved_) put(name, value);
  }

  // Sets the variable, or unsets it for nullopt.
  void Set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    put(name, value);
  }

 private:
  static void put(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace corvane::testing
