/*
 * Checks where a collection's API description may be read from, how long its load is remembered,
 * how it is downloaded and how a check becomes a test result. Most tests open a real workspace on
 * a temporary folder, change the files or the setting, and call Spec repeatedly to see whether the
 * cached pointer, a cached failure or a new load comes back. Freshness windows are crossed by
 * moving a substitute clock, while the parallel and cancellation tests rely on short real delays.
 * The language is left alone here, so expected messages are Russian.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "core/base/base64.h"
#include "core/workspace/testutil.h"
#include "testing/certs.h"
#include "testing/gitkit.h"
#include "testing/proxy.h"
#include "testing/server.h"

namespace corvane::workspace {
namespace {

namespace fs = std::filesystem;

// The only operation is GET /items, whose 200 body must be an object with an integer `id`.
// itemsResponse below is shaped to match it, so the body alone decides whether a check passes.
constexpr std::string_view kDescription = R"(openapi: 3.0.0
info: {title: Shop, version: "1"}
paths:
  /items:
    get:
      responses:
        "200":
          description: ok
          content:
            application/json:
              schema: {type: object, required: [id], properties: {id: {type: integer}}}
)";

// A collection folder "coll" below a temporary folder, so that files beside it can be named.
struct SpecFixture {
  // Must stay ahead of `dir`, whose initializer reads its path. Workspace state lives in a second
  // temporary folder, away from the collection.
  testing::TempDir top;
  testing::TempDir state;
  std::string dir = (top.path() / "coll").string();
  std::shared_ptr<Workspace> ws;

  explicit SpecFixture(std::string_view setting = "") {
    fs::create_directories(dir);
    // The root file has to exist with the wanted setting before the workspace is opened.
    Root(setting);
    auto opened = Workspace::Open(dir, secrets::NewFileStore(state.path() / "secrets.json"), state.str());
    EXPECT_TRUE(opened);
    ws = *opened;
  }
  void Root(std::string_view setting) {
    top.Write("coll/corvane.yaml", "version: 1\nname: Shop\nopenapi: '" + std::string(setting) + "'\n");
  }
  // Writing the file is not enough; the workspace sees the new setting after Reload. A failed
  // ASSERT returns from this helper only, not from the calling test.
  void Set(std::string_view setting) {
    Root(setting);
    ASSERT_TRUE(ws->Reload());
  }
};

// The header name is in lower case on purpose: the check finds the content type only if
// checkContract canonicalises names.
runner::Response itemsResponse(std::string body, bool base64 = false) {
  runner::Response r;
  r.Method = "GET";
  r.URL = "http://api.test/items";
  r.Status = 200;
  r.Headers = {{"content-type", "application/json"}};
  r.Body = base64 ? base::Base64Encode(body) : body;
  r.BodyEncoding = base64 ? "base64" : "utf8";
  return r;
}

// A clock the test moves by hand.
struct FakeClock {
  // Shared and atomic: the function installed in the cache keeps its own reference, so it remains
  // valid after this object is destroyed, and the cache may read it from another thread.
  std::shared_ptr<std::atomic<base::Clock::rep>> ticks = std::make_shared<std::atomic<base::Clock::rep>>(
      base::Clock::now().time_since_epoch().count());
  void Install(specCache& c) const {
    c.now = [t = ticks] { return base::Clock::time_point(base::Clock::duration(t->load())); };
  }
  void Advance(base::Clock::duration d) const { *ticks += d.count(); }
};

// The `.git` made inside the collection folder makes that folder itself the boundary, so a file
// right beside it is already outside.
TEST(SpecCache, LocalFilesStayInsideTheRepository) {
  SpecFixture f;
  testing::MustSh(f.dir, "git init -q .");
  f.top.Write("coll/api/spec.yaml", kDescription);
  f.top.Write("outside.yaml", kDescription);
  EXPECT_EQ(SpecRoot(f.dir), f.dir);
  // The api folder holds no `.git`, so the search has to climb one level to reach the same root.
  EXPECT_EQ(SpecRoot(f.dir + "/api"), f.dir);

  struct Case {
    std::string value, want;  // want: the location, or the error
  };
  const std::string refused = "файл спецификации \"../outside.yaml\" вне репозитория коллекции";
  // Blanks are trimmed and "./" and "//" collapse to one clean path. An address is recognised
  // whatever the case of its scheme and is returned untouched.
  for (const Case& c : {Case{" api/./spec.yaml ", f.dir + "/api/spec.yaml"}, Case{f.dir + "//api/spec.yaml", f.dir + "/api/spec.yaml"},
                        Case{"HTTPS://api.test/spec.yaml", "HTTPS://api.test/spec.yaml"}, Case{"../outside.yaml", refused}}) {
    auto loc = TestPeer::specLocation(*f.ws, c.value);
    EXPECT_EQ(loc ? *loc : loc.error().message(), c.want) << c.value;
  }
  auto setting = f.ws->SpecSetting(f.dir + "/api/spec.yaml");
  EXPECT_EQ(setting ? *setting : setting.error().message(), "api/spec.yaml");
  auto outside = f.ws->SpecSetting(f.top.str() + "/outside.yaml");
  ASSERT_FALSE(outside);
  EXPECT_NE(outside.error().message().find("вне репозитория коллекции"), std::string::npos);

  f.Set("api/spec.yaml");
  auto inside = f.ws->Spec(base::Context::Background());
  ASSERT_TRUE(inside && *inside) << (inside ? "" : inside.error().message());
  f.Set("../outside.yaml");
  auto out = f.ws->Spec(base::Context::Background());
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), refused);
  // The same refusal must reach the user through a check, as SpecError and not as a missing
  // result.
  auto check = TestPeer::checkContract(*f.ws, base::Context::Background(), itemsResponse("{}"));
  ASSERT_TRUE(check);
  EXPECT_EQ(check->SpecError, refused);

  f.ws->AllowExternalFiles = true;
  // Succeeds with no waiting, because the refusal above happened before the cache and was never
  // stored.
  auto allowed = f.ws->Spec(base::Context::Background());
  EXPECT_TRUE(allowed && *allowed) << (allowed ? "" : allowed.error().message());
  // With external files allowed, a file outside is still stored relative to the collection folder.
  EXPECT_EQ(*f.ws->SpecSetting(f.top.str() + "/outside.yaml"), "../outside.yaml");

  // Blank: no description and no error.
  f.Set("  ");
  auto blank = f.ws->Spec(base::Context::Background());
  ASSERT_TRUE(blank);
  EXPECT_EQ(*blank, nullptr);
  // Without a description the check yields no result at all, as opposed to one that passed.
  EXPECT_FALSE(TestPeer::checkContract(*f.ws, base::Context::Background(), itemsResponse("{}")));
}

// With no repository the parent folder is the boundary, so ../beside.yaml is accepted here
// although the same kind of path is refused in the test above.
TEST(SpecCache, WithoutRepositoryTheParentBounds) {
  SpecFixture f("../beside.yaml");
  // A `.git` somewhere above the temporary folder would move the boundary and make the expectation
  // meaningless on that machine.
  if (SpecRoot(f.dir) != f.top.str()) GTEST_SKIP() << "a .git folder above the temporary folder";
  f.top.Write("beside.yaml", kDescription);
  auto s = f.ws->Spec(base::Context::Background());
  EXPECT_TRUE(s && *s) << (s ? "" : s.error().message());
}

TEST(SpecCache, LocalReloadsWhenAFileChangesAndFailuresRetryAfterTwoSeconds) {
  SpecFixture f("spec.yaml");
  FakeClock clock;
  clock.Install(TestPeer::cache(*f.ws));
  std::string main(kDescription);
  // Replaces everything from the inline schema to the end with a reference to item.yaml, so the
  // description is made of two files and both must be recorded in Files.
  main.replace(main.find("{type: object"), std::string::npos, "{$ref: 'item.yaml#/Item'}\n");
  f.top.Write("coll/spec.yaml", main);
  fs::path item = f.top.Write("coll/item.yaml", "Item: {type: object, required: [id], properties: {id: {type: integer}}}\n");
  auto first = f.ws->Spec(base::Context::Background());
  ASSERT_TRUE(first && *first) << (first ? "" : first.error().message());
  EXPECT_EQ((*first)->Files.size(), 2u);
  clock.Advance(std::chrono::hours(1));
  // Comparing pointers proves that no load took place: after an hour the very same object comes
  // back.
  EXPECT_EQ(*f.ws->Spec(base::Context::Background()), *first);

  // Only the referenced file's modification time changes.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 5}};
  ASSERT_EQ(::utimensat(AT_FDCWD, item.c_str(), times, 0), 0);
  auto touched = f.ws->Spec(base::Context::Background());
  ASSERT_TRUE(touched && *touched);
  EXPECT_NE(*touched, *first);
  EXPECT_EQ(*f.ws->Spec(base::Context::Background()), *touched);

  // Broken: the failure is kept for 2 seconds, then the files are read again.
  fs::remove(item);
  // The removed file has no modification time any more, so the cached success is dropped and the
  // new load fails on the reference.
  auto broken = f.ws->Spec(base::Context::Background());
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message().starts_with("OpenAPI: ")) << broken.error().message();
  f.top.Write("coll/item.yaml", "Item: {type: object}\n");
  clock.Advance(std::chrono::milliseconds(1900));
  // The file is back, but at 1.9 s the remembered failure still answers; another 100 ms reaches
  // exactly 2 s, which is no longer fresh.
  EXPECT_FALSE(f.ws->Spec(base::Context::Background()));
  clock.Advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(f.ws->Spec(base::Context::Background()));
}

TEST(SpecCache, ParallelChecksLoadOnce) {
  std::atomic<int> calls{0};
  testing::TestServer srv([&](const testing::Request&) {
    ++calls;
    // The delay keeps the first load running long enough for the other threads to arrive and wait
    // on the cache's lock.
    return testing::Response{.body = std::string(kDescription), .delay = std::chrono::milliseconds(300)};
  });
  SpecFixture f(srv.URL("/spec.yaml"));
  std::atomic<int> loaded{0};
  {
    std::vector<std::jthread> checks;
    for (int i = 0; i < 4; ++i) {
      checks.emplace_back([&] {
        if (auto s = f.ws->Spec(base::Context::Background()); s && *s) ++loaded;
      });
    }
  }
  EXPECT_EQ(loaded.load(), 4);
  EXPECT_EQ(calls.load(), 1);
}

// At 59 s the first outcome is still used; one more second reaches the limit and causes the second
// request, which gets a 500. That failure then lasts its own minute, although the server has
// recovered.
TEST(SpecCache, RemoteFetchedOnceAMinute) {
  std::atomic<int> calls{0};
  std::atomic<int> status{200};
  testing::TestServer srv([&](const testing::Request&) {
    ++calls;
    return testing::Response{.status = status.load(), .body = std::string(kDescription)};
  });
  SpecFixture f(srv.URL("/spec.yaml"));
  FakeClock clock;
  clock.Install(TestPeer::cache(*f.ws));
  ASSERT_TRUE(f.ws->Spec(base::Context::Background()));
  clock.Advance(std::chrono::seconds(59));
  ASSERT_TRUE(f.ws->Spec(base::Context::Background()));
  EXPECT_EQ(calls.load(), 1);
  clock.Advance(std::chrono::seconds(1));
  status = 500;
  auto failed = f.ws->Spec(base::Context::Background());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "OpenAPI: HTTP 500 при загрузке " + srv.URL("/spec.yaml"));
  EXPECT_EQ(calls.load(), 2);
  // The failure stands for the minute as well.
  status = 200;
  EXPECT_FALSE(f.ws->Spec(base::Context::Background()));
  EXPECT_EQ(calls.load(), 2);

  // Replacing the address by a file reloads at once.
  f.top.Write("coll/spec.yaml", kDescription);
  f.Set("spec.yaml");
  // The clock has not moved since the failure, so only the changed location can have caused this
  // load.
  EXPECT_TRUE(f.ws->Spec(base::Context::Background()));
}

// Sends the download through a proxy to a TLS server with a private authority and a gzip body, so
// success depends on the network settings carried by the context.
TEST(SpecCache, GzipAndProxyAndCancellation) {
  testing::TempDir tmp;
  tmp.Write("spec.yaml", kDescription);
  // -k leaves the plain file in place and -n keeps the name and time out of the archive.
  testing::MustSh(tmp.str(), "gzip -kn spec.yaml");
  std::string gz = tmp.Read("spec.yaml.gz");
  testing::CertMaker certs(tmp.path());
  auto pair = certs.Server();
  std::atomic<int> slow{0};
  auto srv = testing::TestServer::TLS(pair.certFile, pair.keyFile, [&](const testing::Request& r) {
    // Only the first request for /slow is held back; the retry after the cancellation falls
    // through to the normal answers below.
    if (r.path == "/slow" && slow.fetch_add(1) == 0) {
      return testing::Response{.body = std::string(kDescription), .delay = std::chrono::milliseconds(1500)};
    }
    if (r.Header("Accept-Encoding").find("gzip") != std::string::npos) {
      return testing::Response{.headers = {{"Content-Encoding", "gzip"}}, .body = gz};
    }
    return testing::Response{.body = std::string(kDescription)};
  });
  testing::ConnectProxy proxy;
  runner::Options opts;
  auto cfg = std::make_shared<netcfg::Config>();
  cfg->ProxyMode = "manual";
  cfg->ProxyURL = proxy.URL();
  cfg->CACerts = {certs.CAFile()};
  opts.Net = cfg;

  SpecFixture f(srv->URL("/spec.yaml"));
  base::Context ctx = TestPeer::netCtx(*f.ws, base::Context::Background(), opts, true);
  // Without the settings the private authority is not trusted.
  auto direct = fetchSpec(base::Context::Background(), srv->URL("/spec.yaml"));
  EXPECT_FALSE(direct);
  auto s = f.ws->Spec(ctx);
  ASSERT_TRUE(s && *s) << (s ? "" : s.error().message());
  // One tunnel shows that the download went through the proxy, and that the direct attempt before
  // it did not.
  EXPECT_EQ(proxy.Tunnels(), 1);
  ASSERT_FALSE(srv->Requests().empty());
  EXPECT_NE(srv->Requests().back().Header("Accept-Encoding").find("gzip"), std::string::npos);
  // The base64 body must be decoded before the schema sees it. The second check differs only in
  // `id` being a string, which breaks the integer rule.
  auto check = TestPeer::checkContract(*f.ws, ctx, itemsResponse(R"({"id":1})", true));
  ASSERT_TRUE(check);
  EXPECT_EQ(check->Operation, "GET /items");
  EXPECT_TRUE(check->SpecError.empty()) << check->SpecError;
  EXPECT_FALSE(check->Failed());
  auto wrong = TestPeer::checkContract(*f.ws, ctx, itemsResponse(R"({"id":"x"})", true));
  ASSERT_TRUE(wrong);
  EXPECT_TRUE(wrong->Failed());

  // A check cancelled while the description downloads is not remembered.
  f.Set(srv->URL("/slow"));
  auto [cctx, cancel] = base::WithCancel(ctx);
  std::jthread canceller([c = cancel] {
    // 200 ms falls well inside the 1500 ms the server waits, so the cancellation hits a download
    // in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    c();
  });
  auto cancelled = f.ws->Spec(cctx);
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().Is(base::ErrorKind::Cancelled)) << cancelled.error().message();
  // Asked again immediately: had the cancelled load been cached, its error would come back for a
  // minute and the server would have seen one slow request, not two.
  auto retried = f.ws->Spec(ctx);
  EXPECT_TRUE(retried && *retried) << (retried ? "" : retried.error().message());
  EXPECT_EQ(slow.load(), 2);
}

// /hop/10 redirects ten times before /hop/0 answers, which is just within the limit; /hop/11 needs
// an eleventh and fails.
TEST(SpecCache, FetchFollowsTenRedirectsTakesOnly200AndCutsAt20MiB) {
  testing::TestServer srv([](const testing::Request& r) {
    if (r.path.starts_with("/hop/")) {
      int n = std::stoi(r.path.substr(5));
      if (n == 0) return testing::Response{.body = "ok"};
      return testing::Response{.status = 302, .headers = {{"Location", "/hop/" + std::to_string(n - 1)}}};
    }
    // Ten bytes over the limit. The download is cut to 20 MiB and still counts as a success
    // instead of being refused.
    if (r.path == "/big") return testing::Response{.body = std::string((20u << 20) + 10, 'x')};
    return testing::Response{.status = 204};
  });
  auto ten = fetchSpec(base::Context::Background(), srv.URL("/hop/10"));
  EXPECT_EQ(ten ? *ten : ten.error().message(), "ok");
  EXPECT_FALSE(fetchSpec(base::Context::Background(), srv.URL("/hop/11")));
  auto big = fetchSpec(base::Context::Background(), srv.URL("/big"));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->size(), 20u << 20);
  auto empty = fetchSpec(base::Context::Background(), srv.URL("/none"));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "HTTP 204 при загрузке " + srv.URL("/none"));
}

TEST(SpecCache, ContractTestResults) {
  auto problems = [](std::vector<contract::Problem> p) {
    contract::Result r;
    r.Operation = "GET /items";
    r.Problems = std::move(p);
    return r;
  };
  struct Case {
    contract::Result result;
    bool passed;
    std::string error;
  };
  // Covers an empty list, no list at all and warnings only, which all pass. The mixed row has five
  // real problems and one warning: the first three are shown with their paths, and the tail counts
  // the remaining two without the warning. Exactly three problems get no tail.
  const std::vector<Case> cases = {
      {problems({}), true, ""},
      {contract::Result{.Operation = "GET /items", .Problems = std::nullopt, .SpecError = ""}, true, ""},
      {problems({{"body", "w", true}, {"", "w2", true}}), true, ""},
      {problems({{"body.id", "a", false}, {"", "b", false}, {"", "warn", true}, {"x", "c", false}, {"", "d", false},
                 {"", "e", false}}),
       false, "body.id: a; b; x: c; и ещё 2"},
      {problems({{"", "one", false}, {"status", "two", false}, {"", "three", false}}), false, "one; status: two; three"},
  };
  for (const Case& c : cases) {
    script::TestResult t = contractTest(c.result);
    EXPECT_EQ(t.Name, "Соответствует OpenAPI");
    EXPECT_EQ(t.Passed, c.passed) << c.error;
    EXPECT_EQ(t.Error, c.error);
  }
}

}  // namespace
}  // namespace corvane::workspace
