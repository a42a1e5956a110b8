// The command-line flag parser and its value readers; arguments are separated by NUL bytes.
// Beyond "no crash": the parser stops inside the arguments; a decimal integer, a duration and
// a percentage read back the same once written out again.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "cli/flags.h"
#include "core/base/format.h"
#include "core/base/timeutil.h"
#include "fuzz/support.h"

using namespace corvane;

// Cuts the input into arguments, lets one flag set with a flag of each kind parse the whole list,
// then hands every argument by itself to the value readers. Refused input is no failure here: the
// read-back checks apply only to values a reader has accepted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  // The bound includes the end of the text, so empty input gives one empty argument and a closing
  // NUL adds one: "a" and NUL give "a" and "".
  for (size_t start = 0; start <= text.size();) {
    size_t nul = text.find('\0', start);
    if (nul == std::string_view::npos) nul = text.size();
    args.emplace_back(text.substr(start, nul - start));
    start = nul + 1;
  }

  cli::FlagSet fs;
  bool b = false;
  int64_t i = 0;
  std::string s;
  cli::multi m;
  double f = 0;
  std::chrono::nanoseconds d{0};
  fs.Bool(&b, {"b", "bail"});
  fs.Int(&i, {"i", "n"});
  fs.String(&s, {"s", "env"});
  fs.Multi(&m, {"m", "var"});
  fs.Float(&f, {"f", "rate"});
  fs.Duration(&d, {"d", "duration"});
  size_t pos = 0;
  (void)fs.Parse(args, pos);
  // A position equal to the count is valid: it means every argument was consumed.
  if (pos > args.size()) fuzz::Fail("the flag parser went past the arguments");

  for (const auto& a : args) {
    int64_t n = 0;
    if (cli::parseInt(a, n).empty()) {
      int64_t again = 0;
      // The numbers are compared, not their spelling, so the argument need not look as
      // std::to_string writes it.
      if (!cli::parseInt(std::to_string(n), again).empty() || again != n)
        fuzz::Fail("an integer does not read back", a);
    }
    double x = 0;
    (void)cli::parseFloat(a, x);
    bool flag = false;
    (void)cli::parseBool(a, flag);
    std::chrono::nanoseconds dur{0};
    if (cli::parseDuration(a, dur).empty() && dur != dur.max() && dur != dur.min()) {
      std::chrono::nanoseconds again{0};
      std::string written = base::FormatDuration(dur);
      if (!cli::parseDuration(written, again).empty() || again != dur)
        fuzz::Fail("a duration does not read back", a + " -> " + written);
    }
    if (auto pct = cli::parsePercent(a)) {
      // The doubled sign prints one percent sign after the number. The value read from that must
      // be exactly equal, with no tolerance.
      auto again = cli::parsePercent(base::Format("%v%%", *pct));
      if (!again || *again != *pct) fuzz::Fail("a percentage does not read back", a);
    }
  }
  return 0;
}
