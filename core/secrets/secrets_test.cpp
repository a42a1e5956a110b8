/*
 * Tests the secret stores at three levels: the file store against real temporary folders, the
 * caching layer over fakes that count calls and can fail or pause, and the keyring against a live
 * session. The keyring tests run only when CORVANE_KEYRING_TEST names their mode and are skipped
 * otherwise. The cache tests mostly prove their point through the fakes' counters, which show
 * whether a call reached the inner store. File and keyring results are also checked from outside
 * the store, by reading the file or running secret-tool.
 */
#include "core/secrets/secrets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <map>
#include <mutex>
#include <thread>

#include "testing/filemode.h"
#include "testing/tempdir.h"

namespace corvane::secrets {
namespace {

namespace fs = std::filesystem;

using testing::ModeOf;

// Both /home/user/api cases expect the same 16 digits, so the digits must not vary with the file
// name, which follows the slash unchanged, even when empty.
TEST(Scope, Examples) {
  EXPECT_EQ(Scope("/home/user/api", "dev.yaml"), "8c8bcec066ad200e/dev.yaml");
  EXPECT_EQ(Scope("/home/user/projects/shop-api", "prod.yaml"), "243cd5de6b4a2039/prod.yaml");
  EXPECT_EQ(Scope("/home/user/api", ""), "8c8bcec066ad200e/");
}

TEST(FileStore, ReadWriteDelete) {
  testing::TempDir dir;
  fs::path path = dir.path() / "state" / "sub" / "secrets.json";
  auto store = NewFileStore(path);

  // Neither the file nor its folders exist yet, and a read must report absence without an error.
  EXPECT_EQ(store->Get("s", "missing"), std::nullopt);
  // Deleting what is not there succeeds and still writes the file.
  ASSERT_TRUE(store->Delete("s", "missing"));
  EXPECT_EQ(dir.Read("state/sub/secrets.json"), "{}");
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ModeOf(dir.path() / "state"), 0700u);

  ASSERT_TRUE(store->Set("env", "z", "<a & b>"));
  ASSERT_TRUE(store->Set("a/b", "c", "one"));
  // Replaces the value set two lines earlier, so the file must hold one env/z entry, with the line
  // separator added.
  ASSERT_TRUE(store->Set("env", "z", "<a & b>\u2028"));
  EXPECT_EQ(dir.Read("state/sub/secrets.json"),
            "{\n  \"a/b/c\": \"one\",\n  \"env/z\": \"\\u003ca \\u0026 b\\u003e\\u2028\"\n}");
  EXPECT_EQ(store->Get("env", "z"), "<a & b>\u2028");
  // Scope and name join with a slash, so these name the same member.
  EXPECT_EQ(store->Get("a", "b/c"), "one");

  // Deletes through the other split of a/b/c, so the entry written as ("a/b", "c") must be gone
  // too.
  ASSERT_TRUE(store->Delete("a", "b/c"));
  EXPECT_EQ(store->Get("a/b", "c"), std::nullopt);
  EXPECT_EQ(store->Get("env", "z"), "<a & b>\u2028");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator{}), 1);
}

TEST(FileStore, ExistingFileIsTightenedTo0600) {
  testing::TempDir dir;
  fs::path path = dir.Write("secrets.json", R"({"k/n":"v"})");
  ::chmod(path.c_str(), 0644);
  auto store = NewFileStore(path);
  // Adding an unrelated entry rewrites the whole file, which must both narrow the mode from 0644
  // to 0600 and carry k/n over.
  ASSERT_TRUE(store->Set("k", "m", "w"));
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(store->Get("k", "n"), "v");
}

TEST(FileStore, UndecodableFileIsSetAsideNotLost) {
  // Four ways to fail decoding: no JSON at all, JSON that is not an object, a member that is not a
  // string, and an object cut off before its closing brace.
  for (const char* bad : {"not json", "[1,2]", R"({"k/n": 5})", "{\"k/n\": \"v\""}) {
    SCOPED_TRACE(bad);
    testing::TempDir dir;
    fs::path path = dir.Write("secrets.json", bad);
    auto store = NewFileStore(path);
    // Reading a damaged file gives absence and leaves it in place; only the Set below moves it
    // aside.
    EXPECT_EQ(store->Get("k", "n"), std::nullopt);
    ASSERT_TRUE(store->Set("k", "m", "w"));
    EXPECT_EQ(dir.Read("secrets.json"), "{\n  \"k/m\": \"w\"\n}");
    int aside = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (e.path().filename().string().starts_with("secrets.json.damaged-")) {
        ++aside;
        // The set-aside copy must hold the original content unchanged, since it is the user's only
        // way to recover it.
        EXPECT_EQ(dir.Read(e.path().filename().string()), bad);
      }
    }
    EXPECT_EQ(aside, 1);
  }
}

TEST(FileStore, WriteFailureIsReported) {
  testing::TempDir dir;
  dir.Write("blocker", "a file where the folder should be");
  // The parent of the secrets file is itself a regular file, so creating the folder fails. Delete
  // fails as well, although there is nothing to remove, because it writes the table back too.
  auto store = NewFileStore(dir.path() / "blocker" / "secrets.json");
  EXPECT_FALSE(store->Set("a", "b", "c"));
  EXPECT_FALSE(store->Delete("a", "b"));
}

// An inner store that counts its calls and can fail or hold a read on demand.
class FakeStore : public Store {
 public:
  mutable std::mutex mu;
  mutable std::map<std::string, std::string> data;
  // Counted on entry, before failWrites is looked at, so refused calls are included.
  mutable std::atomic<int> gets{0}, sets{0}, deletes{0};
  std::atomic<bool> failWrites{false};

  std::optional<std::string> Get(std::string_view scope, std::string_view name) const override {
    ++gets;
    std::lock_guard l(mu);
    // Joins with a slash as the real stores do, which lets a test show that the cache keeps apart
    // two keys the inner store treats as one.
    auto it = data.find(std::string(scope) + "/" + std::string(name));
    if (it == data.end()) return std::nullopt;
    return it->second;
  }
  base::Status Set(std::string_view scope, std::string_view name,
                   std::string_view value) const override {
    ++sets;
    if (failWrites) return base::Fail("refused");
    std::lock_guard l(mu);
    data[std::string(scope) + "/" + std::string(name)] = value;
    return base::Ok();
  }
  base::Status Delete(std::string_view scope, std::string_view name) const override {
    ++deletes;
    if (failWrites) return base::Fail("refused");
    std::lock_guard l(mu);
    data.erase(std::string(scope) + "/" + std::string(name));
    return base::Ok();
  }
};

// A store that reports read failures apart from absence.
class FailingLookup : public FakeStore, public Lookup {
 public:
  // Starts out failing, so a test must clear this before a lookup can succeed.
  std::atomic<bool> failReads{true};
  mutable std::atomic<int> lookups{0};
  base::Result<std::optional<std::string>> lookup(std::string_view scope,
                                                  std::string_view name) const override {
    ++lookups;
    if (failReads) return base::Fail("keyring unavailable");
    // Goes through the counting Get, so each successful lookup raises both lookups and gets, while
    // a failed one raises lookups alone.
    return FakeStore::Get(scope, name);
  }
};

TEST(Cached, AnswersFromMemory) {
  auto inner = std::make_shared<FakeStore>();
  auto c = Cached(inner);
  // Caching a store that already caches returns the same object, not a second layer.
  EXPECT_EQ(Cached(c), c);

  EXPECT_EQ(c->Get("s", "n"), std::nullopt);
  EXPECT_EQ(c->Get("s", "n"), std::nullopt);
  EXPECT_EQ(inner->gets, 1);  // absence is cached
  ASSERT_TRUE(c->Delete("s", "n"));
  EXPECT_EQ(inner->deletes, 0);  // known absent: nothing to delete

  ASSERT_TRUE(c->Set("s", "n", "v"));
  // The cache already holds "v", so the repeated Set succeeds without reaching the inner store and
  // sets stays at 1.
  ASSERT_TRUE(c->Set("s", "n", "v"));
  EXPECT_EQ(inner->sets, 1);
  EXPECT_EQ(c->Get("s", "n"), "v");
  EXPECT_EQ(inner->gets, 1);

  ASSERT_TRUE(c->Delete("s", "n"));
  EXPECT_EQ(inner->deletes, 1);
  // The successful Delete recorded an absence, so this Get is answered from memory and gets
  // remains 1.
  EXPECT_EQ(c->Get("s", "n"), std::nullopt);
  EXPECT_EQ(inner->gets, 1);

  // The cache keeps scope and name apart even where the inner store joins them.
  ASSERT_TRUE(c->Set("a/b", "c", "x"));
  // The cache has no entry for this split and asks the inner store, which joins it to a/b/c and
  // finds "x"; gets goes from 1 to 2.
  EXPECT_EQ(c->Get("a", "b/c"), "x");
  EXPECT_EQ(inner->gets, 2);
}

TEST(Cached, FailuresAreNotCached) {
  auto inner = std::make_shared<FailingLookup>();
  inner->data["s/n"] = "v";
  auto c = Cached(inner);
  EXPECT_EQ(c->Get("s", "n"), std::nullopt);
  EXPECT_EQ(c->Get("s", "n"), std::nullopt);
  // Two Gets made two lookups, so the first failure was not stored as an absence.
  EXPECT_EQ(inner->lookups, 2);
  inner->failReads = false;
  EXPECT_EQ(c->Get("s", "n"), "v");
  EXPECT_EQ(inner->gets, 1);  // read through lookup, not Get

  // A failed write leaves the cached value; a failed delete makes the next Get ask again.
  inner->failWrites = true;
  EXPECT_FALSE(c->Set("s", "n", "w"));
  // Answered from the cache, which still matches the inner store because the refused Set changed
  // neither.
  EXPECT_EQ(c->Get("s", "n"), "v");
  EXPECT_FALSE(c->Delete("s", "n"));
  // Taken after the failed Delete, which drops the cached entry. The next Get must therefore add
  // exactly one lookup, and it finds "v" still stored.
  int before = inner->lookups;
  EXPECT_EQ(c->Get("s", "n"), "v");
  EXPECT_EQ(inner->lookups, before + 1);
}

// Holds the first Get inside the inner store until released.
class SlowReader : public FakeStore {
 public:
  std::latch entered{1}, release{1};
  mutable std::atomic<bool> hold{true};
  std::optional<std::string> Get(std::string_view scope, std::string_view name) const override {
    // The value is read before the pause, so the held caller keeps the old one whatever is written
    // meanwhile.
    auto v = FakeStore::Get(scope, name);
    // The exchange lets only the first caller wait; later reads pass straight through.
    if (hold.exchange(false)) {
      // Get is const and the latches are plain members, so changing them needs the cast.
      const_cast<std::latch&>(entered).count_down();
      const_cast<std::latch&>(release).wait();
    }
    return v;
  }
};

TEST(Cached, ReadThatRacedAWriteDoesNotCacheTheOldValue) {
  auto inner = std::make_shared<SlowReader>();
  inner->data["s/n"] = "old";
  auto c = Cached(inner);
  std::optional<std::string> raced;
  std::jthread reader([&] { raced = c->Get("s", "n"); });
  inner->entered.wait();  // the reader has read "old" and is about to cache it
  // The reader noted a write count of 0 for this key. This Set raises it to 1 and caches "new", so
  // the resumed reader sees the mismatch and returns "old" without storing it.
  ASSERT_TRUE(c->Set("s", "n", "new"));
  inner->release.count_down();
  // The join must come before raced is read, since the reader thread assigns it.
  reader.join();
  EXPECT_EQ(raced, "old");
  EXPECT_EQ(c->Get("s", "n"), "new");
}

TEST(Backend, Names) {
  testing::TempDir dir;
  auto file = NewFileStore(dir.path() / "secrets.json");
  EXPECT_EQ(Backend(*file), "file");
  EXPECT_EQ(Backend(*Cached(file)), "file");
  // Whatever is not a Keychain is reported as "file", even a store that has no file.
  EXPECT_EQ(Backend(FakeStore{}), "file");
  // Creating a Keychain calls nothing in libsecret, so this needs no session.
  EXPECT_EQ(Backend(*NewKeychain()), "keychain");
  EXPECT_EQ(Backend(*Cached(NewKeychain())), "keychain");
}

TEST(New, FallsBackToTheFileWithoutASessionBus) {
  if (std::getenv("CORVANE_KEYRING_TEST")) GTEST_SKIP() << "runs outside the keyring session";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvane-test-bus", 1);
  ::unsetenv("DISPLAY");
  testing::TempDir dir;
  auto start = std::chrono::steady_clock::now();
  auto store = New(dir.path());
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(Backend(*store), "file");
  // Shorter than the three-second watchdog, so the missing bus must be noticed from a failed
  // connection and not by waiting for the timeout.
  EXPECT_LT(took, std::chrono::seconds(2));
  EXPECT_FALSE(fs::exists(dir.path() / "secrets.json"));  // New touches no file
  ASSERT_TRUE(store->Set("s", "n", "v"));
  // A second store object reads the file from disk, which shows that the value was really written
  // there.
  EXPECT_EQ(NewFileStore(dir.path() / "secrets.json")->Get("s", "n"), "v");
}

TEST(Stress, ConcurrentSetsAndGetsLoseNothing) {
  testing::TempDir dir;
  auto file = NewFileStore(dir.path() / "secrets.json");
  auto c = Cached(file);
  // 8 threads with 25 names each make 200 entries, all distinct because the thread number is part
  // of the name.
  constexpr int kThreads = 8, kPer = 25;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kPer; ++i) {
          std::string name = std::to_string(t) + "-" + std::to_string(i);
          EXPECT_TRUE(c->Set("stress", name, name));
          EXPECT_EQ(c->Get("stress", name), name);
          // The scope "other" is never written, so these reads miss the cache and read the file
          // while other threads rewrite it.
          EXPECT_EQ(c->Get("other", name), std::nullopt);
        }
      });
    }
  }
  // The closing brace above has joined the threads. Reading through file and not through the cache
  // exposes an entry lost when two rewrites of the table overlap.
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPer; ++i) {
      std::string name = std::to_string(t) + "-" + std::to_string(i);
      EXPECT_EQ(file->Get("stress", name), name);
    }
  }
}

// Runs only inside keyring_session.sh (a private D-Bus session with gnome-keyring).
bool keyringMode(std::string_view mode) {
  const char* m = std::getenv("CORVANE_KEYRING_TEST");
  // An unset variable matches no mode, so the keyring tests are skipped by default.
  return m && m == mode;
}

class Keyring : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running.
    if (!keyringMode("unlocked")) GTEST_SKIP() << "needs the keyring session";
  }
  static std::string secretTool(const std::string& args) {
    std::string out;
    FILE* p = ::popen(("secret-tool " + args + " 2>/dev/null").c_str(), "r");
    // A command that cannot be started gives an empty string, the same as one that prints nothing.
    if (!p) return out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
    return out;
  }
};

TEST_F(Keyring, StoreReadDeleteSeenBySecretTool) {
  testing::TempDir dir;
  auto store = New(dir.path());
  ASSERT_EQ(Backend(*store), "keychain");
  // The probe made by New must leave no item behind.
  EXPECT_EQ(secretTool("lookup service corvane username __probe__"), "");

  EXPECT_EQ(store->Get("a/b", "c"), std::nullopt);
  ASSERT_TRUE(store->Set("a/b", "c", "s3cret <&>"));
  EXPECT_EQ(store->Get("a/b", "c"), "s3cret <&>");
  EXPECT_EQ(store->Get("a", "b/c"), "s3cret <&>");  // one item: the account is a/b/c
  EXPECT_EQ(secretTool("lookup service corvane username a/b/c"), "s3cret <&>");
  std::string listing = secretTool("search --all service corvane username a/b/c");
  EXPECT_NE(listing.find("label = Password for 'a/b/c' on 'corvane'"), std::string::npos)
      << listing;

  ASSERT_TRUE(store->Set("a/b", "c", "second"));
  // Setting the same account again replaces its item, so the lookup gives the new value.
  EXPECT_EQ(secretTool("lookup service corvane username a/b/c"), "second");
  ASSERT_TRUE(store->Delete("a/b", "c"));
  EXPECT_EQ(store->Get("a/b", "c"), std::nullopt);
  EXPECT_EQ(secretTool("lookup service corvane username a/b/c"), "");
  EXPECT_TRUE(store->Delete("a/b", "c"));  // already gone

  // An item written by another tool is read.
  std::system("printf outside | secret-tool store --label=x service corvane username ext/n");
  // The label differs from the one Write would give; the item is found by its service and username
  // attributes alone.
  EXPECT_EQ(store->Get("ext", "n"), "outside");
  // With the keyring in use, the fallback file must never appear.
  EXPECT_FALSE(fs::exists(dir.path() / "secrets.json"));
}

TEST_F(Keyring, CachedOverKeyring) {
  // The empty folder would matter only for the file fallback, and the next assertion ends the test
  // before any write in that case.
  auto c = Cached(New(""));
  ASSERT_EQ(Backend(*c), "keychain");
  ASSERT_TRUE(c->Set("cache", "k", "v1"));
  EXPECT_EQ(c->Get("cache", "k"), "v1");
  EXPECT_EQ(secretTool("lookup service corvane username cache/k"), "v1");
  ASSERT_TRUE(c->Delete("cache", "k"));
  EXPECT_EQ(c->Get("cache", "k"), std::nullopt);
}

TEST(KeyringHang, ProbeIsBoundedAndFallsBackToTheFile) {
  if (!keyringMode("hang")) GTEST_SKIP() << "needs the session whose keyring never answers";
  testing::TempDir dir;
  auto start = std::chrono::steady_clock::now();
  auto store = New(dir.path());
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(Backend(*store), "file");
  // Leaves room for one three-second watchdog wait but not for two in a row.
  EXPECT_LT(took, std::chrono::seconds(6));
  // A keyring that stops answering later gives a bounded failure too.
  start = std::chrono::steady_clock::now();
  // Get turns the timeout into an absence, so the Set below is what shows the kind of error.
  EXPECT_EQ(NewKeychain()->Get("s", "n"), std::nullopt);
  auto err = NewKeychain()->Set("s", "n", "v");
  ASSERT_FALSE(err);
  EXPECT_TRUE(err.error().Is(base::ErrorKind::Timeout)) << err.error().message();
  // Get and Set may each wait the full three seconds, about six in all; the limit is twice that to
  // allow for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
}

}  // namespace
}  // namespace corvane::secrets
