/*
 * Parses header values such as Content-Type into a lower-case type and a parameter map, and looks
 * up MIME types by file extension. ParseMediaType cuts the type off at the first semicolon, checks
 * it, and then takes one parameter at a time from the front of the remaining text. The consume
 * helpers keep no state: each returns what it read plus a view of what is left, and those views
 * point into the caller's text. Split or encoded parameters are gathered separately and merged
 * once the whole value has been read. The extension lookup is independent of the parser.
 */
#include "core/base/mediatype.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/base/text.h"
#include "core/base/url.h"

namespace corvane::base {
namespace {

// This set serves two purposes: these characters end a token, and they are the ones a backslash
// escapes inside a quoted string. Changing it affects both.
bool isTSpecial(char c) { return std::string_view("()<>@,;:\\\"/[]?=").find(c) != std::string_view::npos; }

bool isTokenChar(char ch) {
  auto c = static_cast<unsigned char>(ch);
  // Accepts printable ASCII without the separators. The space, control characters, 0x7f and bytes
  // from 0x80 up are excluded.
  return c > 0x20 && c < 0x7f && !isTSpecial(ch);
}

// Splits the leading token off v.
std::pair<std::string_view, std::string_view> consumeToken(std::string_view v) {
  size_t n = 0;
  while (n < v.size() && isTokenChar(v[n])) ++n;
  return {v.substr(0, n), v.substr(n)};
}

// A token or a quoted string; the value is empty and rest is v when neither is there.
std::pair<std::string, std::string_view> consumeValue(std::string_view v) {
  if (v.empty()) return {"", v};
  if (v[0] != '"') {
    auto [tok, rest] = consumeToken(v);
    return {std::string(tok), rest};
  }
  std::string buf;
  for (size_t i = 1; i < v.size(); ++i) {
    char c = v[i];
    // An empty quoted string and a missing value both yield an empty value. They differ in the
    // rest: here it moves past the closing quote, while on failure it is v unchanged.
    if (c == '"') return {buf, v.substr(i + 1)};
    // A backslash before an ordinary character is taken literally (unescaped Windows paths in
    // file names); only special characters are escaped by it.
    if (c == '\\' && i + 1 < v.size() && isTSpecial(v[i + 1])) {
      // Takes the escaped character and steps over it, so an escaped quote doesn't end the string:
      // a\"b becomes a"b, while C:\dir keeps its backslash.
      buf += v[++i];
      continue;
    }
    if (c == '\r' || c == '\n') return {"", v};
    buf += c;
  }
  return {"", v};  // no closing quote
}

// An empty name signals failure, and rest is then the untouched input. Otherwise rest is the text
// after the parameter, a view that is valid as long as the input is.
struct Param {
  std::string name, value;
  std::string_view rest;
};

// "; name=value" at the start of v, or an empty name when there is none.
Param consumeParam(std::string_view v) {
  std::string_view rest = TrimLeftSpace(v);
  if (!rest.starts_with(';')) return {"", "", v};
  rest = TrimLeftSpace(rest.substr(1));
  auto [name, afterName] = consumeToken(rest);
  if (name.empty()) return {"", "", v};
  rest = TrimLeftSpace(afterName);
  if (!rest.starts_with('=')) return {"", "", v};
  rest = TrimLeftSpace(rest.substr(1));
  auto [value, afterValue] = consumeValue(rest);
  // This rejects "x=" but accepts x="", whose two quotes were consumed and made the rest shorter.
  if (value.empty() && afterValue == rest) return {"", "", v};
  // Just the name is lower-cased; the value keeps its case, as in charset=UTF-8.
  return {ToLower(name), std::move(value), afterValue};
}

// A lone token without a slash passes, as needed for dispositions such as "form-data". The caller
// trims s first, because a space at either end would be an error here.
Status checkMediaType(std::string_view s) {
  auto [type, rest] = consumeToken(s);
  if (type.empty()) return Fail("mime: no media type", ErrorKind::InvalidInput);
  if (rest.empty()) return Ok();
  if (!rest.starts_with('/')) return Fail("mime: expected slash after first token", ErrorKind::InvalidInput);
  auto [subtype, after] = consumeToken(rest.substr(1));
  if (subtype.empty()) return Fail("mime: expected token after slash", ErrorKind::InvalidInput);
  if (!after.empty()) return Fail("mime: unexpected content after media subtype", ErrorKind::InvalidInput);
  return Ok();
}

// RFC 2231 "charset'language'percent-encoded"; only US-ASCII and UTF-8 are understood.
std::optional<std::string> decode2231(std::string_view v) {
  size_t a = v.find('\'');
  if (a == std::string_view::npos) return std::nullopt;
  size_t b = v.find('\'', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  // In UTF-8''%D1%91%20x.txt the quotes are at 5 and 6: the charset is the text before the first,
  // the language between them is empty and ignored, and the rest decodes to "ё x.txt".
  std::string charset = ToLower(v.substr(0, a));
  if (charset != "us-ascii" && charset != "utf-8") return std::nullopt;
  auto decoded = Unescape(v.substr(b + 1), EscapeMode::PathSegment);
  if (!decoded) return std::nullopt;
  return *decoded;
}

}  // namespace

Result<MediaType> ParseMediaType(std::string_view v) {
  size_t semi = v.find(';');
  std::string_view base = v.substr(0, semi);
  MediaType mt;
  mt.type = std::string(TrimSpace(ToLower(base)));
  if (auto st = checkMediaType(mt.type); !st) return Fail(st.error());

  // Parameters named "name*" or "name*N" (RFC 2231), by base name, stitched together below.
  std::map<std::string, std::map<std::string, std::string>> continuation;
  // Using the size of base also covers input without a semicolon, where base is the whole text and
  // v becomes empty. Otherwise v now starts at the semicolon, as consumeParam expects.
  v = v.substr(base.size());
  while (!v.empty()) {
    v = TrimLeftSpace(v);
    if (v.empty()) break;
    Param p = consumeParam(v);
    if (p.name.empty()) {
      // On failure p.rest is the text that was passed in, so a lone ";" can be recognised here.
      if (TrimSpace(p.rest) == ";") break;  // a trailing semicolon is fine
      return Fail("mime: invalid media parameter", ErrorKind::InvalidInput);
    }
    auto* target = &mt.params;
    if (size_t star = p.name.find('*'); star != std::string::npos) {
      // The inner map keeps the full piece name, so url*0 and url*1* are both filed under "url".
      target = &continuation[p.name.substr(0, star)];
    }
    // Repeating a parameter with the same value is accepted; a different value is an error. Names
    // are already lower-cased, so "A=1; a=1" counts as a repeat.
    if (auto it = target->find(p.name); it != target->end() && it->second != p.value) {
      return Fail("mime: duplicate parameter name", ErrorKind::InvalidInput);
    }
    (*target)[p.name] = std::move(p.value);
    v = p.rest;
  }

  // Merging waits until everything has been read, so the pieces may arrive in any order.
  for (const auto& [key, pieces] : continuation) {
    if (auto it = pieces.find(key + "*"); it != pieces.end()) {
      // The single form "name*" takes precedence over numbered pieces. If it can't be decoded, it
      // is dropped without an error and a plain parameter of that name stays as it was.
      if (auto d = decode2231(it->second)) mt.params[key] = std::move(*d);
      continue;
    }
    std::string buf;
    bool valid = false;
    // Pieces are joined from 0 upwards until a number is missing: with url*0 and url*2, url*2 is
    // ignored.
    for (int n = 0;; ++n) {
      std::string simple = key + "*" + std::to_string(n);
      if (auto it = pieces.find(simple); it != pieces.end()) {
        valid = true;
        buf += it->second;
        continue;
      }
      auto it = pieces.find(simple + "*");
      if (it == pieces.end()) break;
      valid = true;
      if (n == 0) {
        if (auto d = decode2231(it->second)) buf += *d;
      } else if (auto d = Unescape(it->second, EscapeMode::PathSegment)) {
        buf += *d;
      }
    }
    // Replaces a plain parameter of the same name. Without a piece 0 nothing is stored.
    if (valid) mt.params[key] = std::move(buf);
  }
  return mt;
}

std::string_view TypeByExtension(std::string_view ext) {
  // Sorted by extension for binary search.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 45> kTable{{
      {".7z", "application/x-7z-compressed"},
      {".avif", "image/avif"},
      {".bmp", "image/bmp"},
      {".css", "text/css; charset=utf-8"},
      {".csv", "text/csv; charset=utf-8"},
      {".gif", "image/gif"},
      {".gz", "application/gzip"},
      {".htm", "text/html; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".ico", "image/vnd.microsoft.icon"},
      {".ics", "text/calendar; charset=utf-8"},
      {".jpeg", "image/jpeg"},
      {".jpg", "image/jpeg"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".jsonld", "application/ld+json"},
      {".md", "text/markdown; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".mp3", "audio/mpeg"},
      {".mp4", "video/mp4"},
      {".oga", "audio/ogg"},
      {".ogg", "audio/ogg"},
      {".ogv", "video/ogg"},
      {".otf", "font/otf"},
      {".pdf", "application/pdf"},
      {".png", "image/png"},
      {".proto", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".tar", "application/x-tar"},
      {".tif", "image/tiff"},
      {".tiff", "image/tiff"},
      {".tsv", "text/tab-separated-values; charset=utf-8"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".wav", "audio/wav"},
      {".webm", "video/webm"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".xhtml", "application/xhtml+xml"},
      {".xml", "text/xml; charset=utf-8"},
      {".yaml", "application/yaml"},
      {".yml", "application/yaml"},
      {".zip", "application/zip"},
  }};
  // The binary search needs this order, so a misplaced row stops the build. Too few rows for the
  // declared size do as well, because the empty pairs left at the end would sort first.
  static_assert(std::is_sorted(kTable.begin(), kTable.end()));
  // The longest key has seven characters, so longer input can be turned away before it is copied.
  if (ext.empty() || ext.size() > 16) return {};
  std::string lower(ext);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  auto it = std::lower_bound(kTable.begin(), kTable.end(), lower,
                             [](const auto& row, const std::string& key) { return row.first < key; });
  // lower_bound returns the first row that isn't smaller, which needn't be a match: ".jpe" lands
  // on ".jpeg". Hence the test for equality.
  if (it == kTable.end() || it->first != lower) return {};
  // The view refers to a literal in the static table, so it stays valid after the call.
  return it->second;
}


}  // namespace corvane::base
