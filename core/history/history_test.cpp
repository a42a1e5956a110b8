/*
 * Tests the request history: how Snapshot spends its byte budget, and how Log stores, lists,
 * returns and clears entries in its file. Most Log tests work on a file in a fresh temporary
 * directory and check both the raw JSON and what a later read gives back. The rest cover damaged
 * files, failing writes, an empty path, and several threads or several logs working on one file.
 */
#include "core/history/history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "core/i18n/i18n.h"
#include "testing/filemode.h"
#include "testing/tempdir.h"

namespace corvane::history {
namespace {

namespace fs = std::filesystem;

using testing::ModeOf;

collection::KV kv(std::string name, std::string value) {
  collection::KV k;
  k.Name = std::move(name);
  k.Value = std::move(value);
  return k;
}

// The time is fixed, with a fraction of 120 ms and an offset of six hours, so its text form
// exercises both the trimmed fraction and the zone.
Entry entry(std::string name, std::optional<collection::Request> req = std::nullopt) {
  Entry e;
  e.Time = base::Time::Date(2026, 3, 4, 5, 6, 7, 120000000, 6 * 3600);
  e.Name = std::move(name);
  e.Method = "GET";
  e.URL = "https://example.test/x";
  e.Status = 200;
  e.DurationMs = 12.5;
  e.Request = std::move(req);
  return e;
}

// Docs and Examples are filled in so the tests can see that a snapshot drops them.
collection::Request smallRequest() {
  collection::Request r;
  r.Name = "get user";
  r.Method = "GET";
  r.URL = "https://example.test/users/{{id}}";
  r.Headers = {kv("Accept", "application/json")};
  r.Docs = "documentation";
  r.Examples.emplace_back();
  r.Examples.back().Name = "ok";
  return r;
}

TEST(Snapshot, BudgetCutsInVisitingOrder) {
  collection::Request r = smallRequest();
  r.Headers.push_back(kv("X-Big", std::string(300000, 'h')));
  r.Body.emplace();
  r.Body->Type = "json";
  // This text alone exceeds the budget of 262144 bytes. It is cut to that size, and the body text,
  // form value and scripts visited after it get nothing, while the form field keeps its name.
  r.Body->JSON = std::string(300000, 'j');
  r.Body->Text = "t";
  r.Body->Form = {kv("f", "form value")};
  r.Scripts = collection::Scripts{"pre()", "post()"};
  auto [snap, cut] = Snapshot(r);
  EXPECT_TRUE(cut);
  EXPECT_EQ(snap.Body->JSON, std::string(kSnapshotBudget, 'j'));
  EXPECT_EQ(snap.Body->Text, "");
  EXPECT_EQ(snap.Body->Form[0].Name, "f");
  EXPECT_EQ(snap.Body->Form[0].Value, "");
  EXPECT_EQ(snap.Scripts->Pre, "");
  EXPECT_EQ(snap.Scripts->Post, "");
  EXPECT_EQ(snap.Headers, r.Headers);  // headers do not count against the budget
  EXPECT_EQ(snap.URL, r.URL);
  EXPECT_TRUE(snap.Examples.empty());
  EXPECT_TRUE(snap.Docs.empty());
  EXPECT_EQ(r.Body->JSON.size(), 300000u);  // the original is untouched
  EXPECT_EQ(r.Docs, "documentation");
}

TEST(Snapshot, Boundaries) {
  {
    // A two-byte character across the budget's end is dropped whole.
    collection::Request r;
    r.Body.emplace();
    // The a's leave one byte of budget and the Cyrillic letter needs two in UTF-8. Keeping one
    // would leave invalid text, so the result is one byte short of the budget.
    r.Body->Text = std::string(kSnapshotBudget - 1, 'a') + "ж" + "tail";
    auto [snap, cut] = Snapshot(r);
    EXPECT_TRUE(cut);
    EXPECT_EQ(snap.Body->Text.size(), kSnapshotBudget - 1);
  }
  {
    // Texts that fill the budget exactly are kept whole; empty ones after them cut nothing.
    collection::Request r;
    r.Body.emplace();
    // 262134 bytes here plus the 10 of the query make exactly 262144.
    r.Body->JSON = std::string(kSnapshotBudget - 10, 'a');
    r.GraphQL.emplace();
    r.GraphQL->Query = "0123456789";
    r.WebSocket = collection::WebSocket{{collection::WSMessage{"m", ""}}};
    auto [snap, cut] = Snapshot(r);
    EXPECT_FALSE(cut);
    EXPECT_EQ(snap.GraphQL->Query, "0123456789");
  }
  {
    collection::Request r;
    r.GRPC.emplace();
    r.GRPC->Method = "pkg.Svc/Call";
    // The message uses the whole budget, so the single byte of the WebSocket body is lost and that
    // alone sets the cut flag. Names are kept.
    r.GRPC->Message = std::string(kSnapshotBudget, 'g');
    r.WebSocket = collection::WebSocket{{collection::WSMessage{"first", "x"}}};
    auto [snap, cut] = Snapshot(r);
    EXPECT_TRUE(cut);
    EXPECT_EQ(snap.WebSocket->Messages[0].Name, "first");
    EXPECT_EQ(snap.WebSocket->Messages[0].Body, "");
  }
}

TEST(Log, NewestFirstAndCapped) {
  testing::TempDir dir;
  fs::path path = dir.path() / "history" / "key.json";
  auto log = Open(path.string());
  EXPECT_FALSE(fs::exists(path.parent_path()));  // Open touches nothing
  // One more than the cap of 200: r0, the oldest, falls off, leaving r200 at the front and r1 at
  // the back.
  for (int i = 0; i < 201; ++i) ASSERT_TRUE(log->Add(entry("r" + std::to_string(i))));
  auto list = log->List();
  ASSERT_EQ(list.size(), kMaxEntries);
  EXPECT_EQ(list.front().Name, "r200");
  EXPECT_EQ(list.back().Name, "r1");
  // Only the owner may enter the directory or read the file.
  EXPECT_EQ(ModeOf(path.parent_path()), 0700u);
  EXPECT_EQ(ModeOf(path), 0600u);
  std::set<std::string> ids;
  for (const auto& e : list) {
    // Add makes ids from 8 random bytes, written as 16 hex digits.
    EXPECT_EQ(e.ID.size(), 16u);
    EXPECT_EQ(e.ID.find_first_not_of("0123456789abcdef"), std::string::npos);
    ids.insert(e.ID);
  }
  EXPECT_EQ(ids.size(), list.size());
  // No temporary file is left beside the history.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator{}), 1);
}

TEST(Log, FileFormAndSnapshots) {
  testing::TempDir dir;
  auto log = Open((dir.path() / "h.json").string());
  collection::Request big = smallRequest();
  big.Body.emplace();
  big.Body->Type = "text";
  // One byte over the budget, the smallest excess that must be reported as a cut.
  big.Body->Text = std::string(kSnapshotBudget + 1, 'x');
  Entry failed = entry("failed");
  failed.ID = "given-id";
  failed.Status = 0;
  failed.Error = "connection refused";
  failed.HasRequest = true;  // callers cannot make the file claim a snapshot
  ASSERT_TRUE(log->Add(failed));
  ASSERT_TRUE(log->Add(entry("big", big)));

  std::string text = dir.Read("h.json");
  // The log is written compactly, on a single line.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find("hasRequest"), std::string::npos);
  auto doc = nlohmann::json::parse(text);
  ASSERT_EQ(doc.size(), 2u);
  // Index 0 is the entry added last, "big"; the failed one has moved to index 1.
  EXPECT_EQ(doc[0]["requestTruncated"], true);
  EXPECT_EQ(doc[0]["time"], "2026-03-04T05:06:07.12+06:00");
  EXPECT_EQ(doc[1]["id"], "given-id");
  EXPECT_EQ(doc[1]["error"], "connection refused");
  // Unset optional fields are left out of the file, not written as null.
  EXPECT_FALSE(doc[1].contains("request"));
  EXPECT_FALSE(doc[1].contains("relPath"));

  auto list = log->List();
  ASSERT_EQ(list.size(), 2u);
  // HasRequest is true here though the file does not contain it: List works it out from the stored
  // snapshot, then drops the snapshot itself.
  EXPECT_TRUE(list[0].HasRequest);
  EXPECT_FALSE(list[0].Request);
  EXPECT_TRUE(list[0].RequestTruncated);
  EXPECT_FALSE(list[1].HasRequest);
  // The time survives formatting and parsing unchanged.
  EXPECT_EQ(list[1].Time, entry("").Time);
  EXPECT_EQ(list[1].DurationMs, 12.5);

  auto req = log->Request(list[0].ID);
  ASSERT_TRUE(req) << req.error().message();
  EXPECT_EQ(req->Body->Text.size(), kSnapshotBudget);
  EXPECT_EQ(req->Headers, big.Headers);
  EXPECT_TRUE(req->Examples.empty());

  // The messages are written in Russian in the code, so the English texts below also check their
  // translation. The language is set back afterwards for tests that run later in the same process.
  i18n::SetLanguage("en");
  EXPECT_EQ(log->Request("given-id").error().message(),
            "the request was not saved for this history entry");
  EXPECT_EQ(log->Request("nope").error().message(), "history entry not found");
  // An empty id never matches, not even an entry stored without one.
  EXPECT_EQ(log->Request("").error().message(), "history entry not found");
  i18n::SetLanguage("ru");

  ASSERT_TRUE(log->Clear());
  // null is not an array, so the next read treats the file as an empty history.
  EXPECT_EQ(dir.Read("h.json"), "null");
  EXPECT_TRUE(log->List().empty());
}

TEST(Log, WithoutAPathNothingHappens) {
  testing::TempDir dir;
  auto log = Open("");
  EXPECT_TRUE(log->Add(entry("x", smallRequest())));
  EXPECT_TRUE(log->Clear());
  EXPECT_TRUE(log->List().empty());
  // Even without a file, a lookup has to answer something, and that is the ordinary NotFound
  // error.
  EXPECT_TRUE(log->Request("x").error().Is(base::ErrorKind::NotFound));
}

TEST(Log, DamagedFileReadsEmptyAndIsReplaced) {
  // In turn: text that is not JSON, an object in place of the array, a field of the wrong type,
  // and an element that is not an object. Each makes the whole file read as empty, and the next
  // Add writes a good one over it.
  for (const char* bad : {"not json", "{\"a\":1}", "[{\"status\":\"x\"}]", "[1]"}) {
    SCOPED_TRACE(bad);
    testing::TempDir dir;
    dir.Write("h.json", bad);
    auto log = Open((dir.path() / "h.json").string());
    EXPECT_TRUE(log->List().empty());
    ASSERT_TRUE(log->Add(entry("fresh")));
    auto list = log->List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Name, "fresh");
  }
}

TEST(Log, WriteFailureLeavesTheFile) {
  testing::TempDir dir;
  // A regular file stands where the log needs a directory, so creating the directory fails before
  // anything is written.
  dir.Write("blocker", "x");
  auto log = Open((dir.path() / "blocker" / "h.json").string());
  EXPECT_FALSE(log->Add(entry("x")));
  EXPECT_FALSE(log->Clear());
}

TEST(Log, ConcurrentAddsLoseNothing) {
  testing::TempDir dir;
  auto log = Open((dir.path() / "h.json").string());
  // 160 entries in total, below the cap of 200, so a missing one can only be a lost update.
  constexpr int kThreads = 8, kPer = 20;
  {
    // The jthreads join when this block ends, so the check after it sees the finished file.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kPer; ++i) {
          EXPECT_TRUE(log->Add(entry(std::to_string(t) + "-" + std::to_string(i), smallRequest())));
          // This thread has already added an entry, so an empty list would mean a read caught the
          // file in a bad state.
          EXPECT_FALSE(log->List().empty());
        }
      });
    }
  }
  auto list = log->List();
  ASSERT_EQ(list.size(), size_t{kThreads * kPer});
  std::set<std::string> names;
  for (const auto& e : list) names.insert(e.Name);
  EXPECT_EQ(names.size(), list.size());
}

TEST(Log, TwoLogsOnOneFileNeverMixBytes) {
  // Separate logs share no lock; entries may be lost between them, but the file stays whole.
  testing::TempDir dir;
  std::string path = (dir.path() / "h.json").string();
  auto a = Open(path), b = Open(path);
  {
    std::jthread ta([&] { for (int i = 0; i < 40; ++i) EXPECT_TRUE(a->Add(entry("a", smallRequest()))); });
    std::jthread tb([&] { for (int i = 0; i < 40; ++i) EXPECT_TRUE(b->Add(entry("b", smallRequest()))); });
  }
  // With exceptions turned off, broken JSON parses to a discarded value, which is not an array, so
  // the check fails cleanly without throwing.
  EXPECT_TRUE(nlohmann::json::parse(dir.Read("h.json"), nullptr, false).is_array());
  EXPECT_FALSE(a->List().empty());
  // Only h.json remains: neither writer left a temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
}

}  // namespace
}  // namespace corvane::history
