// Data files of runs: our own CSV reader and the JSON row reader.

#include <nlohmann/json.hpp>

#include "core/base/fsutil.h"
#include "core/base/json.h"
#include "core/base/path.h"
#include "core/base/text.h"
#include "core/i18n/i18n.h"
#include "core/workspace/run.h"

namespace corvane::workspace {

namespace {

// Comma-separated records: fields optionally quoted (commas, line breaks and doubled quotes
// inside), ragged records, empty lines skipped, leading spaces kept, no comments.
base::Result<std::vector<std::vector<std::string>>> readCSV(std::string_view s) {
  // i is the read position, while line and lineStart serve only the error messages. Each line feed
  // that is consumed has to move both of them, or later errors would point to the wrong place.
  std::vector<std::vector<std::string>> records;
  size_t i = 0;
  int line = 1;
  size_t lineStart = 0;
  // Columns count bytes from 1, so a letter of two bytes in UTF-8 counts twice.
  auto column = [&](size_t at) { return int(at - lineStart) + 1; };
  while (i < s.size()) {
    // An empty line (LF or CRLF) is no record.
    if (s[i] == '\n') {
      ++i;
      ++line;
      lineStart = i;
      continue;
    }
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      i += 2;
      ++line;
      lineStart = i;
      continue;
    }
    std::vector<std::string> rec;
    // One field per turn, and a comma asks for another. That is why "a," gives two fields: the
    // second turn starts at the end of the input and adds an empty one.
    while (true) {
      std::string field;
      if (i < s.size() && s[i] == '"') {
        // The opening position is kept because a missing quote shows only at the end of the input,
        // perhaps many lines further on.
        int openLine = line;
        size_t openAt = i;
        size_t openStart = lineStart;
        ++i;
        bool closed = false;
        while (i < s.size()) {
          char c = s[i];
          if (c == '"') {
            // A doubled quote stands for one quote in the value, so "a""b" reads as a"b.
            if (i + 1 < s.size() && s[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            closed = true;
            break;
          }
          // Line breaks inside quotes are kept in the value, a carriage return included, but still
          // count as lines.
          if (c == '\n') {
            ++line;
            lineStart = i + 1;
          }
          field += c;
          ++i;
        }
        if (!closed) {
          return base::Fail(i18n::Errorf(
              "строка %d, столбец %d: лишняя или недостающая кавычка в поле в кавычках", openLine,
              int(openAt - openStart) + 1));
        }
        // After the closing quote only a separator or the end of the record may follow.
        bool atEnd = i >= s.size() || s[i] == ',' || s[i] == '\n' ||
                     (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ||
                     (s[i] == '\r' && i + 1 == s.size());
        if (!atEnd) {
          return base::Fail(i18n::Errorf(
              "строка %d, столбец %d: лишняя или недостающая кавычка в поле в кавычках", line,
              column(i)));
        }
      } else {
        // A carriage return ends the field only before a line feed or at the very end of the
        // input. Elsewhere it is data.
        while (i < s.size() && s[i] != ',' && s[i] != '\n' &&
               !(s[i] == '\r' && (i + 1 == s.size() || s[i + 1] == '\n'))) {
          if (s[i] == '"') {
            return base::Fail(i18n::Errorf(
                "строка %d, столбец %d: кавычка внутри поля без кавычек", line, column(i)));
          }
          field += s[i++];
        }
      }
      rec.push_back(std::move(field));
      if (i < s.size() && s[i] == ',') {
        ++i;
        continue;
      }
      // End of the record.
      if (i < s.size() && s[i] == '\r') ++i;
      // The last record may end without a line break; then nothing is consumed here and the outer
      // loop stops.
      if (i < s.size() && s[i] == '\n') {
        ++i;
        ++line;
        lineStart = i;
      }
      break;
    }
    records.push_back(std::move(rec));
  }
  return records;
}

// Numbers become doubles, so nested values print as a decoder of doubles would.
void asDoubles(nlohmann::json& v) {
  // Integers beyond 2^53 can be rounded by this: 9007199254740993 becomes 9007199254740992.
  if (v.is_number_integer() || v.is_number_unsigned()) {
    v = v.get<double>();
  } else if (v.is_structured()) {
    for (auto& child : v) asDoubles(child);
  }
}

// Gives the text a variable gets from one JSON value: strings without their quotes, null as empty
// text, numbers by way of double. Booleans, arrays and objects are written as JSON.
std::string cell(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  if (v.is_number()) return base::JSONNumber(v.get<double>());
  nlohmann::json copy = v;
  asDoubles(copy);
  return base::WriteJSON(copy);
}

}  // namespace

base::Result<std::vector<DataRow>> ParseCSVData(std::string_view text) {
  // Removes the UTF-8 byte order mark, which would otherwise become part of the first column's
  // name.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto records = readCSV(text);
  if (!records) return base::Fail(records.error());
  std::vector<DataRow> rows;
  if (records->empty()) return rows;
  std::vector<std::string> header;
  // Only the column names are trimmed; the values below keep their spaces.
  for (const auto& h : (*records)[0]) header.emplace_back(base::TrimSpace(h));
  for (size_t r = 1; r < records->size(); ++r) {
    const auto& rec = (*records)[r];
    DataRow row;
    // Fields beyond the header are dropped, and a short record leaves its last columns out of the
    // row instead of setting them empty: header a,b with record 1 sets only a. Of two columns with
    // the same name, the later one present wins.
    for (size_t c = 0; c < header.size() && c < rec.size(); ++c) row[header[c]] = rec[c];
    rows.push_back(std::move(row));
  }
  return rows;
}

base::Result<std::vector<DataRow>> ParseJSONData(std::string_view text) {
  auto bad = [](const base::Error& cause) {
    return base::Fail(i18n::Errorf("JSON data-файл должен быть массивом объектов: %w", cause));
  };
  auto doc = base::ParseJSON(text);
  if (!doc) return bad(doc.error());
  std::vector<DataRow> rows;
  // A document that is just null counts as no rows, like an empty array.
  if (doc->is_null()) return rows;
  if (!doc->is_array()) return bad(base::Error("expected an array, got " + std::string(doc->type_name())));
  for (const auto& el : *doc) {
    if (el.is_null()) {
      // A null element still takes its place as an empty row, so the rows after it keep their
      // positions.
      rows.emplace_back();
      continue;
    }
    if (!el.is_object()) return bad(base::Error("expected an object, got " + std::string(el.type_name())));
    DataRow row;
    for (auto it = el.begin(); it != el.end(); ++it) row[it.key()] = cell(it.value());
    rows.push_back(std::move(row));
  }
  return rows;
}

base::Result<std::vector<DataRow>> LoadData(const std::string& path) {
  auto text = base::ReadFile(path);
  if (!text) return base::Fail(text.error());
  // Lower-cased, so data.CSV is accepted. The file has been read by now, so an unreadable one
  // reports that error whatever its extension is.
  std::string ext = base::ToLower(base::Ext(base::Base(path)));
  if (ext == ".csv") return ParseCSVData(*text);
  if (ext == ".json") return ParseJSONData(*text);
  return base::Fail(i18n::Errorf("поддерживаются только .csv и .json"));
}

}  // namespace corvane::workspace
