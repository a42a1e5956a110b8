// What Send puts on the wire, against what the curl command line sends for the same request
// to the same echo server.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "core/base/text.h"
#include "core/runner/runner.h"
#include "testing/server.h"
#include "testing/tempdir.h"

// The records are plain aggregates: designated initialisers leave the other fields empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvane::runner {
namespace {

// Runs curl with the arguments (no shell), its output thrown away.
int runCurl(std::vector<std::string> args) {
  // These go in front of the caller's arguments. With -g curl does not treat brackets and braces
  // in the address as patterns.
  args.insert(args.begin(), {"curl", "-s", "-o", "/dev/null", "-g"});
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must not change between here and the exec
  // call, which also needs the closing null.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execvp("curl", argv.data());
    ::_exit(127);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  // A failed exec shows up as the child's 127 and a death by signal as -1, so neither can pass for
  // curl's success, 0.
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Sends each case first through Build and Send, then through curl, and compares the two requests
// the server recorded.
TEST(Oracle, WireMatchesCurl) {
  if (::system("curl --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "the curl command line is not installed";
  testing::TempDir dir;
  // The length is given because the data starts with a NUL byte: without it the string would be
  // empty.
  dir.Write("blob.bin", std::string("\x00\x01\xfe\xff", 4));
  testing::TestServer srv;
  const std::string ua = UserAgent();

  struct Case {
    const char* name;
    collection::Request req;
    std::optional<collection::Auth> auth;
    std::vector<std::string> curl;  // the URL is appended
    // Kept apart from req.URL, which the loop overwrites with the full address before curl's is
    // built.
    std::string path;
  };
  auto mk = [](std::string method, std::string path) {
    collection::Request r;
    r.Type = "http";
    r.Method = std::move(method);
    r.URL = path;
    return r;
  };
  std::vector<Case> cases;
  {
    // The escaped slash and the bare comma must both arrive as written.
    auto r = mk("GET", "/items?a=1&b=x%2Fy&list=a,b");
    r.Headers = {{"X-Trace", "t1"}, {"Accept", "application/json"}};
    cases.push_back({"get", r, {}, {"-H", "X-Trace: t1", "-H", "Accept: application/json"}, r.URL});
  }
  {
    auto r = mk("POST", "/json");
    r.Body = collection::Body{.Type = "json", .JSON = "{\"a\":[1,2]}"};
    cases.push_back({"json", r, {}, {"-X", "POST", "-H", "Content-Type: application/json", "--data-binary", "{\"a\":[1,2]}"}, r.URL});
  }
  {
    auto r = mk("POST", "/form");
    r.Body = collection::Body{.Type = "form", .Form = {{"a", "1"}, {"b", "x y"}}};
    // curl gets no method or content type here: --data-binary alone makes it a POST with the form
    // content type, which Build has to match.
    cases.push_back({"form", r, {}, {"--data-binary", "a=1&b=x+y"}, r.URL});
  }
  {
    auto r = mk("PUT", "/text");
    r.Body = collection::Body{.Type = "text", .Text = "hello"};
    cases.push_back({"text", r, {}, {"-X", "PUT", "-H", "Content-Type: text/plain; charset=utf-8", "--data-binary", "hello"}, r.URL});
  }
  {
    auto r = mk("PATCH", "/bin");
    // A relative name, found through the folder that WithFiles puts in the context; curl gets the
    // absolute path after "@".
    r.Body = collection::Body{.Type = "binary", .File = "blob.bin"};
    cases.push_back({"binary", r, {}, {"-X", "PATCH", "-H", "Content-Type: application/octet-stream", "--data-binary", "@" + dir.str() + "/blob.bin"}, r.URL});
  }
  {
    auto r = mk("DELETE", "/item/7");
    // The colon in the password is deliberate: curl splits "user:pa:ss" at the first one, giving
    // the password "pa:ss".
    collection::Auth basic{.Type = "basic", .Basic = collection::BasicAuth{"user", "pa:ss"}};
    cases.push_back({"basic", r, basic, {"-X", "DELETE", "-u", "user:pa:ss"}, r.URL});
  }
  {
    auto r = mk("HEAD", "/head");
    // With -I curl sends HEAD and does not wait for a body.
    cases.push_back({"head", r, {}, {"-I"}, r.URL});
  }

  // Headers only one side sends on its own: curl's Accept, our compression request.
  const std::set<std::string> own = {"accept", "accept-encoding"};
  auto ctx = WithFiles(base::Context{}, dir.str(), false);
  vars::Scope scope;
  for (auto& c : cases) {
    // The server's record must hold this case alone, as the requests are picked by position below.
    srv.Clear();
    c.req.URL = srv.URL(c.req.URL);
    auto built = Build(ctx, c.req, c.auth ? &*c.auth : nullptr, scope);
    ASSERT_TRUE(built) << c.name << ": " << built.error().message();
    // Runs before curl, which is what makes reqs[0] ours and reqs[1] curl's.
    auto res = Send(ctx, *built, {});
    ASSERT_EQ(res.Error, "") << c.name;
    auto args = c.curl;
    // curl takes our User-Agent, so that header can be compared like the rest.
    args.insert(args.end(), {"-A", ua, srv.URL(c.path)});
    ASSERT_EQ(runCurl(args), 0) << c.name;
    auto reqs = srv.Requests();
    // Guards the two indexes below, and also catches a request sent twice or not at all.
    ASSERT_EQ(reqs.size(), 2u) << c.name;
    const auto& ours = reqs[0];
    const auto& theirs = reqs[1];
    EXPECT_EQ(ours.method, theirs.method) << c.name;
    EXPECT_EQ(ours.path, theirs.path) << c.name;
    EXPECT_EQ(ours.query, theirs.query) << c.name;
    EXPECT_EQ(ours.body, theirs.body) << c.name;
    for (const auto& [name, value] : theirs.headers) {
      std::string lower = base::ToLower(name);
      if (own.contains(lower)) continue;
      EXPECT_EQ(ours.HeaderValues(name), theirs.HeaderValues(name)) << c.name << ": " << name;
    }
    // The other direction needs only presence: the values of shared headers were compared in the
    // loop above.
    for (const auto& [name, value] : ours.headers) {
      if (own.contains(base::ToLower(name))) continue;
      EXPECT_TRUE(theirs.Has(name)) << c.name << ": only we send " << name;
    }
  }
}

}  // namespace
}  // namespace corvane::runner
