/*
 * Gives tests real git repositories and a loopback HTTP server in front of them. GitKit runs one
 * shell script through MustSh to lay out a bare remote.git and two clones, ours and theirs.
 * GitHTTPServer checks Basic credentials when a user is configured, then passes the request to
 * cgi, which runs git http-backend and turns its output into a Response. The git command must be
 * on the PATH.
 */
#include "testing/gitkit.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/base/base64.h"

extern char** environ;

namespace corvane::testing {

namespace {

// Inside single quotes the shell treats only the quote itself specially, so each one closes the
// string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// Lets commits work on a machine without git settings and keeps messages untranslated. Git prefers
// these variables to user.name and user.email, so a commit made through Sh carries this identity
// even in theirs.
constexpr std::string_view kIdentity =
    "export GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME='Test Person' GIT_AUTHOR_EMAIL=test@example.com "
    "GIT_COMMITTER_NAME='Test Person' GIT_COMMITTER_EMAIL=test@example.com LC_ALL=C; ";

}  // namespace

ShellResult Sh(const std::string& dir, std::string_view command) {
  // The command runs only if the folder can be entered. The braces send the error output of all
  // its parts to the same pipe, and the newline before the closing one ends a command that has no
  // semicolon.
  std::string line = std::string(kIdentity) + "cd " + quote(dir) + " && { " + std::string(command) +
                     "\n} 2>&1";
  ShellResult r;
  FILE* p = ::popen(line.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = ::pclose(p);
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string MustSh(const std::string& dir, std::string_view command) {
  auto r = Sh(dir, command);
  // A failure is recorded but does not stop the test, so the output is still returned.
  EXPECT_EQ(r.code, 0) << command << "\n" << r.out;
  return r.out;
}

GitKit::GitKit() {
  std::string root = dir_.str();
  // The seed clone exists only to push a first commit, so that both clones start from the same
  // master.
  MustSh(root,
         "git init -q --bare -b master remote.git && git init -q -b master seed && cd seed && "
         "echo hello > README.md && git add README.md && git commit -q -m first && "
         "git push -q ../remote.git master && cd .. && rm -rf seed && "
         "git clone -q remote.git ours && git clone -q remote.git theirs && "
         "git -C ours config user.name 'Test Person' && git -C ours config user.email test@example.com && "
         "git -C theirs config user.name 'Other Person' && "
         "git -C theirs config user.email other@example.com");
}

void GitKit::Write(const std::string& clone, std::string_view rel, std::string_view content) const {
  // Keep rel relative: joining an absolute path would drop the clone's folder.
  std::filesystem::path p = std::filesystem::path(clone) / std::string(rel);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

namespace {

// Runs `git http-backend` as a CGI program for one request.
Response cgi(const std::string& root, const Request& req, const std::string& user) {
  TempDir tmp;
  // Files in place of pipes mean that neither side can block on a full pipe, however large the
  // body.
  std::string in = (tmp.path() / "in").string(), out = (tmp.path() / "out").string();
  std::ofstream(in, std::ios::binary) << req.body;

  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  env.push_back("GIT_PROJECT_ROOT=" + root);
  // Without this, http-backend serves only repositories that contain a git-daemon-export-ok file.
  env.push_back("GIT_HTTP_EXPORT_ALL=1");
  env.push_back("PATH_INFO=" + req.path);
  env.push_back("REQUEST_METHOD=" + req.method);
  env.push_back("QUERY_STRING=" + req.query);
  env.push_back("CONTENT_TYPE=" + req.Header("Content-Type"));
  env.push_back("CONTENT_LENGTH=" + std::to_string(req.body.size()));
  env.push_back("REMOTE_ADDR=127.0.0.1");
  // By default http-backend accepts pushes only when a remote user is set, so requests without a
  // login need a name too.
  env.push_back("REMOTE_USER=" + (user.empty() ? std::string("anonymous") : user));
  if (req.Has("Content-Encoding")) env.push_back("HTTP_CONTENT_ENCODING=" + req.Header("Content-Encoding"));
  if (req.Has("Git-Protocol")) env.push_back("GIT_PROTOCOL=" + req.Header("Git-Protocol"));
  std::vector<char*> envp;
  // Pointers are taken once env is complete, since adding to it could move the strings.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char arg0[] = "git", arg1[] = "http-backend";
  char* argv[] = {arg0, arg1, nullptr};
  pid_t pid;
  int rc = posix_spawnp(&pid, "git", &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return Response{.status = 500, .body = "spawn failed"};
  int st = 0;
  ::waitpid(pid, &st, 0);

  std::ifstream f(out, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  std::string text = ss.str();
  // The program's headers may end in CRLF or bare LF; skip is the length of whichever separator
  // was found, 4 or 2.
  size_t end = text.find("\r\n\r\n");
  size_t skip = 4;
  if (end == std::string::npos) {
    end = text.find("\n\n");
    skip = 2;
  }
  Response resp;
  if (end == std::string::npos) return Response{.status = 500, .body = text};
  std::istringstream head(text.substr(0, end));
  std::string line;
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon), value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    // Status is CGI's way to set the response code and is not a header to pass on; atoi stops at
    // the space, so "404 Not Found" gives 404.
    if (name == "Status") {
      resp.status = std::atoi(value.c_str());
    } else {
      resp.headers.emplace_back(name, value);
    }
  }
  resp.body = text.substr(end + skip);
  return resp;
}

}  // namespace

GitHTTPServer::GitHTTPServer(std::string projectRoot, GitServerOptions opts)
    : root_(std::move(projectRoot)), opts_(std::move(opts)) {
  srv_ = std::make_unique<TestServer>([this](const Request& r) {
    std::string user;
    if (!opts_.user.empty()) {
      std::string auth = r.Header("Authorization");
      std::string_view prefix = "Basic ";
      std::string given;
      if (auth.size() > prefix.size() && strncasecmp(auth.c_str(), "basic ", 6) == 0) {
        auto dec = base::Base64Decode(auth.substr(prefix.size()));
        if (dec) given = *dec;
      }
      // Tested before the password, so this user gets 403 with whatever password is sent, while
      // other wrong credentials get 401.
      if (!opts_.forbiddenUser.empty() && given.starts_with(opts_.forbiddenUser + ":"))
        return Response{.status = 403, .body = "forbidden"};
      if (given != opts_.user + ":" + opts_.password)
        return Response{.status = 401,
                        .headers = {{"WWW-Authenticate", "Basic realm=\"git\""}},
                        .body = "login required"};
      user = opts_.user;
    }
    return cgi(root_, r, user);
  });
}

std::string GitHTTPServer::URL(std::string_view repo) const {
  return srv_->URL("/" + std::string(repo));
}

std::string GitHTTPServer::HostPort() const { return srv_->Address(); }

}  // namespace corvane::testing
