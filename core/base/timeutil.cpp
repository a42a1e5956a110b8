/*
 * Converts between instants, civil dates, RFC 3339 texts and duration texts. An instant is a
 * floored pair of whole seconds and nanoseconds since 1970 plus a display offset that never takes
 * part in comparison. Texts are checked field by field and then go through Date, which turns the
 * civil fields into a day count and hands the seconds to Unix, where the pair is normalised.
 * Formatting runs the other way: the offset is added to the seconds and the sum is split into
 * civil fields. Values leaving this form are computed in 128 bits and clamped, so far dates
 * saturate instead of wrapping.
 */
#include "core/base/timeutil.h"

#include <cctype>
#include <cmath>
#include <ctime>
#include <limits>

#include "core/base/format.h"

namespace corvane::base {
namespace {

constexpr int64_t kNanos = 1'000'000'000;
constexpr int64_t kDay = 86400;

// C++ division truncates toward zero, so the quotient drops by one when there is a remainder and
// the signs differ: -1 / 86400 gives 0, corrected to -1. With a positive b, a minus the product
// then lies in 0 to b - 1, also for instants before 1970.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // January and February count as the end of the previous year, which puts the leap day last and
  // keeps it out of the month formula below.
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 31 for
  // April, 61 for May.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years hold 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01. For
  // 1970-01-01 itself the era is 4 and doe is 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year;
  int month, day, hour, min, sec;
};

// The inverse of daysFromCivil, with the time of day taken from the floored remainder. For s = -1
// the day is -1 and rem is 86399, which is 1969-12-31 23:59:59.
Civil civilFromSeconds(int64_t s) {
  int64_t z = floorDiv(s, kDay);
  int64_t rem = s - z * kDay;
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // The leap days passed so far are taken out before dividing by 365. On the last day of an era,
  // doe = 146096, this gives (146096 - 100 + 4 - 1) / 365 = 399, so the year never spills into the
  // next era.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Inverts the month formula of daysFromCivil. Day 306 of a year that starts in March gives month
  // 10, which is January, and day 1.
  int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted in the previous year, so they get their year back here.
  return {yoe + era * 400 + (m <= 2),
          m,
          d,
          static_cast<int>(rem / 3600),
          static_cast<int>(rem / 60 % 60),
          static_cast<int>(rem % 60)};
}

bool leap(int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// The month must be 1 to 12, as it indexes the table; callers test it first.
int daysIn(int month, int64_t year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

void appendNum(std::string& out, int64_t v, int width) {
  std::string digits = std::to_string(v < 0 ? -v : v);
  // The sign precedes the padding and does not count toward the width, so -5 at width 4 is
  // "-0005".
  if (v < 0) out.push_back('-');
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

std::string formatRFC3339(Time t, bool fraction) {
  // Adding the offset first makes the civil fields local ones. The offset is whole seconds, so the
  // nanoseconds need no change.
  Civil c = civilFromSeconds(t.UnixSeconds() + t.OffsetSeconds());
  std::string out;
  out.reserve(36);
  appendNum(out, c.year, 4);
  out.push_back('-');
  appendNum(out, c.month, 2);
  out.push_back('-');
  appendNum(out, c.day, 2);
  out.push_back('T');
  appendNum(out, c.hour, 2);
  out.push_back(':');
  appendNum(out, c.min, 2);
  out.push_back(':');
  appendNum(out, c.sec, 2);
  if (fraction && t.Nanosecond() != 0) {
    // Adding a full second forces ten digits and thereby keeps leading zeros: 120'000'000 becomes
    // "1120000000", then "120000000", then "12". The trimming loop stops because the value is
    // known to be nonzero.
    std::string f = std::to_string(t.Nanosecond() + kNanos).substr(1);
    while (f.back() == '0') f.pop_back();
    out.push_back('.');
    out += f;
  }
  int off = t.OffsetSeconds();
  if (off == 0) {
    out.push_back('Z');
  } else {
    out.push_back(off < 0 ? '-' : '+');
    // The sign is already written, so the division works on the magnitude: -19800 is printed as
    // -05:30.
    if (off < 0) off = -off;
    appendNum(out, off / 3600, 2);
    out.push_back(':');
    appendNum(out, off / 60 % 60, 2);
  }
  return out;
}

// Reads exactly n digits at s[i].
bool digits(std::string_view s, size_t i, size_t n, int& v) {
  // On this return v is left unset, so callers may use it only after success.
  if (i + n > s.size()) return false;
  v = 0;
  for (size_t k = i; k < i + n; ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
    v = v * 10 + (s[k] - '0');
  }
  return true;
}

std::unexpected<Error> badTime(std::string_view text, std::string_view what) {
  return Fail(Format("cannot parse %q as a time: %s", text, what), ErrorKind::InvalidInput);
}

}  // namespace

// Any nsec is accepted, negative or above a second, and its whole seconds are carried into sec.
// Unix(0, -1) stores -1 s and 999'999'999 ns. Comparison and Nanosecond rely on nsec_ staying
// within 0 to 999'999'999.
Time Time::Unix(int64_t sec, int64_t nsec) {
  Time t;
  sec += floorDiv(nsec, kNanos);
  nsec -= floorDiv(nsec, kNanos) * kNanos;
  t.sec_ = sec;
  t.nsec_ = static_cast<int32_t>(nsec);
  return t;
}

Time Time::UnixMilli(int64_t ms) {
  // Splitting before scaling keeps the product small for every ms. -1 ms becomes -1 s and
  // 999'000'000 ns.
  return Unix(floorDiv(ms, 1000), (ms - floorDiv(ms, 1000) * 1000) * 1'000'000);
}

Time Time::Date(int year, int month, int day, int hour, int min, int sec, int64_t nsec,
                int offsetSeconds) {
  // Carry months into years first; the day arithmetic then handles everything else.
  int64_t m0 = int64_t{month} - 1;
  // Month 0 gives m0 = -1, which floors to one year back and month 12.
  int64_t y = year + floorDiv(m0, 12);
  int64_t m = m0 - floorDiv(m0, 12) * 12 + 1;
  // The day is added to the day number of the first of the month, so 2025-12-32 is 31 days after
  // December 1, that is 2026-01-01.
  int64_t days = daysFromCivil(y, m, 1) + day - 1;
  // Local time east of UTC runs ahead, so the offset is subtracted: 14:00 at +06:00 is 08:00 UTC.
  int64_t s = days * kDay + int64_t{hour} * 3600 + int64_t{min} * 60 + sec - offsetSeconds;
  Time t = Unix(s, nsec);
  t.offset_ = offsetSeconds;
  return t;
}

Time Time::FromSystem(std::chrono::system_clock::time_point tp) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(tp.time_since_epoch()).count();
  return Unix(0, ns);
}

Time Time::FromSystem(std::chrono::sys_seconds tp) { return Unix(tp.time_since_epoch().count()); }

Time Time::Now() { return FromSystem(std::chrono::system_clock::now()).Local(); }

namespace {

// v limited to the range of int64_t.
int64_t clamp64(__int128 v) {
  constexpr auto kMax = std::numeric_limits<int64_t>::max();
  constexpr auto kMin = std::numeric_limits<int64_t>::min();
  return v > kMax ? kMax : v < kMin ? kMin : static_cast<int64_t>(v);
}

}  // namespace

// Both limited to the range of int64_t: nanoseconds reach only about 1678 to 2262.
int64_t Time::UnixMilli() const { return clamp64(static_cast<__int128>(sec_) * 1000 + nsec_ / 1'000'000); }
int64_t Time::UnixNano() const { return clamp64(static_cast<__int128>(sec_) * kNanos + nsec_); }

std::chrono::system_clock::time_point Time::ToSystem() const {
  using D = std::chrono::system_clock::duration;
  static_assert(D::period::num == 1, "whole fractions of a second");
  // Computed in clock ticks, truncating what is finer than a tick: with a microsecond clock 1500
  // ns become 1 tick. The 128-bit product lets clamp64 see the true value before it is narrowed.
  __int128 ticks = static_cast<__int128>(sec_) * D::period::den + static_cast<__int128>(nsec_) * D::period::den / kNanos;
  return std::chrono::system_clock::time_point(D(clamp64(ticks)));
}

Time Time::In(int offsetSeconds) const {
  Time t = *this;
  t.offset_ = offsetSeconds;
  return t;
}

Time Time::Local() const {
  std::time_t tt = static_cast<std::time_t>(sec_);
  std::tm tm{};
  if (!localtime_r(&tt, &tm)) return UTC();
  // The zone's offset at this very instant, daylight saving included, is stored as a fixed number.
  // Add on the result keeps that number even across a change of clocks.
  return In(static_cast<int>(tm.tm_gmtoff));
}

Time Time::Add(Duration d) const {
  // Division and remainder truncate toward zero, so a negative d can make the nanoseconds
  // negative; Unix borrows from the seconds.
  Time t = Unix(sec_ + d.count() / kNanos, nsec_ + d.count() % kNanos);
  // Unix returns offset 0, so the offset has to be put back.
  t.offset_ = offset_;
  return t;
}

Duration Time::Sub(Time u) const {
  __int128 ns = (static_cast<__int128>(sec_) - u.sec_) * kNanos + (nsec_ - u.nsec_);
  constexpr auto kMax = std::numeric_limits<int64_t>::max();
  constexpr auto kMin = std::numeric_limits<int64_t>::min();
  if (ns > kMax) return Duration(kMax);
  if (ns < kMin) return Duration(kMin);
  return Duration(static_cast<int64_t>(ns));
}

std::string FormatRFC3339(Time t) { return formatRFC3339(t, false); }
std::string FormatRFC3339Nano(Time t) { return formatRFC3339(t, true); }

namespace {

// YYYY-MM-DD at the start of s, naming a real day.
bool dateAt(std::string_view s) {
  int y, m, d;
  // The size test comes first, since the characters at 4 and 7 are read right after it.
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
  if (!digits(s, 0, 4, y) || !digits(s, 5, 2, m) || !digits(s, 8, 2, d)) return false;
  // The month range is tested before daysIn uses it as an index.
  return m >= 1 && m <= 12 && d >= 1 && d <= daysIn(m, y);
}

}  // namespace

bool IsRFC3339Date(std::string_view s) { return s.size() == 10 && dateAt(s); }

// Read in place: a schema check meets one such text per value of a large body.
bool IsRFC3339DateTime(std::string_view s) {
  // Twenty characters are the 19 of date and time plus at least one for the zone, which makes the
  // reads up to s[19] valid.
  if (!dateAt(s) || s.size() < 20 || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || s[13] != ':' ||
      s[16] != ':') {
    return false;
  }
  int h, mi, se;
  if (!digits(s, 11, 2, h) || !digits(s, 14, 2, mi) || !digits(s, 17, 2, se)) return false;
  if (h > 23 || mi > 59 || se > 59) return false;
  size_t i = 19;
  if (s[i] == '.') {
    size_t j = i + 1;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j == i + 1) return false;
    i = j;
  }
  if (i >= s.size()) return false;
  if (s[i] == 'Z' || s[i] == 'z') return i + 1 == s.size();
  if (s[i] != '+' && s[i] != '-') return false;
  int oh, om;
  // An offset takes exactly six characters and must end the text; the size is tested before s[i +
  // 3] is read.
  if (s.size() != i + 6 || s[i + 3] != ':' || !digits(s, i + 1, 2, oh) || !digits(s, i + 4, 2, om)) return false;
  return oh <= 23 && om <= 59;
}

Result<Time> ParseRFC3339(std::string_view s) {
  // Digits where the layout has 0, the layout's own character elsewhere.
  constexpr std::string_view kLayout = "0000-00-00T00:00:00";
  bool shape = s.size() >= kLayout.size();
  for (size_t k = 0; shape && k < kLayout.size(); ++k) {
    // Separators must match exactly, so a lower-case "t" or a space fails here although
    // IsRFC3339DateTime takes both.
    shape = kLayout[k] == '0' ? s[k] >= '0' && s[k] <= '9' : s[k] == kLayout[k];
  }
  if (!shape) return badTime(s, "want YYYY-MM-DDTHH:MM:SS");
  int y, mo, d, h, mi, sec;
  // The results of these calls can be ignored: the layout loop has already found digits at each of
  // these positions.
  digits(s, 0, 4, y);
  digits(s, 5, 2, mo);
  digits(s, 8, 2, d);
  digits(s, 11, 2, h);
  digits(s, 14, 2, mi);
  digits(s, 17, 2, sec);
  size_t i = 19;
  int64_t nsec = 0;
  if (i < s.size() && s[i] == '.') {
    size_t start = ++i;
    int64_t scale = kNanos;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      // Digits past the ninth are below a nanosecond and dropped.
      if (scale > 1) {
        scale /= 10;
        // Each digit weighs a tenth of the one before: ".5" adds 5 * 100'000'000. After nine
        // digits scale is 1 and the rest is skipped.
        nsec += (s[i] - '0') * scale;
      }
    }
    if (i == start) return badTime(s, "no digits after the decimal point");
  }
  int offset = 0;
  if (i < s.size() && s[i] == 'Z') {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int oh, om;
    if (!digits(s, i + 1, 2, oh) || s.size() < i + 4 || s[i + 3] != ':' ||
        !digits(s, i + 4, 2, om)) {
      return badTime(s, "want an offset like +hh:mm");
    }
    if (oh > 23 || om > 59) return badTime(s, "offset out of range");
    offset = (oh * 3600 + om * 60) * (s[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return badTime(s, "want Z or an offset");
  }
  if (i != s.size()) return badTime(s, "extra text at the end");
  // The ranges must be tested before Date, which would carry 2023-02-29 over to March 1 without an
  // error. The month goes first because daysIn indexes by it.
  if (mo < 1 || mo > 12) return badTime(s, "month out of range");
  if (d < 1 || d > daysIn(mo, y)) return badTime(s, "day out of range");
  if (h > 23 || mi > 59 || sec > 59) return badTime(s, "time of day out of range");
  return Time::Date(y, mo, d, h, mi, sec, nsec, offset);
}

std::string FormatDuration(Duration dur) {
  int64_t d = dur.count();
  if (d == 0) return "0s";
  // Negating in unsigned arithmetic also covers the smallest Duration, whose magnitude 2^63 does
  // not fit int64_t.
  uint64_t u = d < 0 ? 0 - static_cast<uint64_t>(d) : static_cast<uint64_t>(d);
  // Built from the end, as the smallest unit decides the rest.
  char buf[40];
  // w is the index of the first character written. The longest result,
  // "-2562047h47m16.854775808s", has 25 characters and fits the buffer.
  size_t w = sizeof buf;
  auto put = [&](std::string_view t) {
    w -= t.size();
    t.copy(buf + w, t.size());
  };
  auto putInt = [&](uint64_t v) {
    do {
      buf[--w] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v > 0);
  };
  // The fraction of v / 10^prec without trailing zeros; returns the whole part.
  auto putFrac = [&](uint64_t v, int prec) {
    bool print = false;
    for (int i = 0; i < prec; ++i) {
      uint64_t digit = v % 10;
      // Digits come lowest first, so nothing is written until the first nonzero one; from there on
      // zeros count.
      print = print || digit != 0;
      if (print) buf[--w] = static_cast<char>('0' + digit);
      v /= 10;
    }
    if (print) buf[--w] = '.';
    return v;
  };
  if (u < static_cast<uint64_t>(kNanos)) {
    int prec;
    if (u < 1000) {
      put("ns");
      prec = 0;
    } else if (u < 1'000'000) {
      put("\u00b5s");
      prec = 3;
    } else {
      put("ms");
      prec = 6;
    }
    // For 1500 ns the unit is written first, then putFrac writes ".5" and returns 1, giving
    // "1.5µs".
    putInt(putFrac(u, prec));
  } else {
    put("s");
    u = putFrac(u, 9);
    // Smaller units are already in the buffer when a larger one turns out to be needed, hence
    // "1h0m0s" for one hour.
    putInt(u % 60);
    u /= 60;
    if (u > 0) {
      put("m");
      putInt(u % 60);
      u /= 60;
      if (u > 0) {
        put("h");
        putInt(u);
      }
    }
  }
  if (d < 0) put("-");
  return std::string(buf + w, sizeof buf - w);
}

Result<Duration> ParseDuration(std::string_view text) {
  auto invalid = [&] {
    return Fail(Format("time: invalid duration %q", text), ErrorKind::InvalidInput);
  };
  // One more than the largest Duration, because the magnitude of the smallest is 2^63. The sign
  // decides at the end whether that value is allowed.
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  std::string_view s = text;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return Duration(0);
  if (s.empty()) return invalid();
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  uint64_t total = 0;
  while (!s.empty()) {
    if (s[0] != '.' && !isDigit(s[0])) return invalid();
    uint64_t v = 0;
    size_t i = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
      // Below this bound v * 10 + 9 still fits in 64 unsigned bits, so the test against kLimit
      // sees a value that has not wrapped.
      if (v > (kLimit - 1) / 10) return invalid();
      v = v * 10 + static_cast<uint64_t>(s[i] - '0');
      if (v > kLimit) return invalid();
    }
    bool pre = i > 0;
    s.remove_prefix(i);
    uint64_t frac = 0;
    double scale = 1;
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      bool overflow = false;
      for (i = 0; i < s.size() && isDigit(s[i]); ++i) {
        // Digits that no longer fit change nothing at nanosecond precision.
        if (overflow || frac > (kLimit - 1) / 10) {
          overflow = true;
          continue;
        }
        frac = frac * 10 + static_cast<uint64_t>(s[i] - '0');
        scale *= 10;
      }
      post = i > 0;
      s.remove_prefix(i);
    }
    // One side of the point may be empty, as in "1.s" and ".5s", but not both.
    if (!pre && !post) return invalid();
    // A unit runs to the next digit or point, so "1s-2s" has the unit "s-", which is unknown.
    for (i = 0; i < s.size() && s[i] != '.' && !isDigit(s[i]); ++i) {
    }
    if (i == 0) {
      return Fail(Format("time: missing unit in duration %q", text), ErrorKind::InvalidInput);
    }
    std::string_view unitText = s.substr(0, i);
    s.remove_prefix(i);
    uint64_t unit;
    if (unitText == "ns") {
      unit = 1;
    } else if (unitText == "us" || unitText == "\u00b5s" || unitText == "\u03bcs") {
      unit = 1000;
    } else if (unitText == "ms") {
      unit = 1'000'000;
    } else if (unitText == "s") {
      unit = kNanos;
    } else if (unitText == "m") {
      unit = 60 * kNanos;
    } else if (unitText == "h") {
      unit = 3600 * kNanos;
    } else {
      return Fail(Format("time: unknown unit %q in duration %q", unitText, text),
                  ErrorKind::InvalidInput);
    }
    // Dividing the limit avoids an overflowing product. For hours the bound is 2562047, so
    // "3000000h" fails here.
    if (v > kLimit / unit) return invalid();
    v *= unit;
    if (frac > 0) {
      // For "1.5s" frac is 5 and scale is 10, which adds 5 * (1e9 / 10) = 500'000'000.
      v += static_cast<uint64_t>(static_cast<double>(frac) * (static_cast<double>(unit) / scale));
      if (v > kLimit) return invalid();
    }
    total += v;
    if (total > kLimit) return invalid();
  }
  // Unsigned negation maps a total of 2^63 to the smallest Duration, while the next line refuses
  // it for positive input.
  if (neg) return Duration(static_cast<int64_t>(0 - total));
  if (total > kLimit - 1) return invalid();
  return Duration(static_cast<int64_t>(total));
}

Duration SecondsDuration(double seconds) {
  constexpr int64_t limit = Duration::max().count() / 4;
  // NaN fails both comparisons below and would reach llround, so it is handled first.
  if (std::isnan(seconds)) return Duration(0);
  double ns = seconds * 1e9;
  // Both bounds are tested before rounding, as llround has no defined result for values outside
  // its range; infinities end here too.
  if (ns >= double(limit)) return Duration(limit);
  if (ns <= -double(limit)) return Duration(-limit);
  return Duration(int64_t(std::llround(ns)));
}

}  // namespace corvane::base
