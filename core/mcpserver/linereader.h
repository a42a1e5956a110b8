#pragma once
// Reads input lines whole, up to a bound: a longer line is skipped to its line break and
// reported, so that one line cannot take all memory.

#include <istream>
#include <string>

#include "core/base/error.h"

namespace corvane::mcpserver {

constexpr size_t kMaxLine = size_t(64) << 20;

class lineReader {
 public:
  enum Got { Line, TooLong, End, Failed };

  explicit lineReader(std::istream& in, size_t maxLine = kMaxLine) : in_(in), max_(maxLine) {}

  // The next line without its line break. End comes with the last line when the input ends
  // without one (line is then possibly empty); Failed leaves the read error in error().
  Got next(std::string& line);
  const base::Error& error() const { return err_; }

 private:
  bool fill();

  std::istream& in_;
  size_t max_;
  std::string buf_;
  size_t start_ = 0;  // first unread byte
  size_t pos_ = 0;    // where the search for a line break goes on
  bool end_ = false;
  base::Error err_;
};

}  // namespace corvane::mcpserver
