/*
 * Answers four lookups on HTTP text without keeping any state: whether a byte may stand in a
 * token, the canonical spelling of a header name, the phrase for a status code and the media type
 * for a file extension. CanonicalHeaderKey builds on IsTokenByte; the last two stand alone and
 * report no match as an empty view. The views they return point at string literals, so they stay
 * valid for the life of the program.
 */
#include "core/base/http.h"

#include <algorithm>
#include <array>
#include <utility>

namespace corvane::base {

bool IsTokenByte(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  // Bytes from 0x80 up are not in the list, so a name with UTF-8 letters is no token.
  return c != 0 && kExtra.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string CanonicalHeaderKey(std::string_view name) {
  std::string out(name);
  // The whole name is tested before anything changes, because the second loop works in place. That
  // way "bad key" comes back as it was and not as "Bad key".
  for (char c : out) {
    if (!IsTokenByte(static_cast<unsigned char>(c))) return out;
  }
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') {
      // 32 is the ASCII distance between the cases: 'x' is 120 and 'X' is 88. The locale plays no
      // part.
      c = static_cast<char>(c - 32);
    } else if (!upper && c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + 32);
    }
    // In "-x--y-" the first dash raises x, the two dashes leave the flag set, and y is raised in
    // turn: "-X--Y-".
    upper = c == '-';
  }
  return out;
}

std::string_view StatusText(int code) {
  switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    // Codes with no case, such as 299 or -1, give an empty view, which a caller has to expect.
    default: return {};
  }
}

// Expects the extension with its leading dot; "json" finds nothing. Letter case does not matter.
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
  // lower_bound would silently miss rows that are out of order. The order is by bytes and a prefix
  // comes first: .js, .json, .jsonld.
  static_assert(std::is_sorted(kTable.begin(), kTable.end()));
  // The longest extension in the table has 7 characters, so the limit of 16 loses no match and
  // keeps long input from being copied.
  if (ext.empty() || ext.size() > 16) return {};
  std::string lower(ext);
  // The rows are lower-case, so ".PNG" has to become ".png" before the search.
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  // Finds the first row whose extension is not less than the key; the media type is left out of
  // the comparison.
  auto it = std::lower_bound(kTable.begin(), kTable.end(), lower,
                             [](const auto& row, const std::string& key) { return row.first < key; });
  // The row found may be only a neighbour: ".jso" lands on ".json". The end test has to come
  // first, since a key past ".zip" gives no row to read.
  if (it == kTable.end() || it->first != lower) return {};
  return it->second;
}

}  // namespace corvane::base
