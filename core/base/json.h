#pragma once
// JSON writing with fixed rules, and parsing into nlohmann documents without exceptions.
//
// Writing rules: strings escape `"` `\` \b \f \n \r \t, other control characters as \u00XX,
// `<` `>` `&` as \u003c \u003e \u0026 and U+2028/U+2029, so the text is safe inside HTML;
// invalid UTF-8 becomes \ufffd. Floats use the shortest text that reads back the same,
// plain from 1e-6 up to below 1e21 and with an exponent outside (1e+21, 1e-7); a float that
// is not finite has no JSON form and is written as null. Indented output puts one member or
// element per line, `"key": value`, and writes empty containers as {} and [].
//
// Documents: nlohmann::json keeps object members sorted by name (byte order) and
// nlohmann::ordered_json in insertion order; both are written with the rules above.
// Only this header's forward declarations are needed to pass documents around; a file that
// builds or reads document values includes <nlohmann/json.hpp> itself (it is slow to compile,
// so keep that to few files).
//
// Kept number literals: ParseJSON with keepNumbers stores every number as a binary value
// holding the number's text exactly as written (9007199254740993, 1.0, 1e400, -0). Writing
// the document back writes that text unchanged. Callers test a value with IsNumberLiteral,
// read its text with NumberLiteral and add new ones with MakeNumberLiteral; ordinary
// numbers may be mixed in and are written by the float and integer rules.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"

namespace corvane::base {

// s as a JSON string literal, quotes included.
std::string QuoteJSON(std::string_view s);
void AppendQuotedJSON(std::string& out, std::string_view s);
// The number text of v (null when v is not finite).
std::string JSONNumber(double v);

// A streaming writer. Calls must nest properly: Key before each value inside an object.
class JSONWriter {
 public:
  // indent: spaces per level, 0 for compact output; prefix starts every line but the first.
  explicit JSONWriter(int indent = 0, std::string prefix = {});

  JSONWriter& BeginObject();
  JSONWriter& EndObject();
  JSONWriter& BeginArray();
  JSONWriter& EndArray();
  JSONWriter& Key(std::string_view name);
  JSONWriter& String(std::string_view s);
  JSONWriter& Int(int64_t v);
  JSONWriter& Uint(uint64_t v);
  JSONWriter& Double(double v);
  JSONWriter& Bool(bool v);
  JSONWriter& Null();
  // A value rendered elsewhere, written as it stands.
  JSONWriter& Raw(std::string_view json);
  // A document, indented to the current level.
  JSONWriter& Value(const nlohmann::json& v);
  JSONWriter& Value(const nlohmann::ordered_json& v);

  const std::string& str() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  void newline();
  void beforeValue();
  void open(char c, bool object);
  void close(char c);

  struct Level {
    bool object;
    bool empty;
  };
  std::string out_;
  int indent_;
  std::string prefix_;
  std::vector<Level> stack_;
  bool afterKey_ = false;
};

// A document as JSON text (compact when indent is 0).
std::string WriteJSON(const nlohmann::json& v, int indent = 0, std::string_view prefix = {});
std::string WriteJSON(const nlohmann::ordered_json& v, int indent = 0,
                      std::string_view prefix = {});

struct JSONParseOptions {
  // Numbers become kept literals (see above) instead of integers and floats.
  bool keepNumbers = false;
  // Read the first value and ignore whatever follows it; otherwise only white space may.
  bool firstValue = false;
  // Deepest nesting of objects and arrays accepted.
  size_t maxDepth = 10000;
};

// Parses text into a document; syntax errors, numbers beyond the double range (unless kept)
// and nesting deeper than maxDepth fail with InvalidInput. The documents, number types and
// error messages are those of nlohmann's parser; the reading itself is ours and several times
// faster. Freeing a large document costs glibc more than reading it unless small freed blocks
// are merged at once, so a program that links these has glibc do that (M_MXFAST 0).
Result<nlohmann::json> ParseJSON(std::string_view text, JSONParseOptions opts = {});
Result<nlohmann::ordered_json> ParseOrderedJSON(std::string_view text, JSONParseOptions opts = {});

// The JSON type of a value as messages name it: null, boolean, string, number, array, object.
const char* JSONTypeName(const nlohmann::json& v);

bool IsNumberLiteral(const nlohmann::json& v);
bool IsNumberLiteral(const nlohmann::ordered_json& v);
// The kept text of a number literal ("" for any other value).
std::string NumberLiteral(const nlohmann::json& v);
std::string NumberLiteral(const nlohmann::ordered_json& v);
// A value that is written as `text`; the caller vouches that it is a valid JSON number.
nlohmann::json MakeNumberLiteral(std::string_view text);
nlohmann::ordered_json MakeOrderedNumberLiteral(std::string_view text);

}  // namespace corvane::base
