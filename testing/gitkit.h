#pragma once
// Git peers for tests: a bare remote with our clone and the other person's clone, shell
// commands in a folder, and a loopback HTTP server in front of `git http-backend`.

#include <memory>
#include <string>
#include <string_view>

#include "testing/server.h"
#include "testing/tempdir.h"

namespace corvane::testing {

struct ShellResult {
  int code = -1;
  std::string out;  // standard output and error output together
};

// Runs a /bin/sh command line in dir; the environment has GIT_* set for a fixed identity.
ShellResult Sh(const std::string& dir, std::string_view command);
// Like Sh, and fails the current test when the command fails.
std::string MustSh(const std::string& dir, std::string_view command);

// A bare remote (remote.git), our clone (ours) and the other person's clone (theirs), all on
// branch master with one first commit holding README.md.
class GitKit {
 public:
  GitKit();
  std::string Remote() const { return dir_.str() + "/remote.git"; }
  std::string Ours() const { return dir_.str() + "/ours"; }
  std::string Theirs() const { return dir_.str() + "/theirs"; }
  std::string Root() const { return dir_.str(); }
  // Writes a file in a clone (parents created).
  void Write(const std::string& clone, std::string_view rel, std::string_view content) const;

 private:
  TempDir dir_;
};

struct GitServerOptions {
  std::string user{};         // when set, Basic credentials are required...
  std::string password{};
  std::string forbiddenUser{};  // ...and this user is answered 403
};

// Serves the repositories below projectRoot at URL("/<name>") through `git http-backend`.
class GitHTTPServer {
 public:
  GitHTTPServer(std::string projectRoot, GitServerOptions opts = {});
  std::string URL(std::string_view repo) const;
  std::string HostPort() const;  // "127.0.0.1:port"
  TestServer& server() { return *srv_; }

 private:
  std::string root_;
  GitServerOptions opts_;
  std::unique_ptr<TestServer> srv_;
};

}  // namespace corvane::testing
