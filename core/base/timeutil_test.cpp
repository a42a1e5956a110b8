/*
 * Pins the time and duration functions to exact texts and values, mostly through tables of input
 * and expected output run in one loop. Parsed texts are formatted again and compared, so parser
 * and formatter check each other. Bad input must give an InvalidInput error, and for durations the
 * exact message as well. The limits of the 64-bit range are tested for saturation. One test
 * changes the process-wide TZ variable and restores it before its assertions.
 */
#include "core/base/timeutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace corvane::base {
namespace {

using namespace std::chrono_literals;

TEST(Time, ZeroTime) {
  Time zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(FormatRFC3339Nano(zero), "0001-01-01T00:00:00Z");
  EXPECT_EQ(FormatRFC3339(zero), "0001-01-01T00:00:00Z");
  // The default value and the civil date 0001-01-01 must be the same instant, which ties the
  // zero-time constant to the day arithmetic of Date.
  EXPECT_EQ(Time::Date(1, 1, 1, 0, 0, 0), zero);
  EXPECT_TRUE(Time::Date(1, 1, 1, 0, 0, 0).IsZero());
  // The 1970 epoch is an ordinary instant, although its seconds and nanoseconds are both 0.
  EXPECT_FALSE(Time::Unix(0).IsZero());
  EXPECT_LT(zero, Time::Unix(0));
  auto parsed = ParseRFC3339("0001-01-01T00:00:00Z");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_TRUE(parsed->IsZero());
}

TEST(Time, FormatRFC3339) {
  struct Case {
    Time t;
    std::string nano, whole;
  } cases[] = {
      {Time::Date(2026, 1, 31, 8, 0, 0), "2026-01-31T08:00:00Z", "2026-01-31T08:00:00Z"},
      {Time::Date(2026, 1, 31, 8, 0, 0, 120'000'000), "2026-01-31T08:00:00.12Z",
       "2026-01-31T08:00:00Z"},
      {Time::Date(2024, 2, 29, 23, 59, 59, 1, 6 * 3600), "2024-02-29T23:59:59.000000001+06:00",
       "2024-02-29T23:59:59+06:00"},
      {Time::Date(1969, 12, 31, 19, 0, 0, 0, -(5 * 3600 + 30 * 60)), "1969-12-31T19:00:00-05:30",
       "1969-12-31T19:00:00-05:30"},
      {Time::Unix(-1, 500'000'000), "1969-12-31T23:59:59.5Z", "1969-12-31T23:59:59Z"},
      {Time::UnixMilli(1700000000123), "2023-11-14T22:13:20.123Z", "2023-11-14T22:13:20Z"},
  };
  for (const auto& c : cases) {
    // Each instant is printed both ways. The half second before 1970 shows that the whole-second
    // form drops the fraction and does not round: -1 s plus 500'000'000 ns is 23:59:59.5 and then
    // 23:59:59.
    EXPECT_EQ(FormatRFC3339Nano(c.t), c.nano);
    EXPECT_EQ(FormatRFC3339(c.t), c.whole);
  }
  // Another offset shows the same instant.
  Time bishkek = Time::Date(2026, 1, 31, 14, 0, 0, 0, 6 * 3600);
  // 14:00 at +06:00 equals 08:00 UTC, since equality ignores the offset.
  EXPECT_EQ(bishkek, Time::Date(2026, 1, 31, 8, 0, 0));
  EXPECT_EQ(FormatRFC3339(bishkek.UTC()), "2026-01-31T08:00:00Z");
  EXPECT_EQ(Time::Date(2025, 12, 32, 0, 0, 0), Time::Date(2026, 1, 1, 0, 0, 0));
  // Month 0 carries backward into December of the year before.
  EXPECT_EQ(Time::Date(2026, 0, 1, 0, 0, 0), Time::Date(2025, 12, 1, 0, 0, 0));
}

TEST(Time, ParseRFC3339) {
  struct Case {
    std::string in, back;
  } cases[] = {
      {"2026-01-31T08:00:00Z", "2026-01-31T08:00:00Z"},
      {"2026-01-31T08:00:00.5+06:00", "2026-01-31T08:00:00.5+06:00"},
      {"2026-01-31T08:00:00.123456789123-01:00", "2026-01-31T08:00:00.123456789-01:00"},
      {"2000-02-29T00:00:00.000Z", "2000-02-29T00:00:00Z"},
      {"2026-01-31T08:00:00+00:00", "2026-01-31T08:00:00Z"},
  };
  for (const auto& c : cases) {
    auto t = ParseRFC3339(c.in);
    ASSERT_TRUE(t.has_value()) << c.in << ": " << t.error().message();
    // The text that comes back may differ from the input: digits past the ninth are cut, a zero
    // fraction disappears and "+00:00" turns into "Z".
    EXPECT_EQ(FormatRFC3339Nano(*t), c.back);
  }
  EXPECT_EQ(ParseRFC3339("2026-01-31T14:00:00+06:00").value(), Time::Date(2026, 1, 31, 8, 0, 0));
  // The list holds wrong shapes, values out of range and trailing text. Its last entry starts with
  // a full-width digit, which is several bytes in UTF-8 and matches no ASCII digit.
  for (std::string bad :
       {"", "2026-01-31", "2026-01-31T08:00Z", "2026-01-31 08:00:00Z", "2026-01-31T08:00:00",
        "2026-01-31T08:00:00.Z", "2026-13-01T00:00:00Z", "2023-02-29T00:00:00Z",
        "2026-01-31T24:00:00Z", "2026-01-31T08:60:00Z", "2026-01-31T08:00:60Z",
        "2026-01-31T08:00:00+0600", "2026-01-31T08:00:00+24:00", "2026-01-31T08:00:00Zx",
        "2026-01-31t08:00:00z", "２026-01-31T08:00:00Z"}) {
    auto t = ParseRFC3339(bad);
    ASSERT_FALSE(t.has_value()) << bad;
    EXPECT_TRUE(t.error().Is(ErrorKind::InvalidInput));
  }
}

TEST(Time, Arithmetic) {
  Time t = Time::Unix(10, 900'000'000).In(3600);
  // 0.9 s plus 0.25 s exceeds a second, so one second is carried: 11 s and 150'000'000 ns, still
  // at the offset of t.
  Time later = t.Add(250ms);
  EXPECT_EQ(later.UnixSeconds(), 11);
  EXPECT_EQ(later.Nanosecond(), 150'000'000);
  EXPECT_EQ(later.OffsetSeconds(), 3600);
  EXPECT_EQ(later.Sub(t), 250ms);
  // A negative step must borrow correctly and come back as the same negative difference.
  EXPECT_EQ(t.Add(-1s).Sub(t), -1s);
  EXPECT_EQ(later.UnixMilli(), 11150);
  // Year 1 to 1970 is far more than the 292 years a Duration can hold.
  EXPECT_EQ(Time::Unix(0).Sub(Time()), Duration::max());  // beyond the range: saturated
  auto now = std::chrono::system_clock::now();
  // The reading is a whole number of clock ticks already, so the way through seconds and
  // nanoseconds loses nothing.
  EXPECT_EQ(Time::FromSystem(now).ToSystem(), now);
}

TEST(Time, RFC3339Forms) {
  for (std::string_view ok : {"2024-02-29", "2023-12-31"}) EXPECT_TRUE(IsRFC3339Date(ok)) << ok;
  // "2023-01-01T" starts with a good date but is longer than ten characters, which the date form
  // does not allow.
  for (std::string_view bad : {"2023-02-29", "2023-13-01", "2023-1-01", "2023-01-01T"}) EXPECT_FALSE(IsRFC3339Date(bad)) << bad;
  // The space and the lower-case letters pass here, while ParseRFC3339 refuses them.
  for (std::string_view ok : {"2024-02-29T23:59:59Z", "2024-02-29 10:00:00.5+05:30", "2024-02-29t10:00:00z"}) {
    EXPECT_TRUE(IsRFC3339DateTime(ok)) << ok;
  }
  for (std::string_view bad : {"2024-02-29T24:00:00Z", "2024-02-29T10:00:00", "2024-02-29T10:00:00.Z",
                               "2024-02-29T10:00:00+5:30", "2023-02-29T10:00:00Z"}) {
    EXPECT_FALSE(IsRFC3339DateTime(bad)) << bad;
  }
}

TEST(Time, FarInstantsSaturateInsteadOfOverflowing) {
  Time far = Time::Date(9999, 12, 31, 23, 59, 59);
  EXPECT_EQ(far.UnixNano(), std::numeric_limits<int64_t>::max());
  // The year 1500 lies before 1678, so the lower limit is returned.
  EXPECT_EQ(Time::Date(1500, 1, 1, 0, 0, 0).UnixNano(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(far.ToSystem(), std::chrono::system_clock::time_point::max());
  // Whole seconds convert without passing through nanoseconds.
  auto secs = std::chrono::sys_days{std::chrono::year{9999} / 12 / 31} + std::chrono::hours{23} +
              std::chrono::minutes{59} + std::chrono::seconds{59};
  EXPECT_EQ(FormatRFC3339(Time::FromSystem(secs)), "9999-12-31T23:59:59Z");
  // The year 2200 is still within the nanosecond range and has to come out exact, not clamped.
  EXPECT_EQ(Time::Date(2200, 1, 1, 0, 0, 0).UnixNano(), Time::Date(2200, 1, 1, 0, 0, 0).UnixSeconds() * 1'000'000'000);
}

TEST(Time, LocalOffset) {
  const char* old = std::getenv("TZ");
  // The value is copied because the pointer from getenv may no longer be good after setenv.
  std::string saved = old ? old : "";
  setenv("TZ", "Asia/Bishkek", 1);
  tzset();
  Time t = Time::Date(2026, 1, 31, 8, 0, 0).Local();
  // The zone is restored before any check, so neither a failure nor a skip leaves the changed zone
  // to later tests.
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  // An unknown zone name is treated as UTC, which shows as offset 0; a machine without zone data
  // skips the check.
  if (t.OffsetSeconds() == 0) GTEST_SKIP() << "time zone data for Asia/Bishkek not installed";
  EXPECT_EQ(FormatRFC3339(t), "2026-01-31T14:00:00+06:00");
}

TEST(Duration, Format) {
  struct Case {
    Duration d;
    std::string want;
  } cases[] = {
      {0s, "0s"},
      {90s, "1m30s"},
      {1500ms, "1.5s"},
      {500ms, "500ms"},
      {250us, "250\u00b5s"},
      {1h + 2min + 3s, "1h2m3s"},
      {1h, "1h0m0s"},
      {42ns, "42ns"},
      {1500ns, "1.5\u00b5s"},
      {-2500ms, "-2.5s"},
      {Duration(1), "1ns"},
      {10s, "10s"},
      {Duration::max(), "2562047h47m16.854775807s"},
      {Duration::min(), "-2562047h47m16.854775808s"},
  };
  // The raw nanosecond count is printed on failure, since the text under test may itself be wrong.
  // The table includes both ends of the range, where the smallest value has no positive
  // counterpart.
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.d), c.want) << c.d.count();
}

TEST(Duration, FromSecondsKeepsFractionsAndSaturates) {
  // The quarter of the range at which SecondsDuration stops in both directions.
  constexpr Duration limit(Duration::max().count() / 4);
  struct Case {
    double in;
    Duration want;
  } cases[] = {
      {2.5, 2500ms},
      {0.000000001, 1ns},
      {-1.5, -1500ms},
      {0, 0s},
      {1e30, limit},
      {-1e30, -limit},
      {std::numeric_limits<double>::infinity(), limit},
      {std::numeric_limits<double>::quiet_NaN(), 0s},
  };
  for (const auto& c : cases) EXPECT_EQ(SecondsDuration(c.in), c.want) << c.in;
}

TEST(Duration, Parse) {
  struct Case {
    std::string in;
    Duration want;
  } cases[] = {
      {"0", 0s},
      {"1m30s", 90s},
      {"1.5s", 1500ms},
      {"500ms", 500ms},
      {"250us", 250us},
      {"250\u00b5s", 250us},
      {"3\u03bcs", 3us},
      {"10ns", 10ns},
      {"1h30m", 90min},
      {"-1.5h", -90min},
      {"+5s", 5s},
      {".5s", 500ms},
      {"1.s", 1s},
      {"1h2m3s4ms", 1h + 2min + 3s + 4ms},
      {"-0", 0s},
      {"0.000000001s", 1ns},
      {"9223372036854775807ns", Duration::max()},
      {"-9223372036854775808ns", Duration::min()},
      {"1.00000000000000000000000001s", 1s},
  };
  for (const auto& c : cases) {
    auto d = ParseDuration(c.in);
    // Stops at the first failure, as the value is dereferenced next. The accepted texts include
    // both micro letters, both ends of the range and a fraction too long for 64 bits.
    ASSERT_TRUE(d.has_value()) << c.in << ": " << d.error().message();
    EXPECT_EQ(*d, c.want) << c.in;
  }
  struct Bad {
    std::string in, message;
  } bad[] = {
      {"", "time: invalid duration \"\""},
      {"1", "time: missing unit in duration \"1\""},
      {"5", "time: missing unit in duration \"5\""},
      {"1x", "time: unknown unit \"x\" in duration \"1x\""},
      {"1 s", "time: unknown unit \" s\" in duration \"1 s\""},
      {".s", "time: invalid duration \".s\""},
      {"-", "time: invalid duration \"-\""},
      {"s", "time: invalid duration \"s\""},
      {"1s-2s", "time: unknown unit \"s-\" in duration \"1s-2s\""},
      {"9223372036854775808ns", "time: invalid duration \"9223372036854775808ns\""},
      {"3000000h", "time: invalid duration \"3000000h\""},
  };
  for (const auto& c : bad) {
    auto d = ParseDuration(c.in);
    ASSERT_FALSE(d.has_value()) << c.in;
    // Messages are compared in full, so a change of wording in ParseDuration breaks this test.
    // "9223372036854775808ns" is refused only without a minus sign.
    EXPECT_EQ(d.error().message(), c.message);
    EXPECT_TRUE(d.error().Is(ErrorKind::InvalidInput));
  }
}

}  // namespace
}  // namespace corvane::base
