/*
 * These tests drive the token store through its public calls and check what lands in memory, in
 * the file and on the wire. The file tests write through one store and read back through a second
 * one opened on the same path. The request tests point a Config at a local HTTP endpoint that
 * counts hits and gives a settable answer, then plant an expired token to steer the store into
 * refreshing or fetching. The last three make callers overlap, as threads or as fibers of one
 * thread, by delaying the endpoint's answer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/base/fiber.h"
#include "core/netcfg/loop.h"
#include "core/oauth2/oauth2.h"
#include "core/oauth2/testutil.h"
#include "testing/filemode.h"
#include "testing/server.h"
#include "testing/tempdir.h"

namespace corvane::oauth2 {
namespace {

namespace fs = std::filesystem;

// Every field is set, with values that are easy to lose in a file: characters the JSON writer
// escapes, a fraction of a second and a time zone offset of three hours.
Token sample() {
  return {.AccessToken = "a<1>&",
          .RefreshToken = "r1",
          .TokenType = "Bearer",
          .Scope = "read",
          .ExpiresAt = base::Time::Date(2030, 1, 2, 3, 4, 5, 600000000),
          .ObtainedAt = base::Time::Date(2029, 12, 31, 23, 0, 0, 0, 3 * 3600)};
}

TEST(Store, FileFormatModesAndReload) {
  testing::TempDir dir;
  std::string path = (dir.path() / "state/tokens/abc.json").string();
  auto s = NewStore(path);
  // k2 goes in before k1, yet the file lists k1 first, because the store keeps its tokens in an
  // ordered map.
  ASSERT_TRUE(s->Put("k2", Token{.AccessToken = "plain"}));
  ASSERT_TRUE(s->Put("k1", sample()));
  // Neither folder exists before the first Put, so both modes come from the store creating them.
  EXPECT_EQ(testing::ModeOf(dir.path() / "state"), 0700u);
  EXPECT_EQ(testing::ModeOf(dir.path() / "state/tokens"), 0700u);
  EXPECT_EQ(testing::ModeOf(path), 0600u);
  // Empty optional fields are left out, while both instants are written even when they are the
  // zero time, which stands for no expiry.
  EXPECT_EQ(dir.Read("state/tokens/abc.json"),
            "{\n"
            "  \"k1\": {\n"
            "    \"accessToken\": \"a\\u003c1\\u003e\\u0026\",\n"
            "    \"refreshToken\": \"r1\",\n"
            "    \"tokenType\": \"Bearer\",\n"
            "    \"scope\": \"read\",\n"
            "    \"expiresAt\": \"2030-01-02T03:04:05.6Z\",\n"
            "    \"obtainedAt\": \"2029-12-31T23:00:00+03:00\"\n"
            "  },\n"
            "  \"k2\": {\n"
            "    \"accessToken\": \"plain\",\n"
            "    \"expiresAt\": \"0001-01-01T00:00:00Z\",\n"
            "    \"obtainedAt\": \"0001-01-01T00:00:00Z\"\n"
            "  }\n"
            "}");

  auto again = NewStore(path);
  EXPECT_EQ(again->Get("k1"), sample());
  // The offset is checked on its own, so that a reload which kept the instant but moved it to
  // another zone would show up.
  EXPECT_EQ(again->Get("k1")->ObtainedAt.OffsetSeconds(), 3 * 3600);
  EXPECT_EQ(again->Get("k2"), Token{.AccessToken = "plain"});

  ASSERT_TRUE(again->Put("k2", std::nullopt));
  EXPECT_FALSE(NewStore(path)->Get("k2"));
  ASSERT_TRUE(again->Put("k1", std::nullopt));
  // Removing the last token leaves an empty object in the file; the file itself stays.
  EXPECT_EQ(dir.Read("state/tokens/abc.json"), "{}");
}

TEST(Store, MemoryOnlyAndFailedWrites) {
  // Counts the entries of the working directory, so a store with an empty path that still wrote
  // something there would be noticed.
  auto entries = [] { return std::distance(fs::directory_iterator("."), fs::directory_iterator()); };
  auto before = entries();
  auto mem = NewStore("");
  ASSERT_TRUE(mem->Put("k", sample()));
  EXPECT_EQ(mem->Get("k"), sample());
  EXPECT_EQ(entries(), before);

  testing::TempDir dir;
  // A file where the folder should be: the write fails, the memory keeps the token.
  dir.Write("blocked", "x");
  auto s = NewStore((dir.path() / "blocked/tokens.json").string());
  EXPECT_FALSE(s->Put("k", sample()));
  // Put changes the map before it calls save, so the token can be read although Put reported an
  // error.
  EXPECT_EQ(s->Get("k"), sample());
}

TEST(Store, DamagedFileIsKeptAside) {
  testing::TempDir dir;
  // The text is valid JSON, but "yesterday" is not an RFC 3339 instant. One bad field makes decode
  // reject the whole file, not just that entry.
  auto path = dir.Write("tokens.json", R"({"k": {"accessToken": "a", "expiresAt": "yesterday"}})");
  auto s = NewStore(path.string());
  EXPECT_FALSE(s->Get("k"));
  EXPECT_EQ(dir.Read("tokens.json.corrupt"), R"({"k": {"accessToken": "a", "expiresAt": "yesterday"}})");
  // The damaged file was renamed, so this write creates a new one at the old path and the copy set
  // aside is not touched.
  ASSERT_TRUE(s->Put("n", sample()));
  EXPECT_TRUE(NewStore(path.string())->Get("n"));
}

// A token endpoint whose answer, status and delay a test can change between requests. The server
// is declared after the fields its handler reads, so they are built before it and destroyed after
// it.
struct Endpoint {
  // Atomic because the handler counts on the server's side while the test thread reads, as in the
  // loop that waits for the first hit.
  std::atomic<int> hits{0};
  std::string answer = R"({"access_token":"fresh","expires_in":3600})";
  int status = 200;
  std::chrono::milliseconds delay{0};
  testing::TestServer srv{[this](const testing::Request&) {
    hits++;
    return testing::Response{.status = status,
                             .headers = {{"Content-Type", "application/json"}},
                             .body = answer,
                             .delay = delay};
  }};
  Config config(std::string grant) {
    Config c;
    c.GrantType = std::move(grant);
    c.AccessTokenURL = srv.URL("/token");
    c.ClientID = "svc";
    return c;
  }
};

// One second past its expiry, so Valid() is false; the argument decides whether the store has a
// refresh token to try.
Token expired(std::string refresh) {
  return {.AccessToken = "old", .RefreshToken = std::move(refresh), .ExpiresAt = base::Time::Now().Add(-std::chrono::seconds(1))};
}

TEST(Store, TokenUsesRefreshesOrFetches) {
  Endpoint ep;
  auto s = NewStore("");
  Config cc = ep.config("client_credentials");

  // Nothing stored: fetched and kept; then served from the store.
  auto t = s->Token(base::Context::Background(), cc);
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(t->AccessToken, "fresh");
  // The secret is not part of Key(), so this config finds the token stored for cc and the hit
  // count stays at 1. The scope is part of it, so the config below needs a request of its own.
  Config otherSecret = cc;
  otherSecret.ClientSecret = "new secret";
  ASSERT_TRUE(s->Token(base::Context::Background(), otherSecret));
  EXPECT_EQ(ep.hits, 1);
  Config otherScope = cc;
  otherScope.Scope = "admin";
  ASSERT_TRUE(s->Token(base::Context::Background(), otherScope));
  EXPECT_EQ(ep.hits, 2);

  // Expired with a refresh token: refreshed, the old refresh token kept.
  ASSERT_TRUE(s->Put(cc.Key(), expired("r1")));
  t = s->Token(base::Context::Background(), cc);
  ASSERT_TRUE(t);
  EXPECT_EQ(ep.srv.Requests().back().body, "client_id=svc&grant_type=refresh_token&refresh_token=r1");
  // The endpoint's answer has no refresh_token, so this r1 is the one Refresh carried over.
  EXPECT_EQ(s->Get(cc.Key())->RefreshToken, "r1");

  // A failing refresh falls back to a fetch for the direct grants.
  ASSERT_TRUE(s->Put(cc.Key(), expired("r1")));
  // With status 400 the refresh fails and so does the fetch after it. The call returns an error,
  // and the last two recorded bodies show the order of the attempts.
  ep.status = 400;
  t = s->Token(base::Context::Background(), cc);
  ASSERT_FALSE(t);
  auto reqs = ep.srv.Requests();
  ASSERT_GE(reqs.size(), 2u);
  EXPECT_EQ(reqs[reqs.size() - 2].body, "client_id=svc&grant_type=refresh_token&refresh_token=r1");
  EXPECT_EQ(reqs.back().body, "client_id=svc&grant_type=client_credentials");
}

TEST(Store, AuthorizationCodeWithoutUsableTokenNeedsSignIn) {
  Endpoint ep;
  ep.status = 400;
  auto s = NewStore("");
  Config code = ep.config("authorization_code");
  auto t = s->Token(base::Context::Background(), code);
  ASSERT_FALSE(t);
  // With nothing stored there is nothing to refresh, and this grant cannot be fetched without a
  // browser, so no request goes out.
  EXPECT_EQ(ep.hits, 0);
  ASSERT_TRUE(s->Put(code.Key(), expired("r1")));
  t = s->Token(base::Context::Background(), code);
  ASSERT_FALSE(t);
  EXPECT_EQ(ep.hits, 1);  // the refresh was tried
  // Switching the language after the error was made still changes its text, because ErrorText
  // looks the key up when it is called.
  English en;
  EXPECT_EQ(ErrorText(t.error()), "no OAuth2 token: click “Get token” in the authorization settings");
}

TEST(Store, ParallelCallersShareOneTokenRequest) {
  Endpoint ep;
  ep.answer = R"({"access_token":"new","refresh_token":"r2","expires_in":3600})";
  // The delay keeps the first caller's request open long enough for the others to find the expired
  // token and start waiting.
  ep.delay = std::chrono::milliseconds(300);
  testing::TempDir dir;
  auto s = NewStore((dir.path() / "t.json").string());
  Config cfg = ep.config("password");
  ASSERT_TRUE(s->Put(cfg.Key(), expired("r1")));
  std::vector<base::Result<Token>> got(4);
  {
    std::vector<std::jthread> callers;
    for (auto& g : got) callers.emplace_back([&] { g = s->Token(base::Context::Background(), cfg); });
  }
  EXPECT_EQ(ep.hits, 1);
  for (const auto& g : got) {
    ASSERT_TRUE(g) << g.error().message();
    EXPECT_EQ(g->AccessToken, "new");
  }
  // A store opened afresh reads r2, so the rotated refresh token reached the file and not only
  // memory.
  EXPECT_EQ(NewStore((dir.path() / "t.json").string())->Get(cfg.Key())->RefreshToken, "r2");
}

TEST(Store, FibersOfOneThreadShareOneTokenRequest) {
  // The fiber holding the request and those waiting for it run on one thread: the waiters
  // must give way to it.
  Endpoint ep;
  ep.answer = R"({"access_token":"new","expires_in":3600})";
  ep.delay = std::chrono::milliseconds(200);
  auto s = NewStore("");
  Config cfg = ep.config("client_credentials");
  std::vector<base::Result<Token>> got(4);
  netcfg::SendLoop net(4);
  base::Loop loop(&net);
  // A waiter that blocked on the mutex would stop the whole thread, including the fiber holding
  // the lock. Store::Token sleeps 5 ms through its context between tries, which lets that fiber
  // finish.
  for (auto& g : got) loop.Spawn([&] { g = s->Token(base::Context::Background(), cfg); });
  loop.Run();
  EXPECT_EQ(ep.hits, 1);
  for (const auto& g : got) {
    ASSERT_TRUE(g) << g.error().message();
    EXPECT_EQ(g->AccessToken, "new");
  }
}

TEST(Store, WaitingForAnotherRequestStopsOnCancel) {
  Endpoint ep;
  ep.delay = std::chrono::milliseconds(1500);
  auto s = NewStore("");
  Config cfg = ep.config("client_credentials");
  // Declared after the endpoint, store and config, so the thread is joined before the things it
  // uses are destroyed.
  std::jthread first([&] { (void)s->Token(base::Context::Background(), cfg); });
  while (ep.hits == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The endpoint has been hit by now, so the first caller holds the key's lock and this call can
  // only wait.
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), std::chrono::milliseconds(100));
  auto start = base::Clock::now();
  auto t = s->Token(ctx, cfg);
  ASSERT_FALSE(t);
  // The wait ends with the context's error wrapped by %w, so its kind can still be recognised.
  EXPECT_TRUE(t.error().Is(base::ErrorKind::DeadlineExceeded));
  // The first request takes about 1500 ms; ending under 1000 shows that the second caller left at
  // its own deadline of 100 ms.
  EXPECT_LT(base::Clock::now() - start, std::chrono::milliseconds(1000));
}

}  // namespace
}  // namespace corvane::oauth2
