/*
 * Feeds hand-built executions into a collector at chosen clock times and checks the snapshots, so
 * seconds pass without waiting. Each test fixes a start time, records at offsets from it and then
 * reads a live or a final snapshot. Where a test needs both, the live one comes first, because a
 * final snapshot may close the partial second and change the series. Tests that compare translated
 * texts switch the language to English and back to Russian.
 */
#include "core/load/collector.h"

#include <gtest/gtest.h>

#include "core/i18n/i18n.h"

namespace corvane::load {
namespace {

using std::chrono::milliseconds;

workspace::Execution answer(int status, double ms, int64_t size = 0) {
  workspace::Execution e;
  e.Status = status;
  e.Timings.Total = ms;
  e.Size = size;
  return e;
}

// Sets no status, so the execution counts as failed but adds no status row and no latency.
workspace::Execution failure(std::string text) {
  workspace::Execution e;
  e.Error = std::move(text);
  return e;
}

// The collector uses Count for the progress of live snapshots.
Options countOf(int64_t n) {
  Options o;
  o.Workers = 1;
  o.Count = n;
  return o;
}

TEST(Collector, ErrorRowsAreCappedAndRanked) {
  i18n::SetLanguage("en");
  auto t0 = Clock::now();
  collector c(t0, countOf(1000));
  // The first 100 texts get rows of their own and the other 50 share one. Numbers from 1000 keep
  // the texts equally long, so text order is number order.
  for (int i = 0; i < 150; ++i) c.record(failure("e" + std::to_string(1000 + i)), t0 + milliseconds(1));
  Stats s = c.snapshot(true, t0 + milliseconds(2));
  // Restored before the checks, since a failed ASSERT leaves the test at once.
  i18n::SetLanguage("ru");
  EXPECT_EQ(s.Total, 150);
  EXPECT_EQ(s.Failed, 150);
  EXPECT_EQ(s.OK, 0);
  ASSERT_EQ(s.Errors.size(), 10u);
  EXPECT_EQ(s.Errors[0].Message, "other errors");
  EXPECT_EQ(s.Errors[0].N, 50);
  for (int i = 1; i < 10; ++i) {
    // Rows with equal counts are ordered by text, so row 1 is e1000 and row 9 is e1008.
    EXPECT_EQ(s.Errors[size_t(i)].Message, "e" + std::to_string(999 + i));
    EXPECT_EQ(s.Errors[size_t(i)].N, 1);
  }
  // No response at all: no latency, no status rows.
  EXPECT_TRUE(s.Statuses.empty());
  EXPECT_EQ(s.Latency.Max, 0);
  EXPECT_EQ(s.Latency.Min, 0);
}

TEST(Collector, FailuresWithoutTransportErrors) {
  i18n::SetLanguage("en");
  auto t0 = Clock::now();
  collector c(t0, countOf(10));
  // Fails by its status alone: three failures in this test, but only two error rows.
  c.record(answer(404, 5), t0);
  workspace::Execution tested = answer(200, 5);
  // The skipped test is passed over and "has id" is the first real failure, so "later" is not
  // reported.
  tested.Script.Tests = {{.Name = "skipped", .Passed = false, .Error = "", .Skip = true},
                         {.Name = "has id", .Passed = false, .Error = "x", .Skip = false},
                         {.Name = "later", .Passed = false, .Error = "", .Skip = false}};
  c.record(tested, t0);
  workspace::Execution scripted = answer(200, 5);
  scripted.Script.Errors = {"ReferenceError: x is not defined"};
  c.record(scripted, t0);
  Stats s = c.snapshot(true, t0 + milliseconds(10));
  i18n::SetLanguage("ru");
  EXPECT_EQ(s.Failed, 3);
  ASSERT_EQ(s.Statuses.size(), 2u);
  EXPECT_EQ(s.Statuses[0].Code, 200);
  EXPECT_EQ(s.Statuses[0].N, 2);
  EXPECT_EQ(s.Statuses[1].Code, 404);
  ASSERT_EQ(s.Errors.size(), 2u);
  // Both rows count 1, and a capital R sorts before a small t.
  EXPECT_EQ(s.Errors[0].Message, "ReferenceError: x is not defined");
  EXPECT_EQ(s.Errors[1].Message, "test failed: has id");
}

TEST(Collector, NearestRankPercentiles) {
  auto t0 = Clock::now();
  collector c(t0, countOf(10));
  // Recorded out of order, so the percentiles depend on the sort. With 4 values P50 takes rank 2,
  // which is 20, and P90 takes rank 4, which is 40.
  for (double ms : {30.0, 10.0, 40.0, 20.0}) c.record(answer(200, ms, 100), t0);
  Stats s = c.snapshot(true, t0 + milliseconds(500));
  EXPECT_EQ(s.Latency.P50, 20);
  EXPECT_EQ(s.Latency.P90, 40);
  EXPECT_EQ(s.Latency.P95, 40);
  EXPECT_EQ(s.Latency.P99, 40);
  EXPECT_EQ(s.Latency.Min, 10);
  EXPECT_EQ(s.Latency.Max, 40);
  EXPECT_EQ(s.Latency.Avg, 25);
  EXPECT_EQ(s.Bytes, 400);
  EXPECT_EQ(s.RPS, 8);
  EXPECT_EQ(s.Progress, 1);
}

TEST(Collector, LiveRecordsUseAStrideSample) {
  auto t0 = Clock::now();
  // Exactly the live sample size, and one more, where the stride begins to skip.
  for (int n : {100000, 100001}) {
    collector c(t0, countOf(200000));
    // The latency equals its position, so the value at rank r is r.
    for (int i = 1; i <= n; ++i) c.record(answer(200, i), t0);
    Stats live = c.snapshot(false, t0 + milliseconds(100));
    Stats last = c.snapshot(true, t0 + milliseconds(100));
    // Value 100001 falls out of the stride; the final record keeps every value.
    EXPECT_EQ(live.Latency.P99, 99000) << n;
    EXPECT_EQ(last.Latency.P99, n == 100000 ? 99000 : 99001) << n;
    EXPECT_DOUBLE_EQ(live.Progress, double(n) / 200000);
  }
}

TEST(Collector, SecondsAndTheLastPartialSecond) {
  using std::chrono::milliseconds;
  struct Case {
    int endMs;
    std::vector<Point> want;
  };
  const Case cases[] = {
      {2100, {{0, 1, 0, 7}, {1, 1, 0, 7}}},
      {2300, {{0, 1, 0, 7}, {1, 1, 0, 7}, {2, 1 / 0.3, 0, 7}}},
      {100, {{0, 10, 0, 7}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.endMs);
    auto t0 = Clock::now();
    collector c(t0, countOf(100));
    // One response in each second the run touched.
    for (int at = 50; at < k.endMs; at += 1000) c.record(answer(200, 7), t0 + milliseconds(at));
    // At 2100 ms the tail of 0.1 s is dropped, at 2300 ms the tail of 0.3 s becomes a point, and
    // at 100 ms the short tail is kept as the sole point.
    Stats live = c.snapshot(false, t0 + milliseconds(k.endMs));
    Stats s = c.snapshot(true, t0 + milliseconds(k.endMs));
    ASSERT_TRUE(s.Series);
    ASSERT_EQ(s.Series->size(), k.want.size());
    for (size_t i = 0; i < k.want.size(); ++i) {
      EXPECT_EQ((*s.Series)[i].T, k.want[i].T);
      EXPECT_NEAR((*s.Series)[i].RPS, k.want[i].RPS, 1e-6);
      EXPECT_EQ((*s.Series)[i].P95, k.want[i].P95);
    }
    EXPECT_EQ(live.Series.has_value(), k.endMs > 1000);
  }
}

TEST(Collector, QuietSecondsAndTheEmptyLiveRecord) {
  auto t0 = Clock::now();
  collector c(t0, countOf(100));
  Stats first = c.snapshot(false, t0 + milliseconds(300));
  EXPECT_EQ(ToJSON(first),
            R"({"done":false,"stopped":false,"elapsedMs":300,"progress":0,"workers":0,"total":0,"ok":0,)"
            R"("failed":0,"rps":0,"bytes":0,"latency":{"min":0,"avg":0,"p50":0,"p90":0,"p95":0,"p99":0,)"
            R"("max":0},"statuses":[],"errors":[],"series":null})");
  workspace::Execution e = answer(500, 3);
  e.Error = "boom";
  c.record(e, t0 + milliseconds(500));
  // The jump from 0.5 s to 4.5 s closes seconds 0 to 3 in one call, three of them empty.
  c.record(answer(200, 4), t0 + milliseconds(4500));
  Stats s = c.snapshot(true, t0 + milliseconds(5000));
  ASSERT_TRUE(s.Series);
  ASSERT_EQ(s.Series->size(), 5u);
  EXPECT_EQ((*s.Series)[0].Errors, 1);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ((*s.Series)[size_t(i)].RPS, 0);
    EXPECT_EQ((*s.Series)[size_t(i)].P95, 0);
  }
  EXPECT_EQ((*s.Series)[4].RPS, 1);
  std::string json = ToJSON(s);
  // Status rows follow the code, not the order of arrival: 500 was recorded first.
  EXPECT_NE(json.find(R"("statuses":[{"code":200,"count":1},{"code":500,"count":1}])"), std::string::npos);
  EXPECT_NE(json.find(R"("errors":[{"message":"boom","count":1}])"), std::string::npos);
}

}  // namespace
}  // namespace corvane::load
