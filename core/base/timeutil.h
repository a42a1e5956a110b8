#pragma once
// Points in time with their own UTC offset, RFC 3339 texts, and durations in the "1h2m3.5s"
// notation.

#include <chrono>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/error.h"

namespace corvane::base {

// Signed nanoseconds, about 292 years either way.
using Duration = std::chrono::nanoseconds;

// An instant with nanosecond precision, shown at a fixed offset from UTC. The default value
// is the zero time, 0001-01-01T00:00:00Z, which stands for "no time". Comparisons look at the
// instant only: the same instant at two offsets compares equal.
class Time {
 public:
  Time() = default;
  // The instant sec seconds and nsec nanoseconds after 1970-01-01T00:00:00Z, in UTC.
  static Time Unix(int64_t sec, int64_t nsec = 0);
  static Time UnixMilli(int64_t ms);
  // A civil date and time at the given offset (seconds east of UTC). Out-of-range fields
  // carry over, as 2025-12-32 is 2026-01-01.
  static Time Date(int year, int month, int day, int hour, int min, int sec, int64_t nsec = 0,
                   int offsetSeconds = 0);
  static Time FromSystem(std::chrono::system_clock::time_point tp);
  // Whole seconds reach far beyond the system clock's nanoseconds (cookies expiring in 9999).
  static Time FromSystem(std::chrono::sys_seconds tp);
  // The current time at the local zone's offset.
  static Time Now();

  bool IsZero() const { return sec_ == kZeroUnix && nsec_ == 0; }
  int64_t UnixSeconds() const { return sec_; }
  // Limited to the range of int64_t (nanoseconds reach only the years 1678 to 2262).
  int64_t UnixMilli() const;
  int64_t UnixNano() const;
  // Limited to the system clock's range.
  int Nanosecond() const { return nsec_; }
  int OffsetSeconds() const { return offset_; }
  std::chrono::system_clock::time_point ToSystem() const;

  // The same instant shown at another offset.
  Time UTC() const { return In(0); }
  Time Local() const;
  Time In(int offsetSeconds) const;

  Time Add(Duration d) const;
  // t - u, limited to the range of Duration.
  Duration Sub(Time u) const;

  friend bool operator==(const Time& a, const Time& b) {
    return a.sec_ == b.sec_ && a.nsec_ == b.nsec_;
  }
  friend std::strong_ordering operator<=>(const Time& a, const Time& b) {
    if (auto c = a.sec_ <=> b.sec_; c != 0) return c;
    return a.nsec_ <=> b.nsec_;
  }

 private:
  static constexpr int64_t kZeroUnix = -62135596800;  // 0001-01-01T00:00:00Z
  int64_t sec_ = kZeroUnix;
  int32_t nsec_ = 0;
  int32_t offset_ = 0;
};

// 2006-01-02T15:04:05Z07:00: whole seconds, Z for UTC, else the offset as +hh:mm.
std::string FormatRFC3339(Time t);
// As above with the fraction of the second, trailing zeros dropped (none when zero).
std::string FormatRFC3339Nano(Time t);
// Date, "T", time with an optional fraction of any length, and "Z" or ±hh:mm. The result
// keeps the text's offset. Fails with InvalidInput.
Result<Time> ParseRFC3339(std::string_view text);

// The date and date-time forms of RFC 3339 section 5.6 as schema formats check them: a date
// "YYYY-MM-DD" that names a real calendar day; a date-time of such a date, "T" (or a space,
// either letter case), hh:mm:ss in range, an optional fraction, and "Z" or ±hh:mm.
bool IsRFC3339Date(std::string_view s);
bool IsRFC3339DateTime(std::string_view s);

// 1h2m3s, 1m30s, 1.5s, 500ms, 250µs, 42ns, 0s; negative values with a leading "-".
std::string FormatDuration(Duration d);
// One or more decimal numbers, each with an optional fraction and a unit (ns, us, µs, ms, s,
// m, h), with an optional sign in front: "300ms", "-1.5h", "2h45m". "0" needs no unit.
// Fails with InvalidInput.
Result<Duration> ParseDuration(std::string_view text);
// Seconds (fractions kept to the nanosecond) as a Duration. Values too large either way
// saturate at a quarter of the range (about 73 years), so that adding one to a clock reading
// cannot overflow; NaN is zero.
Duration SecondsDuration(double seconds);

}  // namespace corvane::base
