// Data files of runs. An even first byte reads the rest as a CSV and as a JSON data file; an
// odd one builds a table from it, writes it fully quoted (LF or CRLF line ends, a final line
// end or none) and checks that the CSV reader gives exactly its rows back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/text.h"
#include "core/workspace/run.h"
#include "fuzz/support.h"

namespace {

using namespace corvane;

std::string quote(std::string_view field) {
  std::string out = "\"";
  for (char c : field) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + '"';
}

void roundTrip(FuzzedDataProvider& in) {
  size_t columns = in.ConsumeIntegralInRange<size_t>(1, 6),
         rows = in.ConsumeIntegralInRange<size_t>(0, 6);
  std::string eol = in.ConsumeBool() ? "\r\n" : "\n";
  bool finalEol = in.ConsumeBool();
  std::vector<std::string> header;
  std::string text;
  for (size_t c = 0; c < columns; ++c) {
    // The column number first keeps names apart once the reader trims them.
    std::string name = "h" + std::to_string(c) + "_" + in.ConsumeRandomLengthString(16);
    header.push_back(std::string(base::TrimSpace(name)));
    text += (c ? "," : "") + quote(name);
  }
  std::vector<workspace::DataRow> want;
  for (size_t r = 0; r < rows; ++r) {
    text += eol;
    workspace::DataRow row;
    for (size_t c = 0; c < columns; ++c) {
      std::string value = in.ConsumeRandomLengthString(32);
      text += (c ? "," : "") + quote(value);
      row[header[c]] = std::move(value);
    }
    want.push_back(std::move(row));
  }
  if (finalEol) text += eol;
  auto got = workspace::ParseCSVData(text);
  if (!got) fuzz::Fail("a fully quoted table is refused: " + got.error().message(), text);
  if (*got != want) fuzz::Fail("a fully quoted table reads back differently", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    (void)workspace::ParseCSVData(text);
    (void)workspace::ParseJSONData(text);
    return 0;
  }
  FuzzedDataProvider in(data + 1, size - 1);
  roundTrip(in);
  return 0;
}
