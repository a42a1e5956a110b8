#pragma once
// Body encodings that Build writes: URL-encoded forms, multipart/form-data and the content
// type of a file by its name.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/error.h"

namespace corvane::runner {

// Form pairs grouped by name (byte order), the values of one name in row order.
std::string EncodeForm(const std::vector<std::pair<std::string, std::string>>& pairs);

// The content type by the extension of the last path element, lower-cased.
std::string MimeOf(std::string_view path);

// Backslash and double quote escaped, as inside a quoted Content-Disposition parameter.
std::string EscapeQuotes(std::string_view s);

// True when a text holds CR, LF or NUL, which would break a header line.
bool HasLineBreak(std::string_view s);

// The GraphQL request body: query, variables (a JSON object whose number literals are kept
// as written; empty: left out) and operation name (empty: left out), as compact JSON.
base::Result<std::string> GraphQLJSON(std::string_view query, std::string_view variables,
                                      std::string_view operationName);

class MultipartWriter {
 public:
  // A fresh random boundary of 60 lower-case hexadecimal digits.
  MultipartWriter();
  explicit MultipartWriter(std::string boundary) : boundary_(std::move(boundary)) {}
  base::Status Field(std::string_view name, std::string_view value);
  base::Status File(std::string_view name, std::string_view fileName, std::string_view contentType,
                    std::string_view content);
  // The body with its closing line.
  std::string Finish();
  std::string ContentType() const { return "multipart/form-data; boundary=" + boundary_; }
  const std::string& Boundary() const { return boundary_; }

 private:
  void open();
  std::string boundary_;
  std::string out_;
  bool first_ = true;
};

}  // namespace corvane::runner
