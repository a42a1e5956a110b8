#pragma once
// The record of one send and the mapping of transport failures to short messages.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/context.h"
#include "core/base/error.h"
#include "core/base/header.h"

namespace corvane::runner {

using Header = base::Header;

// Milliseconds with microsecond precision; 0 for a phase that did not happen.
struct Timings {
  double DNS = 0, Connect = 0, TLS = 0, TTFB = 0, Total = 0;
};

struct SetCookie {
  std::string Name{};
  std::string Value{};
  std::string Domain{};
  std::string Path{};
  std::string Expires{};  // RFC 3339 in UTC with whole seconds, empty without a readable one
  int MaxAge = 0;         // 0: absent; -1: zero or negative
  bool HTTPOnly = false;
  bool Secure = false;
  bool operator==(const SetCookie&) const = default;
};

struct Response {
  std::string Method{};
  std::string URL{};
  int Status = 0;
  std::string StatusText{};
  std::string Proto{};
  std::vector<Header> Headers{};
  std::string Body{};
  std::string BodyEncoding{};
  std::string ContentType{};
  int64_t Size = 0;
  bool Truncated = false;
  runner::Timings Timings{};
  std::vector<Header> SentHeaders{};
  std::vector<SetCookie> Cookies{};
  std::string Error{};
  std::string ErrorDetail{};
  bool Cancelled = false;

  // Records a failure: the friendly message when one applies, else the error's own text.
  void SetError(const base::Context& ctx, const base::Error& err, std::chrono::nanoseconds timeout,
                std::string_view prefix);
};

// The record as JSON, keys in field order; empty lists as null.
std::string ToJSON(const Response& r);

struct Friendly {
  std::string Message{};  // empty when no row applies
  bool Cancelled = false;
};
Friendly FriendlyError(const base::Context& ctx, const std::optional<base::Error>& err,
                       std::chrono::nanoseconds timeout);

// Drops an incomplete UTF-8 sequence at the end (what cutting a body may leave).
std::string_view TrimPartialRune(std::string_view b);

// Milliseconds with whole microseconds, as the record shows durations.
double Millis(std::chrono::nanoseconds d);

}  // namespace corvane::runner
