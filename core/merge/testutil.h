#pragma once
// Helpers shared by the package's tests.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "core/merge/merge.h"

namespace corvane::merge {

// Conflicts print readably in failures.
inline void PrintTo(const Conflict& c, std::ostream* os) {
  *os << "{" << c.Path << " | " << c.Base << " | " << c.Ours << " | " << c.Theirs << "}";
}

namespace testutil {

// A request in its canonical form.
inline constexpr std::string_view kRequest =
    "type: http\n"
    "name: Get user\n"
    "method: GET\n"
    "url: https://api.example.com/users/1\n"
    "headers:\n"
    "  - name: Accept\n"
    "    value: application/json\n"
    "  - name: X-Trace\n"
    "    value: \"1\"\n";

// text with the first `from` replaced.
inline std::string replace(std::string_view text, std::string_view from, std::string_view to) {
  std::string s(text);
  size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// A map's snippet: its text without the final line feeds.
inline std::string chomp(std::string_view s) { return std::string(s.substr(0, s.find_last_not_of('\n') + 1)); }

}  // namespace testutil
}  // namespace corvane::merge
