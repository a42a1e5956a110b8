/*
 * Builds request bodies in memory as plain strings. MultipartWriter appends parts to one growing
 * buffer: Field and File check names for line breaks before open() writes the delimiter, so a
 * refused part leaves nothing behind. Finish adds the closing line and moves the buffer out, so it
 * must be the last writing call.
 */
#include "core/runner/body.h"

#include <map>

#include "core/base/http.h"
#include "core/base/path.h"
#include "core/base/random.h"
#include "core/base/text.h"
#include "core/base/url.h"
#include "core/i18n/i18n.h"

namespace corvane::runner {

std::string EncodeForm(const std::vector<std::pair<std::string, std::string>>& pairs) {
  // Holds pointers into pairs, which outlives the map, so values are not copied before escaping.
  std::map<std::string, std::vector<const std::string*>> byName;
  for (const auto& [k, v] : pairs) byName[k].push_back(&v);
  std::string out;
  for (const auto& [k, vs] : byName) {
    for (const auto* v : vs) {
      if (!out.empty()) out += '&';
      out += base::QueryEscape(k) + "=" + base::QueryEscape(*v);
    }
  }
  return out;
}

std::string MimeOf(std::string_view path) {
  // Taking the base name first keeps a dot in a directory from counting: "/x.d/file" has no
  // extension.
  std::string ext = base::Ext(base::Base(path));
  if (ext.empty()) return "application/octet-stream";
  std::string_view t = base::TypeByExtension(base::ToLower(ext));
  return t.empty() ? std::string("application/octet-stream") : std::string(t);
}

std::string EscapeQuotes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// The explicit length 3 is needed because the literal would otherwise end at its NUL.
bool HasLineBreak(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

MultipartWriter::MultipartWriter() : boundary_(base::RandomHex(30)) {}

void MultipartWriter::open() {
  // The leading CRLF belongs to the delimiter, not to the preceding part's content, so the first
  // part goes without it.
  out_ += first_ ? "--" : "\r\n--";
  out_ += boundary_;
  out_ += "\r\n";
  first_ = false;
}

base::Status MultipartWriter::Field(std::string_view name, std::string_view value) {
  if (HasLineBreak(name)) return base::Fail(i18n::Errorf("поле %q содержит перевод строки или NUL", name));
  open();
  out_ += "Content-Disposition: form-data; name=\"" + EscapeQuotes(name) + "\"\r\n\r\n";
  out_ += value;
  return base::Ok();
}

base::Status MultipartWriter::File(std::string_view name, std::string_view fileName, std::string_view contentType,
                                   std::string_view content) {
  if (HasLineBreak(name)) return base::Fail(i18n::Errorf("поле %q содержит перевод строки или NUL", name));
  if (HasLineBreak(fileName)) return base::Fail(i18n::Errorf("поле %q содержит перевод строки или NUL", fileName));
  open();
  out_ += "Content-Disposition: form-data; name=\"" + EscapeQuotes(name) + "\"; filename=\"" + EscapeQuotes(fileName) +
          "\"\r\n";
  out_ += "Content-Type: " + std::string(contentType) + "\r\n\r\n";
  out_ += content;
  return base::Ok();
}

std::string MultipartWriter::Finish() {
  out_ += "\r\n--" + boundary_ + "--\r\n";
  return std::move(out_);
}

}  // namespace corvane::runner
